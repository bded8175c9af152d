/*
 * Shows a form that clears laundry services, supplies or both from the setup once the typed
 * confirmation is accepted. form_ is the one state: the widgets' signals write to it and update()
 * copies it back into the buttons and boxes. reset() marks the form busy, calls the model and then
 * closes the panel, or makes the form usable again if the model throws. The owner has to call
 * setPanel(), or neither cancelling nor a finished reset closes anything.
 */
#include "presentation/screens/laundry/laundry_reset_dialog.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_setup_parts.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace rules = laundry_setup;
namespace ui = laundry_setup_ui;

LaundryResetDialog::LaundryResetDialog(LaundryViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("laundryResetDialog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(22, 20, 22, 18);
    v->setSpacing(12);
    v->addWidget(ui::dialogTitle(QStringLiteral("Reset Laundry Setup"), this));
    v->addWidget(themedLabel(QStringLiteral("This will remove active laundry services and supplies from setup only. "
                                            "Existing orders and history will remain."),
                             TextStyle::bodyMedium, 400, false, this));
    services_ = new QCheckBox(QStringLiteral("Clear Default Services"), this);
    services_->setObjectName(QStringLiteral("resetServicesBox"));
    // The boxes take their start values from form_ before the signals are connected, so the form's
    // own defaults decide what is ticked.
    services_->setChecked(form_.clearServices);
    supplies_ = new QCheckBox(QStringLiteral("Clear Default Supplies"), this);
    supplies_->setObjectName(QStringLiteral("resetSuppliesBox"));
    supplies_->setChecked(form_.clearSupplies);
    v->addWidget(services_);
    v->addWidget(supplies_);
    confirm_ = new AppTextField(QStringLiteral("Type ") + QLatin1String(rules::kResetPhrase),
                                {.name = QStringLiteral("resetConfirmField")}, this);
    v->addWidget(confirm_);
    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("resetCancelButton"), QStringLiteral("Cancel"));
    reset_ =
        new AppButton(AppButton::Role::filled, QStringLiteral("resetConfirmButton"), QStringLiteral("Reset Setup"));
    v->addLayout(ui::buttonRow(cancel_, reset_));
    connect(services_, &QCheckBox::toggled, this, [this](bool on) {
        form_.clearServices = on;
        update();
    });
    connect(supplies_, &QCheckBox::toggled, this, [this](bool on) {
        form_.clearSupplies = on;
        update();
    });
    connect(confirm_, &AppTextField::textChanged, this, [this](const QString& text) {
        form_.confirmation = text;
        update();
    });
    connect(cancel_, &QPushButton::clicked, this, &LaundryResetDialog::cancel);
    connect(reset_, &QPushButton::clicked, this, &LaundryResetDialog::reset);
    update();
}

// Hides QWidget::update(), so a plain update() call in this class sets widget states and does not
// ask for a repaint. It must follow each write to form_.
void LaundryResetDialog::update() {
    reset_->setEnabled(rules::canReset(form_));
    services_->setEnabled(!form_.busy);
    supplies_->setEnabled(!form_.busy);
    cancel_->setEnabled(!form_.busy);
    reset_->setLabel(form_.busy ? QStringLiteral("Resetting...") : QStringLiteral("Reset Setup"));
}

void LaundryResetDialog::cancel() {
    if (form_.busy) return;
    if (panel_) panel_->reject();
}

void LaundryResetDialog::reset() {
    // Tested again because reset() is public and can be called without going through the enabled
    // button.
    if (!rules::canReset(form_)) return;
    form_.busy = true;
    update();
    try {
        model_.resetSetup(form_.clearServices, form_.clearSupplies);
    } catch (const std::exception&) {
        // The ticks and the phrase are still in form_, so the user can press the button again. On
        // success busy stays set, which makes a later cancel() do nothing.
        form_.busy = false;
        update();
        ui::showNotice(QString::fromLatin1(rules::kResetFailed), true);
        return;
    }
    if (panel_) panel_->accept();
    ui::showNotice(QString::fromLatin1(rules::kResetDone));
}

}  // namespace qpos
