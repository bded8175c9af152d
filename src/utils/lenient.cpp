/*
 * Reads loosely typed QVariants as flags, numbers, texts, dates and containers without throwing on
 * a bad value. Most readers first ask isMissing(), then branch on the type id, and send strings
 * and byte arrays alike through textOf(). Several readers of the same kind exist because their
 * rules differ: which words count as true, whether a value out of range is clamped or refused,
 * whether thousands commas are allowed. The std::optional forms tell "not readable" from a real
 * value, and the forms with a fallback are mostly thin wrappers over them. Check the rules of a
 * reader before swapping it for a similar one.
 */
#include "utils/lenient.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <limits>

#include "utils/iso_time.h"
#include "utils/json_util.h"
#include "utils/number_text.h"

namespace qpos {

namespace {

// ULongLong is left out on purpose: its upper half does not fit the signed 64-bit reads made for
// these types, so callers handle it apart.
bool isIntegerType(int id) {
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

bool isFloatType(int id) { return id == QMetaType::Double || id == QMetaType::Float; }

QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

bool isTextType(int id) { return id == QMetaType::QString || id == QMetaType::QByteArray; }

bool isNullWord(QStringView t) { return t.compare(u"null", Qt::CaseInsensitive) == 0; }

// Removes thousands commas when they group the integer part correctly
// ("12,345.6", "-1,000"); returns nothing when commas appear anywhere else.
std::optional<QString> withoutGrouping(const QString& trimmed) {
    if (!trimmed.contains(QLatin1Char(','))) return trimmed;
    qsizetype start = (trimmed.startsWith(u'-') || trimmed.startsWith(u'+')) ? 1 : 0;
    qsizetype end = trimmed.indexOf(QLatin1Char('.'));
    if (end < 0) end = trimmed.size();
    if (trimmed.indexOf(QLatin1Char(','), end) >= 0) return std::nullopt;
    // The sign is left out of the first group, otherwise "-100,000" would count four characters
    // there and be refused.
    const QStringList groups = trimmed.mid(start, end - start).split(QLatin1Char(','));
    if (groups.first().isEmpty() || groups.first().size() > 3) return std::nullopt;
    for (qsizetype i = 1; i < groups.size(); ++i)
        if (groups[i].size() != 3) return std::nullopt;
    QString out = trimmed;
    out.remove(QLatin1Char(','));
    return out;
}

std::optional<double> decimalFromText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || isNullWord(t)) return std::nullopt;
    const auto plain = withoutGrouping(t);
    if (!plain) return std::nullopt;
    return parseDecimal(*plain);
}

// Bool is not a number here, so the readers that accept booleans test for them separately.
bool isNumberType(int id) { return isIntegerType(id) || id == QMetaType::ULongLong || isFloatType(id); }

// `folded` must already be lower case, as the words are compared exactly.
bool inWords(QStringView folded, std::initializer_list<const char16_t*> words) {
    for (const char16_t* w : words)
        if (folded == QStringView(w)) return true;
    return false;
}

// What a number, a boolean or a text says as a flag; nothing for a missing
// value, a non-finite number, another kind of value or a text outside the
// given true and false words.
std::optional<bool> flagOf(const QVariant& value, std::initializer_list<const char16_t*> trueWords,
                           std::initializer_list<const char16_t*> falseWords) {
    if (isMissing(value)) return std::nullopt;
    const int id = value.typeId();
    if (id == QMetaType::Bool) return value.toBool();
    if (isNumberType(id)) {
        const double d = value.toDouble();
        // NaN differs from 0.0 and would otherwise count as true.
        if (!std::isfinite(d)) return std::nullopt;
        // Any number but zero is true, so the number 2 is true while the text "2" is judged by the
        // word lists alone.
        return d != 0.0;
    }
    if (!isTextType(id)) return std::nullopt;
    const QString t = textOf(value).trimmed().toLower();
    if (inWords(t, trueWords)) return true;
    if (inWords(t, falseWords)) return false;
    return std::nullopt;
}

// Cuts toward zero, then clamps: 3e9 gives 2147483647 and -7.9 gives -7. The bounds are tested
// before the cast because converting a double out of range is undefined. NaN passes both tests, so
// callers must rule it out first.
int clampToInt(double d) {
    const double t = std::trunc(d);
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

}  // namespace

// An empty but non-null string is present, not missing, and so are 0 and false.
bool isMissing(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return true;
    if (value.typeId() == QMetaType::Nullptr) return true;
    // In Qt 6 a variant holding a null QString is not itself null, so the string has to be asked.
    if (value.typeId() == QMetaType::QString) return value.toString().isNull();
    return false;
}

bool isNumberValue(const QVariant& value) { return isNumberType(value.typeId()); }

// Covers both real doubles and texts that spell such a value, with one optional sign and in any
// case: "-Infinity" and " NaN " are true.
bool isNonFiniteNumber(const QVariant& value) {
    if (isMissing(value)) return false;
    const int id = value.typeId();
    if (isFloatType(id)) return !std::isfinite(value.toDouble());
    if (!isTextType(id)) return false;
    QString t = textOf(value).trimmed().toLower();
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
    return t == QLatin1String("inf") || t == QLatin1String("infinity") || t == QLatin1String("nan");
}

// Numbers must equal 1, unlike in the flagOf() readers: 2 is false here but true in flagOr(). An
// empty or unknown text is false; whenMissing applies to missing values alone.
bool readFlag(const QVariant& value, bool whenMissing) {
    if (isMissing(value)) return whenMissing;
    const int id = value.typeId();
    if (id == QMetaType::Bool) return value.toBool();
    if (id == QMetaType::ULongLong) return value.toULongLong() == 1;
    if (isIntegerType(id)) return value.toLongLong() == 1;
    if (isFloatType(id)) return value.toDouble() == 1.0;
    if (isTextType(id)) {
        const QString t = textOf(value).trimmed().toLower();
        return t == u"1" || t == u"true" || t == u"yes" || t == u"y" || t == u"on";
    }
    return false;
}

bool flagOr(const QVariant& value, bool whenMissing) {
    // Asked before flagOf(), which also returns nothing for unknown text: a missing value takes
    // the default, an unknown one is false.
    if (isMissing(value)) return whenMissing;
    return flagOf(value, {u"1", u"true", u"yes", u"on"}, {}).value_or(false);
}

// Differs from flagOr() in one word: "on" is false here.
bool plainFlagOr(const QVariant& value, bool whenMissing) {
    if (isMissing(value)) return whenMissing;
    return flagOf(value, {u"1", u"true", u"yes"}, {}).value_or(false);
}

// Both a missing value and an unknown word give the fallback, so a false answer needs a zero, a
// false boolean or a listed false word. "off" gives the fallback under YesNo but false under
// EnabledDisabled.
bool knownFlagOr(const QVariant& value, bool fallback, FlagWords words) {
    std::optional<bool> flag;
    switch (words) {
    case FlagWords::YesNo: flag = flagOf(value, {u"1", u"true", u"yes"}, {u"0", u"false", u"no"}); break;
    case FlagWords::EnabledDisabled:
        flag = flagOf(value, {u"1", u"true", u"yes", u"enabled", u"on"}, {u"0", u"false", u"no", u"disabled", u"off"});
        break;
    case FlagWords::ActiveInactive:
        flag = flagOf(value, {u"1", u"true", u"yes", u"enabled", u"on", u"active"},
                      {u"0", u"false", u"no", u"disabled", u"off", u"inactive"});
        break;
    }
    return flag.value_or(fallback);
}

// A missing value counts as true, while an empty or unlisted text is false. "active" is accepted
// here but "on" is not.
bool accessFlag(const QVariant& value) {
    if (isMissing(value)) return true;
    return flagOf(value, {u"1", u"true", u"yes", u"active"}, {}).value_or(false);
}

// The narrowest word list: the text "yes" gives 0, though any non-zero number gives 1.
int flagBit(const QVariant& value) { return flagOf(value, {u"1", u"true"}, {}).value_or(false) ? 1 : 0; }

std::optional<int> readClampedInt(const QVariant& value) {
    if (isMissing(value)) return std::nullopt;
    const int id = value.typeId();
    if (isNumberType(id)) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return clampToInt(d);
    }
    if (!isTextType(id)) return std::nullopt;
    bool ok = false;
    // Text beyond 64 bits fails here and gives nothing instead of the nearest limit; "3000000000"
    // still parses and is clamped to 2147483647.
    const qlonglong n = textOf(value).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return clampToInt(static_cast<double>(n));
}

