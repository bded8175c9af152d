/*
 * Pins how reprint settings are read from a stored row and written back. The first test gives
 * fromMap an empty row and then loosely typed values; the second passes a record through toMap and
 * reads the row again, so both directions must agree on the JSON text of the reasons.
 */
#include <gtest/gtest.h>

#include "models/reprint_control_settings.h"
#include "support/qt_printers.h"

using namespace qpos;

TEST(ReprintControlSettings, ReadsStoredRowsLeniently) {
    const auto defaults = ReprintControlSettings::fromMap({});
    EXPECT_TRUE(defaults.allowReprint);
    EXPECT_TRUE(defaults.requireReason);
    EXPECT_FALSE(defaults.requireManagerPin);
    EXPECT_TRUE(defaults.trackReprintCount);
    EXPECT_EQ(defaults.maximumReprints, 0);

    struct Case {
        QVariant value;
        bool on;
    };
    // Numbers and text equal to 1 switch the flag on, but 2 and the word true do not.
    // StoreSettings differs here, since its flags read 2 as on.
    for (const Case& c : {Case{true, true}, Case{1, true}, Case{QStringLiteral("1"), true}, Case{1.0, true},
                          Case{QStringLiteral("true"), false}, Case{2, false}, Case{0, false}})
        EXPECT_EQ(ReprintControlSettings::fromMap({{QStringLiteral("allow_reprint"), c.value}}).allowReprint, c.on)
            << c.value.toString().toStdString();

    EXPECT_TRUE(ReprintControlSettings::fromMap({{QStringLiteral("custom_reasons_json"), QStringLiteral("not json")}})
                    .customReasons.isEmpty());
    // Reasons are trimmed and blank ones dropped, so three entries give two.
    EXPECT_EQ(ReprintControlSettings::fromMap(
                  {{QStringLiteral("custom_reasons_json"), QStringLiteral("[\" Audit \", \"\", \"Printer Error\"]")},
                   {QStringLiteral("maximum_reprints"), 2.7}})
                  .customReasons,
              (QStringList{QStringLiteral("Audit"), QStringLiteral("Printer Error")}));
}

TEST(ReprintControlSettings, StoredRowNeverHoldsANegativeMaximum) {
    ReprintControlSettings s;
    // The field itself accepts -1; the correction to 0 happens when toMap builds the row.
    s.maximumReprints = -1;
    s.customReasons = {QStringLiteral("Audit")};
    const QVariantMap row = s.toMap(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(row.value(QStringLiteral("maximum_reprints")).toInt(), 0);
    EXPECT_EQ(row.value(QStringLiteral("custom_reasons_json")).toString(), QStringLiteral("[\"Audit\"]"));
    EXPECT_EQ(ReprintControlSettings::fromMap(row).customReasons, s.customReasons);
}
