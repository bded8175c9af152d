/*
 * The form for creating or editing a laundry order, laid over a LaundryOrderForm that holds the
 * values and works out prices and errors. Each build method creates one section, puts the form's
 * values into its widgets and then connects them. An edit travels from the widget to a form setter
 * and then through refresh, which redraws the dependent parts and puts back texts the form changed
 * itself. syncing_ marks such programmatic writes so they are not taken for typing. save passes
 * the form to saveLaundryOrder and accepts the panel on success.
 */
#include "presentation/screens/laundry/laundry_order_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/screens/laundry/laundry_customer_picker.h"
#include "presentation/screens/laundry/laundry_order_parts.h"
#include "utils/app_formatters.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/clear_layout.h"
#include "widgets/icons.h"
#include "widgets/literal_text.h"
#include "widgets/modal_panel.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

using laundry_ui::addChoice;
using laundry_ui::sectionLabel;
using laundry_ui::selectValue;

// Makes combo entries whose label and stored value are the same name, so the chosen data can go
// straight to the form.
QList<QPair<QString, QString>> namesAsEntries(const QStringList& names) {
    QList<QPair<QString, QString>> out;
    for (const QString& n : names) out.append({n, n});
    return out;
}

}  // namespace

// Creates a field and adds it to the column. With an error key it also gets a validator and an
// entry in errorFields_, through which refreshErrors reaches it; a field without a key never shows
// a form error.
AppTextField* LaundryOrderDialog::addField(QVBoxLayout* column, const QString& label, const QString& name, int keyboard,
                                           const QString& errorKey) {
    AppTextFieldOptions options;
    options.name = name;
    options.keyboard = static_cast<KeyboardType>(keyboard);
    if (options.keyboard == KeyboardType::multiline) options.maxLines = 2;
    auto* field = new AppTextField(label, options, this);
    column->addWidget(field);
    if (!errorKey.isEmpty()) {
        // The validator ignores the text it is given and derives the errors from the form, so the
        // form must already hold the field's text when it runs. An absent key yields an empty
        // string, meaning no error.
        field->setValidator([this, errorKey](const QString&) { return form_.derive().errors.value(errorKey); });
        errorFields_.append({field, errorKey});
    }
    return field;
}

LaundryOrderDialog::LaundryOrderDialog(const LaundryOrderScreenContext& context, LaundryOrderForm form, QWidget* parent)
    : QWidget(parent), context_(context), form_(std::move(form)) {
    setObjectName(QStringLiteral("laundryOrderDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    outer->addWidget(laundry_ui::title(
        form_.isEditing() ? QStringLiteral("Edit Laundry Order") : QStringLiteral("New Laundry Order"), this));

    // Only the sections scroll. The title above and the action buttons below belong to the outer
    // column and stay in view on a small screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("laundryOrderScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 10, 0);
    v->setSpacing(8);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // The call order is the order on screen. refresh has to come last because it touches widgets
    // from all of these sections.
    buildCustomer(v, body);
    buildService(v, body);
    buildOrderDetails(v, body);
    buildPayment(v, body);
    buildOrderType(v, body);
    buildMoreOptions(v, body);
    buildSummary(v, body);
    buildActions(outer);
    refresh();
}

// Connects a field to a form setter. The setter runs before refresh, so the errors and prices
// drawn there already include the new text.
void LaundryOrderDialog::bindText(AppTextField* field, void (LaundryOrderForm::*set)(const QString&)) {
    connect(field, &AppTextField::textChanged, this, [this, set](const QString& t) {
        // Texts written by syncText end here; otherwise putting a value back would count as typing
        // and start another refresh from inside the first.
        if (syncing_) return;
        (form_.*set)(t);
        refresh();
    });
}

// The same link for a combo box, passing on the entry's stored value rather than its label. Unlike
// bindText it does not look at syncing_.
void LaundryOrderDialog::bindChoice(QComboBox* box, void (LaundryOrderForm::*set)(const QString&)) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, set] {
        (form_.*set)(box->currentData().toString());
        refresh();
    });
}

