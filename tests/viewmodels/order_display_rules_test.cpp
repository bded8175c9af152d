/*
 * Checks the rules of the customer-facing order display: which orders stand on which board, how
 * they are labelled, how the screen is divided between orders and promotions, and when a terminal
 * fetches promotions from a host. The rules take plain values and an optional settings pointer,
 * and null settings must give usable defaults. The shown() helper builds the orders and idsOf()
 * reduces a result to its ids, so both membership and order are compared at once.
 */
#include <gtest/gtest.h>

#include "viewmodels/order_display_rules.h"

using namespace qpos;
namespace od = qpos::order_display_rules;

namespace {

// Orders made without a time share one creation time, so a test that depends on the sequence must
// pass its own.
TransactionBundle shown(const QString& id, const QString& status,
                        const QString& createdAt = "2025-01-06T08:00:00.000") {
    TransactionBundle b;
    b.transaction.id = id;
    b.transaction.invoiceNumber = "SI-2024-" + id;
    b.transaction.kitchenStatus = status;
    b.transaction.createdAt = createdAt;
    return b;
}

QStringList idsOf(const QList<TransactionBundle>& list) {
    QStringList out;
    for (const auto& b : list) out << b.transaction.id;
    return out;
}

}  // namespace

TEST(OrderDisplayRules, BoardsShowPreparingAndReadyNewestFirst) {
    const QList<TransactionBundle> orders = {shown("old", "preparing", "2025-01-06T07:00:00.000"),
                                             shown("new1", "new"),
                                             shown("bad", "preparing", "garbled"),
                                             shown("young", "preparing", "2025-01-06T09:00:00.000"),
                                             shown("r1", "ready"),
                                             shown("done", "completed")};
    // Each board takes its own status only, so "new" and "completed" orders stand on neither.
    // Within a board 09:00 comes before 07:00, and an order whose time cannot be read goes last
    // instead of being dropped.
    EXPECT_EQ(idsOf(od::boardOrders(orders, "preparing")), QStringList({"young", "old", "bad"}));
    EXPECT_EQ(idsOf(od::boardOrders(orders, "ready")), QStringList({"r1"}));
    // The invoice number is "SI-2024-young", but the ticker shows just its last part; two blanks
    // separate the entries.
    EXPECT_EQ(od::tickerNumbers(od::boardOrders(orders, "preparing")), "young  old  bad");
    EXPECT_EQ(od::tickerNumbers({}), "None");
}

