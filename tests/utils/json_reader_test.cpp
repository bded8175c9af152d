/*
 * Holds JsonReader to the verdict and the values of Qt's own QJsonDocument parser. The texts of a
 * shared table are read by both, and each result is turned into a string that spells out types, so
 * one equality check compares them. The reader is driven in three ways, whole, by object members
 * and by array elements, and each has to agree with the document. The remaining tests cover
 * nesting depth, skipped values and the state after a failure.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantList>
#include <QVariantMap>

#include "utils/json_reader.h"

namespace qpos {
namespace {

// A value written out with its type, so two readings compare type and value.
QString jsonReaderShape(const QVariant& v) {
    // The switch looks at the stored type because QVariant equality converts between numeric
    // types: an integer 1 and a double 1.0 would compare equal there, but here they give i(1) and
    // d(1).
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        QStringList members;
        const QVariantMap map = v.toMap();
        // QVariantMap iterates in key order, so the order of members in the text leaves no trace:
        // {"b":1,"a":2} gives {a=i(2),b=i(1)}.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            members << it.key() + QLatin1Char('=') + jsonReaderShape(*it);
        return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : v.toList()) items << jsonReaderShape(item);
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case QMetaType::QString: {
        QString hex;
        // Strings are spelled as UTF-16 code units in hex, which keeps NULs, control characters
        // and lone surrogates visible in a failure message. The letter A followed by U+00E9 gives
        // s(41 e9 ).
        for (const QChar c : v.toString()) hex += QString::number(c.unicode(), 16) + QLatin1Char(' ');
        return QStringLiteral("s(") + hex + QLatin1Char(')');
    }
    case QMetaType::LongLong: return QStringLiteral("i(%1)").arg(v.toLongLong());
    // Seventeen significant digits tell any two different finite doubles apart, so a rounding
    // difference in the last bit changes the shape.
    case QMetaType::Double: return QStringLiteral("d(%1)").arg(v.toDouble(), 0, 'g', 17);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Nullptr: return QStringLiteral("null");
    default: return QStringLiteral("?%1").arg(v.typeName());
    }
}

// The default state, ok false with an empty shape, stands for a refusal. Two refusals therefore
// compare equal whatever made each parser give up.
struct JsonReaderReading {
    bool ok = false;
    QString shape;
};

// The reference reading: what this returns is taken as right, and no expected values are kept
// beside the table.
JsonReaderReading byDocument(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) return {};
    return {true, jsonReaderShape(doc.toVariant())};
}

JsonReaderReading byReader(const QByteArray& text) {
    JsonReader reader(text);
    const QVariant v = reader.read();
    // ok() speaks for the value and atEnd() for the rest of the text. Both are needed for "[] x"
    // to count as refused, as the document parser has it.
    if (!reader.ok() || !reader.atEnd()) return {};
    return {true, jsonReaderShape(v)};
}

// The outermost object walked member by member, each value taken whole
// (a repeated key: the later value replaces the earlier one).
JsonReaderReading byMembers(const QByteArray& text) {
    JsonReader reader(text);
    // Text that does not open with an object is read whole by a fresh reader, so arrays and
    // malformed rows of the table still give a result to compare.
    if (!reader.beginObject()) return byReader(text);
    QVariantMap map;
    QString key;
    while (reader.nextMember(key)) {
        QVariant v = reader.read();
        if (!reader.ok()) return {};
        map.insert(key, v);
    }
    // The loop ends on a false from nextMember, which can mean the closing brace or a failure
    // between members, so ok() has to be asked once more here.
    if (!reader.ok() || !reader.atEnd()) return {};
    return {true, jsonReaderShape(map)};
}

// The outermost array walked element by element, objects taken whole and
// everything else skipped as a null.
JsonReaderReading byElements(const QByteArray& text) {
    JsonReader reader(text);
    if (!reader.beginArray()) return byReader(text);
    QVariantList list;
    while (reader.nextElement()) {
        if (reader.peek() == JsonReader::Kind::Object || reader.peek() == JsonReader::Kind::Array) {
            list.append(reader.read());
        } else {
            const QVariant whole = reader.read();
            list.append(whole);
        }
        if (!reader.ok()) return {};
    }
    if (!reader.ok() || !reader.atEnd()) return {};
    return {true, jsonReaderShape(list)};
}

// Built on the first call and shared by reference afterwards. Rows carry no expected result, so a
// new text can be added alone, as long as the counts checked in the first test still hold.
const QList<QByteArray>& jsonReaderCases() {
    static const QList<QByteArray> cases = {
        // objects, arrays, nesting, space
        "{}",
        "[]",
        " \t\r\n{ } \n",
        "{\"a\":1,\"b\":[1,2,{\"c\":null}],\"d\":{}}",
        "[[],[[]],{}]",
        "[true,false,null]",
        "{\"a\":{\"b\":{\"c\":[{\"d\":\"e\"}]}}}",
        "\xEF\xBB\xBF{\"bom\":1}",
        // numbers: integers, doubles, large, exponents, whole doubles
        "[0,-0,1,-1,42,9007199254740993,9223372036854775807,-9223372036854775808]",
        "[9223372036854775808,-9223372036854775809,18446744073709551616,1e300,-1e300]",
        "[1.5,-2.25,0.1,1.0,2.000,1e2,1E2,1e-2,1.5e3,-0.0,0e0,123456789012345678901234567890]",
        "[1e400]",
        "[-1e400]",
        "[12.50]",
        "[3.14159265358979323846]",
        "[100.0000000000000001]",
        // strings: escapes and unicode
        "[\"\",\"plain\",\"a\\\"b\",\"a\\\\b\",\"a\\/b\",\"\\b\\f\\n\\r\\t\"]",
        "[\"\\u0041\\u00e9\\u20AC\\ud83d\\ude00\"]",
        "[\"\\ud83d\"]",
        "[\"\\ude00x\"]",
        "[\"\\u0000\"]",
        "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"]",
        "[\"\\q\"]",
        "[\"\\x41\"]",
        "[\"tab\there\"]",
        "[\"line\nbreak\"]",
        "[\"\x01\"]",
        "{\"caf\xC3\xA9\":\"\\u00e9\",\"k\\n\":1}",
        // repeated keys
        "{\"a\":1,\"a\":2}",
        "{\"a\":[1],\"b\":0,\"a\":{\"x\":true}}",
        "{\"a\":1,\"b\":2,\"a\":3,\"b\":4}",
        // malformed text
        "",
        " ",
        "1",
        "\"text\"",
        "null",
        "true",
        "{",
        "[",
        "}",
        "]",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\" 1}",
        "{a:1}",
        "{'a':1}",
        "[1,]",
        "{\"a\":1,}",
        "[,1]",
        "[1 2]",
        "[01]",
        "[1.]",
        "[.5]",
        "[-]",
        "[+1]",
        "[1e]",
        "[1e+]",
        "[0x10]",
        "[NaN]",
        "[Infinity]",
        "[tru]",
        "[nul]",
        "[truex]",
        "[\"open]",
        "[\"bad \\u12G4\"]",
        "[\"bad \\u12\"]",
        "[\"\xC3\"]",
        "[\"\xC0\x80\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xFF\"]",
        "{} {}",
        "[] x",
        "{}\x00",
        "[1]]",
        "{\"a\":1}}",
        "[\"a\"\"b\"]",
        "[\"\\",
        "[\"\\u",
        "[1",
        "{\"a\":1",
        "{\"a\":[1,{\"b\":2}]",
        "[true",
        "[1e5",
        "/*c*/[]",
        "[]//",
    };
    return cases;
}