void LaundryOrderDialog::buildCustomer(QVBoxLayout* v, QWidget* body) {
    v->addWidget(sectionLabel(QStringLiteral("Customer"), body));
    auto* nameRow = new QHBoxLayout;
    {
        AppTextFieldOptions options;
        options.name = QStringLiteral("laundryOrderNameField");
        options.hint = QStringLiteral("Search customer name or phone");
        name_ = new AppTextField(QStringLiteral("Customer / Search Existing"), options, body);
        // Built by hand rather than with addField because it needs a hint and shares its row with
        // the search button, so the validator and the errorFields_ entry are added here too.
        name_->setValidator([this](const QString&) { return form_.derive().errors.value(QStringLiteral("name")); });
        errorFields_.append({name_, QStringLiteral("name")});
    }
    auto* pick = new AppButton(AppButton::Role::icon, QStringLiteral("laundryOrderPickCustomer"),
                               QStringLiteral("Select existing customer"), "account-search", body);
    // The search button stands beside the editor (below the label), whether
    // or not an error line shows under it.
    auto* pickColumn = new QVBoxLayout;
    pickColumn->setContentsMargins(0, 0, 0, 0);
    pickColumn->setSpacing(0);
    // Pushes the button down by the label height plus the field's own spacing. With a label 18
    // high and a spacing of 4, the gap is 22. If no label is found, the button starts at the top.
    if (const auto* label = name_->findChild<QLabel*>(QStringLiteral("laundryOrderNameLabel")))
        pickColumn->addSpacing(label->sizeHint().height() + (name_->layout() ? name_->layout()->spacing() : 0));
    pickColumn->addWidget(pick);
    pickColumn->addStretch(1);
    nameRow->addWidget(name_, 1);
    nameRow->addLayout(pickColumn);
    v->addLayout(nameRow);
    phone_ = addField(v, QStringLiteral("Phone Number"), QStringLiteral("laundryOrderPhoneField"),
                      static_cast<int>(KeyboardType::phone), QStringLiteral("phone"));
    // Starts out empty; rebuildSuggestions adds buttons when the form first has matches to offer.
    suggestions_ = new QWidget(body);
    suggestions_->setObjectName(QStringLiteral("laundryOrderSuggestions"));
    auto* suggestionColumn = new QVBoxLayout(suggestions_);
    suggestionColumn->setContentsMargins(0, 0, 0, 0);
    suggestionColumn->setSpacing(2);
    // eventFilter watches this widget's resizes, because the texts are shortened to its width.
    suggestions_->installEventFilter(this);
    v->addWidget(suggestions_);

    // The chip and the "Save as new customer" box exclude each other: refresh shows the chip for a
    // linked customer and the box otherwise.
    linked_ = new QWidget(body);
    linked_->setObjectName(QStringLiteral("laundryOrderLinkedChip"));
    {
        auto* row = new QHBoxLayout(linked_);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(
            laundry_ui::badge(QStringLiteral("Existing customer selected"), laundry_rules::Tone::primary, linked_));
        auto* unlink = new QToolButton(linked_);
        unlink->setObjectName(QStringLiteral("laundryOrderUnlink"));
        unlink->setText(QStringLiteral("✕"));
        unlink->setToolTip(QStringLiteral("Remove"));
        row->addWidget(unlink);
        row->addStretch(1);
        connect(unlink, &QToolButton::clicked, this, [this] {
            form_.unlinkCustomer();
            refresh();
        });
    }
    v->addWidget(linked_);
    saveAsNew_ = new QCheckBox(QStringLiteral("Save as new customer"), body);
    saveAsNew_->setObjectName(QStringLiteral("laundryOrderSaveAsNew"));
    v->addWidget(saveAsNew_);
    visits_ = new QLabel(body);
    visits_->setObjectName(QStringLiteral("laundryOrderVisits"));
    setTextStyle(visits_, TextStyle::bodySmall, 600, TextTone::muted);
    v->addWidget(visits_);

    // Filled before bindText connects the fields, so an edited order's name and phone do not pass
    // through the setters as if they had been typed.
    syncText(name_, form_.nameText());
    syncText(phone_, form_.phoneText());
    bindText(name_, &LaundryOrderForm::setNameText);
    bindText(phone_, &LaundryOrderForm::setPhoneText);
    connect(pick, &QPushButton::clicked, this, [this] { openCustomerPicker(); });
    connect(saveAsNew_, &QCheckBox::toggled, this, [this](bool on) {
        // A second barrier next to the blocked signals in refresh, so a programmatic tick is not
        // written back to the form.
        if (syncing_) return;
        form_.setSaveAsNewCustomer(on);
        refresh();
    });
}

// Creates the service choice and the places for what depends on it: the recipe lines, the pricing
// preview and the missing cost warning. Their content comes from refresh.
void LaundryOrderDialog::buildService(QVBoxLayout* v, QWidget* body) {
    QList<QPair<QString, QString>> services;
    for (const LaundryService& s : form_.setup().services) services.append({s.id, s.name});
    service_ = addChoice(v, QStringLiteral("Service Type"), QStringLiteral("laundryOrderService"), services, body);
    // Selected before the connection below is made, so opening the dialog does not run
    // chooseService and its recipe read.
    selectValue(service_, form_.service().id);
    recipeInfo_ = new QLabel(body);
    recipeInfo_->setObjectName(QStringLiteral("laundryOrderRecipeInfo"));
    recipeInfo_->setWordWrap(true);
    setTextStyle(recipeInfo_, TextStyle::bodySmall, 500, TextTone::muted);
    v->addWidget(recipeInfo_);
    preview_ = new QWidget(body);
    preview_->setObjectName(QStringLiteral("laundryOrderPreview"));
    preview_->setAttribute(Qt::WA_StyledBackground, true);
    setSurface(preview_, Surface::tinted(StatusTone::primary));
    // The layout installs itself on preview_ through its parent argument; rebuildPreview reaches
    // it with preview_->layout(). The summary section works the same way.
    new QVBoxLayout(preview_);
    v->addWidget(preview_);
    recipeWarning_ = laundry_ui::warningText(QString::fromLatin1(LaundryOrderForm::kMissingRecipeCost), body);
    recipeWarning_->setObjectName(QStringLiteral("laundryOrderRecipeWarning"));
    v->addWidget(recipeWarning_);

    // Not bound with bindChoice, since a new service also needs its recipe loaded from the view
    // model.
    connect(service_, &QComboBox::currentIndexChanged, this,
            [this] { chooseService(service_->currentData().toString()); });
}

