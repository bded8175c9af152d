/*
 * Builds the modal dialogs for a cashier shift: opening one, counting and closing one, the summary
 * after a close, the day's drawer totals and the administrator's report. Each opener checks its
 * preconditions, fills a frame of title, body and buttons, wraps it in a panel and returns that
 * panel, or null when it refuses. The work happens later in button handlers, which hold a copy of
 * the context and guarded pointers, because panel or host may be gone by then. Refusals from the
 * shift view model come back as optional text, and the dialog then stays open for another try. A
 * successful close leads straight on to the summary.
 */
#include "presentation/screens/shifts/shift_dialogs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "models/cashier_shift.h"
#include "repositories/cashier_shift_repository.h"
#include "presentation/screens/home/home_shell_menus.h"
#include "services/thermal_printer_service.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/shift_screen_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/banner.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/surface.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using namespace shift_rules;
using shift_ui::label;
using shift_ui::summaryRow;

namespace {

// Both ways from the administrator's report to a follow-up dialog wait this long after the report
// is accepted, and then check the host again.
constexpr int kAfterCloseMsecs = 250;

// The context may carry its own clock; without one the system clock is used. The reference points
// at that clock, so it must outlive the use.
const Clock& clockOf(const ShiftDialogContext& c) { return c.clock ? *c.clock : Clock::system(); }

QString money(double v) { return AppFormatters::currency(v); }

// A dialog body: the title, the content, then the buttons at the end.
struct DialogFrame {
    QWidget* root;
    QVBoxLayout* body;
    QHBoxLayout* buttons;
    // Stays null for a body that does not scroll, which is how fitScroll knows that it has nothing
    // to size.
    QScrollArea* scroll = nullptr;
};

// A scrolling body is as tall as its content while the window has room. The
// content is measured styled (the theme's field padding and borders), as it
// is drawn, with room for the focused field's thicker border, so that the
// last field is never cut at the body's bottom.
void fitScroll(const DialogFrame& f, QWidget* host) {
    // Sets only a minimum height, limited by the window and never below 120. With a window 800
    // high the room is 560, so content of 400 gives 402. With a window 300 high the room is 60,
    // and the 120 wins. Without a host the room is 480. Call it once the body is filled, and again
    // whenever rows appear later.
    if (!f.scroll) return;
    constexpr int kFocusBorderGrowth = 2;
    const int room = host && host->window() ? host->window()->height() - 240 : 480;
    // Polishing comes before the size hint; a hint taken from an unpolished widget could miss the
    // style sheet's padding and borders.
    f.scroll->widget()->ensurePolished();
    const int wanted = f.scroll->widget()->sizeHint().height() + kFocusBorderGrowth;
    f.scroll->setMinimumHeight(qMax(120, qMin(wanted, room)));
}

// Makes the root without a parent, so the caller has to hand it to a panel, which each opener here
// does. Callers add rows to body and buttons to buttons; a scrolling frame also needs fitScroll
// once its rows are in.
DialogFrame dialogFrame(const QString& title, const QString& objectName, bool scrolling) {
    auto* root = new QWidget;
    root->setObjectName(objectName);
    auto* v = new QVBoxLayout(root);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(label(title, TextStyle::titleLarge, 800, false, root));
    auto* content = new QWidget(root);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    if (scrolling) {
        auto* scroll = new QScrollArea(root);
        scroll->setObjectName(objectName + QStringLiteral("Scroll"));
        // Lets the content follow the width of the scroll area, which matters because the
        // horizontal scroll bar is switched off.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        content->setAutoFillBackground(false);
        v->addWidget(scroll, 1);
        auto* buttons = new QHBoxLayout;
        // The stretch goes in first, so buttons added later line up at the right edge in the order
        // they are added.
        buttons->addStretch(1);
        v->addLayout(buttons);
        return {root, body, buttons, scroll};
    }
    v->addWidget(content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    v->addLayout(buttons);
    return {root, body, buttons};
}

// The decimal keyboard is only an input aid. What was typed is checked when the confirming button
// is clicked, by parseCashText or parseExpectedHours.
AppTextField* amountField(const QString& text, const QString& name, QWidget* parent, const QString& hint = {}) {
    AppTextFieldOptions o;
    o.keyboard = KeyboardType::decimal;
    o.name = name;
    o.hint = hint;
    return new AppTextField(text, o, parent);
}

AppTextField* notesField(const QString& text, const QString& name, QWidget* parent) {
    AppTextFieldOptions o;
    o.name = name;
    return new AppTextField(text, o, parent);
}

// The card of one shift in the administrator's report.
QWidget* adminShiftCard(const CashierShift& s, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("adminShiftCard"));
    setSurface(card, Surface::card);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(new IconLabel(s.status.toLower() == QLatin1String("open") ? "lock-open" : "lock", 20, card));
    head->addWidget(
        label(s.cashierName + QStringLiteral(" • ") + s.deviceName, TextStyle::titleSmall, 700, false, card), 1);
    const StatusChip chip = shiftStatusChip(s);
    head->addWidget(shift_ui::statusChip(chip.label, shift_ui::statusTone(chip.tone), card));
    v->addLayout(head);
    const ShiftFigures f = shiftFigures(s);
    QStringList metrics{moneyMetric(QStringLiteral("Opening"), s.openingCash),
                        moneyMetric(QStringLiteral("Cash Sales"), s.cashSalesTotal),
                        moneyMetric(QStringLiteral("Non-cash"), s.nonCashSalesTotal),
                        moneyMetric(QStringLiteral("Expected"), f.expected)};
    // The counted cash is optional, so it is tested before it is dereferenced; a closed shift
    // without a count simply shows no Actual figure.
    if (s.status.toLower() != QLatin1String("open") && s.closingCash)
        metrics << moneyMetric(QStringLiteral("Actual"), *s.closingCash);
    // A difference means something only after the count, so an open shift shows its expected cash
    // and no Diff.
    if (!s.isOpen()) metrics << moneyMetric(QStringLiteral("Diff"), f.difference);
    auto* wrap = new WrapLayout(14, 4);
    for (const QString& m : metrics) wrap->addWidget(label(m, TextStyle::bodySmall, 500, false, card));
    v->addLayout(wrap);
    QString line =
        QStringLiteral("Tx: %1   Hours: %2").arg(s.transactionCount).arg(compactDuration(s.durationSeconds()));
    // Expected hours are optional when a shift is opened, so this part of the line appears only
    // for shifts that have them.
    if (s.expectedHours) line += QStringLiteral("   Expected: ") + hoursText(*s.expectedHours);
    v->addWidget(label(line, TextStyle::bodySmall, 400, true, card));
    QString when = QStringLiteral("Opened: ") + shiftDateTime(s.openedAt, s.openedAt);
    if (s.closedAt) when += QStringLiteral(" • Closed: ") + shiftDateTime(*s.closedAt, *s.closedAt);
    v->addWidget(label(when, TextStyle::bodySmall, 400, true, card));
    return card;
}

// A dialog that only its own buttons close: a tap outside it or Escape is
// ignored until it is released.
class PinnedDialog : public ModalPanel {
public:
    using ModalPanel::ModalPanel;
    // Needed before a reject can close the dialog. It only lifts the block and does not close
    // anything itself.
    void release() { released_ = true; }
    // Rejections arrive here with the result Rejected, so this one test covers Escape, a tap
    // outside and a reject() from code. Accepting passes whether released or not, which is why a
    // started shift needs no release() while the logout button does.
    void done(int result) override {
        if (result == Rejected && !released_) return;
        ModalPanel::done(result);
    }

private:
    bool released_ = false;
};

// Runs in three steps: read the store settings, connect if needed, then print, the last two
// asynchronously. Each step after the settings depends on the panel still existing, so closing and
// destroying the dialog drops the remaining steps and their messages.
void printDrawerTicket(const ShiftDialogContext& c, const DrawerClosingSummary& summary, const QDateTime& now,
                       QPointer<ModalPanel> panel) {
    if (!c.printer || !c.storeSettings) return;
    StoreSettings settings;
    // The settings come from a callback that may throw. The exception is caught here, logged and
    // shown as a failed print, so that it does not escape from a click handler.
    try {
        settings = c.storeSettings();
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "drawer print settings failed:" << e.what();
        AppMessenger::showMessage(QStringLiteral("Drawer print failed"), true);
        return;
    }
    // The panel serves as the context object of the continuations below, so it must not be null
    // from here on.
    if (!panel) return;
    if (!c.printer->hasConfiguredPrinter(settings)) {
        AppMessenger::showMessage(QStringLiteral("Connect a printer in Settings first."), true);
        return;
    }
    BluetoothPrinterService* printer = c.printer;
    // The ticket is composed before connecting, from the summary and the time taken when the
    // dialog was opened. A slow connection therefore does not change what is printed.
    const QStringList lines = drawerClosingTicket(settings.storeName, summary, now.date(), formatShortTime(now.time()));
    // A printer that is already connected yields a finished future, so both cases go through the
    // same continuation and there is only one place that prints.
    QFuture<bool> connecting = printer->isConnectedForSettings(settings)
                                         ? QtFuture::makeReadyFuture(true)
                                         : printer->connectFromSettings(settings);
    // Giving the panel as context runs the continuation in the panel's thread and drops it when
    // the panel is destroyed. The printer is captured as a plain pointer, so it must outlive the
    // attempt.
    connecting.then(panel.data(), [printer, panel, settings, lines](bool connected) {
        if (!panel) return;
        if (!connected) {
            // The printer's own error text is preferred; the general sentence is used only when it
            // has none.
            AppMessenger::showMessage(printer->lastError().value_or(QStringLiteral("Could not connect to printer.")),
                                      true);
            return;
        }
        printer->printLines(lines, settings.printerConnectionType, settings.printerPaperSize)
            .then(panel.data(), [panel](bool printed) {
                if (!panel) return;
                if (printed)
                    AppMessenger::showMessage(QStringLiteral("Drawer summary sent to printer"));
                else
                    AppMessenger::showMessage(QStringLiteral("Drawer print failed"), true);
            });
    });
}

}  // namespace

