#include <gtest/gtest.h>

#include "utils/json_member_stream.h"

#include <QJsonDocument>

using namespace qpos;

namespace {

struct MemberLog {
    QStringList entries;
    JsonMemberStream stream{{QStringLiteral("sales")},
                            [this](const QString& key, const QByteArray& text) {
                                entries << key + QStringLiteral("=") + QString::fromUtf8(text);
                            },
                            [this](const QString& key, const QByteArray& text) {
                                entries << key + QStringLiteral("[]") + QString::fromUtf8(text);
                            }};

    // Feeds the text `step` bytes at a time; the result of the whole read.
    bool read(const QByteArray& text, qsizetype step) {
        for (qsizetype at = 0; at < text.size(); at += step)
            if (!stream.feed(text.constData() + at, std::min(step, text.size() - at))) return false;
        return stream.finish();
    }
};

}  // namespace

TEST(JsonMemberStreamTest, HandsOverMembersAndSplitElementsWhateverThePieces) {
    const QByteArray text = R"( {"success" : true, "n":-1.5e3,"s":"a,}]\"b","cats":[{"id":"c"}],)"
                            R"("sales":[ {"id":"x","t":"[{,"} , [1,2] ,7,"q\"]"],"e\u0073c":null,)"
                            R"("sales":[],"o":{"k":[1,{"m":"}"}]}} )";
    const QStringList expected = {
        "success=true",
        "n=-1.5e3",
        R"(s="a,}]\"b")",
        R"(cats=[{"id":"c"}])",
        R"(sales[]{"id":"x","t":"[{,"})",
        "sales[][1,2]",
        "sales[]7",
        R"(sales[]"q\"]")",
        "esc=null",
        R"(o={"k":[1,{"m":"}"}]})",
    };
    for (const qsizetype step : {qsizetype(1), qsizetype(2), qsizetype(7), text.size()}) {
        MemberLog log;
        EXPECT_TRUE(log.read(text, step)) << step << " " << log.stream.error().toStdString();
        EXPECT_EQ(log.entries, expected) << step;
    }
}

TEST(JsonMemberStreamTest, RefusesWhatIsNotOneWholeObject) {
    const char* cases[] = {
        "",
        "   ",
        "[]",
        "\"text\"",
        "{",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({"a":})",
        R"({"a":1} x)",
        R"({"a":1}{})",
        R"({1:2})",
        R"({"sales":[1,2)",
        R"({"sales":[1,,2]})",
        R"({"sales":[1 2]})",
        R"({"s":"open)",
    };
    for (const char* text : cases) {
        MemberLog log;
        EXPECT_FALSE(log.read(QByteArray(text), 1)) << text;
        EXPECT_FALSE(log.stream.error().isEmpty()) << text;
    }
    MemberLog empty;
    EXPECT_TRUE(empty.read("{ }", 1));
    EXPECT_TRUE(empty.entries.isEmpty());
}

// A member name that a parse of the whole reply refuses ends the read.
TEST(JsonMemberStreamTest, RefusesMemberNamesAWholeParseRefuses) {
    const char* cases[] = {
        "{\"\xff\xfe\":1}", "{\"a\xc3\":1}",   "{\"\xc0\xaf\":1}", "{\"\xed\xa0\x80\":1}",
        R"({"\u12":1})",    R"({"\uZZZZ":1})",
    };
    for (const char* text : cases) {
        ASSERT_TRUE(QJsonDocument::fromJson(QByteArray(text)).isNull()) << text;
        for (const qsizetype step : {qsizetype(1), qsizetype(64)}) {
            MemberLog log;
            EXPECT_FALSE(log.read(QByteArray(text), step)) << text;
            EXPECT_FALSE(log.stream.error().isEmpty()) << text;
        }
    }
}