void LaundryOrderDialog::buildOrderDetails(QVBoxLayout* v, QWidget* body) {
    v->addWidget(sectionLabel(QStringLiteral("Order Details"), body));
    quantityType_ = addChoice(v, QStringLiteral("Quantity Type"), QStringLiteral("laundryOrderQuantityType"),
                              {{QStringLiteral("kilo"), QStringLiteral("Kilo")},
                               {QStringLiteral("piece"), QStringLiteral("Piece")},
                               {QStringLiteral("fixed"), QStringLiteral("Fixed")}},
                              body);
    // The quantity is free text in the form too, so a half-typed number stays as it is and is
    // reported as an error only once the order was submitted.
    quantity_ = addField(v, QStringLiteral("Quantity"), QStringLiteral("laundryOrderQuantityField"),
                         static_cast<int>(KeyboardType::decimal), QStringLiteral("quantity"));

    syncText(quantity_, form_.quantityText());
    bindText(quantity_, &LaundryOrderForm::setQuantityText);
    bindChoice(quantityType_, &LaundryOrderForm::setQuantityType);
}

void LaundryOrderDialog::buildPayment(QVBoxLayout* v, QWidget* body) {
    v->addWidget(sectionLabel(QStringLiteral("Payment"), body));
    paymentOption_ = addChoice(v, QStringLiteral("Payment Option"), QStringLiteral("laundryOrderPaymentOption"),
                               {{QStringLiteral("pay_now"), QStringLiteral("Pay Now")},
                                {QStringLiteral("pay_later"), QStringLiteral("Pay Later")}},
                               body);
    // Groups the fields that matter only when paying now, so refresh can swap the whole box for
    // the pay later note with two calls.
    payNowBox_ = new QWidget(body);
    {
        auto* p = new QVBoxLayout(payNowBox_);
        p->setContentsMargins(0, 0, 0, 0);
        p->setSpacing(8);
        // There is no "unpaid" entry. While the form's status is unpaid, refresh selects "Paid" in
        // this box, so what the box shows can differ from form_.paymentStatus().
        paymentStatus_ = addChoice(
            p, QStringLiteral("Payment Status"), QStringLiteral("laundryOrderPaymentStatus"),
            {{QStringLiteral("partial"), QStringLiteral("Partial")}, {QStringLiteral("paid"), QStringLiteral("Paid")}},
            payNowBox_);
        AppTextFieldOptions options;
        options.name = QStringLiteral("laundryOrderPaidField");
        options.keyboard = KeyboardType::decimal;
        paid_ = new AppTextField(QStringLiteral("Paid Amount"), options, payNowBox_);
        paid_->setValidator([this](const QString&) { return form_.derive().errors.value(QStringLiteral("paid")); });
        errorFields_.append({paid_, QStringLiteral("paid")});
        p->addWidget(paid_);
        method_ = addChoice(p, QStringLiteral("Payment Method"), QStringLiteral("laundryOrderMethod"),
                            namesAsEntries(form_.setup().paymentMethods), payNowBox_);
    }
    v->addWidget(payNowBox_);
    payLaterNote_ = new QLabel(QString::fromLatin1(LaundryOrderForm::kPayLaterNote), body);
    payLaterNote_->setObjectName(QStringLiteral("laundryOrderPayLaterNote"));
    payLaterNote_->setWordWrap(true);
    setTextStyle(payLaterNote_, TextStyle::bodySmall, 500, TextTone::muted);
    v->addWidget(payLaterNote_);

    syncText(paid_, form_.paidText());
    bindText(paid_, &LaundryOrderForm::setPaidText);
    bindChoice(paymentOption_, &LaundryOrderForm::setPaymentOption);
    bindChoice(paymentStatus_, &LaundryOrderForm::setPaymentStatus);
    // The method needs no redraw.
    connect(method_, &QComboBox::currentIndexChanged, this,
            [this] { form_.setPaymentMethod(method_->currentData().toString()); });
}

