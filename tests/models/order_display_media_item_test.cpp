/*
 * Reads display media entries from JSON text or a variant map, fills gaps with defaults, and
 * writes lists back. The tests go from whole lists to single fields and end with a round trip,
 * where copyWith builds the second item and encodeList and decodeList must reproduce both.
 */
#include <gtest/gtest.h>

#include "models/order_display_media_item.h"

using namespace qpos;

TEST(OrderDisplayMediaItemTest, DecodeListEdgeCases) {
    // Unreadable text gives an empty list and no exception. In the array case the number and the
    // string are not objects and the object's path is blank, so the three entries are dropped one
    // by one.
    const std::vector<const char*> empties = {"",    "   ", "{}", "not json", "[1, \"x\", {\"file_path\": \"  \"}]",
                                              "null"};
    for (const char* t : empties) EXPECT_TRUE(OrderDisplayMediaItem::decodeList(QString::fromLatin1(t)).isEmpty()) << t;

    // Only the path is given, so the checks below pin the defaults of the other fields.
    const auto only = OrderDisplayMediaItem::decodeList(QStringLiteral("[{\"file_path\":\"a.png\"}]"));
    ASSERT_EQ(only.size(), 1);
    EXPECT_EQ(only[0].mediaType, "image");
    EXPECT_EQ(only[0].durationSeconds, 5);
    EXPECT_EQ(only[0].videoBehavior, "play_once_next");
    EXPECT_EQ(only[0].sortOrder, 0);
    EXPECT_TRUE(only[0].isActive);
    EXPECT_TRUE(only[0].id.isEmpty());

    // Both key spellings are accepted, and a null file_path falls through to filePath. The orders
    // 3, 1, 2 come back sorted as a, c, b.
    const auto sorted = OrderDisplayMediaItem::decodeList(
        QStringLiteral("[{\"file_path\":\"b\",\"sort_order\":3},{\"filePath\":\"a\",\"sortOrder\":1},"
                       "{\"file_path\":null,\"filePath\":\"c\",\"sort_order\":2}]"));
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0].filePath, "a");
    EXPECT_EQ(sorted[1].filePath, "c");
    EXPECT_EQ(sorted[2].filePath, "b");
}

TEST(OrderDisplayMediaItemTest, FieldReading) {
    struct Case {
        QVariant active;
        bool want;
    };
    // A null value means active, but a text that is not a known word, such as "maybe", means
    // inactive.
    const std::vector<Case> actives = {
        {QStringLiteral("no"), false},
        {QStringLiteral("0"), false},
        {0, false},
        {false, false},
        {QStringLiteral(" ON "), true},
        {QStringLiteral("Yes"), true},
        {1, true},
        {2, true},
        {true, true},
        {QStringLiteral("maybe"), false},
        {QVariant(), true},
    };
    for (const auto& c : actives)
        EXPECT_EQ(OrderDisplayMediaItem::fromMap({{"file_path", "x"}, {"is_active", c.active}}).isActive, c.want)
            << c.active.toString().toStdString();

    struct Dur {
        QVariant v;
        int want;
    };
    // Numbers lose their fraction (7.9 gives 7), while a text must be a whole number or the
    // default 5 is used. Zero and negative values are kept, not clamped.
    const std::vector<Dur> durations = {
        {QStringLiteral("7"), 7}, {7.9, 7}, {QStringLiteral("7.5"), 5}, {0, 0}, {-3, -3}, {QStringLiteral("abc"), 5},
    };
    for (const auto& c : durations)
        EXPECT_EQ(OrderDisplayMediaItem::fromMap({{"duration_seconds", c.v}}).durationSeconds, c.want);

    EXPECT_EQ(OrderDisplayMediaItem::fromMap({{"media_type", " VIDEO "}}).mediaType, "video");
    EXPECT_EQ(OrderDisplayMediaItem::fromMap({{"media_type", "mp4"}}).mediaType, "image");
    EXPECT_EQ(OrderDisplayMediaItem::fromMap({{"file_path", "a"}, {"filePath", "b"}}).filePath, "a");
}

TEST(OrderDisplayMediaItemTest, CopyWithAndRoundTrip) {
    OrderDisplayMediaItem item;
    item.id = QStringLiteral("id-1");
    item.filePath = QStringLiteral("media/promo.mp4");
    item.mediaType = QStringLiteral("video");
    item.videoBehavior = QStringLiteral("loop_until_duration");
    // An unknown behavior leaves the item's current value in place and does not reset it to
    // play_once_next.
    EXPECT_EQ(item.copyWith({.videoBehavior = QStringLiteral("bounce")}).videoBehavior, "loop_until_duration");
    EXPECT_EQ(item.copyWith({.videoBehavior = QStringLiteral(" Loop_Continuously ")}).videoBehavior,
              "loop_continuously");

    // decodeList sorts by sort order, so 1 keeps this copy behind the first item and the index
    // checks below hold.
    OrderDisplayMediaItem second =
        item.copyWith({.filePath = QStringLiteral("b.png"), .sortOrder = 1, .isActive = false});
    const QString text = OrderDisplayMediaItem::encodeList({item, second});
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("[{\"id\":\"id-1\",\"file_path\":\"media/promo.mp4\",\"media_type\":\"video\"")));
    // The flag is written as the number 0, not as JSON false.
    EXPECT_TRUE(text.contains(QStringLiteral("\"is_active\":0")));
    const auto back = OrderDisplayMediaItem::decodeList(text);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], item);
    EXPECT_EQ(back[1], second);
}
