/*
 * Puts the shift, drawer and reading widgets on prepared data and grabs each state to a PNG whose
 * name holds the state, the size and a suffix. The dialogs run on fixture databases with an
 * administrator logged in, while the list screens get lambdas or ShotReadings as their source. For
 * each size a state is opened, saved and its panels closed, because a panel left open would show
 * in the next picture of the same widget. The cashier logs in last, since the dialogs and reading
 * screens before that share the one login object.
 */
#include "shift_shots.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>

#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "repositories/shift_fixture.h"
#include "services/login_service.h"
#include "support/auth_fixture.h"
#include "utils/iso_time.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

const QList<QSize> kSizes{{1366, 768}, {1024, 768}, {390, 844}};

// Handles pending events four times over, so that work queued by one pass, such as a repaint after
// a layout, gets a later pass. It does not wait for timers that are not yet due.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// The size only goes into the file name, so the caller must have resized the widget to it:
// "shift-history", 390x844 and a suffix of "-dark" give shift-history-390x844-dark.png. The folder
// must exist, as saving a pixmap does not create it.
void save(QWidget& w, const QString& folder, const QString& name, QSize size, const QString& suffix) {
    settle();
    w.grab().save(QDir(folder).filePath(QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height()) +
                                        suffix + QStringLiteral(".png")));
}

// Rejects the panels under host first, then clicks the log-out button of a panel that has one, and
// settles so that the closing can take effect before the next picture. The isClosed() check passes
// over panels that are closed but still children of host.
void closePanels(QWidget& host) {
    for (ModalPanel* p : host.findChildren<ModalPanel*>())
        if (!p->isClosed()) p->reject();
    for (ModalPanel* p : host.findChildren<ModalPanel*>()) {
        // The open-shift dialog only closes by its buttons.
        if (auto* logout = p->findChild<QWidget*>(QStringLiteral("openShiftLogoutButton")))
            static_cast<QAbstractButton*>(logout)->click();
    }
    settle();
}

// Builds a shift of March 2026 with the same takings whatever the arguments, so that counted alone
// decides the difference: 2000 + 18450.75 + 500 - 1200 makes 19750.75 of expected cash. "Ana Cruz"
// and day 6 give the id "shift-Ana Cruz-6" and the user id "u-ana cruz".
CashierShift shotShift(const char* name, const char* device, int day, double counted, bool open) {
    CashierShift s;
    s.id = QStringLiteral("shift-%1-%2").arg(QString::fromLatin1(name)).arg(day);
    s.cashierName = QString::fromUtf8(name);
    s.cashierUserId = QStringLiteral("u-") + s.cashierName.toLower();
    s.deviceName = QString::fromLatin1(device);
    s.openingCash = 2000;
    s.cashSalesTotal = 18450.75;
    s.nonCashSalesTotal = 6320;
    s.cashInTotal = 500;
    s.cashOutTotal = 1200;
    s.transactionCount = 87;
    s.openedAt = isoTimestamp(QDateTime(QDate(2026, 3, day), QTime(7, 0)));
    s.status = open ? QStringLiteral("open") : QStringLiteral("closed");
    // An open shift keeps closedAt and closingCash at their defaults, so counted is ignored for
    // it. A closed one runs from 7:00 to 15:05.
    if (!open) {
        s.closedAt = isoTimestamp(QDateTime(QDate(2026, 3, day), QTime(15, 5)));
        s.closingCash = counted;
    }
    return s;
}

