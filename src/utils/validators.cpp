/*
 * Checks form fields and builds the error message from the field's label, returning nullopt for a
 * valid value.
 */
#include "utils/validators.h"

#include "utils/number_text.h"

namespace qpos {

std::optional<QString> Validators::requiredField(const QString& value, const QString& label) {
    if (value.trimmed().isEmpty()) return label + QStringLiteral(" is required");
    return std::nullopt;
}

std::optional<QString> Validators::positiveNumber(const QString& value, const QString& label) {
    // Tested before parsing, so a blank field is reported as missing rather than as a malformed
    // number.
    if (value.trimmed().isEmpty()) return label + QStringLiteral(" is required");
    const auto number = parseDecimal(value);
    if (!number || *number < 0) return label + QStringLiteral(" must be a valid positive number");
    return std::nullopt;
}

}  // namespace qpos
