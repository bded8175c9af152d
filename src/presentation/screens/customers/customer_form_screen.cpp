/*
 * Builds the form for adding or editing a customer and turns what is typed into a saved record.
 * The constructor lays out cards of fields, fills them from the customer passed in, and keeps a
 * snapshot of the result. Later readings through the same input() method are compared with that
 * snapshot to find unsaved edits, and are what save() turns into a customer. Saving runs the
 * validators, builds the customer, hands it to the view model, then calls the close callback.
 * Resizing moves the same field widgets between one and two columns and does not recreate them, so
 * typed text survives.
 */
#include "presentation/screens/customers/customer_form_screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/customers/customer_widgets.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/number_text.h"
#include "viewmodels/customer_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/leave_guard.h"
#include "widgets/page_header.h"
#include "widgets/page_scaffold.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kMaxWidth = 980;
constexpr int kTwoColumns = 680;

AppTextField* makeField(const QString& label, const QString& name, KeyboardType keyboard, int lines, QWidget* parent) {
    AppTextFieldOptions o;
    o.keyboard = keyboard;
    o.maxLines = lines;
    o.name = name;
    return new AppTextField(label, o, parent);
}

// Hands the card's field grid back through the reference parameter. The constructor reuses one
// grid variable for its cards, so a card's fields must be recorded in grids_ before the next call
// overwrites it.
QFrame* card(const QString& title, QGridLayout*& grid, QWidget* parent) {
    const ColorTokens& t = currentTokens();
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("customerFormCard"));
    setSurface(frame, Surface::card);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(12);
    auto* head = new QLabel(title, frame);
    setTextStyle(head, TextStyle::titleSmall, 800);
    v->addWidget(head);
    grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    v->addLayout(grid);
    return frame;
}

}  // namespace

