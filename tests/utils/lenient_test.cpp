/*
 * Pins how the lenient readers turn loosely typed QVariants, as they come from SQL rows, JSON
 * bodies and text, into flags, numbers, texts, timestamps, maps and lists. Most tests are tables
 * that pair a value with the results expected of one or more readers, run in a loop that names the
 * value on failure. Readers of the same kind differ in what they accept, and the tables show
 * where. Fallbacks are mostly chosen so that they can be told from a real result.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "utils/lenient.h"

using namespace qpos;

namespace {
// This variant is valid and has the type QString, but isNull() is true. A reader that asked only
// isValid() would take it for an empty text.
const QVariant kSqlNull = QVariant(QMetaType::fromType<QString>());  // what QSqlQuery gives for NULL
// Also valid and null, but its type is nullptr and not QString, so a check made for null strings
// does not cover it.
const QVariant kJsonNull = QVariant::fromValue(nullptr);             // what QJsonValue::toVariant gives
// Wraps a literal as a QString variant, so a row tests the reading of text and not of a char
// pointer.
QVariant text(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TEST(LenientTest, ReadFlagNeverReadsUnknownTextAsTrue) {
    struct Case {
        QVariant value;
        bool expected;
    };
    // Of the numbers only 1 counts as true; 2, -1 and 0.5 do not. Text is matched without regard
    // to case or outer spaces, and "1.0" is false although the double 1.0 is true.
    const Case cases[] = {
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {qlonglong(1), true},
        {2, false},
        {-1, false},
        {1.0, true},
        {0.5, false},
        {text("1"), true},
        {text("true"), true},
        {text("TRUE"), true},
        {text(" yes "), true},
        {text("y"), true},
        {text("On"), true},
        {text("0"), false},
        {text("false"), false},
        {text("no"), false},
        {text("off"), false},
        {text(""), false},
        {text("active"), false},
        {text("allowed"), false},
        {text("null"), false},
        {text("2"), false},
        {text("1.0"), false},
        {QByteArray("true"), true},
        {QVariantMap{{"a", 1}}, false},
        {QDateTime::currentDateTime(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readFlag(c.value), c.expected) << c.value.toString().toStdString();
        // The second call passes true as the default and expects the same answer: a value that is
        // present but unknown, such as "active", must give false and not the default.
        EXPECT_EQ(readFlag(c.value, true), c.expected) << c.value.toString().toStdString();
    }
    // Only a missing value takes the default.
    for (const QVariant& missing : {QVariant(), kSqlNull, kJsonNull, QVariant(QString())}) {
        // A null QString counts as missing, whereas the empty text in the table above is a value
        // and reads as false.
        EXPECT_FALSE(readFlag(missing));
        EXPECT_TRUE(readFlag(missing, true));
    }
}

TEST(LenientTest, ReadIntAndDouble) {
    struct Case {
        QVariant value;
        qint64 asInt;
        double asDouble;
        bool readable;
    };
    // Commas are accepted only between proper groups of three: "1,234.50" gives 1234.5, but "1,5"
    // and "12,34.5" are unreadable, not 15 or 1234.5. Fractions are cut toward zero for the
    // integer, so -12.7 gives -12.
    const Case cases[] = {
        {42, 42, 42.0, true},
        {qlonglong(1) << 40, qlonglong(1) << 40, 1099511627776.0, true},
        {12.7, 12, 12.7, true},
        {-12.7, -12, -12.7, true},
        {true, 1, 1.0, true},
        {false, 0, 0.0, true},
        {text("15"), 15, 15.0, true},
        {text(" -3 "), -3, -3.0, true},
        {text("12.50"), 12, 12.5, true},
        {text("1,234.50"), 1234, 1234.5, true},
        {text("-1,000"), -1000, -1000.0, true},
        {text("1,234,567"), 1234567, 1234567.0, true},
        {text("1,5"), 0, 0.0, false},
        {text("12,34.5"), 0, 0.0, false},
        {text("1.234,5"), 0, 0.0, false},
        {text(",123"), 0, 0.0, false},
        {text(""), 0, 0.0, false},
        {text("null"), 0, 0.0, false},
        {text("abc"), 0, 0.0, false},
        {text("NaN"), 0, 0.0, false},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0.0, false},
        {std::numeric_limits<double>::infinity(), 0, 0.0, false},
        {QByteArray("7"), 7, 7.0, true},
        {QVariantList{1}, 0, 0.0, false},
        {kSqlNull, 0, 0.0, false},
        {kJsonNull, 0, 0.0, false},
        {QVariant(), 0, 0.0, false},
    };
    for (const auto& c : cases) {
        const std::string name = c.value.toString().toStdString();
        // Unreadable rows pass -99 as the fallback and expect it back, so a reader that quietly
        // returned 0 for "abc" would fail. Readable rows pass 0; where 0 is also the right answer,
        // as for false, the has_value() check below tells the two apart.
        EXPECT_EQ(readInt64(c.value, c.readable ? 0 : -99), c.readable ? c.asInt : -99) << name;
        EXPECT_EQ(readDouble(c.value, c.readable ? 0 : -99.5), c.readable ? c.asDouble : -99.5) << name;
        EXPECT_EQ(readNullableDouble(c.value).has_value(), c.readable) << name;
    }
    // Values that do not fit an int fall back; qint64 keeps them.
    EXPECT_EQ(readInt(qlonglong(1) << 40, 5), 5);
    // The largest int itself must still be read and not fall back.
    EXPECT_EQ(readInt(text("2147483647")), 2147483647);
    EXPECT_EQ(readInt64(1e30, 7), 7);
    // The largest qulonglong would turn into -1 in a plain cast to qint64, so the fallback 7 shows
    // that the range is checked first.
    EXPECT_EQ(readInt64(QVariant(std::numeric_limits<qulonglong>::max()), 7), 7);
    EXPECT_EQ(readNullableInt(kSqlNull), std::nullopt);
}

TEST(LenientTest, ReadTextAndNullableText) {
    struct Case {
        QVariant value;
        QString text;
        std::optional<QString> nullable;
    };
    // readText keeps padding and blank text and falls back only for a missing value or the word
    // null in either case. readNullableText trims and also gives nothing for blank text, so "   "
    // stays "   " in one and is nullopt in the other.
    const Case cases[] = {
        {text("Juan"), "Juan", "Juan"},
        {text("  padded  "), "  padded  ", "padded"},
        {text(""), "", std::nullopt},
        {text("   "), "   ", std::nullopt},
        {text("null"), "<fallback>", std::nullopt},
        {text("NULL"), "<fallback>", std::nullopt},
        {text("nullable"), "nullable", "nullable"},
        {42, "42", "42"},
        {12.0, "12.0", "12.0"},
        {0.1, "0.1", "0.1"},
        {true, "true", "true"},
        {QByteArray("bytes"), "bytes", "bytes"},
        {QDateTime(QDate(2025, 2, 3), QTime(9, 5)), "2025-02-03T09:05:00.000", "2025-02-03T09:05:00.000"},
        {QVariant(), "<fallback>", std::nullopt},
        {kSqlNull, "<fallback>", std::nullopt},
        {kJsonNull, "<fallback>", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readText(c.value, QStringLiteral("<fallback>")), c.text) << c.text.toStdString();
        EXPECT_EQ(readNullableText(c.value), c.nullable) << c.text.toStdString();
    }
    EXPECT_TRUE(readText(kSqlNull).isEmpty());
}

TEST(LenientTest, ReadTimestampMapAndList) {
    const QDateTime at(QDate(2025, 2, 3), QTime(9, 5));
    struct TCase {
        QVariant value;
        QDateTime expected;
    };
    // A plain date reads as midnight of that day. The number 42 is not taken as a count of seconds
    // or milliseconds; like unreadable text, it gives an invalid QDateTime.
    const TCase times[] = {
        {at, at},
        {text("2025-02-03T09:05:00.000"), at},
        {text("2025-02-03 09:05"), at},
        {QDate(2025, 2, 3), QDateTime(QDate(2025, 2, 3), QTime(0, 0))},
        {text("soon"), QDateTime()},
        {text(""), QDateTime()},
        {kSqlNull, QDateTime()},
        {42, QDateTime()},
    };
    // Qt treats invalid QDateTimes as equal, so the rows that expect QDateTime() can use the same
    // comparison.
    for (const auto& c : times) EXPECT_EQ(readTimestamp(c.value), c.expected) << c.value.toString().toStdString();

    const QVariantMap map{{"a", 1}, {"b", "x"}};
    struct MCase {
        QVariant value;
        QVariantMap expected;
    };
    // Text is parsed as JSON and counts only if its outermost value is an object. "[1,2]" is
    // well-formed and still gives an empty map, as do broken text and other types.
    const MCase maps[] = {
        {map, map},
        {text("{\"a\":1,\"b\":\"x\"}"), map},
        {QVariantHash{{"a", 1}, {"b", "x"}}, map},
        {text("[1,2]"), {}},
        {text("{broken"), {}},
        {text("null"), {}},
        {kSqlNull, {}},
        {7, {}},
    };
    // The 1 from parsed text need not have the same integer type as the 1 in the expected map;
    // QVariant compares numbers by value, so the rows still match.
    for (const auto& c : maps) EXPECT_EQ(readMap(c.value), c.expected) << c.value.toString().toStdString();

    struct LCase {
        QVariant value;
        QVariantList expected;
    };
    // The counterpart for lists: an object in the text gives an empty list, and a QStringList is
    // turned into a list of variants.
    const LCase lists[] = {
        {QVariantList{1, "a"}, QVariantList{1, "a"}},
        {QStringList{"a", "b"}, QVariantList{"a", "b"}},
        {text("[1,\"a\"]"), QVariantList{1, "a"}},
        {text("{\"a\":1}"), {}},
        {text("not json"), {}},
        {kJsonNull, {}},
    };
    for (const auto& c : lists) EXPECT_EQ(readList(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(LenientTest, ValuesFromParsedJsonBodies) {
    // The values pass through Qt's JSON parser first, so the readers meet the types that a
    // received body really gives, among them the nullptr variant for "note".
    const QVariantMap body =
        QJsonDocument::fromJson(R"({"active":true,"allowed":"maybe","count":3,"price":"12.50","note":null,"qty":2.0})")
            .object()
            .toVariantMap();
    EXPECT_TRUE(readFlag(body.value("active")));
    // "maybe" is present, so the default true must not be used. Below, the absent key "missing"
    // gives an invalid QVariant, and there the default does apply.
    EXPECT_FALSE(readFlag(body.value("allowed"), true));
    EXPECT_EQ(readInt(body.value("count")), 3);
    EXPECT_EQ(readDouble(body.value("price")), 12.5);
    EXPECT_EQ(readNullableText(body.value("note")), std::nullopt);
    EXPECT_TRUE(readFlag(body.value("missing"), true));
    EXPECT_EQ(readDouble(body.value("qty")), 2.0);
}

// The one table of the flag readers. Each row is a stored or received value
// and what every reader makes of it: T true, F false, d the reader's default
// (checked with both defaults). The records pick a reader and a default; their
// own tests only check that choice.
TEST(LenientTest, FlagReadersShareOneTableOfCases) {
    struct Case {
        QVariant value;
        // One letter for each reader, in the order of the readers array below. For "active" the
        // string FFFddTTF says that YesNo and EnabledDisabled return the default, ActiveInactive
        // and accessFlag say true, and the others say false.
        const char* expected;  // readFlag flagOr plainFlagOr YesNo EnabledDisabled ActiveInactive accessFlag flagBit
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The number 2 and the text "2" part ways: as a number it is true for all readers but
    // readFlag, as text it is true for none. NaN is not treated as a nonzero number; the three
    // word-set readers give their default for it and the rest say false.
    const Case cases[] = {
        {QVariant(), "ddddddTF"},
        {kSqlNull, "ddddddTF"},
        {kJsonNull, "ddddddTF"},
        {QVariant(QString()), "ddddddTF"},
        {true, "TTTTTTTT"},
        {false, "FFFFFFFF"},
        {1, "TTTTTTTT"},
        {0, "FFFFFFFF"},
        {qlonglong(1), "TTTTTTTT"},
        {2, "FTTTTTTT"},
        {-1, "FTTTTTTT"},
        {0.5, "FTTTTTTT"},
        {-1.5, "FTTTTTTT"},
        {0.0, "FFFFFFFF"},
        {nan, "FFFdddFF"},
        {text("1"), "TTTTTTTT"},
        {text("true"), "TTTTTTTT"},
        {text("TRUE"), "TTTTTTTT"},
        {text(" yes "), "TTTTTTTF"},
        {text("YES"), "TTTTTTTF"},
        {text("y"), "TFFdddFF"},
        {text(" On "), "TTFdTTFF"},
        {text("enabled"), "FFFdTTFF"},
        {text("active"), "FFFddTTF"},
        {text("allowed"), "FFFdddFF"},
        {text("0"), "FFFFFFFF"},
        {text("false"), "FFFFFFFF"},
        {text("FALSE"), "FFFFFFFF"},
        {text(" No "), "FFFFFFFF"},
        {text("off"), "FFFdFFFF"},
        {text("disabled"), "FFFdFFFF"},
        {text("inactive"), "FFFddFFF"},
        {text("maybe"), "FFFdddFF"},
        {text("perhaps"), "FFFdddFF"},
        {text(""), "FFFdddFF"},
        {text("   "), "FFFdddFF"},
        {text("null"), "FFFdddFF"},
        {text("2"), "FFFdddFF"},
        {text("1.0"), "FFFdddFF"},
        {text("garbage"), "FFFdddFF"},
        {QByteArray("true"), "TTTTTTTT"},
        {QVariantList{}, "FFFdddFF"},
        {QVariantMap{{"a", 1}}, "FFFdddFF"},
        {QDateTime::currentDateTime(), "FFFdddFF"},
    };
    // The order must match the letters in the table and the names below. The last two readers take
    // no default, so their columns hold only T and F: for a missing value accessFlag says true and
    // flagBit gives something other than 1.
    const std::function<bool(const QVariant&, bool)> readers[] = {
        [](const QVariant& v, bool d) { return readFlag(v, d); },
        [](const QVariant& v, bool d) { return flagOr(v, d); },
        [](const QVariant& v, bool d) { return plainFlagOr(v, d); },
        [](const QVariant& v, bool d) { return knownFlagOr(v, d, FlagWords::YesNo); },
        [](const QVariant& v, bool d) { return knownFlagOr(v, d, FlagWords::EnabledDisabled); },
        [](const QVariant& v, bool d) { return knownFlagOr(v, d, FlagWords::ActiveInactive); },
        [](const QVariant& v, bool) { return accessFlag(v); },
        [](const QVariant& v, bool) { return flagBit(v) == 1; },
    };
    const char* names[] = {"readFlag",        "flagOr",         "plainFlagOr", "YesNo",
                           "EnabledDisabled", "ActiveInactive", "accessFlag",  "flagBit"};
    for (const auto& c : cases) {
        // A row that is a letter short would make c.expected[r] read the wrong character or run
        // past the string, so the test stops here before indexing.
        ASSERT_EQ(std::strlen(c.expected), std::size(readers));
        for (size_t r = 0; r < std::size(readers); ++r) {
            SCOPED_TRACE(std::string(names[r]) + " of '" + c.value.toString().toStdString() + "'");
            for (const bool fallback : {false, true}) {
                const char e = c.expected[r];
                // A d has to follow the fallback in both rounds, while T and F must hold in both,
                // which shows that the default played no part.
                EXPECT_EQ(readers[r](c.value, fallback), e == 'd' ? fallback : e == 'T');
            }
        }
    }
    // An unknown word counts as active, since activeFlag agrees with the ActiveInactive words
    // under a default of true. The loop checks that for known words, unknown ones and empty text.
    EXPECT_TRUE(activeFlag(text("perhaps")));
    EXPECT_FALSE(activeFlag(text("inactive")));
    for (const char* word : {"1", "true", "yes", "active", "maybe", "disabled", "enabled", ""})
        EXPECT_EQ(activeFlag(text(word)), knownFlagOr(text(word), true, FlagWords::ActiveInactive)) << word;
}

TEST(LenientTest, ClampedIntsAndPlainDecimals) {
    struct Case {
        QVariant value;
        std::optional<int> asInt;
        std::optional<double> asDecimal;
    };
    const int maxInt = std::numeric_limits<int>::max();
    const int minInt = std::numeric_limits<int>::min();
    // Numbers beyond the int range are clamped to its ends here, whereas readInt falls back for
    // them: 2 to the power 40 gives maxInt. Text must be a plain whole number for the int, so
    // "30.0" and "1e3" give only a decimal. Thousands commas and booleans are refused, although
    // readDouble takes both.
    const Case cases[] = {
        {QVariant(), {}, {}},
        {kSqlNull, {}, {}},
        {kJsonNull, {}, {}},
        {30, 30, 30.0},
        {30.7, 30, 30.7},
        {-30.7, -30, -30.7},
        {30.0, 30, 30.0},
        {qlonglong(1) << 40, maxInt, 1099511627776.0},
        {1e300, maxInt, 1e300},
        {-1e300, minInt, -1e300},
        {text("30.0"), {}, 30.0},
        {text(" 42 "), 42, 42.0},
        {text("-3"), -3, -3.0},
        {text("99999999999"), maxInt, 99999999999.0},
        {text("x"), {}, {}},
        {text(""), {}, {}},
        {text("null"), {}, {}},
        {text("1e3"), {}, 1000.0},
        {text(" 12.25 "), {}, 12.25},
        {text("12%"), {}, {}},
        {text("1,234"), {}, {}},
        {text("nan"), {}, {}},
        {text("NaN"), {}, {}},
        {text("inf"), {}, {}},
        {text("-inf"), {}, {}},
        {text("Infinity"), {}, {}},
        {text("1e400"), {}, {}},
        {std::numeric_limits<double>::quiet_NaN(), {}, {}},
        {std::numeric_limits<double>::infinity(), {}, {}},
        {-std::numeric_limits<double>::infinity(), {}, {}},
        {true, {}, {}},
        {false, {}, {}},
        {QByteArray("7"), 7, 7.0},
        {QVariantList{1}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(readClampedInt(c.value), c.asInt);
        // No row expects -77, nor -7.5 below, so getting one of them can only mean that the
        // fallback was used.
        EXPECT_EQ(clampedIntOr(c.value, -77), c.asInt.value_or(-77));
        EXPECT_EQ(readDecimal(c.value), c.asDecimal);
        EXPECT_EQ(decimalOr(c.value, -7.5), c.asDecimal.value_or(-7.5));
    }
}

TEST(LenientTest, PlainCleanAndFoldedTexts) {
    struct Case {
        QVariant value;
        QString plain;  // plainText; a null QString for a missing value
        QString clean;  // cleanText with "<fallback>"
    };
    // cleanText swaps blank text and the word null for the fallback but leaves the padding of
    // other texts alone. The double 15.0 gives "15" here, while readText writes 12.0 as "12.0".
    const Case cases[] = {
        {QVariant(), QString(), "<fallback>"},
        {kSqlNull, QString(), "<fallback>"},
        {kJsonNull, QString(), "<fallback>"},
        {text("  Ana "), "  Ana ", "  Ana "},
        {text(""), "", "<fallback>"},
        {text("   "), "   ", "<fallback>"},
        {text("null"), "null", "<fallback>"},
        {text(" NULL "), " NULL ", "<fallback>"},
        {text("nullable"), "nullable", "nullable"},
        {15.0, "15", "15"},
        {42, "42", "42"},
        {true, "true", "true"},
        {QByteArray("bytes"), "bytes", "bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain.toStdString());
        EXPECT_EQ(plainText(c.value), c.plain);
        // A null QString equals an empty one under ==, so the comparison above cannot tell a
        // missing value from an empty text. This line does.
        EXPECT_EQ(plainText(c.value).isNull(), c.plain.isNull());
        EXPECT_EQ(cleanText(c.value, QStringLiteral("<fallback>")), c.clean);
        // A missing value folds to empty text, because trimming and lowering a null QString leaves
        // it empty.
        EXPECT_EQ(foldedText(c.value), c.plain.trimmed().toLower());
    }
    const QVariantMap map{{"a", QVariant()}, {"b", kSqlNull}, {"c", text("")}, {"d", 4}};
    // Invalid and null entries are passed over, but the empty text under "c" counts as present and
    // wins over "d", which comes later in the list.
    EXPECT_EQ(firstPresent(map, {"a", "b", "c", "d"}), text(""));
    EXPECT_EQ(firstPresent(map, {"a", "b", "d"}), QVariant(4));
    // If each key is null or absent, the result is an invalid QVariant.
    EXPECT_FALSE(firstPresent(map, {"a", "b", "zz"}).isValid());
}

TEST(LenientTest, WholeNumbersOnlyWhenTheyFit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fraction is cut toward zero and not rounded: 12.9 gives 12 and -12.9 gives -12.
    EXPECT_EQ(wholeInt64Of(12.9), 12);
    EXPECT_EQ(wholeInt64Of(-12.9), -12);
    // The lower end of qint64 is a power of two, so a double holds it exactly and it must be
    // accepted. The upper end has no exact double and rounds up to 9223372036854775808.0, which is
    // already one too large, so the two bounds need different comparisons.
    EXPECT_EQ(wholeInt64Of(-9223372036854775808.0), std::numeric_limits<qint64>::min());
    for (const double d : {9223372036854775808.0, 1e300, -1e300, inf, -inf, nan})
        EXPECT_FALSE(wholeInt64Of(d).has_value()) << d;
    // The fraction is dropped before the range counts, so 2147483647.5 still fits as 2147483647,
    // while 2147483648.0 in the loop below does not.
    EXPECT_EQ(wholeIntOf(2147483647.5), 2147483647);
    EXPECT_EQ(wholeIntOf(-2147483648.0), std::numeric_limits<int>::min());
    for (const double d : {2147483648.0, -2147483649.0, 1e10, 1e300, nan}) EXPECT_FALSE(wholeIntOf(d).has_value()) << d;
}
