#include <gtest/gtest.h>

#include "models/ordered_map.h"
#include "models/product.h"

using namespace qpos;

TEST(OrderedMapTest, KeepsFirstInsertOrderAndFindsEveryKeyAfterRemovals) {
    OrderedMap<int> map{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
    map.insert("b", 20);  // replaced in place
    EXPECT_EQ(map.keys(), (QStringList{"a", "b", "c", "d"}));
    map.remove("b");
    map.remove("missing");
    EXPECT_EQ(map.keys(), (QStringList{"a", "c", "d"}));
    // The entries after a removed one are still found, and new keys go last.
    EXPECT_EQ(map.value("c"), 3);
    EXPECT_EQ(map.value("d"), 4);
    EXPECT_FALSE(map.contains("b"));
    map.insert("b", 5);
    map.insert("c", 30);
    EXPECT_EQ(map.keys(), (QStringList{"a", "c", "d", "b"}));
    EXPECT_EQ(*map.find("c"), 30);
    EXPECT_EQ(map.find("zz"), nullptr);
    EXPECT_EQ(map, (OrderedMap<int>{{"a", 1}, {"c", 30}, {"d", 4}, {"b", 5}}));
    EXPECT_NE(map, (OrderedMap<int>{{"c", 30}, {"a", 1}, {"d", 4}, {"b", 5}}));
    map.clear();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_FALSE(map.contains("a"));
}

// A stored variant text of many entries reads completely, repeats replacing
// in place (the reading time is covered by the readers benchmark).
TEST(OrderedMapTest, LargeVariantTextReadsEveryEntry) {
    QStringList parts;
    for (int i = 0; i < 20000; ++i) parts << QStringLiteral("O%1::%2").arg(i).arg(i);
    parts << QStringLiteral("O7::-1");
    const auto values = Product::parseVariantValues(parts.join(QLatin1Char('|')));
    ASSERT_EQ(values.size(), 20000);
    EXPECT_EQ(values.keys().first(), "O0");
    EXPECT_EQ(values.keys().last(), "O19999");
    EXPECT_EQ(values.value("O7"), -1.0);
    EXPECT_EQ(values.value("O19999"), 19999.0);
}