// The order matters here: the widgets are made first, then filled, then placed, and last the
// snapshot is taken. Whether a customer was passed in decides the titles and the save button's
// text.
CustomerFormScreen::CustomerFormScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("customerFormScreen"));
    const bool editing = deps_.customer.has_value();
    const customer_rules::FormInput in = customer_rules::FormInput::from(deps_.customer);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page =
        new PageScaffold(editing ? QStringLiteral("Edit Customer") : QStringLiteral("Add Customer"), true, this);
    outer->addWidget(page);
    connect(page->appBar(), &AppBar::backRequested, this, [this] { LeaveGuard::leaveAfterAsking(this, deps_.close); });
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->body()->addWidget(scroll, 1);
    auto* holder = new QWidget(scroll);
    holder->setObjectName(QStringLiteral("customerFormHolder"));
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(holder);
    content_->setMaximumWidth(kMaxWidth);
    centre->addWidget(content_, 1);
    scroll->setWidget(holder);
    auto* v = new QVBoxLayout(content_);
    v->setSpacing(14);

    v->addWidget(new PageHeader(editing ? QStringLiteral("Edit Profile") : QStringLiteral("New Customer"),
                                QStringLiteral("Keep contact and invoice information accurate for faster checkout."),
                                {}, nullptr, {}, content_));

    QGridLayout* grid = nullptr;
    v->addWidget(card(QStringLiteral("Contact Information"), grid, content_));
    name_ = makeField(QStringLiteral("Customer Name"), QStringLiteral("customerNameField"), KeyboardType::text, 1,
                      content_);
    // The three fields given a validator (name, credit limit, due days) are the ones save()
    // validates. A validator added to another field must also be called there, or it will not hold
    // back a save.
    name_->setValidator([](const QString& text) { return customer_rules::nameError(text); });
    mobile_ = makeField(QStringLiteral("Mobile Number"), QStringLiteral("customerMobileField"), KeyboardType::phone, 1,
                        content_);
    email_ = makeField(QStringLiteral("Email"), QStringLiteral("customerEmailField"), KeyboardType::email, 1, content_);
    address_ = makeField(QStringLiteral("Address"), QStringLiteral("customerAddressField"), KeyboardType::multiline, 2,
                         content_);
    // The fields are not in any layout yet. placeFields() reads this list, in this order, to put
    // them in their grid, and placing them also makes them children of the card.
    grids_.append({grid, {name_, mobile_, email_, address_}});

    v->addWidget(card(QStringLiteral("Business & Invoice Information"), grid, content_));
    business_ = makeField(QStringLiteral("Business Name"), QStringLiteral("customerBusinessField"), KeyboardType::text,
                          1, content_);
    tin_ =
        makeField(QStringLiteral("Customer TIN"), QStringLiteral("customerTinField"), KeyboardType::text, 1, content_);
    grids_.append({grid, {business_, tin_}});

    QFrame* creditCard = card(QStringLiteral("Customer Credit"), grid, content_);
    v->addWidget(creditCard);
    auto* switchRow = new QWidget(content_);
    auto* sh = new QHBoxLayout(switchRow);
    sh->setContentsMargins(0, 0, 0, 0);
    auto* switchText = new QVBoxLayout;
    auto* switchTitle = new QLabel(QStringLiteral("Allow Utang / Credit"), switchRow);
    setTextStyle(switchTitle, TextStyle::bodyLarge, 600);
    auto* switchLine = new QLabel(QStringLiteral("Disable this to block credit sales for this customer."), switchRow);
    switchLine->setWordWrap(true);
    setTextStyle(switchLine, TextStyle::bodySmall, 400, TextTone::muted);
    switchText->addWidget(switchTitle);
    switchText->addWidget(switchLine);
    sh->addLayout(switchText, 1);
    credit_ = new SwitchButton(switchRow);
    credit_->setObjectName(QStringLiteral("customerCreditSwitch"));
    credit_->setCheckable(true);
    credit_->setChecked(in.creditEnabled);
    sh->addWidget(credit_);
    // The switch takes row 0 across both columns and is left out of grids_, so placeFields() never
    // moves it and has to start this card's fields on row 1.
    grid->addWidget(switchRow, 0, 0, 1, 2);
    limit_ = makeField(QStringLiteral("Credit Limit"), QStringLiteral("customerCreditLimitField"),
                       KeyboardType::decimal, 1, content_);
    limit_->setValidator([](const QString& text) { return customer_rules::creditLimitError(text); });
    dueDays_ = makeField(QStringLiteral("Default Due Days"), QStringLiteral("customerDueDaysField"),
                         KeyboardType::number, 1, content_);
    dueDays_->setValidator([](const QString& text) { return customer_rules::dueDaysError(text); });
    auto* statusBox = new QWidget(content_);
    auto* sv = new QVBoxLayout(statusBox);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(6);
    auto* statusLabel = new QLabel(QStringLiteral("Credit Status"), statusBox);
    setTextStyle(statusLabel, TextStyle::bodySmall, 600, TextTone::muted);
    status_ = new QComboBox(statusBox);
    status_->setObjectName(QStringLiteral("customerCreditStatus"));
    status_->addItem(QStringLiteral("Active"), QStringLiteral("active"));
    status_->addItem(QStringLiteral("Blocked"), QStringLiteral("blocked"));
    status_->setCurrentIndex(status_->findData(in.creditStatus));  // another stored status: no choice
    statusLabel->setBuddy(status_);
    sv->addWidget(statusLabel);
    sv->addWidget(status_);
    sv->addStretch(1);
    balance_ = makeField(QStringLiteral("Current Balance"), QStringLiteral("customerBalanceField"), KeyboardType::text,
                         1, content_);
    // Shown for information: the field is read-only and input() does not read it, so the balance
    // can neither count as an edit nor be changed by a save. A new customer shows PHP 0.00.
    balance_->setText(QStringLiteral("PHP ") + fixedText(deps_.customer ? deps_.customer->currentBalance : 0, 2));
    balance_->setReadOnly(true);
    grids_.append({grid, {limit_, dueDays_, statusBox, balance_}});

    v->addWidget(card(QStringLiteral("Notes"), grid, content_));
    notes_ = makeField(QStringLiteral("Customer Notes"), QStringLiteral("customerNotesField"), KeyboardType::multiline,
                       4, content_);
    grids_.append({grid, {notes_}});

    name_->setText(in.name);
    mobile_->setText(in.mobileNumber);
    email_->setText(in.email);
    address_->setText(in.address);
    business_->setText(in.businessName);
    tin_->setText(in.tin);
    limit_->setText(in.creditLimit);
    dueDays_->setText(in.defaultDueDays);
    notes_->setText(in.notes);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new AppButton(AppButton::Role::outlined, QStringLiteral("customerFormCancel"), QStringLiteral("Cancel"),
                            nullptr, content_);
    saveButton_ = new AppButton(AppButton::Role::filled, QStringLiteral("customerFormSave"),
                                editing ? QStringLiteral("Update Customer") : QStringLiteral("Save Customer"),
                                "content-save", content_);
    actions->addWidget(cancel_);
    actions->addWidget(saveButton_);
    v->addLayout(actions);
    v->addStretch(1);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (deps_.close) deps_.close();
    });
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    placeFields();
    // Taken from the widgets after they are filled, not from the values they were filled with. If
    // a widget changes the text it is given, that change is already in the snapshot and does not
    // look like an edit by the user.
    opened_ = input();
    new LeaveGuard(this, [this] { return hasUnsavedChanges(); });
}

