/*
 * Decides what the stock transfer screen accepts and shows, as functions that keep no state of
 * their own. The view model runs its branch choices through defaultSelection after each successful
 * read and through sendRefusal before it writes a transfer.
 */
#include "viewmodels/stock_transfer_rules.h"

#include <cmath>

#include "utils/app_formatters.h"
#include "utils/lenient.h"
#include "utils/number_text.h"

namespace qpos::stock_transfer_rules {

std::optional<QString> sendRefusal(const QString& fromBranchId, const QString& toBranchId, int lineCount) {
    if (fromBranchId.isEmpty() || toBranchId.isEmpty() || fromBranchId == toBranchId || lineCount <= 0)
        return kSendRefusal;
    return std::nullopt;
}

std::optional<double> lineQuantity(const QString& text) {
    const auto value = parseDecimal(text.trimmed());
    // Zero, negative numbers, infinity and NaN all give none, so a returned value is finite and
    // above 0.
    if (!value || !std::isfinite(*value) || !(*value > 0)) return std::nullopt;
    return value;
}

QString chipText(const QString& productName, double quantity) {
    return productName + QStringLiteral(" x ") + AppFormatters::quantity(quantity);
}

bool isOpen(const QString& status) {
    return status == QLatin1String("pending") || status == QLatin1String("in_transit") ||
           status == QLatin1String("partial");
}

// The number is the count of entries in "items", not the sum of their quantities.
QString subtitle(const QVariantMap& transfer) {
    const auto text = [&](const char* key) { return readText(transfer.value(QLatin1String(key))); };
    return text("from_branch_name") + QStringLiteral(" to ") + text("to_branch_name") + QStringLiteral(" - ") +
           QString::number(transfer.value(QStringLiteral("items")).toList().size()) + QStringLiteral(" item(s) - ") +
           text("status");
}

Selection defaultSelection(const Selection& current, const QList<QVariantMap>& branches) {
    Selection out = current;
    const auto idAt = [&](int i) { return readText(branches.at(i).value(QStringLiteral("id"))); };
    // Only an empty choice is filled. With branches A and B and nothing chosen the result is A to
    // B; with A alone "To" stays empty, which sendRefusal then refuses.
    if (out.fromBranchId.isEmpty() && !branches.isEmpty()) out.fromBranchId = idAt(0);
    if (out.toBranchId.isEmpty() && branches.size() >= 2) out.toBranchId = idAt(1);
    return out;
}

}  // namespace qpos::stock_transfer_rules