// Opens the dialog and returns at once; the shift is started later by the Start button. The closed
// callback runs when the dialog finishes for whatever reason, started, left or logged out, so it
// does not tell the caller that a shift is open.
ModalPanel* openOpenShiftDialog(const ShiftDialogContext& c, QWidget* host, std::function<void()> closed) {
    const std::optional<User> user = c.auth ? c.auth->currentUser() : std::nullopt;
    if (!user || !c.shifts) {
        // With no user or no view model there is no dialog to finish, so the callback is called
        // here; otherwise a caller waiting for it would wait forever.
        if (closed) closed();
        return nullptr;
    }
    DialogFrame f = dialogFrame(QStringLiteral("Open Cashier Shift"), QStringLiteral("openShiftDialog"), true);
    f.body->addWidget(label(QStringLiteral("Cashier: ") + user->name, TextStyle::bodyMedium, 500, false, f.root));
    f.body->addWidget(label(QStringLiteral("Date: ") + AppFormatters::date(clockOf(c).nowDateTime()),
                            TextStyle::bodyMedium, 500, false, f.root));
    auto* opening = amountField(QStringLiteral("Opening Cash / Starting Cash"),
                                QStringLiteral("openShiftOpeningCashField"), f.root);
    auto* hours = amountField(QStringLiteral("Expected Shift Hours (optional)"), QStringLiteral("openShiftHoursField"),
                              f.root, QStringLiteral("Example: 8"));
    auto* notes = notesField(QStringLiteral("Notes"), QStringLiteral("openShiftNotesField"), f.root);
    f.body->addWidget(opening);
    f.body->addWidget(hours);
    f.body->addWidget(notes);
    auto* logout = new AppButton(AppButton::Role::text, QStringLiteral("openShiftLogoutButton"),
                                 QStringLiteral("Logout"), nullptr, f.root);
    auto* start = new AppButton(AppButton::Role::filled, QStringLiteral("openShiftStartButton"),
                                QStringLiteral("Start Shift"), nullptr, f.root);
    f.buttons->addWidget(logout);
    f.buttons->addWidget(start);
    // Measured only now, because the height depends on the three fields and two labels added
    // above.
    fitScroll(f, host);
    auto* panel = new PinnedDialog(host, f.root, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("openShiftPanel"));
    // A cashier's shift is the way into the till: only its buttons close the
    // dialog. An owner or administrator opens one by choice and may leave it
    // with Escape or a tap outside, as every other dialog.
    if (c.auth && c.auth->isAdmin()) panel->release();
    panel->setContentWidth(460);
    panel->setMaxContentWidth(460);
    panel->open();
    // Shared between the logout click, which sets it, and the finished handler, which reads it.
    // That handler would otherwise see a plain rejection, the same as an administrator pressing
    // Escape.
    auto logoutRequested = std::make_shared<bool>(false);
    QPointer<PinnedDialog> guard(panel);
    QPointer<QWidget> hostGuard(host);
    QObject::connect(start, &QPushButton::clicked, panel, [c, guard, opening, hours, notes, user] {
        // Text that cannot be read as an amount stops here with the dialog still open, so the
        // other fields keep what was typed.
        const std::optional<double> cash = parseCashText(opening->text());
        if (!cash) {
            AppMessenger::showSnackBar(QStringLiteral("Enter a valid opening cash amount."), SnackBarStyle::Error,
                                       4000);
            return;
        }
        // The result separates a refused text from the optional hours: only refused stops the
        // opening, and the hours are passed on as they are, with or without a value.
        const ExpectedHoursText expected = parseExpectedHours(hours->text());
        if (expected.refused) {
            AppMessenger::showMessage(QString::fromLatin1(CashierShiftViewModel::kBadExpectedHours), true);
            return;
        }
        // Answers the reason for a refusal, or nothing on success. The cashier is the user who was
        // signed in when the dialog opened.
        const std::optional<QString> error = c.shifts->openShift(notes->text(), *user, *cash, expected.hours);
        // Opening a shift runs code outside this dialog, so the panel is checked again before
        // anything more is done with it.
        if (!guard) return;
        if (error) {
            AppMessenger::showMessage(*error, true);
            return;
        }
        AppMessenger::showMessage(QStringLiteral("Shift opened successfully."));
        // Accepting gets past the pin without release(), so a cashier's dialog closes here too.
        guard->accept();
    });
    // Enter in a field starts the shift, as the default button would.
    for (AppTextField* field : {opening, hours, notes})
        QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, start, &QPushButton::click);
    // The order matters: the flag is set before reject(), because the finished handler reads it,
    // and release() comes before reject(), because a pinned dialog would swallow the rejection.
    QObject::connect(logout, &QPushButton::clicked, panel, [guard, logoutRequested] {
        *logoutRequested = true;
        if (!guard) return;
        guard->release();
        guard->reject();
    });
    // The caller's callback goes first and may hide or destroy the host, so the host is looked at
    // only afterwards. A hidden or destroyed host means no logout from here.
    QObject::connect(panel, &ModalPanel::finished, panel, [c, closed, logoutRequested, hostGuard] {
        if (closed) closed();
        if (*logoutRequested && hostGuard && hostGuard->isVisible() && c.logout) {
            QWidget* h = hostGuard;
            // Put off to the next turn of the event loop, so that logging out does not run inside
            // the panel's finished signal. The host is the timer's context: if it is destroyed
            // first, the logout does not run.
            QTimer::singleShot(0, h, [c, hostGuard] {
                if (hostGuard) c.logout(hostGuard);
            });
        }
    });
    return panel;
}

