/*
 * Serialises variants to compact JSON by appending UTF-8 bytes to one buffer owned by the caller.
 * appendCompactJson picks a writer by the variant's type and calls itself for the items of lists
 * and maps, so nested values land in the same buffer. Types it has no case for are rendered by a
 * small Qt document. The functions that return a QString fill a local buffer this way and decode
 * it once at the end. Nothing is shared between calls.
 */
#include "utils/compact_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qpos {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendString(QByteArray& out, const QString& text) {
    out += '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = p + text.size();
    while (p != end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            // Printable ASCII is copied as it is; the quote, the backslash and control characters
            // fall through to the escapes below.
            if (u >= 0x20 && u != '"' && u != '\\') {
                out += char(u);
                continue;
            }
            out += '\\';
            switch (u) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 0x08: out += 'b'; break;
            case 0x0c: out += 'f'; break;
            case 0x0a: out += 'n'; break;
            case 0x0d: out += 'r'; break;
            case 0x09: out += 't'; break;
            default:
                out += "u00";
                out += kHex[(u >> 4) & 0xf];
                out += kHex[u & 0xf];
            }
            continue;
        }
        char32_t code = u;
        // p already points past u, so *p is the candidate for the second half. The end test keeps
        // a high surrogate that closes the text from being paired with what lies beyond it.
        if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            code = QChar::surrogateToUcs4(u, *p++);
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate has no UTF-8 form: written as an escape.
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xf];
            continue;
        }
        // Lead byte and middle bytes depend on the size of the code point; the last byte is common
        // to all lengths and is added after the branches. For 0xe9 this gives c3 and then a9.
        if (code < 0x800) {
            out += char(0xc0 | (code >> 6));
        } else if (code < 0x10000) {
            out += char(0xe0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3f));
        } else {
            out += char(0xf0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3f));
            out += char(0x80 | ((code >> 6) & 0x3f));
        }
        out += char(0x80 | (code & 0x3f));
    }
    out += '"';
}

void appendDouble(QByteArray& out, double d) {
    // JSON has no notation for infinities or NaN.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // Qt keeps a whole double that a double holds exactly as an integer.
    constexpr double kExactWhole = 9007199254740992.0;  // 2^53
    // The bound also keeps the cast to qint64 in range. Negative zero is left out because the cast
    // would drop its sign. 3.0 is written as 3.
    if (d == std::trunc(d) && std::abs(d) <= kExactWhole && !(d == 0 && std::signbit(d))) {
        out += QByteArray::number(qint64(d));
        return;
    }
    // The shortest digits that read back as the same double, so 0.1 stays 0.1.
    out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

// Everything rarer goes through Qt's own conversion, which defines the form.
void appendByDocument(QByteArray& out, const QVariant& value) {
    // A QJsonDocument holds an array or an object at its root, not a bare value, so the value is
    // wrapped in an array and the two brackets are cut off again.
    const QByteArray text = QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    out += QByteArrayView(text).sliced(1, text.size() - 2);
}

}  // namespace

void appendCompactJson(QByteArray& out, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: out += "null"; return;
    case QMetaType::Bool: out += value.toBool() ? "true" : "false"; return;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: out += QByteArray::number(value.toLongLong()); return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        // Values up to the qint64 maximum stay integers. Larger ones, from 2^63 on, are written as
        // doubles and can lose their low digits.
        if (n <= qulonglong(std::numeric_limits<qint64>::max()))
            out += QByteArray::number(qint64(n));
        else
            appendDouble(out, double(n));
        return;
    }
    case QMetaType::Float:
    case QMetaType::Double: appendDouble(out, value.toDouble()); return;
    case QMetaType::QString: appendString(out, value.toString()); return;
    case QMetaType::QStringList: {
        out += '[';
        bool first = true;
        for (const QString& text : value.toStringList()) {
            if (!first) out += ',';
            first = false;
            appendString(out, text);
        }
        out += ']';
        return;
    }
    case QMetaType::QVariantList: {
        out += '[';
        bool first = true;
        for (const QVariant& item : value.toList()) {
            if (!first) out += ',';
            first = false;
            appendCompactJson(out, item);
        }
        out += ']';
        return;
    }
    case QMetaType::QVariantMap: {
        out += '{';
        // The local copy makes all the iterators belong to one map; separate toMap() calls would
        // return separate objects. QMap iterates in key order, which fixes the order of the
        // output.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it != map.cbegin()) out += ',';
            appendString(out, it.key());
            out += ':';
            appendCompactJson(out, it.value());
        }
        out += '}';
        return;
    }
    default: appendByDocument(out, value);
    }
}

QString compactJsonObject(const QStringList& keys, const QVariantList& values) {
    // In the map's order of its keys; a key given twice keeps its last value,
    // as a map does.
    const qsizetype n = std::min(keys.size(), values.size());
    // Indexes are sorted instead of the lists, so neither list is copied. When the lists differ in
    // length, the surplus of the longer one is ignored.
    std::vector<qsizetype> order(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) order[size_t(i)] = i;
    // Stability matters: equal keys stay in the order given, so the last of a run is the one given
    // last.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys.at(a) < keys.at(b); });
    QByteArray out;
    out.reserve(n * 24);
    out += '{';
    for (size_t at = 0; at < order.size(); ++at) {
        const qsizetype i = order[at];
        // Skips all but the last of a run of equal keys. Keys b, a, b with values 1, 2, 3 are
        // visited as a=2, b=1, b=3 and give {"a":2,"b":3}.
        if (at + 1 < order.size() && keys.at(order[at + 1]) == keys.at(i)) continue;
        // The length tells whether a member was written; the loop position cannot, since the first
        // entries may have been skipped.
        if (out.size() > 1) out += ',';
        appendString(out, keys.at(i));
        out += ':';
        appendCompactJson(out, values.at(i));
    }
    out += '}';
    return QString::fromUtf8(out);
}

QString compactJsonText(const QVariantMap& map) {
    QByteArray out;
    appendCompactJson(out, map);
    return QString::fromUtf8(out);
}

QString compactJsonArray(const QStringList& texts) {
    QByteArray out;
    // The list becomes a variant of type QStringList and takes that case; an empty list gives [].
    appendCompactJson(out, texts);
    return QString::fromUtf8(out);
}

}  // namespace qpos
