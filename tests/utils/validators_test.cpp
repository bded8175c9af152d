/*
 * Checks the messages of two form field validators, which answer nothing for a good value and
 * otherwise a text beginning with the field's label. Each value goes through both, since the
 * number check also reports a blank field as missing.
 */
#include <gtest/gtest.h>

#include "utils/validators.h"

using namespace qpos;

TEST(ValidatorsTest, RequiredAndPositiveNumber) {
    struct Case {
        QString value;
        const char* label;
        std::optional<QString> required;
        std::optional<QString> positive;
    };
    const auto req = [](const char* l) {
        return std::optional<QString>(QString::fromLatin1(l) + QStringLiteral(" is required"));
    };
    const auto bad = [](const char* l) {
        return std::optional<QString>(QString::fromLatin1(l) + QStringLiteral(" must be a valid positive number"));
    };
    // Empty braces mean no error. Null, empty and whitespace-only values give "is required" from
    // both validators, not the message about numbers. Zero passes the number check, -0.01 does
    // not, and a comma as in "1,000" is refused.
    const Case cases[] = {
        {QString(), "Username", req("Username"), req("Username")},
        {QStringLiteral(""), "PIN", req("PIN"), req("PIN")},
        {QStringLiteral("   \t"), "Store name", req("Store name"), req("Store name")},
        {QStringLiteral("0"), "Selling price", {}, {}},
        {QStringLiteral("12.50"), "Selling price", {}, {}},
        {QStringLiteral(" 3 "), "Stock quantity", {}, {}},
        {QStringLiteral("-1"), "Cost price", {}, bad("Cost price")},
        {QStringLiteral("abc"), "VAT rate", {}, bad("VAT rate")},
        {QStringLiteral("1,000"), "Cost price", {}, bad("Cost price")},
        {QStringLiteral("NaN"), "Low stock level", {}, bad("Low stock level")},
        {QStringLiteral("-0.01"), "Selling price", {}, bad("Selling price")},
    };
    for (const auto& c : cases) {
        const QString label = QString::fromLatin1(c.label);
        EXPECT_EQ(Validators::requiredField(c.value, label), c.required) << c.value.toStdString();
        EXPECT_EQ(Validators::positiveNumber(c.value, label), c.positive) << c.value.toStdString();
    }
}