TEST(JsonReader, ReadsWhatTheDocumentParserReads) {
    // The table holds both kinds of text.
    int valid = 0;
    // Agreement would mean little if nearly all rows were refused, or nearly none. These bounds
    // demand more than 20 texts that parse and more than 40 that do not.
    for (const QByteArray& text : jsonReaderCases()) valid += byDocument(text).ok ? 1 : 0;
    EXPECT_GT(valid, 20);
    EXPECT_LT(valid, int(jsonReaderCases().size()) - 40);
    // A shape written out by hand checks jsonReaderShape itself. If it gave the same string for
    // different values, the comparisons below would pass without proving anything.
    EXPECT_EQ(byReader("{\"a\":[1,2.5,null]}").shape, QStringLiteral("{a=[i(1),d(2.5),null]}"));
    for (const QByteArray& text : jsonReaderCases()) {
        const JsonReaderReading want = byDocument(text);
        const JsonReaderReading got = byReader(text);
        EXPECT_EQ(got.ok, want.ok) << text.toStdString();
        EXPECT_EQ(got.shape.toStdString(), want.shape.toStdString()) << text.toStdString();
    }
}

// Runs the table through the two stepwise walks. A row whose outermost value is of the other kind
// falls back to the whole reading inside the helper.
TEST(JsonReader, WalkingMembersAndElementsReadsTheSame) {
    for (const QByteArray& text : jsonReaderCases()) {
        const JsonReaderReading want = byDocument(text);
        const JsonReaderReading members = byMembers(text);
        const JsonReaderReading elements = byElements(text);
        EXPECT_EQ(members.ok, want.ok) << text.toStdString();
        EXPECT_EQ(members.shape.toStdString(), want.shape.toStdString()) << text.toStdString();
        EXPECT_EQ(elements.ok, want.ok) << text.toStdString();
        EXPECT_EQ(elements.shape.toStdString(), want.shape.toStdString()) << text.toStdString();
    }
}

