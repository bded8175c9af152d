/*
 * Checks that null strings in a map become empty, non-null ones, while an invalid QVariant, a
 * filled text and a number stay unchanged.
 */
#include <gtest/gtest.h>

#include "utils/sql_values.h"

using namespace qpos;

TEST(SqlValues, NullTextsBecomeEmptyOthersStay) {
    const QVariantMap out = withEmptyTexts({{"a", QString()}, {"b", QString("x")}, {"c", QVariant()}, {"d", 0}});
    EXPECT_FALSE(out.value("a").toString().isNull());
    EXPECT_TRUE(out.value("a").toString().isEmpty());
    EXPECT_EQ(out.value("b").toString(), "x");
    EXPECT_FALSE(out.value("c").isValid());
    EXPECT_EQ(out.value("d").toInt(), 0);
}