void LaundryOrderDialog::buildOrderType(QVBoxLayout* v, QWidget* body) {
    v->addWidget(sectionLabel(QStringLiteral("Order Type"), body));
    orderType_ = addChoice(v, QStringLiteral("Order Type"), QStringLiteral("laundryOrderType"),
                           {{QStringLiteral("drop_off"), QStringLiteral("Store Drop-off")},
                            {QStringLiteral("pickup"), QStringLiteral("Pick-up")},
                            {QStringLiteral("delivery"), QStringLiteral("Delivery")}},
                           body);
    // Holds the address, fee, schedule and note, and is hidden as a whole for a store drop-off.
    deliveryBox_ = new QWidget(body);
    {
        auto* d = new QVBoxLayout(deliveryBox_);
        d->setContentsMargins(0, 0, 0, 0);
        d->setSpacing(8);
        AppTextFieldOptions a;
        a.name = QStringLiteral("laundryOrderAddressField");
        address_ = new AppTextField(QStringLiteral("Address"), a, deliveryBox_);
        address_->setValidator(
            [this](const QString&) { return form_.derive().errors.value(QStringLiteral("address")); });
        errorFields_.append({address_, QStringLiteral("address")});
        d->addWidget(address_);
        AppTextFieldOptions f;
        f.name = QStringLiteral("laundryOrderFeeField");
        f.keyboard = KeyboardType::decimal;
        fee_ = new AppTextField(QStringLiteral("Service Fee"), f, deliveryBox_);
        fee_->setValidator([this](const QString&) { return form_.derive().errors.value(QStringLiteral("fee")); });
        errorFields_.append({fee_, QStringLiteral("fee")});
        d->addWidget(fee_);
        schedule_ = new AppButton(AppButton::Role::outlined, QStringLiteral("laundryOrderSchedule"),
                                  QStringLiteral("Pick-up / Delivery Schedule"), "calendar", deliveryBox_);
        d->addWidget(schedule_);
        AppTextFieldOptions n;
        n.name = QStringLiteral("laundryOrderDeliveryNoteField");
        deliveryNote_ = new AppTextField(QStringLiteral("Pick-up / Delivery Note"), n, deliveryBox_);
        d->addWidget(deliveryNote_);
    }
    v->addWidget(deliveryBox_);
    // Belongs to the body and not to deliveryBox_, so the pickup time stays visible for every
    // order type. Its label is set in refresh.
    pickup_ = new AppButton(AppButton::Role::outlined, QStringLiteral("laundryOrderPickup"), QString(), "clock-outline",
                            body);
    v->addWidget(pickup_);

    syncText(address_, form_.addressText());
    syncText(deliveryNote_, form_.deliveryNoteText());
    syncText(fee_, form_.feeText());
    bindText(address_, &LaundryOrderForm::setAddressText);
    bindText(deliveryNote_, &LaundryOrderForm::setDeliveryNoteText);
    bindText(fee_, &LaundryOrderForm::setFeeText);
    bindChoice(orderType_, &LaundryOrderForm::setOrderType);
    connect(schedule_, &QPushButton::clicked, this, [this] {
        // The calendar opens on the day already scheduled, or on the form's own "now" when none is
        // set, within the range of days the form allows.
        const QDate start = form_.schedule() ? form_.schedule()->date() : form_.setup().now.date();
        laundry_ui::pickDay(this, start, form_.firstPickableDay(), form_.lastPickableDay(),
                            [guard = QPointer<LaundryOrderDialog>(this)](const QDate& day) {
                                // The day arrives in a callback that may come after the dialog was
                                // closed and destroyed, so the guarded pointer is tested before
                                // the form is touched.
                                if (!guard) return;
                                guard->form_.setScheduleDay(day);
                                guard->refresh();
                            });
    });
    connect(pickup_, &QPushButton::clicked, this, [this] {
        laundry_ui::pickDay(this, form_.pickupAt().date(), form_.firstPickableDay(), form_.lastPickableDay(),
                            [guard = QPointer<LaundryOrderDialog>(this)](const QDate& day) {
                                if (!guard) return;
                                guard->form_.setPickupDay(day);
                                guard->refresh();
                            });
    });
}

// Builds the rarely needed fields in a box that starts closed. Closing it only hides the widgets;
// their values stay in the form and still count.
void LaundryOrderDialog::buildMoreOptions(QVBoxLayout* v, QWidget* body) {
    moreToggle_ = new AppButton(AppButton::Role::text, QStringLiteral("laundryOrderMoreOptions"),
                                QStringLiteral("More Options"), "chevron-down", body);
    moreToggle_->setCheckable(true);
    v->addWidget(moreToggle_, 0, Qt::AlignLeft);
    more_ = new QWidget(body);
    more_->setObjectName(QStringLiteral("laundryOrderMore"));
    {
        auto* m = new QVBoxLayout(more_);
        m->setContentsMargins(0, 0, 0, 0);
        m->setSpacing(8);
        AppTextFieldOptions r;
        r.name = QStringLiteral("laundryOrderRateField");
        r.keyboard = KeyboardType::decimal;
        rate_ = new AppTextField(QStringLiteral("Custom Rate"), r, more_);
        m->addWidget(rate_);
        // Called in the middle so that the add-ons stand between the custom rate and the discount.
        // buildAddOns uses more_ as the parent of its widgets, which must therefore exist already.
        buildAddOns(m);
        AppTextFieldOptions dc;
        dc.name = QStringLiteral("laundryOrderDiscountField");
        dc.keyboard = KeyboardType::decimal;
        discount_ = new AppTextField(QStringLiteral("Discount"), dc, more_);
        discount_->setValidator(
            [this](const QString&) { return form_.derive().errors.value(QStringLiteral("discount")); });
        errorFields_.append({discount_, QStringLiteral("discount")});
        m->addWidget(discount_);
        AppTextFieldOptions nt;
        nt.name = QStringLiteral("laundryOrderNotesField");
        nt.keyboard = KeyboardType::multiline;
        nt.maxLines = 2;
        notes_ = new AppTextField(QStringLiteral("Notes"), nt, more_);
        m->addWidget(notes_);
    }
    more_->setVisible(false);
    v->addWidget(more_);

    syncText(rate_, form_.rateText());
    syncText(discount_, form_.discountText());
    syncText(notes_, form_.notesText());
    bindText(rate_, &LaundryOrderForm::setRateText);
    bindText(discount_, &LaundryOrderForm::setDiscountText);
    bindText(notes_, &LaundryOrderForm::setNotesText);
    // The toggle affects only visibility and the arrow, so it needs neither the form nor a
    // refresh.
    connect(moreToggle_, &QPushButton::toggled, this, [this](bool open) {
        more_->setVisible(open);
        moreToggle_->setGlyph(open ? "chevron-up" : "chevron-down");
    });
}

