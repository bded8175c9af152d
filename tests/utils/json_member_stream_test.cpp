#include <gtest/gtest.h>

#include "utils/json_member_stream.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace qpos;

namespace {

struct MemberLog {
    QStringList entries;
    JsonMemberStream stream{{QStringLiteral("sales"), QStringLiteral("more")},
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
                            R"("more":[],"o":{"k":[1,{"m":"}"}]}} )";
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

// A split member met twice: a whole parse keeps the last, but the elements of
// the first have been handed over already, so the text is refused. Another
// member met twice is handed over each time, the last as a whole parse keeps it.
TEST(JsonMemberStreamTest, ASplitMemberMetTwiceRefusesTheText) {
    struct Case {
        const char* text;
        bool refused;
        QStringList handed;  // up to the refusal
    };
    const Case cases[] = {
        {R"({"sales":[{"id":"a"}],"sales":[{"id":"b"}]})", true, {R"(sales[]{"id":"a"})"}},
        {R"({"sales":[],"sales":[{"id":"b"}]})", true, {}},
        {R"({"sales":null,"sales":[1]})", true, {"sales=null"}},
        {R"({"sales":[1],"n":2,"sales":null})", true, {"sales[]1", "n=2"}},
        {R"({"sales":[1],"more":[2],"more":[3]})", true, {"sales[]1", "more[]2"}},
        {R"({"n":1,"sales":[1],"n":2})", false, {"n=1", "sales[]1", "n=2"}},
    };
    for (const Case& c : cases) {
        for (const qsizetype step : {qsizetype(1), qsizetype(5), qsizetype(4096)}) {
            MemberLog log;
            EXPECT_EQ(log.read(QByteArray(c.text), step), !c.refused) << c.text << " " << step;
            EXPECT_EQ(log.entries, c.handed) << c.text << " " << step;
            if (c.refused)
                EXPECT_TRUE(log.stream.error().contains(QLatin1String("appears more than once")))
                    << log.stream.error().toStdString();
        }
    }
    // The last of a member met twice is what a whole parse keeps.
    EXPECT_EQ(QJsonDocument::fromJson(R"({"n":1,"sales":[1],"n":2})").object().value("n").toInt(), 2);
}