int clampedIntOr(const QVariant& value, int fallback) { return readClampedInt(value).value_or(fallback); }

// Stricter than readNullableDouble(): booleans give nothing, and text goes to parseDecimal()
// without the step that removes thousands commas.
std::optional<double> readDecimal(const QVariant& value) {
    if (isMissing(value)) return std::nullopt;
    const int id = value.typeId();
    if (isNumberType(id)) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
    if (isTextType(id)) return parseDecimal(textOf(value));
    return std::nullopt;
}

double decimalOr(const QVariant& value, double fallback) { return readDecimal(value).value_or(fallback); }

// Keeps surrounding spaces and the word "null" as they are; a missing value gives a null QString.
QString plainText(const QVariant& value) {
    if (isMissing(value)) return QString();
    return textOf(value);
}

QString foldedText(const QVariant& value) { return plainText(value).trimmed().toLower(); }

// The trimmed copy only decides whether there is content; what comes back is the text untrimmed,
// so " Tea " keeps its spaces. Blank text and "null" in any case give the fallback.
QString cleanText(const QVariant& value, const QString& fallback) {
    if (isMissing(value)) return fallback;
    const QString t = textOf(value);
    const QString trimmed = t.trimmed();
    if (trimmed.isEmpty() || isNullWord(trimmed)) return fallback;
    return t;
}

