#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "models/laundry_models.h"
#include "presentation/screens/laundry/laundry_setup_list_panel.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace qpos {

class AppButton;
class AppTextField;
class LaundryViewModel;
class ModalPanel;
class SettingsViewModel;
class SwitchButton;

// The "Supplies / Consumables" card: the view model's active supplies with
// this terminal's branch stock, rebuilt whenever the view model changes.
// A user who may manage the set-up adds supplies ("Supply"), taps a row to
// record stock and opens a row's menu to edit, update stock or delete it.
class LaundrySuppliesPanel : public LaundrySetupListPanel {
    Q_OBJECT
public:
    LaundrySuppliesPanel(LaundryViewModel& model, SettingsViewModel* settings, QWidget* parent = nullptr);

    // The row actions, also reached by the row menu.
    ModalPanel* openAdd() override;
    ModalPanel* openEdit(int row);
    ModalPanel* openStockUpdate(int row);
    ModalPanel* confirmDelete(int row);

private:
    QList<laundry_setup_ui::Row> readRows() override;
    void tapRow(int row) override { openStockUpdate(row); }
    QList<MenuEntry> menuEntries() override;

    QList<LaundrySupply> shown_;
};

// The "Add Supply" / "Edit Supply" dialog.
class LaundrySupplyDialog : public QWidget {
    Q_OBJECT
public:
    LaundrySupplyDialog(LaundryViewModel& model, std::optional<LaundrySupply> supply, QWidget* parent = nullptr);

    AppTextField* nameField() const { return name_; }
    QComboBox* unitBox() const { return unit_; }
    AppTextField* stockField() const { return stock_; }
    AppTextField* lowStockField() const { return low_; }
    AppTextField* costField() const { return cost_; }
    QWidget* costWarning() const { return costWarning_; }
    SwitchButton* activeSwitch() const { return active_; }
    AppButton* saveButton() const { return save_; }
    AppButton* cancelButton() const { return cancel_; }
    bool isSaving() const { return saving_; }

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    // The dialog's save: the checks, the branch stock editor, then the store.
    void save();
    void cancel();

private:
    void setSaving(bool saving);
    void finish(const LaundrySupply& record, const std::optional<QList<QVariantMap>>& answer);

    LaundryViewModel& model_;
    std::optional<LaundrySupply> supply_;
    AppTextField* name_;
    QComboBox* unit_;
    AppTextField* stock_;
    AppTextField* low_;
    AppTextField* cost_;
    QWidget* costWarning_;
    SwitchButton* active_;
    AppButton* save_;
    AppButton* cancel_;
    QPointer<ModalPanel> panel_;
    bool saving_ = false;
};

// The "Update <supply>" dialog: stock in, or stock out / waste.
class LaundryStockDialog : public QWidget {
    Q_OBJECT
public:
    LaundryStockDialog(LaundryViewModel& model, LaundrySupply supply, QWidget* parent = nullptr);

    QComboBox* modeBox() const { return mode_; }
    AppTextField* quantityField() const { return quantity_; }
    AppButton* saveButton() const { return save_; }
    AppButton* cancelButton() const { return cancel_; }

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    void save();
    void cancel();

private:
    LaundryViewModel& model_;
    LaundrySupply supply_;
    QComboBox* mode_;
    AppTextField* quantity_;
    AppButton* save_;
    AppButton* cancel_;
    QPointer<ModalPanel> panel_;
    bool saving_ = false;
};

}  // namespace qpos
