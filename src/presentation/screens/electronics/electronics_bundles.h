#pragma once

#include <QFuture>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/product.h"
#include "presentation/screens/electronics/electronics_dialogs.h"
#include "viewmodels/electronics_bundle_rules.h"

class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qpos {

class AppButton;
class ElectronicsRecordList;
class ModalPanel;
class ProductViewModel;

// The bundles tab: every combo product of the catalogue as a tile, and
// "Create Bundle". Creating needs "inventory.add_product", editing
// "inventory.edit_product"; costs and margins show only with
// "financial.view_cost".
class ElectronicsBundleTab : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        ProductViewModel* products = nullptr;
        std::function<bool(const QString&)> can;  // the signed-in user's rights
    };
    explicit ElectronicsBundleTab(Dependencies deps, QWidget* parent = nullptr);

    ElectronicsRecordList* list() const { return list_; }
    const QList<Product>& shownBundles() const { return bundles_; }
    // "Create Bundle" / a tile: the dialog, or the message that refuses it.
    ModalPanel* createBundle();
    ModalPanel* editBundle(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    ModalPanel* open(const std::optional<Product>& bundle);

    Dependencies deps_;
    QStackedWidget* stack_;
    ElectronicsRecordList* list_;
    QList<Product> bundles_;
    bool loadAsked_ = false;
};

// The bundle dialog: name, code, price, the component rows and the summary
// card. Saving hands the bundle to the catalogue and waits for its answer: a
// refusal (a duplicate code) keeps the dialog open with its reason.
class ElectronicsBundleDialog : public ElectronicsFormDialog {
    Q_OBJECT
public:
    using SaveBundle = std::function<QFuture<Product>(const Product&)>;
    ElectronicsBundleDialog(QList<Product> candidates, const std::optional<Product>& bundle, bool showCost,
                            SaveBundle save, QWidget* parent = nullptr);

    bundle_rules::Form form() const;
    int rowCount() const { return int(rows_.size()); }
    AppTextField* nameField() const { return name_; }
    AppTextField* codeField() const { return code_; }
    AppTextField* priceField() const { return price_; }
    QComboBox* productBox(int row) const;
    AppTextField* quantityField(int row) const;
    AppButton* removeButton(int row) const;
    AppButton* addButton() const { return add_; }
    QLabel* costLabel() const { return cost_; }
    QLabel* marginLabel() const { return margin_; }
    void addRow(const bundle_rules::Row& row = {});
    void removeRow(int row);

private:
    struct RowWidgets;
    bool startSave();
    void refreshSummary();

    QList<Product> candidates_;
    std::optional<Product> bundle_;
    bool showCost_;
    SaveBundle saveBundle_;
    bool saving_ = false;
    AppTextField* name_;
    AppTextField* code_;
    AppTextField* price_;
    QVBoxLayout* rowsLayout_;
    QList<RowWidgets*> rows_;
    AppButton* add_;
    QLabel* cost_;
    QLabel* margin_;
};

}  // namespace qpos
