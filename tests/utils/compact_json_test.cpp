/*
 * Holds a hand-written JSON writer to the exact bytes of Qt's compact output. Each sample value
 * goes through both writers and the two texts are compared, so Qt itself is the reference and no
 * expected strings need upkeep. The remaining tests cover appending to a buffer that already has
 * content and building an object straight from parallel lists of keys and values.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

#include "utils/compact_json.h"

using namespace qpos;

namespace {

// A QJsonDocument holds an array or an object at its top, so a lone value is wrapped in an array
// and the brackets are cut off again: "[0.1]" becomes "0.1".
QByteArray qtCompactText(const QVariant& value) {
    const QByteArray text = QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QByteArray compactText(const QVariant& value) {
    QByteArray out;
    appendCompactJson(out, value);
    return out;
}

}  // namespace

// The writer must give Qt's own bytes for every value a stored record holds,
// so a reply written either way reads back the same.
TEST(CompactJsonTest, WritesTheBytesQtWrites) {
    // Half of a surrogate pair is not valid UTF-16 and has no proper UTF-8 form, so the writer
    // must copy Qt's handling of it.
    const QString loneHigh = QString(QChar(0xd83d)) + QStringLiteral("x");
    const QString loneLow = QString(QChar(0xde00));
    const QList<QVariant> values = {
        QVariant(),
        QVariant::fromValue(nullptr),
        true,
        false,
        0,
        -7,
        qint64(9007199254740993LL),
        std::numeric_limits<qint64>::min(),
        quint64(std::numeric_limits<quint64>::max()),
        0.0,
        -0.0,
        100.0,
        0.1,
        12.345,
        1e15,
        9007199254740992.0,
        9007199254740994.0,
        -9007199254740992.0,
        1e16,
        -42.0,
        1e21,
        -1.5e-7,
        1e300,
        std::nan(""),
        std::numeric_limits<double>::infinity(),
        1.25f,
        QString(),
        QStringLiteral(""),
        QStringLiteral("Ñoño ₱1,234.50 \"q\" back\\slash /"),
        QStringLiteral("\b\f\n\r\t") + QChar(0x01) + QChar(0x1f) + QChar(0x7f),
        QStringLiteral("☕ 😀"),
        loneHigh,
        loneLow,
        QStringList{QStringLiteral("a"), QStringLiteral("\"b\"")},
        QVariantList{1, QStringLiteral("two"), QVariant(), QVariantList{}, QVariantMap{}},
        QVariantMap{{QStringLiteral("z"), 1},
                    {QStringLiteral("a"), QVariantMap{{QStringLiteral("k"), 2.5}}},
                    {QStringLiteral("M"), QVariantList{true}}},
        QDateTime(QDate(2026, 12, 1), QTime(8, 30)),
        QByteArray("bytes"),
    };
    for (const QVariant& value : values)
        EXPECT_EQ(compactText(value), qtCompactText(value))
            << value.typeName() << " " << value.toString().toStdString();
}

// The writer neither clears the buffer nor adds separators; commas and brackets are the caller's
// work.
TEST(CompactJsonTest, AppendsToWhatIsThere) {
    QByteArray out = "[";
    appendCompactJson(out, 1);
    out += ',';
    appendCompactJson(out, QStringLiteral("x"));
    out += ']';
    EXPECT_EQ(out, QByteArray(R"([1,"x"])"));
}

// The text of keys and values side by side is the text of their map: keys in
// the map's order, a key given twice keeping its last value.
TEST(CompactJsonTest, ObjectOfColumnsIsTheTextOfItsMap) {
    // "a" occurs twice, at indexes 1 and 3, so the object must hold "last \"quoted\"" for it and
    // write it once, ahead of "m" and "z".
    const QStringList keys{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("a"),
                           QStringLiteral("\u00e9t\u00e9")};
    const QVariantList values{1.25, QStringLiteral("first"), QVariant(), QStringLiteral("last \"quoted\""), true};
    QVariantMap map;
    for (qsizetype i = 0; i < keys.size(); ++i) map.insert(keys.at(i), values.at(i));
    EXPECT_EQ(compactJsonObject(keys, values), compactJsonText(map));
    EXPECT_EQ(compactJsonText(map),
              QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact)));
    EXPECT_EQ(compactJsonObject({}, {}), QStringLiteral("{}"));
}