TEST(OrderDisplayRules, OrderTypeLabels) {
    // Spellings of the known types meet in one label, and blank means dine-in. Other types are
    // split at underscores, hyphens and blanks, where a run counts as one break, and each word is
    // capitalised: "drive--THRU  lane" gives "Drive Thru Lane".
    const std::vector<std::pair<QString, QString>> cases = {
        {" TAKEAWAY ", "Take-out"},
        {"take out", "Take-out"},
        {"Take-Out", "Take-out"},
        {"", "Dine-in"},
        {"  ", "Dine-in"},
        {"DINE IN", "Dine-in"},
        {"delivery", "Delivery"},
        {"curbside_pickup", "Curbside Pickup"},
        {"drive--THRU  lane", "Drive Thru Lane"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(od::orderTypeLabel(in), out) << in.toStdString();
}

TEST(OrderDisplayRules, ShortMetaIsTheWrittenClock) {
    const QDateTime now(QDate(2025, 1, 6), QTime(15, 45));
    // Midnight and noon are the edges of the 12-hour clock: 00:07 is 12:07 AM and 12:30 stays
    // 12:30 PM. With an offset, 21:05 at +08:00 is 13:05 UTC and reads like the Z time above it.
    // An unreadable time falls back to the passed-in now, 15:45.
    const std::vector<std::pair<QString, QString>> cases = {
        {"2025-01-06T00:07:00.000", "12:07 AM"},
        {"2025-01-06T12:30:00", "12:30 PM"},
        {"2025-01-06T13:05:00.000", "01:05 PM"},
        {"2025-01-06T23:59:59", "11:59 PM"},
        {"2025-01-06T13:05:00Z", "01:05 PM"},
        {"2025-01-06T21:05:00+08:00", "01:05 PM"},
        {"garbled", "03:45 PM"},
    };
    for (const auto& [created, text] : cases)
        EXPECT_EQ(od::shortMeta(shown("a", "ready", created), now), text) << created.toStdString();
}

TEST(OrderDisplayRules, Layouts) {
    using L = od::Layout;
    EXPECT_EQ(od::layoutFor(nullptr, true, true), L::ordersOnly);
    StoreSettings s;
    s.orderDisplayLayoutMode = "split";
    EXPECT_EQ(od::layoutFor(&s, true, true), L::ordersOnly);  // promotions off
    s.orderDisplayPromotionsEnabled = true;
    struct Case {
        QString mode;
        bool prepEmpty, readyEmpty;
        L layout;
    };
    // "split" and the full-screen mode hold whatever the boards contain. "auto" gives the whole
    // screen to promotions only while both boards are empty; one waiting order brings the split
    // back. An unknown mode shows orders only, so a bad setting cannot hide them.
    for (const Case& c : std::vector<Case>{{"split", true, true, L::split},
                                           {"fullscreen_ticker", false, false, L::fullscreenPromotion},
                                           {"auto", true, true, L::fullscreenPromotion},
                                           {"auto", false, true, L::split},
                                           {"auto", true, false, L::split},
                                           {"orders_only", true, true, L::ordersOnly},
                                           {"odd", true, true, L::ordersOnly}}) {
        s.orderDisplayLayoutMode = c.mode;
        EXPECT_EQ(od::layoutFor(&s, c.prepEmpty, c.readyEmpty), c.layout) << c.mode.toStdString();
    }
}

TEST(OrderDisplayRules, MediaAndDefaults) {
    EXPECT_TRUE(od::activeMedia(nullptr).isEmpty());
    EXPECT_EQ(od::fitMode(nullptr), "contain");
    EXPECT_EQ(od::fallbackMessage(nullptr), "Welcome to Quorvel POS");
    StoreSettings s;
    OrderDisplayMediaItem a, b, c;
    // The inactive entry has the lowest sort order, so it would come first if it were not dropped;
    // the others follow by sort order, 2 before 3, not by their place in the list.
    a.id = "a", a.sortOrder = 3;
    b.id = "b", b.sortOrder = 1, b.isActive = false;
    c.id = "c", c.sortOrder = 2;
    s.orderDisplayMedia = {a, b, c};
    QStringList ids;
    for (const auto& m : od::activeMedia(&s)) ids << m.id;
    EXPECT_EQ(ids, QStringList({"c", "a"}));
}

TEST(OrderDisplayRules, BoardSizes) {
    // 1000 gives a height between the bounds; 300 and 2000 run into the lower bound of 260 and the
    // upper one of 520.
    EXPECT_EQ(od::stackedBoardHeight(1000), 480);
    EXPECT_EQ(od::stackedBoardHeight(300), 260);
    EXPECT_EQ(od::stackedBoardHeight(2000), 520);
    EXPECT_EQ(od::gridColumns(359), 1);
    EXPECT_EQ(od::gridColumns(360), 2);
    EXPECT_EQ(od::tileHeight(3, 2, 400), 190);  // 2 rows of (400 - 14) / 2 = 193, at most 190
    EXPECT_EQ(od::tileHeight(5, 2, 300), 143);  // still 2 rows: the third is scrolled to
    EXPECT_EQ(od::tileHeight(1, 2, 500), 190);
    // Two rows of (200 - 14) / 2 = 93 would be too low, so the tile keeps its least height of 118.
    EXPECT_EQ(od::tileHeight(4, 2, 200), 118);
}

TEST(OrderDisplayRules, PromotionSync) {
    StoreSettings s;
    EXPECT_FALSE(od::syncsPromotions(nullptr));
    EXPECT_FALSE(od::syncsPromotions(&s));  // backend mode
    s.kdsConnectionMode = "local_network";
    s.kdsHostIp = "10.0.0.5";
    EXPECT_TRUE(od::syncsPromotions(&s));
    s.kdsLocalHostEnabled = true;  // the host itself
    EXPECT_FALSE(od::syncsPromotions(&s));
    // On success the detail text is ignored. On failure an empty detail gives the general message,
    // while a detail that says what went wrong is passed on unchanged.
    EXPECT_EQ(od::syncMessage(true, "x"), "Promotion settings synced from Host.");
    EXPECT_EQ(od::syncMessage(false, ""), "Host unreachable. Using cached display.");
    EXPECT_EQ(od::syncMessage(false, "Login successful, but products could not be loaded from Host. X"),
              "Login successful, but products could not be loaded from Host. X");
}
