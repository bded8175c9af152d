/*
 * Turns branch assignments into editable rows and the edited rows back into assignments.
 * answerWithoutDialog() settles the cases of no branch or a single one; otherwise draftFrom()
 * makes a row of each assignment and apply() reads the rows back. Numbers stay text in between, so
 * typed input is judged only in apply().
 */
#include "viewmodels/branch_stock_editor_rules.h"

#include <cmath>

#include "utils/lenient.h"
#include "utils/number_text.h"

namespace qpos::branch_stock_editor {

namespace {

QString fieldText(const QVariant& value) {
    const double d = readDouble(value, 0.0);
    return numberText(std::isfinite(d) ? d : 0.0);
}

// A missing or null flag counts as active. Numbers count only when exactly 1, so 1 and "1.0" are
// active but 2 is not; of other texts only "true" in any letter case is.
bool activeFlag(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return true;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    if (ok) return d == 1;
    return value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::optional<double> readField(const QString& text) {
    const auto v = parseDecimal(text.trimmed());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

Draft draftFrom(const QVariantMap& a) {
    // "Branch" stands in for a missing or null name only; a name stored as empty text stays empty.
    const QVariant name = a.value(QStringLiteral("branch_name"));
    return {.branchId = readText(a.value(QStringLiteral("branch_id"))),
            .branchName = name.isValid() && !name.isNull() ? readText(name) : QStringLiteral("Branch"),
            .branchCode = readText(a.value(QStringLiteral("branch_code"))),
            .selected = activeFlag(a.value(QStringLiteral("is_active"))),
            .quantityText = fieldText(a.value(QStringLiteral("quantity"))),
            .lowStockText = fieldText(a.value(QStringLiteral("low_stock_level")))};
}

QString branchTitle(const Draft& d) {
    return d.branchCode.isEmpty() ? d.branchName
                                  : d.branchName + QStringLiteral(" (") + d.branchCode + QLatin1Char(')');
}

// An empty list gives true.
bool allSelected(const QList<Draft>& drafts) {
    for (const Draft& d : drafts)
        if (!d.selected) return false;
    return true;
}

std::optional<QList<QVariantMap>> answerWithoutDialog(const QList<QVariantMap>& assignments) {
    if (assignments.isEmpty()) return QList<QVariantMap>{};
    if (assignments.size() == 1) {
        QVariantMap only = assignments.first();
        // The other keys of the assignment are passed on as they came, unlike the three-key rows
        // apply() builds.
        only.insert(QStringLiteral("is_active"), 1);
        return QList<QVariantMap>{only};
    }
    return std::nullopt;
}

std::variant<QList<QVariantMap>, QString> apply(const QList<Draft>& drafts, const QString& unit) {
    QList<QVariantMap> out;
    const QString unitText = unit.trimmed().isEmpty() ? QString() : QStringLiteral(" (") + unit.trimmed() + ')';
    for (const Draft& d : drafts) {
        // Unselected rows are skipped before their numbers are read, so unreadable text in them
        // does not block the rest.
        if (!d.selected) continue;
        const auto quantity = readField(d.quantityText);
        // The first unreadable field ends the call, and no partial list is returned. A unit of "
        // kg " gives "Enter the stock (kg) of Main (M1) as a number."
        if (!quantity) return QStringLiteral("Enter the stock%1 of %2 as a number.").arg(unitText, branchTitle(d));
        const auto low = readField(d.lowStockText);
        if (!low) return QStringLiteral("Enter the low alert%1 of %2 as a number.").arg(unitText, branchTitle(d));
        out.append({{QStringLiteral("branch_id"), d.branchId},
                    {QStringLiteral("quantity"), *quantity},
                    {QStringLiteral("low_stock_level"), *low}});
    }
    if (out.isEmpty()) return kSelectOne;
    return out;
}

}  // namespace qpos::branch_stock_editor
