/*
 * Builds the cash register sheet and the dialogs that open a shift, close it, or record cash going
 * in or out. RegisterSheet draws the shift the view model reports as active, and its buttons lead
 * to the dialogs, which formDialog frames and the callers fill with fields. A confirmed dialog
 * reads its fields, closes, calls the shift view model and shows the outcome as a message. The
 * dialogs never touch the sheet: it redraws when the view model emits changed. Each public
 * function returns its open panel, or null when a precondition fails.
 */
#include "presentation/screens/laundry/laundry_register_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "utils/app_formatters.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/laundry_register_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/status_pill.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

// The value label is named after the label text, so a label "Total" gives
// "laundryRegisterLine-Total"; two lines with the same label would share a name. The label is
// fixed at 120 pixels so that the values line up, and the value takes the rest of the width.
QWidget* detailLine(const QString& label, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto* l = themedLabel(label, TextStyle::bodyMedium, 700, false, row);
    l->setFixedWidth(120);
    auto* v = themedLabel(value, TextStyle::bodyMedium, 400, false, row);
    v->setObjectName(QStringLiteral("laundryRegisterLine-") + label);
    h->addWidget(l);
    h->addWidget(v, 1);
    return row;
}

// The amount flag only switches the keyboard option. The text itself is parsed later, by the
// laundry_register functions in the confirm handlers.
AppTextField* field(const QString& label, const QString& name, bool amount, QWidget* parent) {
    AppTextFieldOptions options;
    options.name = name;
    options.keyboard = amount ? KeyboardType::decimal : KeyboardType::text;
    return new AppTextField(label, options, parent);
}

// A centred dialog of a title, fields and "Cancel" plus one action. The
// action runs with the dialog still open; it closes the dialog itself.
struct FormDialog {
    QWidget* content = nullptr;
    QVBoxLayout* fields = nullptr;
    // Left unconnected by formDialog; the caller links it, since each dialog reads different
    // fields.
    AppButton* action = nullptr;
    ModalPanel* panel = nullptr;
};