// Feeds a reading screen from memory. Each query builds the same entries again and nothing is
// stored, so a picture does not depend on what was generated or output before it.
class ShotReadings : public ReadingSource {
public:
    explicit ShotReadings(ReadingKind kind) : kind_(kind) {}
    ReadingKind kind() const override { return kind_; }
    // Ignores the filters and lists the entries newest first, from 6 March down to 1 March. For an
    // X reading i = 6 gives XR-2026-000006, 40 + 42 = 82 transactions and net sales of 12500.5 +
    // 4980 = 17480.5; for a Z reading it gives 90 invoices and 26560.
    QList<ReadingEntry> history(const std::optional<QDateTime>&, const QString&,
                                const std::optional<QDateTime>&) override {
        QList<ReadingEntry> out;
        for (int i = 6; i >= 1; --i) {
            if (kind_ == ReadingKind::x) {
                XReading r;
                r.xReadingNumber = QStringLiteral("XR-2026-%1").arg(i, 6, 10, QLatin1Char('0'));
                r.generatedAt = isoTimestamp(QDateTime(QDate(2026, 3, i), QTime(14, 5)));
                r.generatedByName = QStringLiteral("Mae Santos");
                r.transactionCount = 40 + i * 7;
                r.netSales = 12500.5 + i * 830;
                r.cashTotal = 8000;
                r.gcashTotal = 3200;
                out << readingEntry(r);
            } else {
                ZReading r;
                r.zReadingNumber = QStringLiteral("ZR-2026-%1").arg(i, 6, 10, QLatin1Char('0'));
                r.closedAt = isoTimestamp(QDateTime(QDate(2026, 3, i), QTime(22, 10)));
                r.cashierName = QStringLiteral("Ana Cruz");
                r.invoiceCount = 60 + i * 5;
                r.netSales = 24100 + i * 410;
                // These three amounts are set by hand and have to change together: 15200 - 15250 =
                // -50.
                r.expectedCash = 15250;
                r.actualCash = 15200;
                r.shortOverAmount = -50;
                out << readingEntry(r);
            }
        }
        return out;
    }
    // The order matters, as renderShiftShots picks index 1 to show the closed shift. The 0 given
    // for the open shift is dropped by shotShift.
    QList<CashierShift> shiftChoices() override {
        return {shotShift("Ana Cruz", "Front Counter", 6, 0, true),
                shotShift("Ben Reyes", "Front Counter", 5, 19750.75, false)};
    }
    // Hands back the newest sample instead of making a reading. first() needs a non-empty list,
    // which the six entries of history() ensure.
    ReadingEntry generate(const ReadingUser&, double, const QString&) override { return history({}, {}, {}).first(); }
    doc::Document document(const ReadingEntry&, InvoicePaperSize, bool) override { return {}; }
    QByteArray csv(const ReadingEntry&) override { return {}; }
    void recordOutput(const QString&, const ReadingEntry&, const ReadingUser&) override {}

private:
    ReadingKind kind_;
};

}  // namespace

