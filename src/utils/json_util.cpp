/*
 * Converts QVariant trees to JSON text by two routes and parses JSON text back. toJsonText()
 * builds Qt's JSON types, whose objects sort their keys; writeOrdered() builds an nlohmann
 * ordered_json, which keeps insertion order. Each route has its own recursive converter, and both
 * write dates through the iso_time helpers and turn JsonFields into objects. Parsing goes through
 * QJsonDocument and returns nothing for bad text or for the wrong outer shape.
 */
#include "utils/json_util.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "utils/iso_time.h"

namespace qpos {

namespace {

// Declared ahead because the object and array builders call it for each nested value and it calls
// them back.
QJsonValue toQJson(const QVariant& v);

QJsonObject toQJsonObject(const QVariantMap& map) {
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it) o.insert(it.key(), toQJson(it.value()));
    return o;
}

QJsonArray toQJsonArray(const QVariantList& list) {
    QJsonArray a;
    for (const QVariant& v : list) a.append(toQJson(v));
    return a;
}

// Maps and lists are walked here rather than given to Qt's conversion, so that dates, byte arrays
// and JsonFields nested in them get the same treatment as at the top.
QJsonValue toQJson(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QJsonValue(QJsonValue::Null);
    const int id = v.typeId();
    if (id == QMetaType::QVariantMap) return toQJsonObject(v.toMap());
    if (id == QMetaType::QVariantList) return toQJsonArray(v.toList());
    if (id == QMetaType::QDateTime) return isoTimestamp(v.toDateTime());
    if (id == QMetaType::QDate) return isoDate(v.toDate());
    if (id == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    if (v.metaType() == QMetaType::fromType<JsonFields>()) {
        QJsonObject o;
        // A QJsonObject sorts its keys, so the order of the fields is lost on this route; a
        // repeated key keeps its last value.
        for (const auto& [k, value] : v.value<JsonFields>()) o.insert(k, toQJson(value));
        return o;
    }
    return QJsonValue::fromVariant(v);
}

using ordered_json = nlohmann::ordered_json;

std::string utf8(const QString& s) { return s.toStdString(); }

// The type decides the JSON form, and a type without a case of its own ends as its toString()
// text. Numbers are kept in three kinds because nlohmann prints them differently: the integer 12
// as 12, the double 12 as 12.0.
ordered_json toOrdered(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return nullptr;
    const int id = v.typeId();
    switch (id) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar: return static_cast<std::int64_t>(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    // Unsigned values stay unsigned, since those above 2^63 - 1 would turn negative in a signed
    // integer.
    case QMetaType::UChar: return static_cast<std::uint64_t>(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return nullptr;
        return d;
    }
    case QMetaType::QString: return utf8(v.toString());
    case QMetaType::QByteArray:
        // The bytes are taken as they are; any that are not valid UTF-8 are replaced later, in
        // dump().
        return std::string(v.toByteArray().constData(), static_cast<size_t>(v.toByteArray().size()));
    case QMetaType::QDateTime: return utf8(isoTimestamp(v.toDateTime()));
    case QMetaType::QDate: return utf8(isoDate(v.toDate()));
    case QMetaType::QStringList: {
        ordered_json a = ordered_json::array();
        for (const QString& s : v.toStringList()) a.push_back(utf8(s));
        return a;
    }
    case QMetaType::QVariantList: {
        ordered_json a = ordered_json::array();
        for (const QVariant& item : v.toList()) a.push_back(toOrdered(item));
        return a;
    }
    case QMetaType::QVariantMap: {
        ordered_json o = ordered_json::object();
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) o[utf8(it.key())] = toOrdered(it.value());
        return o;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash h = v.toHash();
        QStringList keys = h.keys();
        // A hash has no stable order, so the keys are sorted to give the same text for the same
        // content each time.
        std::sort(keys.begin(), keys.end());
        ordered_json o = ordered_json::object();
        for (const QString& k : keys) o[utf8(k)] = toOrdered(h.value(k));
        return o;
    }
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<JsonFields>()) {
        ordered_json o = ordered_json::object();
        // A repeated key keeps its first place but takes the last value: a=1, b=2, a=3 gives
        // {"a":3,"b":2}.
        for (const auto& [k, value] : v.value<JsonFields>()) o[utf8(k)] = toOrdered(value);
        return o;
    }
    if (v.metaType() == QMetaType::fromType<std::nullptr_t>()) return nullptr;
    return utf8(v.toString());
}

QString dump(const ordered_json& j, int indent) {
    // The false argument leaves non-ASCII characters unescaped. The replace handler writes U+FFFD
    // for invalid UTF-8, where the default handler would throw. An indent of 0 still breaks lines,
    // only without leading spaces.
    const std::string s = j.dump(indent < 0 ? -1 : indent, ' ', false, ordered_json::error_handler_t::replace);
    return QString::fromStdString(s);
}

std::optional<QJsonDocument> parseDoc(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return doc;
}

}  // namespace

QString toJsonText(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(toQJsonObject(map)).toJson(QJsonDocument::Compact));
}

QString toJsonText(const QVariantList& list) {
    return QString::fromUtf8(QJsonDocument(toQJsonArray(list)).toJson(QJsonDocument::Compact));
}

std::optional<QVariantMap> parseJsonObject(const QString& text) {
    const auto doc = parseDoc(text);
    // Valid JSON of the other shape, such as an array here, gives nothing just as broken text
    // does.
    if (!doc || !doc->isObject()) return std::nullopt;
    return doc->object().toVariantMap();
}

std::optional<QVariantList> parseJsonArray(const QString& text) {
    const auto doc = parseDoc(text);
    if (!doc || !doc->isArray()) return std::nullopt;
    return doc->array().toVariantList();
}

// The QVariant wrapping selects the other overload, and toOrdered() finds the fields again by
// their meta type.
QString writeOrdered(const JsonFields& fields, int indent) { return writeOrdered(QVariant::fromValue(fields), indent); }

QString writeOrdered(const QVariant& value, int indent) { return dump(toOrdered(value), indent); }

}  // namespace qpos
