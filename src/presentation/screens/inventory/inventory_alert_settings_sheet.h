#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/store_settings.h"
#include "widgets/modal_panel.h"

class QPushButton;

namespace qpos {

class ModalPanel;
class SettingsViewModel;
class SwitchButton;

// The five alert switches of the store settings, as the sheet edits them.
struct InventoryAlertSwitches {
    bool lowStock = true;
    bool outOfStock = true;
    bool sound = true;
    bool vibration = true;
    bool onceUntilRestocked = true;

    static InventoryAlertSwitches from(const StoreSettings& settings);
    // The settings with only these five values replaced.
    StoreSettings appliedTo(StoreSettings settings) const;
};

// "Inventory Alerts": a bottom sheet of the five switches over a working
// copy; Save stores them through the settings view model, applied to the
// settings as they are at that moment (a change saved elsewhere while the
// sheet was open is kept), closes and shows "Inventory alert settings saved.".
// A failed save keeps the sheet open and shows the error.
class InventoryAlertSettingsForm : public QWidget {
    Q_OBJECT
public:
    InventoryAlertSettingsForm(SettingsViewModel& settings, const StoreSettings& opened, QWidget* parent = nullptr);
    // In table order: low, out, sound, vibration, once until restocked.
    SwitchButton* switchAt(int index) const { return switches_.at(index); }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    InventoryAlertSwitches working() const;
    void setPanel(ModalPanel* panel) { panel_ = panel; }
    bool save();
    void cancel();

private:
    SettingsViewModel& settings_;
    QList<SwitchButton*> switches_;
    QPushButton* cancel_;
    QPushButton* save_;
    QPointer<ModalPanel> panel_;
};

// Opens the sheet over the host's window; null when no settings are loaded.
ModalPanel* openInventoryAlertSettings(QWidget* host, SettingsViewModel& settings);

}  // namespace qpos