namespace {

// The count and closing of one open shift; `closeIt` closes it and answers a
// refusal, none on success.
ModalPanel* closeDialogFor(const ShiftDialogContext& c, QWidget* host, const CashierShift& s, bool othersShift,
                           std::function<std::optional<QString>(const QString& notes, double cash)> closeIt,
                           std::function<void()> closedHook) {
    DialogFrame f = dialogFrame(QStringLiteral("Close Shift / Cash Out"), QStringLiteral("closeShiftDialog"), true);
    // The cashier's name is shown only when someone else's shift is being closed, so that the
    // person counting sees whose drawer it is.
    if (othersShift) f.body->addWidget(summaryRow(QStringLiteral("Cashier"), s.cashierName, f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Opening Cash"), money(s.openingCash), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Cash Sales"), money(s.cashSalesTotal), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Non-Cash Sales"), money(s.nonCashSalesTotal), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Transactions"), QString::number(s.transactionCount), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Status"), QStringLiteral("Open Active"), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Started"), shiftDateTime(s.openedAt, s.openedAt), f.root));
    // Worked out once from the context's clock when the dialog is built; it does not move on while
    // the dialog stays open.
    f.body->addWidget(summaryRow(QStringLiteral("Hours Worked"),
                                 compactDuration(s.durationSeconds(clockOf(c).nowDateTime())), f.root));
    if (s.expectedHours)
        f.body->addWidget(summaryRow(QStringLiteral("Expected Hours"), hoursText(*s.expectedHours), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Expected Cash"), money(shiftFigures(s).expected), f.root));
    auto* counted =
        amountField(QStringLiteral("Actual Counted Cash"), QStringLiteral("closeShiftCountedCashField"), f.root);
    auto* notes = notesField(QStringLiteral("Closing Notes"), QStringLiteral("closeShiftNotesField"), f.root);
    f.body->addWidget(counted);
    f.body->addWidget(notes);
    // Shown once the close is refused for want of a Z-Reading: who may run
    // one and where, or the way to run it from here.
    auto* zFirst = new Banner(Banner::Kind::warning, QString(), f.root);
    zFirst->setObjectName(QStringLiteral("closeShiftZReadingHint"));
    // Hidden until needed, like the button that runs a reading. The first fitScroll therefore
    // measures the body without this banner, and the size has to be fitted again when it is shown.
    zFirst->hide();
    f.body->addWidget(zFirst);
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("closeShiftCancelButton"),
                                 QStringLiteral("Cancel"), nullptr, f.root);
    auto* runZ = new AppButton(AppButton::Role::outlined, QStringLiteral("closeShiftRunZReadingButton"),
                               QString::fromLatin1(kRunZReading), nullptr, f.root);
    runZ->hide();
    auto* close = new AppButton(AppButton::Role::filled, QStringLiteral("closeShiftConfirmButton"),
                                QStringLiteral("Close Shift"), nullptr, f.root);
    f.buttons->addWidget(cancel);
    f.buttons->addWidget(runZ);
    f.buttons->addWidget(close);
    fitScroll(f, host);
    ModalPanel* panel = shift_ui::openDialog(host, f.root, QStringLiteral("closeShiftPanel"), 460);
    QPointer<ModalPanel> guard(panel);
    QPointer<QWidget> hostGuard(host);
    QObject::connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    // Leaves the shift open: this dialog is rejected first and the reading is then opened on the
    // host, so the two do not lie on top of each other.
    QObject::connect(runZ, &QPushButton::clicked, panel, [c, guard, hostGuard] {
        if (guard) guard->reject();
        if (c.openZReading && hostGuard) c.openZReading(hostGuard);
    });
    QObject::connect(close, &QPushButton::clicked, panel,
                     [c, f, guard, hostGuard, counted, notes, zFirst, runZ, closeIt, closedHook] {
        const std::optional<double> cash = parseCashText(counted->text());
        if (!cash) {
            AppMessenger::showMessage(QStringLiteral("Enter a valid counted cash amount."), true);
            return;
        }
        // The two callers supply different closings, one for the active shift and one for a given
        // shift and user; from here on both are handled alike.
        const std::optional<QString> error = closeIt(notes->text(), *cash);
        if (!guard) return;
        if (error) {
            AppMessenger::showMessage(*error, true);
            // The refusal is recognised by its exact text, so whatever reports it must pass this
            // constant on unchanged. A reworded or extended message would still be shown, but
            // without the hint and the button.
            if (*error == QLatin1String(CashierShiftRepository::kZReadingRequired)) {
                // Each of these callbacks may be unset. Without the roles the hint gets an empty
                // list, and running a reading is offered only if there is a way to open it and the
                // user may do so.
                const ZReadingFirst hint = zReadingFirst(c.zReadingRoles ? c.zReadingRoles() : QStringList{},
                                                         c.mayRunZReading && c.openZReading && c.mayRunZReading());
                zFirst->setText(hint.text);
                zFirst->show();
                runZ->setVisible(hint.offerRun);
                // Text and visibility are set first, then the body is measured, then the panel is
                // laid out again. Measured any earlier, the banner would be missing from the
                // height.
                fitScroll(f, hostGuard);
                guard->relayout();
                if (hint.offerRun) runZ->setFocus(Qt::OtherFocusReason);
            }
            // The dialog stays open with the count and notes as typed, so the close can be tried
            // again.
            return;
        }
        // Tied to the application object and not to the panel, so the sync still runs after this
        // dialog and its host are gone. The zero delay lets this handler finish first.
        if (c.syncAfterClose) QTimer::singleShot(0, QCoreApplication::instance(), c.syncAfterClose);
        AppMessenger::showMessage(QStringLiteral("Shift closed successfully."));
        // Copied before the panel is accepted and the caller's hook runs, since either may lead to
        // code that changes the view model's state.
        const std::optional<CashierShift> closed = c.shifts->lastClosedShift();
        guard->accept();
        if (closedHook) closedHook();
        // At once: a prompt that follows the closing (opening the next shift)
        // finds the summary open and waits for it instead of lying under it.
        if (closed && hostGuard && hostGuard->isVisible()) openClosedShiftSummary(c, hostGuard, *closed);
    });
    return panel;
}

}  // namespace