// The order of the keys is their priority. An empty text or a zero counts as present and ends the
// search, so later keys are not tried.
QVariant firstPresent(const QVariantMap& map, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const QVariant v = map.value(QLatin1String(k));
        if (!isMissing(v)) return v;
    }
    return {};
}

// The fraction is cut toward zero, so -0.9 gives 0. Values out of range give nothing instead of
// being clamped.
std::optional<qint64> wholeInt64Of(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    const double t = std::trunc(d);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
    return static_cast<qint64>(t);
}

std::optional<int> wholeIntOf(double d) {
    const auto whole = wholeInt64Of(d);
    if (!whole || *whole > std::numeric_limits<int>::max() || *whole < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(*whole);
}

// Fractions are dropped and booleans become 1 or 0, but a value that does not fit 64 bits is
// refused, not clamped.
std::optional<qint64> readNullableInt(const QVariant& value) {
    if (isMissing(value)) return std::nullopt;
    const int id = value.typeId();
    if (id == QMetaType::Bool) return value.toBool() ? 1 : 0;
    if (id == QMetaType::ULongLong) {
        const qulonglong u = value.toULongLong();
        // Above this limit the signed cast would give a negative number.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(u);
    }
    if (isIntegerType(id)) return value.toLongLong();
    if (isFloatType(id)) return wholeInt64Of(value.toDouble());
    if (isTextType(id)) {
        const QString t = textOf(value).trimmed();
        bool ok = false;
        // Read as an integer first to keep all digits: "9007199254740993" is 2^53 + 1, which a
        // double would round to an even neighbour. Only text that fails here, such as "1,234.9",
        // takes the decimal route and is cut to 1234.
        const qint64 direct = t.toLongLong(&ok);
        if (ok) return direct;
        if (const auto d = decimalFromText(t)) return wholeInt64Of(*d);
    }
    return std::nullopt;
}

qint64 readInt64(const QVariant& value, qint64 fallback) { return readNullableInt(value).value_or(fallback); }

// A value outside int gives the fallback: 3000000000 is refused here, where clampedIntOr() returns
// the largest int.
int readInt(const QVariant& value, int fallback) {
    const auto v = readNullableInt(value);
    if (!v || *v > std::numeric_limits<int>::max() || *v < std::numeric_limits<int>::min()) return fallback;
    return static_cast<int>(*v);
}

// Takes booleans as 1 and 0 and text with correct thousands commas. Integers beyond 2^53 may be
// rounded on becoming doubles.
std::optional<double> readNullableDouble(const QVariant& value) {
    if (isMissing(value)) return std::nullopt;
    const int id = value.typeId();
    if (id == QMetaType::Bool) return value.toBool() ? 1.0 : 0.0;
    if (isIntegerType(id) || id == QMetaType::ULongLong || isFloatType(id)) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
    if (isTextType(id)) return decimalFromText(textOf(value));
    return std::nullopt;
}

double readDouble(const QVariant& value, double fallback) { return readNullableDouble(value).value_or(fallback); }

// An empty text is returned as it is, not replaced by the fallback.
QString readText(const QVariant& value, const QString& fallback) {
    if (isMissing(value)) return fallback;
    const int id = value.typeId();
    if (isTextType(id)) {
        const QString t = textOf(value);
        // Tested without trimming, so " null " with spaces stays a text, unlike in cleanText().
        return isNullWord(t) ? fallback : t;
    }
    if (id == QMetaType::Bool) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isFloatType(id)) return numberText(value.toDouble());
    if (id == QMetaType::QDateTime) return isoTimestamp(value.toDateTime());
    if (id == QMetaType::QDate) return isoDate(value.toDate());
    // Integers come through here; kinds with no text form, such as maps, give the fallback.
    if (value.canConvert<QString>()) {
        const QString t = value.toString();
        return t.isNull() ? fallback : t;
    }
    return fallback;
}

