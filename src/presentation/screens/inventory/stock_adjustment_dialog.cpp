/*
 * Builds the form that changes the stock of one product and runs its save, which may finish at
 * once or later. openStockAdjustmentDialog() makes the form, wraps it in a keyboard scope, opens
 * the panel and then hands that panel to the form, which needs it to close itself. save() reads
 * the fields, disables the Save button and passes the change to the inventory view model with a
 * callback. That callback either enables Save again and shows the error, or reloads the products
 * and accepts the panel.
 */
#include "presentation/screens/inventory/stock_adjustment_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "presentation/screens/inventory/inventory_ui.h"
#include "utils/app_error.h"
#include "utils/shown_text.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/form_row.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"

namespace qpos {

// The movement id is made once per form, so a second try after a failed save sends the same id as
// the first.
StockAdjustmentForm::StockAdjustmentForm(const StockAdjustmentContext& context, const QList<Product>& candidates,
                                         QWidget* parent)
    : QWidget(parent),
      context_(context),
      candidates_(candidates),
      movementId_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    setObjectName(QStringLiteral("stockAdjustmentForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(themedLabel(QStringLiteral("Update Inventory"), TextStyle::titleLarge, 800, false, this));

    product_ = new QComboBox(this);
    product_->setObjectName(QStringLiteral("stockAdjustProduct"));
    // Names are added in list order, so an index in the box is also an index into candidates_, and
    // save() relies on that. Sorting the box on its own would make it pick another product.
    QStringList names;
    names.reserve(candidates_.size());
    for (const Product& p : candidates_) names << p.name;
    product_->addItems(names);
    v->addWidget(new FormRow(QStringLiteral("Product"), product_, this, FormRowLabel{TextStyle::bodyMedium}));

    action_ = new QComboBox(this);
    action_->setObjectName(QStringLiteral("stockAdjustAction"));
    for (const auto& a : stock_adjustment::actions()) action_->addItem(a.label, a.type);
    v->addWidget(new FormRow(QStringLiteral("Action"), action_, this, FormRowLabel{TextStyle::bodyMedium}));

    AppTextFieldOptions quantityOptions;
    quantityOptions.name = QStringLiteral("stockAdjustQuantityField");
    quantityOptions.keyboard = KeyboardType::decimal;
    quantity_ = new AppTextField(QStringLiteral("Quantity"), quantityOptions, this);
    v->addWidget(quantity_);

    AppTextFieldOptions noteOptions;
    noteOptions.name = QStringLiteral("stockAdjustNoteField");
    note_ = new AppTextField(QStringLiteral("Note"), noteOptions, this);
    v->addWidget(note_);

    // The PIN field exists only if approval is needed at the moment the form is built. Otherwise
    // pin_ stays null and save() sends an empty PIN.
    if (context_.inventory && context_.inventory->needsApproval()) {
        AppTextFieldOptions pinOptions;
        pinOptions.name = QStringLiteral("stockAdjustPinField");
        pinOptions.obscureText = true;
        pinOptions.keyboard = KeyboardType::number;
        pinOptions.hint = QStringLiteral("A manager approves stock changes");
        pin_ = new AppTextField(QStringLiteral("Manager PIN"), pinOptions, this);
        v->addWidget(pin_);
    }

    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("stockAdjustCancel"), QStringLiteral("Cancel"),
                            nullptr, this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("stockAdjustSave"), QStringLiteral("Save"), nullptr,
                          this);
    KeyboardActionScope::bindLabel(cancel_, context_.settings, QStringLiteral("Cancel"), QStringLiteral("Esc"));
    KeyboardActionScope::bindLabel(save_, context_.settings, QStringLiteral("Save"), QStringLiteral("S"));
    v->addLayout(inventory_ui::buttonRow(cancel_, save_));

    // Connected after the actions are filled in, so the automatic selection of the first item does
    // not run actionChanged() and the label reads "Quantity" until the action changes.
    connect(action_, &QComboBox::currentIndexChanged, this, [this] { actionChanged(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
}

void StockAdjustmentForm::actionChanged() {
    // The label is the only thing that follows the action.
    const QString type = action_->currentData().toString();
    // The label is looked up by object name inside the text field. If there is no such child, the
    // text stays as it was.
    if (auto* l = quantity_->findChild<QLabel*>(QStringLiteral("stockAdjustQuantityLabel")))
        l->setText(stock_adjustment::quantityLabel(type));
}

bool StockAdjustmentForm::save() {
    // The disabled button doubles as the "save is running" flag. The shortcuts call save()
    // directly, so they need this test as much as the clicks do.
    if (!save_->isEnabled() || !context_.inventory) return false;
    const int index = product_->currentIndex();
    if (index < 0 || index >= candidates_.size()) return false;
    const Product product = candidates_.at(index);
    const QString type = action_->currentData().toString();
    const double quantity = stock_adjustment::quantityFromText(quantity_->text());
    const QString note = stock_adjustment::noteOrDefault(note_->text());
    save_->setEnabled(false);
    // A manager PIN is checked on a worker first; the change is then applied
    // here, only while the form is still open.
    QPointer<StockAdjustmentForm> self(this);
    // Whether the change was applied and the form closed before save() returns.
    auto closedAtOnce = std::make_shared<bool>(false);
    // Tells the callback whether save() is still running. A callback made inside the call below
    // finds false and sets closedAtOnce; a later one finds true and leaves it alone, as the return
    // value has already gone out.
    auto waiting = std::make_shared<bool>(false);
    // The attempt's guard goes as soon as the dialog closes, so a change
    // whose PIN is still being checked then applies nothing.
    QPointer<QObject> pending(new QObject(this));
    // Stops the close handler from touching an attempt that already has its answer. Each try
    // connects its own handler: after one failed and one successful try, closing runs two of them,
    // and both find their flag set.
    auto answered = std::make_shared<bool>(false);
    if (panel_)
        connect(panel_, &ModalPanel::finished, panel_, [pending, answered] {
            if (!*answered) delete pending.data();
        });
    context_.inventory->applyStockChangeWhenPrepared(
        pending, product, type, quantity, note, movementId_, pin_ ? pin_->text() : QString(),
        [self, closedAtOnce, waiting, pending, answered](std::exception_ptr failure) {
            *answered = true;
            // Deleted from the event loop rather than here, so the guard outlives the callback
            // that was started with it.
            if (pending) pending->deleteLater();
            if (!self) return;
            if (failure) {
                // Only a failure enables Save again. After a success it stays off, so a shortcut
                // pressed while the panel closes cannot start a second save.
                self->save_->setEnabled(true);
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    AppMessenger::showMessage(shownErrorText(e), true);
                }
                return;
            }
            // The change is stored: a failed catalogue reload is reported, and
            // the dialog closes all the same.
            try {
                if (self->context_.products) self->context_.products->loadProducts();
            } catch (const std::exception& e) {
                AppMessenger::showMessage(QStringLiteral("Products could not be loaded: ") + shownErrorText(e), true);
            }
            // The form is tested again because the reload and the message above run other code,
            // which could have destroyed it in the meantime.
            if (self && self->panel_) self->panel_->accept();
            if (!*waiting) *closedAtOnce = true;
        });
    *waiting = true;
    return *closedAtOnce;
}

void StockAdjustmentForm::cancel() {
    if (panel_) panel_->reject();
}

ModalPanel* openStockAdjustmentDialog(const StockAdjustmentContext& context, const QList<Product>& candidates) {
    // Returns null before anything is created, so callers must be ready for no panel.
    if (candidates.isEmpty() || !context.host) return nullptr;
    auto* form = new StockAdjustmentForm(context, candidates);
    QPointer<StockAdjustmentForm> guard(form);
    // The callbacks hold a guarded pointer, so a shortcut that arrives after the form is gone does
    // nothing. Two of the three slots run save().
    auto* scope = new KeyboardActionScope(
        form, context.settings,
        [guard] {
            if (guard) guard->save();
        },
        [guard] {
            if (guard) guard->cancel();
        },
        [guard] {
            if (guard) guard->save();
        });
    ModalPanel* panel = inventory_ui::openDialog(context.host, scope, QStringLiteral("stockAdjustmentDialog"), 440);
    // Until this call the form has no panel, and cancel() does nothing.
    form->setPanel(panel);
    if (form->quantityField()->lineEdit()) form->quantityField()->lineEdit()->setFocus(Qt::PopupFocusReason);
    return panel;
}

}  // namespace qpos