TEST(JsonReader, NestingStopsWhereTheDocumentParserStops) {
    // The depths lie on both sides of 1024 and far beyond it. The expected verdict is asked of the
    // document parser instead of being written here, so the test follows the limit of the Qt in
    // use.
    for (const int depth : {1, 1023, 1024, 1025, 5000}) {
        const QByteArray text = QByteArray(depth, '[') + QByteArray(depth, ']');
        EXPECT_EQ(byReader(text).ok, byDocument(text).ok) << depth;
        // The outermost bracket is opened by beginArray and the rest is taken by read(), so the
        // depth has to be counted across both kinds of call.
        EXPECT_EQ(byElements(text).ok, byDocument(text).ok) << depth;
        const QByteArray objects = QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray(depth, '}');
        EXPECT_EQ(byReader(objects).ok, byDocument(objects).ok) << depth;
        EXPECT_EQ(byMembers(objects).ok, byDocument(objects).ok) << depth;
    }
}

TEST(JsonReader, SkippedValuesAreStillChecked) {
    for (const QByteArray& text :
         {QByteArray("{\"skip\":[1,2,{\"x\":\"\\u00e9\"}],\"keep\":7}"), QByteArray("{\"skip\":[1,,2],\"keep\":7}"),
          QByteArray("{\"skip\":\"\xFF\",\"keep\":7}"), QByteArray("{\"skip\":tru,\"keep\":7}")}) {
        JsonReader reader(text);
        ASSERT_TRUE(reader.beginObject());
        QString key;
        QVariant kept;
        while (reader.nextMember(key)) {
            if (key == QLatin1String("keep"))
                kept = reader.read();
            else
                reader.skip();
        }
        // The loop does not look at ok() after skip(), so an error inside a skipped value such as
        // [1,,2] must still be on record here.
        const bool whole = reader.ok() && reader.atEnd();
        EXPECT_EQ(whole, byDocument(text).ok) << text.toStdString();
        if (whole) {
            EXPECT_EQ(kept.toLongLong(), 7);
        }
    }
}

TEST(JsonReader, AFailureStaysAFailure) {
    JsonReader reader("[1,x,3]");
    ASSERT_TRUE(reader.beginArray());
    ASSERT_TRUE(reader.nextElement());
    EXPECT_EQ(reader.read().toLongLong(), 1);
    // nextElement only reports that an element follows, so it is still true in front of x. The
    // failure comes with the read after it.
    EXPECT_TRUE(reader.nextElement());
    reader.read();
    EXPECT_FALSE(reader.ok());
    // The text still holds ",3]", but after a failure the reader must not pick up again at a later
    // element, and each of these calls has to report that.
    EXPECT_FALSE(reader.nextElement());
    EXPECT_EQ(reader.peek(), JsonReader::Kind::Invalid);
    EXPECT_FALSE(reader.read().isValid());
    EXPECT_FALSE(reader.atEnd());
}

}  // namespace
}  // namespace qpos