void renderShiftShots(const QString& folder, const QString& suffix) {
    test::AuthFixture authDb;
    authDb.addUser(QStringLiteral("Ana Cruz"), QStringLiteral("ana"), QStringLiteral("admin"), QStringLiteral("pass1"));
    authDb.addUser(QStringLiteral("Joy Ramos"), QStringLiteral("joy"), QStringLiteral("cashier"),
                   QStringLiteral("pass1"));
    LoginService login(*authDb.users);
    AuthViewModel auth(login, authDb.roles);
    // Has to succeed, because currentUser() is dereferenced below to open the shift.
    auth.login(QStringLiteral("ana"), QStringLiteral("pass1"));

    test::ShiftFixture shiftsDb;
    // Set back 8 hours and 5 minutes from the real time before any shift is opened, so this
    // fixture follows the time of the run, unlike the fixed March 2026 dates of the samples.
    shiftsDb.clock = QDateTime::currentDateTime().addSecs(-(8 * 3600 + 5 * 60));
    CashierShiftViewModel shifts(shiftsDb.repo);
    shifts.loadForUser(auth.currentUser());
    shifts.openShift(QStringLiteral("Morning float"), *auth.currentUser(), 2000, 8);
    // A cashier's open shift of this device: the administrator may close it.
    shiftsDb.repo.openShift(QStringLiteral("Joy Ramos"), QStringLiteral("u-joy"), std::nullopt, {}, 1500);

    // Holds plain pointers to auth and shifts, which are declared earlier and so outlive it.
    ShiftDialogContext context;
    context.auth = &auth;
    context.shifts = &shifts;
    // Answers the same for any period and passes on only the name. The total agrees with its
    // parts: 18450.75 + 6320 = 24770.75.
    context.drawerSummary = [](const QString&, const QString& name, const QDateTime&, const QDateTime&) {
        return DrawerClosingSummary{name, 42, 24770.75, 18450.75, 6320};
    };

    // Against the expected 19750.75, Joy Ramos is 50 short, Mark Dela Cruz is exact and Lea is
    // 39.25 over, so the list has each kind of difference beside an open shift.
    const QList<CashierShift> history{shotShift("Ana Cruz", "Front Counter", 6, 0, true),
                                      shotShift("Joy Ramos", "Front Counter", 5, 19700.75, false),
                                      shotShift("Mark Dela Cruz", "Back Counter", 4, 19750.75, false),
                                      shotShift("Lea", "Back Counter", 3, 19790, false)};

    for (QSize size : kSizes) {
        // Each size gets a new host, destroyed at the end of the round together with the panels
        // that are its children.
        QWidget host;
        host.setObjectName(QStringLiteral("shotHost"));
        host.setAttribute(Qt::WA_StyledBackground, true);
        host.resize(size);
        host.show();
        AppMessenger::attachHost(&host);

        openOpenShiftDialog(context, &host, {});
        save(host, folder, QStringLiteral("shift-open-dialog"), size, suffix);
        closePanels(host);
        openCloseShiftDialog(context, &host);
        save(host, folder, QStringLiteral("shift-close-dialog"), size, suffix);
        closePanels(host);
        openClosedShiftSummary(context, &host, history[1]);
        save(host, folder, QStringLiteral("shift-closed-summary"), size, suffix);
        closePanels(host);
        openDrawerClosingDialog(context, &host);
        save(host, folder, QStringLiteral("shift-drawer-closing"), size, suffix);
        closePanels(host);
        openAdminShiftReport(context, &host);
        save(host, folder, QStringLiteral("shift-admin-report"), size, suffix);
        closePanels(host);

        {
            CashDrawerLogsScreen::Dependencies deps;
            deps.history = [](const QString&, const QString&) {
                QList<QVariantMap> rows;
                const char* actions[] = {"sale_trigger", "manual_open", "no_sale_open", "test_open", "forced_open"};
                // Rows run newest first, from 16:12 back to 7:12. Rows 3 and 7 failed, Joy Ramos
                // has rows 0, 3, 6 and 9, and only odd rows carry a reason, so filled and empty
                // cells are both seen.
                for (int i = 0; i < 10; ++i)
                    rows << QVariantMap{{"action_type", actions[i % 5]},
                                        {"status", i % 4 == 3 ? "failed" : "success"},
                                        {"cashier_name", i % 3 ? "Ana Cruz" : "Joy Ramos"},
                                        {"terminal_id", "T-01"},
                                        {"reason", i % 2 ? QStringLiteral("Change for customer") : QString()},
                                        {"opened_at", isoTimestamp(QDateTime(QDate(2026, 3, 6), QTime(16 - i, 12)))}};
                return rows;
            };
            // Set by hand, not counted from the rows above, so a change to the rows does not reach
            // these totals.
            deps.summary = [] {
                return QVariantMap{{"total_opens", 10}, {"manual_opens", 4}, {"no_sale_opens", 2}, {"alerts", 2}};
            };
            CashDrawerLogsScreen screen(std::move(deps));
            screen.resize(size);
            screen.show();
            save(screen, folder, QStringLiteral("cash-drawer-logs"), size, suffix);
        }
        {
            ShiftHistoryScreen::Dependencies deps;
            deps.loadShifts = [history](const std::optional<QString>&) { return history; };
            deps.mayClose = [](const CashierShift& s) { return s.isOpen(); };
            // Does nothing, so the list stays as loaded even if a close is asked for.
            deps.closeShift = [](const CashierShift&, QWidget*, std::function<void()>) {};
            ShiftHistoryScreen screen(std::move(deps));
            screen.resize(size);
            screen.show();
            save(screen, folder, QStringLiteral("shift-history"), size, suffix);
        }
        for (ReadingKind kind : {ReadingKind::x, ReadingKind::z}) {
            const QString name = kind == ReadingKind::x ? QStringLiteral("x-reading") : QStringLiteral("z-reading");
            ReadingScreen::Dependencies deps;
            deps.source = std::make_unique<ShotReadings>(kind);
            deps.auth = &auth;
            deps.initialActualCash = QStringLiteral("15200.00");
            ReadingScreen screen(std::move(deps));
            screen.resize(size);
            screen.show();
            save(screen, folder, name, size, suffix);
            // Messages now go to this screen, because the host attached earlier is another widget
            // and is not in this grab.
            AppMessenger::attachHost(&screen);
            // first() needs at least one entry; ShotReadings supplies six, and the administrator
            // is still logged in here.
            screen.showDetails(screen.entries().first());
            save(screen, folder, name + QStringLiteral("-details"), size, suffix);
            closePanels(screen);
            if (kind == ReadingKind::x) {
                shift_ui::pickDateRange(&screen, QDate(2026, 3, 3), QDate(2026, 3, 5), QDate(2024, 1, 1),
                                        QDate(2027, 12, 31), {});
                save(screen, folder, QStringLiteral("x-reading-date-range"), size, suffix);
                closePanels(screen);
                screen.generate();
                save(screen, folder, QStringLiteral("x-reading-shift-choice"), size, suffix);
                closePanels(screen);
            }
            if (kind == ReadingKind::z) {
                screen.generate();
                save(screen, folder, QStringLiteral("z-reading-actual-cash"), size, suffix);
                // The second picture is taken only if the panel has this choice. Index 1 stands
                // for Ben Reyes in shiftChoices(), whose count is 19750.75.
                if (auto* choice = screen.findChild<QComboBox*>(QStringLiteral("actualCashShiftChoice"))) {
                    choice->setCurrentIndex(1);  // the closed shift: its count is kept
                    save(screen, folder, QStringLiteral("z-reading-closed-shift"), size, suffix);
                }
                closePanels(screen);
            }
        }
    }
    // Replaces the administrator in the shared login object, so it must stay after the loop, whose
    // dialogs and reading screens were opened for ana.
    auth.login(QStringLiteral("joy"), QStringLiteral("pass1"));
    ReadingScreen::Dependencies deps;
    deps.source = std::make_unique<ShotReadings>(ReadingKind::x);
    deps.auth = &auth;
    ReadingScreen refused(std::move(deps));
    refused.resize(1366, 768);
    refused.show();
    save(refused, folder, QStringLiteral("x-reading-refused"), {1366, 768}, suffix);
    AppMessenger::reset();
}
