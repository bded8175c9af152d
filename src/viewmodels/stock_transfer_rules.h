#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos::stock_transfer_rules {

// The refusal of "Send Transfer": both branches chosen, different, and at
// least one line; else "Select different branches and at least one product.".
std::optional<QString> sendRefusal(const QString& fromBranchId, const QString& toBranchId, int lineCount);
inline const QString kSendRefusal = QStringLiteral("Select different branches and at least one product.");

// The quantity typed into "Add Product": a number above 0, else none (the
// dialog stays open).
std::optional<double> lineQuantity(const QString& text);

// A draft line's chip: "<name> x <quantity>" (AppFormatters::quantity).
QString chipText(const QString& productName, double quantity);

// A transfer may still be received: "pending", "in_transit" or "partial".
bool isOpen(const QString& status);

// A queue tile's subtitle: "<from> to <to> - <n> item(s) - <status>".
QString subtitle(const QVariantMap& transfer);

// The branch choices after a load: a choice already made stays (even when
// the branch is gone); else the first branch for "From" and the second for
// "To" (none with fewer).
struct Selection {
    QString fromBranchId;
    QString toBranchId;
};
Selection defaultSelection(const Selection& current, const QList<QVariantMap>& branches);

}  // namespace qpos::stock_transfer_rules