// Lays out the inputs for one add-on and the row of chips for those already added. The inputs are
// drafts in the form and become an add-on only with the plus button.
void LaundryOrderDialog::buildAddOns(QVBoxLayout* m) {
    m->addWidget(sectionLabel(QStringLiteral("Add-ons"), more_));
    addOnType_ = addChoice(m, QStringLiteral("Add-on Type"), QStringLiteral("laundryOrderAddOnType"),
                           {{QStringLiteral("manual"), QStringLiteral("Manual")},
                            {QStringLiteral("supply"), QStringLiteral("Supply Add-on")}},
                           more_);
    // Takes turns with the name field: refresh shows the supply choice for a supply add-on and the
    // free name for a manual one.
    supplyRow_ = new QWidget(more_);
    auto* sr = new QVBoxLayout(supplyRow_);
    sr->setContentsMargins(0, 0, 0, 0);
    QList<QPair<QString, QString>> supplies;
    for (const LaundrySupply& s : form_.setup().supplies)
        supplies.append({s.id, s.name + QStringLiteral(" (") + s.unit + QLatin1Char(')')});
    supply_ =
        addChoice(sr, QStringLiteral("Select Supply"), QStringLiteral("laundryOrderAddOnSupply"), supplies, supplyRow_);
    // With no supplies set up, the box stays visible for a supply add-on but cannot be opened.
    supply_->setEnabled(!supplies.isEmpty());
    m->addWidget(supplyRow_);
    AppTextFieldOptions an;
    an.name = QStringLiteral("laundryOrderAddOnNameField");
    addOnName_ = new AppTextField(QStringLiteral("Add-on Name"), an, more_);
    m->addWidget(addOnName_);
    auto* addRow = new QHBoxLayout;
    AppTextFieldOptions aq;
    aq.name = QStringLiteral("laundryOrderAddOnQtyField");
    aq.keyboard = KeyboardType::decimal;
    addOnQuantity_ = new AppTextField(QStringLiteral("Qty"), aq, more_);
    AppTextFieldOptions ap;
    ap.name = QStringLiteral("laundryOrderAddOnPriceField");
    ap.keyboard = KeyboardType::decimal;
    addOnPrice_ = new AppTextField(QStringLiteral("Total Price"), ap, more_);
    addAddOn_ = new AppButton(AppButton::Role::icon, QStringLiteral("laundryOrderAddAddOn"),
                              QStringLiteral("Add Add-on"), "plus", more_);
    addRow->addWidget(addOnQuantity_, 1);
    addRow->addWidget(addOnPrice_, 2);
    addRow->addWidget(addAddOn_, 0, Qt::AlignBottom);
    m->addLayout(addRow);
    addOns_ = new QWidget(more_);
    addOns_->setObjectName(QStringLiteral("laundryOrderAddOns"));
    // Wraps the chips onto further lines when they do not fit in one; rebuildAddOns fills it
    // through addOns_->layout().
    new WrapLayout(6, 6, addOns_);
    m->addWidget(addOns_);

    // Only the quantity is filled in here. The name and the price get their texts from the first
    // refresh, which syncs all three.
    syncText(addOnQuantity_, form_.addOnQuantityText());
    bindText(addOnName_, &LaundryOrderForm::setAddOnNameText);
    bindText(addOnPrice_, &LaundryOrderForm::setAddOnPriceText);
    bindText(addOnQuantity_, &LaundryOrderForm::setAddOnQuantityText);
    bindChoice(addOnType_, &LaundryOrderForm::setAddOnType);
    bindChoice(supply_, &LaundryOrderForm::chooseSupply);
    connect(addAddOn_, &QPushButton::clicked, this, [this] {
        // addAddOn answers with a text when something is missing, which is shown as an error.
        // refresh runs in both cases, so the chips, the total and the three input fields follow
        // whatever the form did.
        if (const auto missing = form_.addAddOn()) AppMessenger::showMessage(*missing, true);
        refresh();
    });
}

// Only an empty container is made here; rebuildPreview fills it with one row per summary figure.
void LaundryOrderDialog::buildSummary(QVBoxLayout* v, QWidget* body) {
    v->addWidget(sectionLabel(QStringLiteral("Summary"), body));
    summary_ = new QWidget(body);
    summary_->setObjectName(QStringLiteral("laundryOrderSummary"));
    new QVBoxLayout(summary_);
    summary_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(summary_);
    // Takes up the spare height below the last section, so that the sections keep together at the
    // top.
    v->addStretch(1);
}

// Adds the buttons to the outer column, outside the scroll area. Both go through cancel and save,
// which do their own checks for a running save.
void LaundryOrderDialog::buildActions(QVBoxLayout* outer) {
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancelButton_ = new AppButton(AppButton::Role::text, QStringLiteral("laundryOrderCancel"), QStringLiteral("Cancel"),
                                  nullptr, this);
    saveButton_ = new AppButton(AppButton::Role::filled, QStringLiteral("laundryOrderSave"), QStringLiteral("Save"),
                                "content-save", this);
    actions->addWidget(cancelButton_);
    actions->addWidget(saveButton_);
    outer->addLayout(actions);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
}