// Compares the present input with the snapshot and keeps no "touched" flag, so a letter typed and
// deleted again leaves nothing to ask about. After a successful save the answer is no, whatever
// the fields hold.
bool CustomerFormScreen::hasUnsavedChanges() const {
    return !saved_ && !customer_rules::editedParts(opened_, input()).isEmpty();
}

// Chooses one or two columns from the width and moves the fields to match. It runs once from the
// constructor and again on each resize, so it must be cheap when the number of columns stays the
// same.
void CustomerFormScreen::placeFields() {
    const int windowWidth = window() ? window()->width() : width();
    const int margin = windowWidth >= 760 ? 20 : 12;
    // Set before the early return below, since the margin can change at 760 while the number of
    // columns does not.
    content_->layout()->setContentsMargins(margin, margin, margin, margin);
    // The cards are the column's width (at most 980, less the margins and the scroll bar).
    const int cardWidth = std::min(width() - 16, kMaxWidth) - 2 * margin;
    // With a window and form 1200 wide, the cards get min(1184, 980) - 40 = 940, so two columns.
    // At 719 the margin is 12 and the cards get 703 - 24 = 679, one short of the limit, so one
    // column; at 720 they reach 680 and get two.
    const bool two = cardWidth >= kTwoColumns;
    // placed_ lets the first call through even when one column is the answer, because twoColumns_
    // starts as false and the fields would otherwise never enter their grids.
    if (placed_ && two == twoColumns_) return;
    placed_ = true;
    twoColumns_ = two;
    for (auto& [grid, widgets] : grids_) {
        // Finds out whether row 0 is held by something that is not one of the listed fields, which
        // is the case for the credit switch. On later calls the other cards have their own first
        // field at that spot, so they still start at row 0.
        const int firstRow = grid->rowCount() > 0 && grid->itemAtPosition(0, 0) &&
                                     !widgets.contains(grid->itemAtPosition(0, 0)->widget())
                                 ? 1
                                 : 0;
        // Takes the fields out before any is added again, so that none keeps its old cell as well
        // as the new one. The widgets themselves stay alive.
        for (QWidget* w : widgets) grid->removeWidget(w);
        for (int i = 0; i < widgets.size(); ++i) {
            // A field alone in its card, such as the notes, spans both columns. Otherwise fields
            // fill row by row: the four credit fields land at (1,0), (1,1), (2,0) and (2,1), or in
            // rows 1 to 4 of column 0 when there is one column.
            const bool wideField = widgets.size() == 1;
            if (two && !wideField)
                grid->addWidget(widgets[i], firstRow + i / 2, i % 2);
            else
                grid->addWidget(widgets[i], firstRow + i, 0, 1, two ? 2 : 1);
        }
        grid->setColumnStretch(0, 1);
        // Column 1 gives up its stretch in the one-column form; otherwise the empty column would
        // still claim half of the card.
        grid->setColumnStretch(1, two ? 1 : 0);
    }
}

void CustomerFormScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFields();
}

// Gives null when no text field below this screen has that object name.
AppTextField* CustomerFormScreen::field(const QString& objectName) const {
    return findChild<AppTextField*>(objectName);
}

// Returns the texts as they stand, without validating or converting them. The constructor,
// hasUnsavedChanges() and save() share it, so a new field must be added here to be noticed and
// saved.
customer_rules::FormInput CustomerFormScreen::input() const {
    customer_rules::FormInput in;
    in.name = name_->text();
    in.mobileNumber = mobile_->text();
    in.address = address_->text();
    in.tin = tin_->text();
    in.businessName = business_->text();
    in.email = email_->text();
    in.notes = notes_->text();
    in.creditLimit = limit_->text();
    in.defaultDueDays = dueDays_->text();
    in.creditEnabled = credit_->isChecked();
    const QVariant picked = status_->currentData();
    // The box has no current item when the stored status is neither "active" nor "blocked". The
    // stored status is then passed on unchanged, so editing a phone number, say, does not rewrite
    // it.
    in.creditStatus = picked.isValid() ? picked.toString()
                                       : (deps_.customer ? deps_.customer->creditStatus : QStringLiteral("active"));
    return in;
}

bool CustomerFormScreen::save() {
    // Refuses a second call made while a save is under way, for instance if the view model's work
    // leads back here.
    if (saving_) return false;
    // Each result goes into its own variable so that all three validators run. Joined with && in
    // one expression, a bad name would keep the other two from being checked.
    const bool nameOk = name_->validate();
    const bool limitOk = limit_->validate();
    const bool dueDaysOk = dueDays_->validate();
    if (!nameOk || !limitOk || !dueDaysOk) return false;
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    // Passes the original customer along with the input, or none for a new one, and the time from
    // the injected clock. Without a resulting customer nothing is written and the form stays open.
    const auto outcome = customer_rules::buildCustomer(input(), deps_.customer, clock.now().toIso());
    if (!outcome.customer) return false;
    saving_ = true;
    saveButton_->setEnabled(false);
    cancel_->setEnabled(false);
    saveButton_->setText(QStringLiteral("Saving..."));
    // Saving can set off work elsewhere that destroys this screen. After the call, members may be
    // touched only while this pointer is still set.
    QPointer<CustomerFormScreen> self(this);
    try {
        deps_.customers->saveCustomer(*outcome.customer);
    } catch (const std::exception& e) {
        qCWarning(lcDb).noquote() << "Customer save failed:" << e.what();
        // Puts the buttons back so the user can correct the input or try again. The text must
        // match the one chosen in the constructor.
        if (self) {
            saving_ = false;
            saveButton_->setEnabled(true);
            cancel_->setEnabled(true);
            saveButton_->setText(deps_.customer ? QStringLiteral("Update Customer") : QStringLiteral("Save Customer"));
        }
        AppMessenger::showMessage(QString::fromUtf8(e.what()), true);
        return false;
    }
    if (self) {
        saving_ = false;
        // Set before closing, so that a leave check made on the way out finds nothing unsaved.
        saved_ = true;
        // Closing may destroy the screen, so no member is used after this call.
        if (deps_.close) deps_.close();
    }
    return true;
}

}  // namespace qpos
