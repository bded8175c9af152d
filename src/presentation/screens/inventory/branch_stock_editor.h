#pragma once

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "viewmodels/branch_stock_editor_rules.h"

class QCheckBox;

namespace qpos {

class AppButton;
class AppTextField;
class ModalPanel;
class ModuleBranchInventoryService;
class SettingsViewModel;
class SwitchButton;

// The answer of the branch stock editor: the branch rows to save, or none
// when the user cancelled (the caller then saves nothing).
using BranchStockAnswer = std::optional<QList<QVariantMap>>;

// Decides which branches carry a coffee ingredient or laundry supply and
// each branch's stock and low alert level. `assignments` are the maps of
// ModuleBranchInventoryService::assignments. No branch, or one: `done` gets
// the answer at once (the one branch active) and no dialog opens (null is
// returned). Otherwise the dialog opens over the host's window and `done`
// runs once it closes; the panel is returned.
ModalPanel* showBranchStockEditor(QWidget* host, const QList<QVariantMap>& assignments, const QString& title,
                                  const QString& unit, std::function<void(BranchStockAnswer)> done,
                                  SettingsViewModel* settings = nullptr);

// The editor as the coffee and laundry screens open it while a resource is
// saved: the resource's assignments (its own stock and low-stock level as
// the defaults) go into the editor, titled "Ingredient Branch Stock" or
// "Laundry Supply Branch Stock" by the resource type, and its answer is saved
// with saveAssignments; `saved` then gets the new total over the branches.
// Cancel saves nothing and calls nothing. A failed save shows its message.
ModalPanel* editModuleBranchStock(QWidget* host, ModuleBranchInventoryService& stock, const QString& resourceType,
                                  const QString& resourceId, const QString& unit, double currentStock,
                                  double lowStockLevel, std::function<void(double total)> saved,
                                  SettingsViewModel* settings = nullptr);

// The dialog's content.
class BranchStockEditor : public QWidget {
    Q_OBJECT
public:
    BranchStockEditor(const QList<QVariantMap>& assignments, const QString& title, const QString& unit, bool compact,
                      QWidget* parent = nullptr);

    SwitchButton* allBranchesSwitch() const { return all_; }
    QCheckBox* branchBox(int i) const { return rows_.at(i).box; }
    AppTextField* quantityField(int i) const { return rows_.at(i).quantity; }
    AppTextField* lowStockField(int i) const { return rows_.at(i).low; }
    AppButton* applyButton() const { return apply_; }
    AppButton* cancelButton() const { return cancel_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }

    void setPanel(ModalPanel* panel) { panel_ = panel; }
    // "Apply Branch Stock": the rows, or the message shown and the dialog kept open.
    std::optional<QList<QVariantMap>> apply();
    void cancel();
    const std::optional<QList<QVariantMap>>& answer() const { return answer_; }

private:
    struct Row {
        branch_stock_editor::Draft draft;
        QCheckBox* box;
        AppTextField* quantity;
        AppTextField* low;
    };
    void setSelected(int i, bool on);
    QList<branch_stock_editor::Draft> drafts() const;

    QString unit_;
    SwitchButton* all_;
    QList<Row> rows_;
    AppButton* apply_;
    AppButton* cancel_;
    QPointer<ModalPanel> panel_;
    std::optional<QList<QVariantMap>> answer_;
};

}  // namespace qpos
