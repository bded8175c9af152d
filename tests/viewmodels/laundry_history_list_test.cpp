/*
 * Checks a list model that reads laundry history page by page through a function handed to its
 * constructor together with the page size. The tests keep a shared pointer to the fake history
 * behind that function, so they can change the row count, switch on failures and count reads while
 * the model is in use. reload() has to come first, because it brings the first page and the cursor
 * from which loadMore() goes on. A read that throws must leave both rows and cursor as they were,
 * or a retry would skip or repeat orders.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "utils/app_error.h"
#include "viewmodels/laundry_history_list.h"

using namespace qpos;

namespace {

// A stored history of `count` orders "h0" (newest) onwards, paged by index,
// that fails while `failing` is set.
struct HistoryPagesFake {
    int count = 0;
    bool failing = false;
    int reads = 0;

    LaundryHistoryPage operator()(const std::optional<LaundryHistoryCursor>& after, int limit) {
        // Counted before the failure check, so a read that throws counts too.
        ++reads;
        if (failing) throw AppError::plain(QStringLiteral("disk I/O error"));
        LaundryHistoryPage page;
        // The cursor's row is the index of the first order not yet handed out; without a cursor
        // the page starts at the newest.
        const int from = after ? static_cast<int>(after->row) : 0;
        for (int i = from; i < std::min(count, from + limit); ++i) {
            LaundryOrder o;
            o.id = QStringLiteral("h%1").arg(i);
            o.orderNumber = QStringLiteral("L-%1").arg(i);
            o.customerName = QStringLiteral("Bea");
            page.orders << o;
        }
        // With 7 orders and pages of 3 the cursors are 3 and then 6. The last page gives 6 + 3 =
        // 9, which is not below 7, so it carries no cursor and the paging ends.
        if (from + limit < count) page.next = LaundryHistoryCursor{QString(), from + limit};
        return page;
    }
};

QStringList historyIds(const LaundryHistoryListModel& model) {
    QStringList ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids << model.data(model.index(r), LaundryHistoryListModel::OrderIdRole).toString();
    return ids;
}

}  // namespace

TEST(LaundryHistoryList, ReadsAPageAtATimeUntilTheOldest) {
    auto fake = std::make_shared<HistoryPagesFake>();
    fake->count = 7;
    LaundryHistoryListModel model([fake](const auto& after, int limit) { return (*fake)(after, limit); }, 3);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.hasMore());
    EXPECT_EQ(fake->reads, 0);  // nothing is read until asked

    model.reload();
    EXPECT_EQ(historyIds(model), (QStringList{"h0", "h1", "h2"}));
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("L-1 \u2022 Bea"));
    ASSERT_TRUE(model.hasMore());

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.loadMore();
    model.loadMore();
    // One signal for each page: rows 3 to 5, then row 6 alone.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.orderAt(6).id, QStringLiteral("h6"));
    EXPECT_FALSE(model.hasMore());
    const int reads = fake->reads;
    model.loadMore();  // past the oldest: no read, no change
    EXPECT_EQ(fake->reads, reads);
    EXPECT_EQ(model.rowCount(), 7);

    // A new first page replaces the rows.
    fake->count = 2;
    model.reload();
    EXPECT_EQ(historyIds(model), (QStringList{"h0", "h1"}));
    EXPECT_FALSE(model.hasMore());
}

TEST(LaundryHistoryList, AFailingReadKeepsTheRowsAndTheCursor) {
    auto fake = std::make_shared<HistoryPagesFake>();
    fake->count = 5;
    LaundryHistoryListModel model([fake](const auto& after, int limit) { return (*fake)(after, limit); }, 2);
    model.reload();
    fake->failing = true;
    EXPECT_THROW(model.loadMore(), AppError);
    EXPECT_EQ(historyIds(model), (QStringList{"h0", "h1"}));
    EXPECT_TRUE(model.hasMore());
    EXPECT_THROW(model.reload(), AppError);
    EXPECT_EQ(model.rowCount(), 2);

    // The same page comes on the next try.
    fake->failing = false;
    model.loadMore();
    EXPECT_EQ(historyIds(model), (QStringList{"h0", "h1", "h2", "h3"}));
}
