/*
 * Edits the five inventory alert flags in a bottom sheet and writes them back to the store
 * settings. openInventoryAlertSettings fills a form from the loaded settings, wraps it in a modal
 * panel and gives the form that panel so it can close itself. InventoryAlertSwitches carries the
 * flags both ways, out of a settings record to set the switches and back into one on saving. The
 * switches are told apart only by position, so the order they are created in must match the order
 * working() reads them in. Nothing is stored until save() runs.
 */
#include "presentation/screens/inventory/inventory_alert_settings_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "presentation/screens/inventory/inventory_ui.h"
#include "utils/app_error.h"
#include "utils/shown_text.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

namespace qpos {

InventoryAlertSwitches InventoryAlertSwitches::from(const StoreSettings& s) {
    // The values are matched to the struct's fields by position. All five are bool, so a swapped
    // pair would still compile and quietly exchange two settings.
    return {s.enableLowStockNotifications, s.enableOutOfStockNotifications, s.inventoryAlertSound,
            s.inventoryAlertVibration, s.inventoryAlertOnceUntilRestocked};
}

// The record is taken by value, so the caller's settings stay as they were even if the save that
// follows throws.
StoreSettings InventoryAlertSwitches::appliedTo(StoreSettings s) const {
    s.enableLowStockNotifications = lowStock;
    s.enableOutOfStockNotifications = outOfStock;
    s.inventoryAlertSound = sound;
    s.inventoryAlertVibration = vibration;
    s.inventoryAlertOnceUntilRestocked = onceUntilRestocked;
    return s;
}

InventoryAlertSettingsForm::InventoryAlertSettingsForm(SettingsViewModel& settings, const StoreSettings& opened,
                                                       QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("inventoryAlertSettingsForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile = new IconTile("package-variant", 40, 10, 22, this);
    tile->setTone(StatusTone::primary, 0.12);
    header->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(QStringLiteral("Inventory Alerts"), TextStyle::titleLarge, 800, false, this));
    texts->addWidget(themedLabel(QStringLiteral("Local notifications for low and out of stock items."),
                                 TextStyle::bodyMedium, 400, true, this));
    header->addLayout(texts, 1);
    v->addLayout(header);

    const InventoryAlertSwitches values = InventoryAlertSwitches::from(opened);
    // A row's place in this table becomes its index in switches_. Sound is the third row, so
    // working() reads it with at(2); moving or inserting a row means changing working() and the
    // callers of switchAt() as well.
    const struct {
        const char* name;
        QString title;
        QString subtitle;
        bool on;
    } rows[] = {
        {"alertLowStockSwitch", QStringLiteral("Low stock notifications"),
         QStringLiteral("Notify when stock reaches the alert level."), values.lowStock},
        {"alertOutOfStockSwitch", QStringLiteral("Out of stock notifications"),
         QStringLiteral("Notify when stock reaches zero."), values.outOfStock},
        {"alertSoundSwitch", QStringLiteral("Sound"), {}, values.sound},
        {"alertVibrationSwitch", QStringLiteral("Vibration"), {}, values.vibration},
        {"alertOnceSwitch", QStringLiteral("Notify once until restocked"),
         QStringLiteral("Prevents repeated alerts for the same product."), values.onceUntilRestocked},
    };
    for (const auto& r : rows) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(themedLabel(r.title, TextStyle::bodyLarge, 600, false, this));
        if (!r.subtitle.isEmpty()) texts->addWidget(themedLabel(r.subtitle, TextStyle::bodySmall, 400, true, this));
        row->addLayout(texts, 1);
        auto* sw = new SwitchButton(this);
        sw->setObjectName(QString::fromLatin1(r.name));
        sw->setChecked(r.on);
        sw->setAccessibleName(r.title);
        row->addWidget(sw, 0, Qt::AlignVCenter);
        v->addLayout(row);
        switches_.append(sw);
    }

    cancel_ = new AppButton(AppButton::Role::text, QStringLiteral("alertSettingsCancel"), QStringLiteral("Cancel"),
                            nullptr, this);
    cancel_->setProperty("variant", QStringLiteral("outlined"));
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("alertSettingsSave"), QStringLiteral("Save"),
                          "content-save", this);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(save_, 1);
    v->addSpacing(6);
    v->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
}

InventoryAlertSwitches InventoryAlertSettingsForm::working() const {
    // Needs all five switches to exist, which holds once the constructor has run. The order is
    // that of the InventoryAlertSwitches fields.
    return {switches_.at(0)->isChecked(), switches_.at(1)->isChecked(), switches_.at(2)->isChecked(),
            switches_.at(3)->isChecked(), switches_.at(4)->isChecked()};
}

bool InventoryAlertSettingsForm::save() {
    const auto& latest = settings_.settings();
    if (!latest) return false;
    try {
        // appliedTo() works on its own copy of the latest record, so the view model receives a
        // complete new record rather than its own one changed in place.
        settings_.save(working().appliedTo(*latest));
    } catch (const std::exception& e) {
        AppMessenger::showMessage(shownErrorText(e), true);
        return false;
    }
    // Reached only when the save did not throw, so a failure leaves the user's choices on screen
    // for another try. The panel pointer is null when the form is used without a panel or the
    // panel has been destroyed.
    if (panel_) panel_->accept();
    AppMessenger::showMessage(QStringLiteral("Inventory alert settings saved."));
    return true;
}

void InventoryAlertSettingsForm::cancel() {
    if (panel_) panel_->reject();
}

ModalPanel* openInventoryAlertSettings(QWidget* host, SettingsViewModel& settings) {
    // The form's constructor needs a real settings record, so the check must come before the
    // dereference below.
    if (!host || !settings.settings()) return nullptr;
    auto* form = new InventoryAlertSettingsForm(settings, *settings.settings());
    auto* panel = new ModalPanel(host, form, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("inventoryAlertSettingsSheet"));
    panel->setSheetMaxWidth(520 + 48);
    // Must happen before the sheet is used: without the panel, Save would store the settings but
    // leave the sheet open, and Cancel would do nothing.
    form->setPanel(panel);
    panel->open();
    return panel;
}

}  // namespace qpos
