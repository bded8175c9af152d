/*
 * Builds the collapsible block of invoice fields for a buyer and fills it from a customer search.
 * The header's checked state and the visibility of the body move together through setExpanded().
 * Typing in the search box rebuilds shown_ and the suggestion box side by side, so a row in the
 * box maps back to a customer by position. Picking a row announces the customer and then copies
 * its details into the fields, while buyer() reads whatever the fields hold at that moment.
 */
#include "presentation/screens/pos/buyer_details_section.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/store_settings.h"
#include "presentation/screens/pos/pos_dialog_parts.h"
#include "widgets/app_text_field.h"

namespace qpos {

// The settings are read here only and the pointer is not kept, so a later change to them does not
// alter the subtitle or the labels.
BuyerDetailsSection::BuyerDetailsSection(const StoreSettings* settings, std::function<QList<Customer>()> customers,
                                         QWidget* parent)
    : QWidget(parent), customers_(std::move(customers)) {
    setObjectName(QStringLiteral("buyerDetailsSection"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    header_ = new QToolButton(this);
    header_->setObjectName(QStringLiteral("buyerDetailsHeader"));
    header_->setCheckable(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    header_->setText(QStringLiteral("Customer Invoice Info\n") + buyer_details::sectionSubtitle(settings));
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    v->addWidget(header_);

    body_ = new QWidget(this);
    auto* b = new QVBoxLayout(body_);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(8);
    search_ = new QLineEdit(body_);
    search_->setObjectName(QStringLiteral("buyerSearchInput"));
    search_->setPlaceholderText(QStringLiteral("Search name, TIN, contact, or business"));
    search_->setAccessibleName(QStringLiteral("Find Existing Customer"));
    b->addWidget(pos_ui::text(QStringLiteral("Find Existing Customer"), TextStyle::bodySmall, 600, true, body_));
    b->addWidget(search_);
    suggestions_ = new QComboBox(body_);
    suggestions_->setObjectName(QStringLiteral("buyerSuggestions"));
    suggestions_->hide();
    b->addWidget(suggestions_);
    // Without settings no label gets the suffix; it is only a hint in the label and enforces
    // nothing here.
    const auto required = [settings](bool on) { return settings && on ? QStringLiteral(" Required") : QString(); };
    auto field = [&](const QString& label, const QString& name, KeyboardType kb = KeyboardType::text, int lines = 1) {
        auto* f = new AppTextField(label, {.keyboard = kb, .maxLines = lines, .name = name}, body_);
        b->addWidget(f);
        return f;
    };
    name_ = field(QStringLiteral("Customer Name") + required(settings && settings->customerInvoiceRequireName),
                  QStringLiteral("buyerNameField"));
    tin_ = field(QStringLiteral("Customer TIN") + required(settings && settings->customerInvoiceRequireTin),
                 QStringLiteral("buyerTinField"));
    address_ = field(QStringLiteral("Customer Address") + required(settings && settings->customerInvoiceRequireAddress),
                     QStringLiteral("buyerAddressField"), KeyboardType::text, 2);
    contact_ = field(QStringLiteral("Contact Number"), QStringLiteral("buyerContactField"), KeyboardType::phone);
    business_ = field(QStringLiteral("Business Name"), QStringLiteral("buyerBusinessField"));
    email_ = field(QStringLiteral("Email (optional)"), QStringLiteral("buyerEmailField"), KeyboardType::email);
    v->addWidget(body_);
    // Starts collapsed, in step with the header, which is unchecked at first.
    body_->hide();

    connect(header_, &QToolButton::toggled, this, &BuyerDetailsSection::setExpanded);
    // textEdited fires for the user's typing but not for setText(), so writing a chosen name into
    // the box does not bring the suggestions back.
    connect(search_, &QLineEdit::textEdited, this, &BuyerDetailsSection::showSuggestions);
    // activated reports a choice by the user, so clearing and refilling the box in
    // showSuggestions() does not count as one.
    connect(suggestions_, &QComboBox::activated, this, [this](int index) {
        // Row 0 is the prompt, so row n stands for shown_[n - 1]: with three customers shown, row
        // 3 gives shown_.at(2) and row 4 is turned away.
        if (index <= 0 || index > shown_.size()) return;
        // A copy, so the customer stays valid even if a slot of customerChosen leads to shown_
        // being replaced.
        const Customer chosen = shown_.at(index - 1);
        search_->setText(chosen.name);
        suggestions_->hide();
        emit customerChosen(chosen);
        applyCustomer(chosen);
    });
}

void BuyerDetailsSection::setExpanded(bool expanded) {
    // setChecked() emits toggled, which calls this method again; the comparison ends that loop, as
    // the states agree by then.
    if (header_->isChecked() != expanded) header_->setChecked(expanded);
    body_->setVisible(expanded);
}

void BuyerDetailsSection::showSuggestions(const QString& query) {
    // The customers are fetched anew for each query, so the search follows the caller's current
    // list.
    shown_ = buyer_details::suggestions(customers_ ? customers_() : QList<Customer>{}, query);
    suggestions_->clear();
    suggestions_->addItem(shown_.isEmpty() ? QStringLiteral("No matching customer")
                                           : QStringLiteral("Choose a customer"));
    for (const Customer& c : shown_) suggestions_->addItem(c.name);
    // Shown for any query that is not blank, even without a match, so that "No matching customer"
    // can be read.
    suggestions_->setVisible(!query.trimmed().isEmpty());
}

bool BuyerDetailsSection::chooseFirstSuggestion(const QString& query) {
    search_->setText(query);
    showSuggestions(query);
    if (shown_.isEmpty()) return false;
    // Runs the same handler as a click on the first customer's row, before this method returns.
    emit suggestions_->activated(1);
    return true;
}

// The values are positional: their order must match the order of the members of Buyer.
buyer_details::Buyer BuyerDetailsSection::buyer() const {
    return {name_->text(), tin_->text(), address_->text(), contact_->text(), business_->text(), email_->text()};
}

// Overwrites all six fields, so typed text is lost even where the customer has no value. It does
// not emit customerChosen.
void BuyerDetailsSection::applyCustomer(const Customer& c) {
    const auto b = buyer_details::fromCustomer(c);
    name_->setText(b.name);
    tin_->setText(b.tin);
    address_->setText(b.address);
    contact_->setText(b.contact);
    business_->setText(b.businessName);
    email_->setText(b.email);
}

}  // namespace qpos