ModalPanel* openCloseShiftDialog(const ShiftDialogContext& c, QWidget* host) {
    if (!c.shifts) return nullptr;
    if (c.auth && !c.auth->can(QStringLiteral("shift.close"))) {
        AppMessenger::showMessage(QStringLiteral("You do not have permission to close a shift."), true);
        return nullptr;
    }
    // Refreshed before the active shift is read, so the totals in the dialog are current. They are
    // copied into its rows and are not updated after that.
    c.shifts->refreshAll();
    if (!c.shifts->activeShift()) {
        AppMessenger::showMessage(QStringLiteral("No active shift found."));
        return nullptr;
    }
    CashierShiftViewModel* shifts = c.shifts;
    // The user's own active shift, so no cashier row and no hook. The closing captures only the
    // view model, which must outlive the dialog.
    return closeDialogFor(c, host, *c.shifts->activeShift(), false,
                          [shifts](const QString& notes, double cash) { return shifts->closeShift(notes, cash); }, {});
}

// Needs a view model, a signed-in user and the view model's consent; the report uses it to decide
// which cards get a close button.
bool mayCloseShift(const ShiftDialogContext& c, const CashierShift& shift) {
    const std::optional<User> user = c.auth ? c.auth->currentUser() : std::nullopt;
    return c.shifts && user && c.shifts->mayClose(shift, *user);
}

