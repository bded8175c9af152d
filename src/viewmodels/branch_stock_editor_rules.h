#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <variant>

namespace qpos::branch_stock_editor {

inline const QString kIngredientTitle = QStringLiteral("Ingredient Branch Stock");
inline const QString kLaundrySupplyTitle = QStringLiteral("Laundry Supply Branch Stock");
inline const QString kSelectOne = QStringLiteral("Select at least one branch.");

// One branch's row while the editor is open.
struct Draft {
    QString branchId;
    QString branchName;
    QString branchCode;
    bool selected = true;
    QString quantityText;
    QString lowStockText;
};

// A row from an assignment map (ModuleBranchInventoryService::assignments):
// selected unless "is_active" says 0 or false; the numbers in the shortest
// form with ".0" for whole numbers.
Draft draftFrom(const QVariantMap& assignment);
// The checkbox title: the name, then " (" + code + ")" when there is a code.
QString branchTitle(const Draft& draft);
bool allSelected(const QList<Draft>& drafts);

// The answer without a dialog: an empty list for no assignments, a copy of
// the only one with "is_active" 1; none when the user must choose.
std::optional<QList<QVariantMap>> answerWithoutDialog(const QList<QVariantMap>& assignments);

// "Apply Branch Stock": the selected rows as {"branch_id", "quantity",
// "low_stock_level"}, in order, or the message to show with the dialog
// kept open: "Select at least one branch." when none is selected, or the
// field that does not read as a number (never taken as 0).
std::variant<QList<QVariantMap>, QString> apply(const QList<Draft>& drafts, const QString& unit);

}  // namespace qpos::branch_stock_editor
