#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "models/laundry_models.h"
#include "presentation/screens/laundry/laundry_setup_list_panel.h"
#include "viewmodels/laundry_setup_rules.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace qpos {

class AppButton;
class AppTextField;
class LaundryViewModel;
class ModalPanel;
class SettingsViewModel;

// The "Services" card: the view model's active services, rebuilt whenever
// the view model changes. A user who may manage the set-up adds services
// ("Service"), taps a row to edit it and opens a row's menu to edit or
// delete it.
class LaundryServicesPanel : public LaundrySetupListPanel {
    Q_OBJECT
public:
    LaundryServicesPanel(LaundryViewModel& model, SettingsViewModel* settings, QWidget* parent = nullptr);

    ModalPanel* openAdd() override;
    // Reads the service's recipe first; null when that read fails.
    ModalPanel* openEdit(int row);
    ModalPanel* confirmDelete(int row);

private:
    QList<laundry_setup_ui::Row> readRows() override;
    void tapRow(int row) override { openEdit(row); }
    QList<MenuEntry> menuEntries() override;
    ModalPanel* openDialog(const std::optional<LaundryService>& service, const QList<LaundryRecipeItem>& recipe);

    QList<LaundryService> shown_;
};

// The "Laundry Service" / "Edit Service" dialog: the service's fields, its
// supply recipe and the pricing preview. Nothing is written before "Save".
class LaundryServiceDialog : public QWidget {
    Q_OBJECT
public:
    LaundryServiceDialog(LaundryViewModel& model, std::optional<LaundryService> service,
                         const QList<LaundryRecipeItem>& recipe, QWidget* parent = nullptr);

    AppTextField* nameField() const { return name_; }
    QComboBox* pricingBox() const { return pricing_; }
    AppTextField* rateField() const { return rate_; }
    QComboBox* billingBox() const { return billing_; }
    AppTextField* minimumWeightField() const { return minWeight_; }
    AppTextField* minimumChargeField() const { return minCharge_; }
    AppTextField* turnaroundField() const { return turnaround_; }
    AppButton* addSupplyButton() const { return addSupply_; }
    AppButton* saveButton() const { return save_; }
    QWidget* previewBox() const { return preview_; }
    const laundry_setup::ServiceForm& form() const { return form_; }
    // The entry widgets by entry: supply choice, quantity, basis, stage, remove.
    QComboBox* entrySupplyBox(int i) const;
    AppTextField* entryQuantityField(int i) const;
    QComboBox* entryBasisBox(int i) const;
    QComboBox* entryStageBox(int i) const;
    AppButton* entryRemoveButton(int i) const;

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    void addEntry();
    void removeEntry(int i);
    void save();
    void cancel();

private:
    void rebuildEntries();
    void rebuildPreview();
    void updatePricingMode();

    LaundryViewModel& model_;
    std::optional<LaundryService> service_;
    laundry_setup::ServiceForm form_;
    AppTextField* name_;
    QComboBox* pricing_;
    AppTextField* rate_;
    QWidget* billingBlock_;
    QComboBox* billing_;
    AppTextField* minWeight_;
    AppTextField* minCharge_;
    AppTextField* turnaround_;
    AppButton* addSupply_;
    QWidget* entries_;
    QVBoxLayout* entriesLayout_;
    QWidget* preview_;
    QVBoxLayout* previewLayout_;
    AppButton* save_;
    AppButton* cancel_;
    QPointer<ModalPanel> panel_;
    bool saving_ = false;
};

}  // namespace qpos