ModalPanel* openCloseShiftDialogFor(const ShiftDialogContext& c, QWidget* host, const CashierShift& shift,
                                    std::function<void()> closed) {
    const std::optional<User> user = c.auth ? c.auth->currentUser() : std::nullopt;
    if (!c.shifts || !user) return nullptr;
    // Asked again here even though the report has already asked before showing its button, because
    // this opener runs later and can be called from elsewhere.
    if (!c.shifts->mayClose(shift, *user)) {
        AppMessenger::showMessage(QString::fromLatin1(CashierShiftViewModel::kNotYours), true);
        return nullptr;
    }
    CashierShiftViewModel* shifts = c.shifts;
    const User by = *user;
    // The shift and the user are copied into the closing, so it acts on the shift shown here. With
    // a shift of user 7 and user 2 signed in, the ids differ and the cashier row appears.
    return closeDialogFor(
        c, host, shift, shift.cashierUserId != by.id,
        [shifts, shift, by](const QString& notes, double cash) { return shifts->closeShiftOf(shift, notes, cash, by); },
        std::move(closed));
}

// Shows the figures of the copy it is given and reads nothing again. Saving and printing leave it
// open, so both can be done in turn; Done closes it.
ModalPanel* openClosedShiftSummary(const ShiftDialogContext& c, QWidget* host, const CashierShift& s) {
    DialogFrame f = dialogFrame(QStringLiteral("Shift Closed"), QStringLiteral("closedShiftSummary"), false);
    const ShiftFigures fig = shiftFigures(s);
    f.body->addWidget(summaryRow(QStringLiteral("Cash Sales"), money(s.cashSalesTotal), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Non-Cash Sales"), money(s.nonCashSalesTotal), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Expected Cash"), money(fig.expected), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Actual Cash"), money(fig.actual), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Short / Over"), money(fig.difference), f.root));
    const StatusChip chip = shiftStatusChip(s);
    // Aligned left so that the chip keeps its own width and is not stretched across the body.
    f.body->addWidget(shift_ui::statusChip(chip.label, shift_ui::statusTone(chip.tone), f.root), 0, Qt::AlignLeft);
    auto* done = new AppButton(AppButton::Role::text, QStringLiteral("closedShiftDoneButton"), QStringLiteral("Done"),
                               nullptr, f.root);
    auto* save = new AppButton(AppButton::Role::text, QStringLiteral("closedShiftSaveButton"),
                               QStringLiteral("Save PDF"), nullptr, f.root);
    auto* print = new AppButton(AppButton::Role::filled, QStringLiteral("closedShiftPrintButton"),
                                QStringLiteral("Print"), nullptr, f.root);
    f.buttons->addWidget(done);
    f.buttons->addWidget(save);
    f.buttons->addWidget(print);
    ModalPanel* panel = shift_ui::openDialog(host, f.root, QStringLiteral("closedShiftPanel"), 420);
    QObject::connect(done, &QPushButton::clicked, panel, &ModalPanel::accept);
    QObject::connect(save, &QPushButton::clicked, panel,
                     [c, s, host = QPointer<QWidget>(host)] { shift_ui::saveShiftReport(c.report, s, host); });
    QObject::connect(print, &QPushButton::clicked, panel,
                     [c, s, host = QPointer<QWidget>(host)] { shift_ui::printShiftReport(c.report, s, host); });
    return panel;
}