// Writes a form value into a field without it counting as an edit. The handlers run inside
// setText, so the flag has to cover exactly that call.
void LaundryOrderDialog::syncText(AppTextField* field, const QString& text) {
    // An equal text is left alone, which keeps the cursor where it is while the user types, as
    // refresh runs on each keystroke.
    if (field->text() == text) return;
    syncing_ = true;
    field->setText(text);
    syncing_ = false;
}

// Switches the service in two steps: the form and the view change first, then the recipe is read
// and the view is drawn again with it. If the form does not take the id, nothing is read or
// redrawn.
void LaundryOrderDialog::chooseService(const QString& id) {
    if (!form_.chooseService(id)) return;
    refresh();
    // Without a view model the service is still chosen, only no recipe is loaded.
    if (!context_.laundry) return;
    try {
        // The recipe is handed over together with its service id, so the form can tell which
        // service it belongs to.
        form_.setRecipe(id, context_.laundry->getRecipe(id));
    } catch (const std::exception&) {
        // Priced without its recipe until the service is chosen again.
    }
    refresh();
}

// Brings the whole dialog in line with the form and runs after every change that can affect it.
// Only the texts listed below are put back into their fields. Quantity, address, fee, delivery
// note, discount and notes are filled once when built, so a form rule that starts to change one of
// them needs a syncText here.
void LaundryOrderDialog::refresh() {
    const LaundryOrderForm::Derived d = form_.derive();
    // Texts the form itself changed (a reaction), put back into the fields.
    syncText(name_, form_.nameText());
    syncText(phone_, form_.phoneText());
    syncText(rate_, form_.rateText());
    syncText(paid_, form_.paidText());
    syncText(addOnName_, form_.addOnNameText());
    syncText(addOnPrice_, form_.addOnPriceText());
    syncText(addOnQuantity_, form_.addOnQuantityText());

    const bool linked = !form_.linkedCustomerId().isEmpty();
    linked_->setVisible(linked);
    saveAsNew_->setVisible(!linked);
    {
        // The tick is set with signals blocked, because toggled would write it back and call
        // refresh again. The earlier blocking state is restored rather than simply switched off.
        const bool blocked = saveAsNew_->blockSignals(true);
        saveAsNew_->setChecked(form_.saveAsNewCustomer());
        saveAsNew_->blockSignals(blocked);
    }
    visits_->setText(form_.visitText());
    // The boxes are set from the form each time, because one choice can change another value in
    // the form.
    selectValue(service_, form_.service().id);
    selectValue(quantityType_, form_.quantityType());
    selectValue(paymentOption_, form_.paymentOption());
    // "Paid" stands in while the status is still unpaid.
    selectValue(paymentStatus_,
                form_.paymentStatus() == QLatin1String("partial") ? QStringLiteral("partial") : QStringLiteral("paid"));
    selectValue(method_, form_.paymentMethod());
    selectValue(orderType_, form_.orderType());
    selectValue(addOnType_, form_.addOnType());
    selectValue(supply_, form_.selectedSupplyId());
    payNowBox_->setVisible(form_.payingNow());
    payLaterNote_->setVisible(!form_.payingNow());
    // Every type other than "drop_off" shows the address and fee box, so a newly added order type
    // would show it as well.
    deliveryBox_->setVisible(form_.orderType() != QLatin1String("drop_off"));
    // The button doubles as the display of the chosen time; without a schedule it keeps its plain
    // caption.
    schedule_->setLabel(form_.schedule() ? QStringLiteral("Schedule: ") + AppFormatters::dateTime(*form_.schedule())
                                         : QStringLiteral("Pick-up / Delivery Schedule"));
    pickup_->setLabel(QStringLiteral("Pickup: ") + AppFormatters::dateTime(form_.pickupAt()));
    const bool supplyAddOn = form_.addOnType() == QLatin1String("supply");
    supplyRow_->setVisible(supplyAddOn);
    addOnName_->setVisible(!supplyAddOn);

    const QStringList recipe = form_.recipeLines();
    recipeInfo_->setText(recipe.join(QLatin1Char('\n')));
    // Hidden when there are no lines, so a service without a recipe leaves no blank gap.
    recipeInfo_->setVisible(!recipe.isEmpty());
    recipeWarning_->setVisible(d.missingRecipeCost);
    rebuildSuggestions();
    rebuildAddOns();
    rebuildPreview();
    // Runs after the texts were put back, so the fields are checked against the same state that
    // they show.
    refreshErrors();
    // Depends on isSaving alone. An incomplete form can still be submitted, and it is submitting
    // that brings up the errors.
    saveButton_->setEnabled(!form_.isSaving());
    cancelButton_->setEnabled(!form_.isSaving());
}

// Until the first attempt to save, errors are cleared rather than shown, so an empty new form does
// not open full of messages. After that each refresh checks again, and an error disappears as soon
// as its input is corrected.
void LaundryOrderDialog::refreshErrors() {
    for (const auto& [field, key] : errorFields_) {
        if (form_.isSubmitted())
            field->validate();
        else
            field->clearError();
    }
}