// The panel is opened while the fields layout is still empty, so a caller must add its widgets and
// then call relayout() on the panel to fit them. Button names derive from name:
// "laundryOpenRegister" gives "laundryOpenRegisterCancel" and "laundryOpenRegisterConfirm".
FormDialog formDialog(QWidget* host, const QString& name, const QString& title, const QString& actionLabel) {
    FormDialog d;
    d.content = new QWidget;
    auto* v = new QVBoxLayout(d.content);
    v->setSpacing(12);
    v->addWidget(themedLabel(title, TextStyle::titleLarge, 800, false, d.content));
    d.fields = new QVBoxLayout;
    d.fields->setSpacing(10);
    v->addLayout(d.fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new AppButton(AppButton::Role::text, name + QStringLiteral("Cancel"), QStringLiteral("Cancel"),
                                 nullptr, d.content);
    d.action =
        new AppButton(AppButton::Role::filled, name + QStringLiteral("Confirm"), actionLabel, nullptr, d.content);
    buttons->addWidget(cancel);
    buttons->addWidget(d.action);
    v->addLayout(buttons);
    d.panel = ModalPanel::openCentred(host, d.content, name, 420);
    QObject::connect(cancel, &QPushButton::clicked, d.panel, &ModalPanel::reject);
    return d;
}

// An empty error means success. The same optional picks the text and sets the error flag, so the
// two cannot disagree.
void report(const std::optional<QString>& error, const QString& success) {
    AppMessenger::showMessage(error ? *error : success, error.has_value());
}

// The sheet's body, rebuilt whenever the shift view model notifies.
class RegisterSheet : public QWidget {
public:
    // Needs a non-null context.shifts, which showLaundryRegisterSheet checks beforehand. The
    // context is kept by value because the button handlers use it long after this call, and naming
    // this as receiver ends the connection together with the sheet.
    RegisterSheet(QWidget* host, LaundryRegisterContext context) : host_(host), context_(std::move(context)) {
        setObjectName(QStringLiteral("laundryRegisterSheet"));
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(14, 14, 14, 14);
        layout_->setSpacing(10);
        connect(context_.shifts, &CashierShiftViewModel::changed, this, [this] { rebuild(); });
        rebuild();
    }

private:
    // Out of the tree at once, nested rows too: nothing finds the old lines.
    static void clear(QLayout* layout) {
        // takeAt detaches an item but leaves its widget alive under its parent, so the widget is
        // dealt with separately. deleteLater puts off its destruction until the event loop runs: a
        // rebuild set off by one of these buttons would otherwise destroy the button during its
        // own click.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            // For a nested row the item is the layout itself, while its widgets are children of
            // the sheet. They are cleared before the item is deleted, or the old status pill would
            // stay behind on the sheet.
            if (QLayout* inner = item->layout()) clear(inner);
            delete item;
        }
    }

    void rebuild() {
        clear(layout_);
        layout_->addWidget(themedLabel(QStringLiteral("Cash Register"), TextStyle::titleLarge, 800, false, this));
        const std::optional<CashierShift>& shift = context_.shifts->activeShift();
        auto* badge = statusPill(shift ? QStringLiteral("Register Open") : QStringLiteral("Register Closed"),
                                 shift ? StatusTone::success : StatusTone::error, this);
        badge->setObjectName(QStringLiteral("laundryRegisterStatus"));
        auto* badgeRow = new QHBoxLayout;
        badgeRow->addWidget(badge);
        badgeRow->addStretch(1);
        layout_->addLayout(badgeRow);
        if (!shift) {
            auto* open = new AppButton(AppButton::Role::filled, QStringLiteral("laundryOpenRegisterButton"),
                                       QStringLiteral("Open Register"), "lock-open", this);
            // The dialog goes on host_ rather than on this sheet, whose contents are thrown away
            // at the next change.
            connect(open, &QPushButton::clicked, this, [this] { openLaundryShiftDialog(host_, context_); });
            layout_->addWidget(open);
            return;
        }
        for (const laundry_register::Line& line : laundry_register::shiftLines(*shift))
            layout_->addWidget(detailLine(line.label, line.value, this));
        auto* row = new QWidget(this);
        auto* wrap = new WrapLayout(10, 10, row);
        wrap->setContentsMargins(0, 6, 0, 0);
        auto* in = new AppButton(AppButton::Role::tonal, QStringLiteral("laundryCashInButton"),
                                 QStringLiteral("Cash In"), "plus", row);
        auto* out = new AppButton(AppButton::Role::tonal, QStringLiteral("laundryCashOutButton"),
                                  QStringLiteral("Cash Out"), "minus", row);
        auto* close = new AppButton(AppButton::Role::outlined, QStringLiteral("laundryCloseRegisterButton"),
                                    QStringLiteral("Close Register"), "lock", row);
        wrap->addWidget(in);
        wrap->addWidget(out);
        wrap->addWidget(close);
        layout_->addWidget(row);
        connect(in, &QPushButton::clicked, this,
                [this] { laundryCashMovementDialog(host_, context_, QStringLiteral("cash_in")); });
        connect(out, &QPushButton::clicked, this,
                [this] { laundryCashMovementDialog(host_, context_, QStringLiteral("cash_out")); });
        connect(close, &QPushButton::clicked, this, [this] { closeLaundryShiftDialog(host_, context_); });
        // The lines and buttons alter the sheet's height, so the panel has to fit it again. During
        // the constructor's rebuild the sheet has no parent yet and there is no panel to find,
        // hence the test.
        if (auto* panel = ModalPanel::enclosing(this)) panel->relayout();
    }

    QPointer<QWidget> host_;
    LaundryRegisterContext context_;
    QVBoxLayout* layout_;
};

// Calling an empty std::function throws, so a context without currentUser is treated as nobody
// signed in.
std::optional<User> signedIn(const LaundryRegisterContext& c) { return c.currentUser ? c.currentUser() : std::nullopt; }

}  // namespace

// loadForUser runs before the sheet exists, and the sheet's constructor then reads the active
// shift for its first build. With nobody signed in the load gets an empty optional and the sheet
// still goes on to open, unlike the dialogs that need a user.
ModalPanel* showLaundryRegisterSheet(QWidget* host, const LaundryRegisterContext& context) {
    if (!context.shifts) return nullptr;
    context.shifts->loadForUser(signedIn(context));
    QPointer<QWidget> shown(host);
    if (!shown) return nullptr;
    auto* sheet = new RegisterSheet(host, context);
    auto* panel = new ModalPanel(host, sheet, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("laundryRegisterPanel"));
    panel->setSheetMaxWidth(760);
    panel->open();
    return panel;
}

