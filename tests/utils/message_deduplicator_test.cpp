/*
 * Plays scripted sequences of texts against a deduplicator on a fake clock and checks after each
 * step whether the text was shown or dropped. Only the last shown text is compared: A, B, A within
 * 20 ms shows three times. Every sequence gets its own clock and deduplicator, so nothing
 * remembered in one case reaches the next.
 */
#include <gtest/gtest.h>

#include "utils/clock.h"
#include "utils/message_deduplicator.h"

using namespace qpos;
using std::chrono::milliseconds;

TEST(MessageDeduplicatorTest, SequencesOfMessages) {
    // Each step: advance the clock, offer a text, expect shown or dropped.
    struct Step {
        // Counted from the previous step, not from the start: 0, 2000, 1000 offers the third text
        // 3000 ms after the first. A negative value sets the clock back.
        int advanceMs;
        const char* text;
        bool shown;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"same error within 1 s, again after 4 s", {{0, "Saved", true}, {900, "Saved", false}, {3100, "Saved", true}}},
        {"different messages both show", {{0, "A", true}, {10, "B", true}, {10, "A", true}}},
        {"exactly 3 s later shows", {{0, "A", true}, {3000, "A", true}}},
        {"just under 3 s is dropped", {{0, "A", true}, {2999, "A", false}}},
        {"dropped duplicate does not refresh the time",
         {{0, "A", true}, {2000, "A", false}, {1000, "A", true}, {2999, "A", false}}},
        {"blank is never a duplicate nor remembered",
         {{0, "A", true}, {1, "  ", true}, {1, "  ", true}, {1, "A", false}}},
        {"empty text shows each time", {{0, "", true}, {0, "", true}}},
        {"comparison is exact", {{0, "A", true}, {1, "a", true}, {1, "a ", true}}},
        {"clock set back counts as a new time", {{0, "A", true}, {-60000, "A", true}, {100, "A", false}}},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        MessageDeduplicator dedup(clock);
        int i = 0;
        for (const auto& s : c.steps) {
            clock.advance(milliseconds(s.advanceMs));
            EXPECT_EQ(dedup.accept(QString::fromLatin1(s.text)), s.shown) << c.name << " step " << i;
            ++i;
        }
    }
}