// Shows the form's matching customers as buttons. It runs on every refresh, so it stops early when
// the same customers are already shown in the same order, compared by id.
void LaundryOrderDialog::rebuildSuggestions() {
    const QList<Customer> now = form_.suggestions();
    QStringList ids, shownIds;
    for (const Customer& c : now) ids << c.id;
    for (const Customer& c : shownSuggestions_) shownIds << c.id;
    // While no button exists yet the early exit is skipped, so the very first run with no matches
    // still reaches the line that hides the container.
    if (ids == shownIds && !suggestionButtons_.isEmpty()) return;
    shownSuggestions_ = now;
    // The buttons are made once and reused: a keystroke only changes their texts.
    while (suggestionButtons_.size() < now.size()) {
        const int i = int(suggestionButtons_.size());
        auto* b = new AppButton(AppButton::Role::text, QStringLiteral("laundryOrderSuggestion%1").arg(i), QString(),
                                "account", suggestions_);
        // Its width comes from the dialog, never from a long name.
        b->setMinimumWidth(1);
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // The cast is needed because stretch and alignment are arguments of the box layout's
        // addWidget, not of the plain QLayout one.
        static_cast<QVBoxLayout*>(suggestions_->layout())->addWidget(b, 0, Qt::AlignLeft);
        suggestionButtons_.append(b);
        // The button keeps its position and not a customer, since its text changes over time;
        // chooseSuggestion looks the customer up at the click.
        connect(b, &QPushButton::clicked, this, [this, i] { chooseSuggestion(i); });
    }
    for (int i = 0; i < suggestionButtons_.size(); ++i) {
        AppButton* b = suggestionButtons_.at(i);
        if (i >= now.size()) {
            b->hide();
            continue;
        }
        const QString text = now.at(i).name + QStringLiteral("  ") + now.at(i).mobileNumber;
        b->setLabel(text);
        b->setToolTip(text);
        b->show();
    }
    // Must precede the fitting step, together with the full labels set above, because that step
    // measures the buttons as they now are.
    suggestions_->setVisible(!now.isEmpty());
    fitSuggestions();
}

// Shortens each visible suggestion to the width available, always starting from the full text, so
// that a wider dialog brings back letters cut off earlier.
void LaundryOrderDialog::fitSuggestions() {
    const int width = suggestions_->contentsRect().width();
    // Before the first layout there is no width to fit to; the resize event that follows calls
    // this again.
    if (width <= 0) return;
    for (int i = 0; i < suggestionButtons_.size() && i < shownSuggestions_.size(); ++i) {
        AppButton* b = suggestionButtons_.at(i);
        const Customer& c = shownSuggestions_.at(i);
        const QString full = c.name + QStringLiteral("  ") + c.mobileNumber;
        const QFontMetrics metrics = b->fontMetrics();
        // What the button adds around its text: the padding and the glyph.
        const int chrome = b->sizeHint().width() - metrics.horizontalAdvance(mnemonicShown(b->text()));
        // With 300 available, and a button that needs 190 for a text 150 wide, 40 go to padding
        // and glyph and 260 remain for the text. The lower bound of 0 covers a dialog narrower
        // than the padding.
        const QString shown = metrics.elidedText(full, Qt::ElideRight, std::max(0, width - chrome));
        // An unchanged text is not set again, which avoids needless layout work during resizing.
        if (shown != mnemonicShown(b->text())) b->setLabel(shown);
        // Screen readers get the whole name and number even when the visible label ends in dots.
        b->setAccessibleName(full);
    }
}

bool LaundryOrderDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only the suggestion container's resizes matter here. The event is then passed on as usual,
    // so the widget still handles it itself.
    if (watched == suggestions_ && event->type() == QEvent::Resize) fitSuggestions();
    return QWidget::eventFilter(watched, event);
}

void LaundryOrderDialog::chooseSuggestion(int index) {
    // Guards against a position past the current matches, as the buttons outlive the list they
    // were made for.
    if (index < 0 || index >= shownSuggestions_.size()) return;
    form_.linkCustomer(shownSuggestions_.at(index));
    refresh();
}

// Rebuilds the chips when the labels differ from those last shown. Two add-ons with equal labels
// are no problem, because adding or removing one changes the length of the list.
void LaundryOrderDialog::rebuildAddOns() {
    const QStringList labels = addOnTexts();
    if (labels == shownAddOns_ && addOns_->layout()->count() == labels.size()) return;
    shownAddOns_ = labels;
    // The old chips must go, as each carries a fixed position. After removing the first of three,
    // the former second needs position 0, which only a new chip gets.
    clearLayout(addOns_->layout());
    const auto& list = form_.addOns();
    for (int i = 0; i < list.size(); ++i) {
        auto* chip = new QToolButton(addOns_);
        chip->setObjectName(QStringLiteral("laundryOrderAddOnChip%1").arg(i));
        setLiteralText(chip, laundry_rules::addOnLabel(list.at(i)) + QStringLiteral("  ✕"));
        chip->setToolTip(QStringLiteral("Remove"));
        addOns_->layout()->addWidget(chip);
        connect(chip, &QToolButton::clicked, this, [this, i] {
            form_.removeAddOn(i);
            refresh();
        });
    }
    addOns_->setVisible(!list.isEmpty());
}