ModalPanel* openLaundryShiftDialog(QWidget* host, const LaundryRegisterContext& context) {
    const std::optional<User> user = signedIn(context);
    if (!user || !context.shifts) return nullptr;
    FormDialog d = formDialog(host, QStringLiteral("laundryOpenRegister"), QStringLiteral("Open Register"),
                              QStringLiteral("Open"));
    auto* cash = field(QStringLiteral("Opening Cash"), QStringLiteral("laundryOpeningCashField"), true, d.content);
    auto* notes = field(QStringLiteral("Notes"), QStringLiteral("laundryOpeningNotesField"), false, d.content);
    d.fields->addWidget(cash);
    d.fields->addWidget(notes);
    d.panel->relayout();
    CashierShiftViewModel* shifts = context.shifts;
    ModalPanel* panel = d.panel;
    QObject::connect(d.action, &QPushButton::clicked, panel, [panel, cash, notes, shifts, user] {
        // An empty result means the text was refused. Returning before accept() keeps the dialog
        // and the typed values for another try.
        const std::optional<double> opening = laundry_register::openingCash(cash->text());
        if (!opening) {
            AppMessenger::showMessage(laundry_register::kBadOpeningCash, true);
            return;
        }
        // The note is read before accept(), because closing the panel ends the fields' useful
        // life. From there the dialog is gone whatever openShift answers, so an error from it
        // shows only as a message.
        const QString note = notes->text();
        panel->accept();
        report(shifts->openShift(note, *user, *opening), laundry_register::kOpened);
    });
    return panel;
}

ModalPanel* closeLaundryShiftDialog(QWidget* host, const LaundryRegisterContext& context) {
    if (!context.shifts) return nullptr;
    QPointer<QWidget> shown(host);
    context.shifts->refreshAll();
    // A copy, taken after refreshAll() so that the expected cash shown is the refreshed figure.
    // The host is tested again as well, since the refresh notifies other code that could destroy
    // it.
    const std::optional<CashierShift> shift = context.shifts->activeShift();
    if (!shift || !shown) return nullptr;
    FormDialog d = formDialog(host, QStringLiteral("laundryCloseRegister"), QStringLiteral("Close Register"),
                              QStringLiteral("Close Shift"));
    auto* expected = themedLabel(QStringLiteral("Expected Cash: ") + AppFormatters::currency(shift->expectedCash),
                                 TextStyle::bodyLarge, 700, false, d.content);
    expected->setObjectName(QStringLiteral("laundryCloseExpectedCash"));
    auto* counted = field(QStringLiteral("Actual Cash"), QStringLiteral("laundryActualCashField"), true, d.content);
    auto* notes = field(QStringLiteral("Closing Notes"), QStringLiteral("laundryClosingNotesField"), false, d.content);
    d.fields->addWidget(expected);
    d.fields->addWidget(counted);
    d.fields->addWidget(notes);
    d.panel->relayout();
    CashierShiftViewModel* shifts = context.shifts;
    ModalPanel* panel = d.panel;
    QObject::connect(d.action, &QPushButton::clicked, panel, [panel, counted, notes, shifts] {
        // countedCash gives a plain number, not an optional, so this handler has no branch that
        // refuses the text and keeps the dialog open, as the opening dialog does.
        const double cash = laundry_register::countedCash(counted->text());
        const QString note = notes->text();
        panel->accept();
        report(shifts->closeShift(note, cash), laundry_register::kClosed);
    });
    return panel;
}

ModalPanel* laundryCashMovementDialog(QWidget* host, const LaundryRegisterContext& context, const QString& type) {
    const std::optional<User> user = signedIn(context);
    if (!user || !context.shifts) return nullptr;
    FormDialog d = formDialog(host, QStringLiteral("laundryCashMovement"), laundry_register::movementTitle(type),
                              QStringLiteral("Save"));
    auto* amount = field(QStringLiteral("Amount"), QStringLiteral("laundryCashAmountField"), true, d.content);
    auto* note = field(QStringLiteral("Reason / Note"), QStringLiteral("laundryCashNoteField"), false, d.content);
    d.fields->addWidget(amount);
    d.fields->addWidget(note);
    d.panel->relayout();
    CashierShiftViewModel* shifts = context.shifts;
    ModalPanel* panel = d.panel;
    // The user and the type are captured by value, since the handler runs after this function has
    // returned. The one type string picks the title, the stored movement and the success text, so
    // they stay in step.
    QObject::connect(d.action, &QPushButton::clicked, panel, [panel, amount, note, shifts, user, type] {
        const double value = laundry_register::movementAmount(amount->text());
        const QString text = note->text();
        panel->accept();
        report(shifts->addCashMovement(text, type, *user, value), laundry_register::movementSaved(type));
    });
    return panel;
}

}  // namespace qpos
