#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "models/laundry_models.h"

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

namespace laundry_setup_ui {
class RowList;
}

// The "Supplies / Consumables" card: the view model's active supplies with
// this terminal's branch stock, rebuilt whenever the view model changes.
// A user who may manage the set-up adds supplies ("Supply"), taps a row to
// record stock and opens a row's menu to edit, update stock or delete it.
class LaundrySuppliesPanel : public QWidget {
    Q_OBJECT
public:
    LaundrySuppliesPanel(LaundryViewModel& model, SettingsViewModel* settings, QWidget* parent = nullptr);

    laundry_setup_ui::RowList* list() const { return list_; }
    AppButton* addButton() const { return add_; }
    bool canManage() const;

    // The row actions, also reached by the row menu.
    ModalPanel* openAdd();
    ModalPanel* openEdit(int row);
    ModalPanel* openStockUpdate(int row);
    ModalPanel* confirmDelete(int row);
    // The row menu's entries, for the row.
    void showRowMenu(int row, const QPoint& globalPos);

private:
    void rebuild();

    LaundryViewModel& model_;
    SettingsViewModel* settings_;
    QList<LaundrySupply> shown_;
    laundry_setup_ui::RowList* list_;
    QWidget* empty_;
    AppButton* add_;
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