ModalPanel* openDrawerClosingDialog(const ShiftDialogContext& c, QWidget* host) {
    const std::optional<User> user = c.auth ? c.auth->currentUser() : std::nullopt;
    if (!user) return nullptr;
    // One moment serves for the day's window, the date shown and the printed ticket. A dialog
    // opened at 23:58 and printed at 00:03 still carries the first day's date and the time 23:58,
    // matching the sales it sums.
    const QDateTime now = clockOf(c).nowDateTime();
    const DayWindow day = dayWindow(now.date());
    // Starts with just the user's name, so that without a summary callback the dialog still opens,
    // with the type's default figures.
    DrawerClosingSummary summary{user->name};
    try {
        // A failing query ends in a message and no dialog, so that default figures are not taken
        // for the day's real totals.
        if (c.drawerSummary) summary = c.drawerSummary(user->id, user->name, day.from, day.to);
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "drawer summary failed:" << e.what();
        AppMessenger::showMessage(QStringLiteral("Unable to load the drawer summary."), true);
        return nullptr;
    }
    DialogFrame f = dialogFrame(QStringLiteral("Cash Drawer Closing"), QStringLiteral("drawerClosingDialog"), false);
    f.body->addWidget(
        label(QStringLiteral("Cashier: ") + summary.cashierName, TextStyle::bodyMedium, 500, false, f.root));
    f.body->addWidget(
        label(QStringLiteral("Date: ") + AppFormatters::date(now.date()), TextStyle::bodyMedium, 500, false, f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Transactions"), QString::number(summary.transactionCount), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Total Sales"), money(summary.totalSales), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Cash Sales"), money(summary.cashSales), f.root));
    f.body->addWidget(summaryRow(QStringLiteral("Non-Cash Sales"), money(summary.nonCashSales), f.root));
    auto* close = new AppButton(AppButton::Role::text, QStringLiteral("drawerClosingCloseButton"),
                                QStringLiteral("Close"), nullptr, f.root);
    auto* print = new AppButton(AppButton::Role::filled, QStringLiteral("drawerClosingPrintButton"),
                                QStringLiteral("Print"), nullptr, f.root);
    f.buttons->addWidget(close);
    f.buttons->addWidget(print);
    ModalPanel* panel = shift_ui::openDialog(host, f.root, QStringLiteral("drawerClosingPanel"), 420);
    QObject::connect(close, &QPushButton::clicked, panel, &ModalPanel::accept);
    QPointer<ModalPanel> guard(panel);
    // Printing keeps the dialog open, because its later steps and their messages are bound to this
    // panel.
    QObject::connect(print, &QPushButton::clicked, panel,
                     [c, guard, summary, now] { printDrawerTicket(c, summary, now, guard); });
    return panel;
}

ModalPanel* openAdminShiftReport(const ShiftDialogContext& c, QWidget* host) {
    if (!c.shifts) return nullptr;
    c.shifts->refreshAll();
    const QList<CashierShift> shifts = c.shifts->shifts();
    DialogFrame f = dialogFrame(QStringLiteral("Cashier Shifts"), QStringLiteral("adminShiftReport"), true);
    if (shifts.isEmpty())
        f.body->addWidget(label(QStringLiteral("No cashier shifts yet."), TextStyle::bodyMedium, 400, true, f.root));
    // The close buttons are made before the panel exists, so each is kept with its shift and
    // connected further down, once there is a panel to act as context and to be closed.
    QList<std::pair<QPushButton*, CashierShift>> closers;
    for (const CashierShift& s : shifts) {
        f.body->addWidget(adminShiftCard(s, f.root));
        // An owner or administrator closes a cashier's open shift here.
        const std::optional<User> user = c.auth ? c.auth->currentUser() : std::nullopt;
        // The user's own shift is left out here, since the button at the bottom of the dialog
        // closes it.
        if (user && s.cashierUserId != user->id && mayCloseShift(c, s)) {
            auto* closeIt =
                new AppButton(AppButton::Role::text, QStringLiteral("adminCloseCashierShiftButton"),
                              QStringLiteral("Close ") + s.cashierName + QStringLiteral("'s Shift"), nullptr, f.root);
            f.body->addWidget(closeIt, 0, Qt::AlignRight);
            closers << std::pair{closeIt, s};
        }
    }
    // Takes up the spare height, so that a few cards stay at the top and are not spread over the
    // body.
    f.body->addStretch(1);
    // Decides only the button's caption; the click asks again.
    const bool active = c.shifts->hasActiveShift();
    auto* toggle =
        new AppButton(AppButton::Role::text, QStringLiteral("adminShiftToggleButton"),
                      active ? QStringLiteral("Close Shift") : QStringLiteral("Open Shift"), nullptr, f.root);
    auto* close = new AppButton(AppButton::Role::filled, QStringLiteral("adminShiftCloseButton"),
                                QStringLiteral("Close"), nullptr, f.root);
    f.buttons->addWidget(toggle);
    f.buttons->addWidget(close);
    fitScroll(f, host);
    ModalPanel* panel = shift_ui::openDialog(host, f.root, QStringLiteral("adminShiftPanel"), 720);
    QObject::connect(close, &QPushButton::clicked, panel, &ModalPanel::accept);
    QPointer<ModalPanel> guard(panel);
    QPointer<QWidget> hostGuard(host);
    for (const auto& [closeIt, s] : closers) {
        // A plain copy, because a structured binding cannot be captured by a lambda before C++20.
        const CashierShift shift = s;
        QObject::connect(closeIt, &QPushButton::clicked, panel, [c, guard, hostGuard, shift] {
            if (guard) guard->accept();
            if (!hostGuard) return;
            // The report is accepted first and the next dialog follows after the delay. The host
            // is both the timer's context and checked again, so nothing opens on a screen that was
            // left meanwhile.
            QTimer::singleShot(kAfterCloseMsecs, hostGuard.data(), [c, hostGuard, shift] {
                if (hostGuard && hostGuard->isVisible()) openCloseShiftDialogFor(c, hostGuard, shift, {});
            });
        });
    }
    QObject::connect(toggle, &QPushButton::clicked, panel, [c, guard, hostGuard] {
        if (guard) guard->accept();
        if (!hostGuard) return;
        QTimer::singleShot(kAfterCloseMsecs, hostGuard.data(), [c, hostGuard] {
            if (!hostGuard || !hostGuard->isVisible()) return;
            // Asked at this moment and not taken from the caption, so a shift opened or closed
            // since the report was built leads to the dialog that fits.
            if (c.shifts->hasActiveShift())
                openCloseShiftDialog(c, hostGuard);
            else
                openOpenShiftDialog(c, hostGuard, {});
        });
    });
    return panel;
}

// Packs the openers into callbacks for the home shell. Each holds its own copy of the context, but
// the view models and printer in it are plain pointers and must outlive the returned object. The
// panels the openers return are dropped here, so the shell learns of an ending only through the
// closed callback of openShift.
HomeShellDialogs shiftDialogs(ShiftDialogContext context) {
    HomeShellDialogs d;
    d.openShift = [context](QWidget* host, std::function<void()> closed) {
        openOpenShiftDialog(context, host, std::move(closed));
    };
    d.closeShift = [context](QWidget* host) { openCloseShiftDialog(context, host); };
    d.adminShiftReport = [context](QWidget* host) { openAdminShiftReport(context, host); };
    d.drawerClosing = [context](QWidget* host) { openDrawerClosingDialog(context, host); };
    return d;
}

}  // namespace qpos
