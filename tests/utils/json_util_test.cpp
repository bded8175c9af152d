/*
 * Pins the exact text that the JSON helpers write and what their parsers accept. Maps become
 * compact text with sorted members and must give the same text again after parsing, while the
 * ordered writer keeps members as they were listed and can indent them.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <limits>

#include "utils/json_util.h"

using namespace qpos;

TEST(JsonUtilTest, CompactTextAndParsing) {
    struct Case {
        QVariantMap map;
        const char* text;
    };
    const Case cases[] = {
        {{}, "{}"},
        {{{"b", 2}, {"a", "x"}}, R"({"a":"x","b":2})"},
        {{{"flag", true}, {"none", QVariant()}, {"list", QVariantList{1, "two"}}},
         R"({"flag":true,"list":[1,"two"],"none":null})"},
        {{{"at", QDateTime(QDate(2025, 2, 3), QTime(9, 5))}}, R"({"at":"2025-02-03T09:05:00.000"})"},
        {{{"nested", QVariantMap{{"k", 1.5}}}}, R"({"nested":{"k":1.5}})"},
        {{{"text", QStringLiteral("Ñ \"q\" \n")}}, "{\"text\":\"Ñ \\\"q\\\" \\n\"}"},
    };
    for (const auto& c : cases) {
        const QString text = toJsonText(c.map);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        const auto back = parseJsonObject(text);
        ASSERT_TRUE(back) << c.text;
        // The texts are compared, not the maps, because a round trip can change types: the
        // QDateTime under "at" comes back as a string but is written the same way.
        EXPECT_EQ(toJsonText(*back), text);
    }
    EXPECT_EQ(toJsonText(QVariantList{1, "a", QVariant()}), QStringLiteral("[1,\"a\",null]"));

    const char* notObjects[] = {"", "[1]", "{", "null", "\"x\"", "{\"a\":}"};
    // "[1]", "null" and a bare string are well-formed JSON, yet they must give no result, just
    // like broken text, because the outermost value is not an object.
    for (const char* t : notObjects) EXPECT_FALSE(parseJsonObject(QString::fromLatin1(t))) << t;
    EXPECT_EQ(parseJsonArray(QStringLiteral("[1,\"a\"]")), (QVariantList{1, "a"}));
    EXPECT_FALSE(parseJsonArray(QStringLiteral("{}")));
}

TEST(JsonUtilTest, OrderedWriterKeepsMemberOrderAndIndent) {
    const JsonFields inner{{"z", 1}, {"a", 2}};
    // The "inner" fields stay z, a as listed, while the QVariantMap under "sorted" comes out b, y.
    // NaN has no JSON spelling and is written as null, and 12.0 keeps its ".0".
    const JsonFields fields{
        {"app", "quorvel_pos_mobile"},
        {"backup_version", 5},
        {"amount", 12.0},
        {"rate", 0.1},
        {"big", 1e21},
        {"bad", std::numeric_limits<double>::quiet_NaN()},
        {"ok", false},
        {"none", QVariant()},
        {"inner", QVariant::fromValue(inner)},
        {"sorted", QVariantMap{{"y", 1}, {"b", 2}}},
        {"list", QVariantList{1, "x", QVariant::fromValue(JsonFields{{"k", "v"}})}},
        {"name", QStringLiteral("Café")},
    };
    struct Case {
        int indent;
        const char* text;
    };
    // An indent of -1 gives one line without spaces; 2 adds two spaces for each level.
    const Case cases[] = {
        {-1, R"({"app":"quorvel_pos_mobile","backup_version":5,"amount":12.0,"rate":0.1,"big":1e+21,"bad":null,)"
             R"("ok":false,"none":null,"inner":{"z":1,"a":2},"sorted":{"b":2,"y":1},"list":[1,"x",{"k":"v"}],)"
             R"("name":"Café"})"},
        {2,
         "{\n  \"app\": \"quorvel_pos_mobile\",\n  \"backup_version\": 5,\n  \"amount\": 12.0,\n  \"rate\": 0.1,\n"
         "  \"big\": 1e+21,\n  \"bad\": null,\n  \"ok\": false,\n  \"none\": null,\n"
         "  \"inner\": {\n    \"z\": 1,\n    \"a\": 2\n  },\n  \"sorted\": {\n    \"b\": 2,\n    \"y\": 1\n  },\n"
         "  \"list\": [\n    1,\n    \"x\",\n    {\n      \"k\": \"v\"\n    }\n  ],\n  \"name\": \"Café\"\n}"},
    };
    for (const auto& c : cases) EXPECT_EQ(writeOrdered(fields, c.indent), QString::fromUtf8(c.text)) << c.indent;
    EXPECT_EQ(writeOrdered(QVariantList{}, -1), QStringLiteral("[]"));
    // Even with an indent, an empty object gets no line break.
    EXPECT_EQ(writeOrdered(JsonFields{}, 2), QStringLiteral("{}"));
}