void LaundryOrderDialog::rebuildPreview() {
    // Rebuilt only when a figure changed: a keystroke in the name or the
    // phone leaves both as they are.
    const QStringList lines = form_.previewLines();
    // The extra one is the heading: 3 preview lines make 4 layout items. The count also forces the
    // first build, when lines and shownPreview_ can both be empty.
    if (lines != shownPreview_ || preview_->layout()->count() != lines.size() + 1) {
        shownPreview_ = lines;
        clearLayout(preview_->layout());
        auto* heading = new QLabel(QStringLiteral("Pricing Preview"), preview_);
        setTextStyle(heading, TextStyle::bodyMedium, 800);
        preview_->layout()->addWidget(heading);
        for (const QString& line : lines) {
            auto* l = new QLabel(line, preview_);
            l->setWordWrap(true);
            setTextStyle(l, TextStyle::bodySmall, 500);
            preview_->layout()->addWidget(l);
        }
    }
    // The summary is compared separately from the preview, so a change in one does not rebuild the
    // other. summaryTexts includes the formatted amounts, so any visible difference in a figure
    // triggers the rebuild.
    const QStringList summary = summaryTexts();
    if (summary == shownSummary_ && summary_->layout()->count() == summary.size()) return;
    shownSummary_ = summary;
    clearLayout(summary_->layout());
    // Goes through the same rows as summaryTexts, which keeps the number of widgets equal to the
    // number of texts compared above.
    for (const auto& [label, amount] : form_.summaryRows()) {
        auto* row = new QWidget(summary_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* left = new QLabel(label, row);
        auto* right = new QLabel(AppFormatters::currency(amount), row);
        setTextStyle(left, TextStyle::bodyMedium, 700);
        setTextStyle(right, TextStyle::bodyMedium, 700);
        h->addWidget(left, 1);
        h->addWidget(right);
        summary_->layout()->addWidget(row);
    }
}

// Does nothing without a customer view model. Without a laundry view model the picker still opens,
// with an empty history.
void LaundryOrderDialog::openCustomerPicker() {
    if (!context_.customers) return;
    LaundryCustomerHistory history;
    if (context_.laundry) history = context_.laundry->customerHistory();
    showLaundryCustomerPicker(this, context_.customers->allCustomers(), history,
                              [guard = QPointer<LaundryOrderDialog>(this)](const std::optional<Customer>& chosen) {
                                  // No chosen customer means the picker was left without a choice,
                                  // and the link already in the form stays untouched.
                                  if (!guard || !chosen) return;
                                  guard->form_.linkCustomer(*chosen);
                                  guard->refresh();
                              });
}

// Returns true only when the order was stored. The panel is accepted last, after the message, and
// the dialog stays open with its input on a failure.
bool LaundryOrderDialog::save() {
    if (form_.isSaving() || !context_.laundry) return false;
    // The buttons are disabled directly because refresh does not run before the save starts;
    // afterwards refresh sets them again from isSaving.
    saveButton_->setEnabled(false);
    cancelButton_->setEnabled(false);
    const LaundryOrderSaveOutcome outcome =
        saveLaundryOrder(form_, {*context_.laundry, context_.customers, context_.clock, {}});
    // Comes before the outcome is examined, so that a rejected form shows the errors under its
    // fields.
    refresh();
    if (!outcome.saved) {
        // A failure can come without a text, and then no message pops up.
        if (!outcome.message.isEmpty()) AppMessenger::showMessage(outcome.message, true);
        return false;
    }
    AppMessenger::showMessage(outcome.message);
    if (!form_.isEditing() && outcome.order)
        // The alert hook of a new order: it only looks whether one is due.
        (void)laundry_rules::smsAlertWanted(context_.laundry->smsSettings(), QStringLiteral("created"));
    // The panel is optional; without one the order is saved just the same and only the closing is
    // left out.
    if (panel_) panel_->accept();
    return true;
}

void LaundryOrderDialog::cancel() {
    // Leaving is refused during a save, so the dialog is not closed under a running operation.
    if (form_.isSaving()) return;
    if (panel_) panel_->reject();
}

// Gives the full texts of the shown customers, not the shortened labels that fitSuggestions may
// have put on the buttons.
QStringList LaundryOrderDialog::suggestionTexts() const {
    QStringList out;
    for (const Customer& c : shownSuggestions_) out << c.name + QStringLiteral("  ") + c.mobileNumber;
    return out;
}

// Serves as the comparison key in rebuildPreview too, so anything newly shown in a summary row has
// to be part of these texts, or a change in it would not be drawn.
QStringList LaundryOrderDialog::summaryTexts() const {
    QStringList out;
    for (const auto& [label, amount] : form_.summaryRows())
        out << label + QLatin1Char(' ') + AppFormatters::currency(amount);
    return out;
}

QStringList LaundryOrderDialog::previewTexts() const { return form_.previewLines(); }

// The labels without the cross that the chips add, in the order of the form's list; rebuildAddOns
// compares them to decide whether to rebuild.
QStringList LaundryOrderDialog::addOnTexts() const {
    QStringList out;
    for (const LaundryAddOn& a : form_.addOns()) out << laundry_rules::addOnLabel(a);
    return out;
}

}  // namespace qpos
