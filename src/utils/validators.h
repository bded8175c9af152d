#pragma once

#include <QString>
#include <optional>

namespace qpos {

// Form field checks. Each answers nothing when the value is valid, else the
// message to show under the field. A null QString counts as an absent value.
class Validators {
public:
    // "<label> is required" for an absent or blank value.
    static std::optional<QString> requiredField(const QString& value, const QString& label);
    // "<label> is required" for an absent or blank value; "<label> must be a
    // valid positive number" when the text is not a plain decimal number (see
    // parseDecimal: no grouping commas, no NaN or infinity) or is below 0.
    // Zero is valid.
    static std::optional<QString> positiveNumber(const QString& value, const QString& label);
};

}  // namespace qpos
