#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "utils/text_block.h"

using namespace qpos;

// Texts handed out by a block are ordinary values: equal to what was held,
// independent of each other and of the block, across buffer boundaries.
TEST(TextBlock, TextsAreOrdinaryValuesThatOutliveTheBlock) {
    auto block = std::make_unique<TextBlock>(8);
    const QString long16 = QStringLiteral("a text longer than one buffer");
    QStringList held;
    for (const QString& t : {QStringLiteral("SI-1"), QStringLiteral("2025-03-01"), long16, QStringLiteral("ñ€😀")})
        held << block->hold(t);
    EXPECT_TRUE(block->hold(QString()).isNull());
    const QString empty = block->hold(QStringLiteral(""));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
    block.reset();
    EXPECT_EQ(held, (QStringList{"SI-1", "2025-03-01", long16, QStringLiteral("ñ€😀")}));
    EXPECT_EQ(held.at(0).utf16()[4], 0);  // terminated like any QString

    QString changed = held.at(0);
    changed.append(QStringLiteral("-X"));
    changed[0] = QLatin1Char('Z');
    EXPECT_EQ(changed, "ZI-1-X");
    EXPECT_EQ(held.at(0), "SI-1");
    EXPECT_EQ(held.at(1), "2025-03-01");
    QString last = held.takeLast();
    held.clear();
    last.append(QStringLiteral(" and more text than the buffer had"));
    EXPECT_EQ(last, QStringLiteral("ñ€😀 and more text than the buffer had"));
}