// Null and undefined give a null QString, and objects and arrays their compact JSON text.
QString jsonValueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

std::optional<QString> readNullableText(const QVariant& value) {
    // readText() turns missing values and the word "null" into its fallback, so those and blank
    // text all end up empty here. The returned text is trimmed.
    const QString t = readText(value).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

QDateTime readTimestamp(const QVariant& value) {
    if (isMissing(value)) return {};
    const int id = value.typeId();
    if (id == QMetaType::QDateTime) return value.toDateTime();
    // A date alone becomes the first moment of that day in local time.
    if (id == QMetaType::QDate) return value.toDate().startOfDay();
    if (isTextType(id)) return parseTimestamp(textOf(value));
    return {};
}

// Text is parsed as a JSON object. Broken text, another JSON shape and other types give an empty
// map, which the caller cannot tell from an object with no members.
QVariantMap readMap(const QVariant& value) {
    if (isMissing(value)) return {};
    const int id = value.typeId();
    if (id == QMetaType::QVariantMap) return value.toMap();
    if (id == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash h = value.toHash();
        for (auto it = h.begin(); it != h.end(); ++it) out.insert(it.key(), it.value());
        return out;
    }
    if (isTextType(id)) return parseJsonObject(textOf(value)).value_or(QVariantMap());
    return {};
}

// Works as readMap() does, with text read as a JSON array; a single value that is not a list is
// not wrapped into one but gives an empty list.
QVariantList readList(const QVariant& value) {
    if (isMissing(value)) return {};
    const int id = value.typeId();
    if (id == QMetaType::QVariantList) return value.toList();
    if (id == QMetaType::QStringList) {
        QVariantList out;
        for (const QString& s : value.toStringList()) out.append(s);
        return out;
    }
    if (isTextType(id)) return parseJsonArray(textOf(value)).value_or(QVariantList());
    return {};
}

}  // namespace qpos
