// The sync center's paging, tiles, banner and button rules.
#include <gtest/gtest.h>

#include "services/offline_compliance_service.h"
#include "viewmodels/sync_center_rules.h"

using namespace qpos;
using namespace qpos::sync_center;

// Pages count from 0 inside and from 1 on screen. With 23 rows of 10, page 2 reads 3 / 3, starts
// at row 20 and shows 3.
TEST(SyncCenterRules, LogPagesFollowTheRowsAndThePageSize) {
    const struct {
        int rows, size, page;
        const char* text;
        int first, shown;
        bool previous, next;
    } cases[] = {
        {23, 10, 0, "1 / 3", 0, 10, false, true},
        {23, 10, 2, "3 / 3", 20, 3, true, false},
        {25, 25, clampedPage(2, 25, 25), "1 / 1", 0, 25, false, false},
        {0, 10, 0, "1 / 1", 0, 0, false, false},
        {11, 10, clampedPage(5, 11, 10), "2 / 2", 10, 1, true, false},
        {50, 50, 0, "1 / 1", 0, 50, false, false},
    };
    // clampedPage pulls a page that no longer exists back to the last one: page 5 of 11 rows by 10
    // becomes page 1, shown as 2 / 2. A log that fills a page exactly opens no further page, and
    // an empty log still reads 1 / 1.
    for (const auto& c : cases) {
        // Names the row in the output, since the checks below do not say which case they belong
        // to.
        SCOPED_TRACE(QStringLiteral("%1 rows, size %2, page %3").arg(c.rows).arg(c.size).arg(c.page).toStdString());
        EXPECT_EQ(pagerText(c.page, c.rows, c.size), c.text);
        EXPECT_EQ(visibleRange(c.page, c.rows, c.size), qMakePair(c.first, c.shown));
        EXPECT_EQ(previousEnabled(c.page), c.previous);
        EXPECT_EQ(nextEnabled(c.page, c.rows, c.size), c.next);
    }
}

TEST(SyncCenterRules, TilesReadTheirRows) {
    const Tile queue = queueTile({{"record_type", "sale"},
                                  {"reference_number", "INV-1"},
                                  {"status", "failed"},
                                  {"created_at", "2025-01-06T08:00:00.000"},
                                  {"last_error", "Offline"}});
    EXPECT_EQ(queue.title, "Sale \u2022 INV-1");
    EXPECT_EQ(queue.subtitle, "Failed \u2022 Jan 06, 2025 08:00 AM\nOffline");
    // The trailing text follows the attempt count and not the status, so a failed row without a
    // count still reads as not sent.
    EXPECT_EQ(queue.trailing, "Not sent yet");
    // The icon is a C string, so its characters have to be compared, not its address.
    EXPECT_STREQ(queue.icon, "receipt");
    // An empty row must still give a tile: the type falls back to Record and the reference stays
    // blank after the bullet.
    EXPECT_EQ(queueTile({}).title, "Record \u2022 ");
    EXPECT_EQ(queueTile({{"attempt_count", 3}}).trailing, "3 attempts");
    EXPECT_EQ(queueTile({{"attempt_count", 1}}).trailing, "1 attempt");
    EXPECT_EQ(queueTile({{"record_type", "inventory_movement"}}).title, "Stock Movement \u2022 ");
    // A count stored as text is not taken as a number and reads as no attempts.
    EXPECT_EQ(queueTile({{"attempt_count", "3"}}).trailing, "Not sent yet");
    EXPECT_STREQ(queueTile({{"record_type", "terminal"}}).icon, "cloud-upload");
    EXPECT_EQ(readableName(" duplicate_invoice "), "Duplicate Invoice");
    EXPECT_EQ(readableName(""), "");
    // The first flag gives the standalone notice, the second the one about the API endpoint. An
    // empty text means that there is nothing to stop the sync.
    EXPECT_TRUE(syncNowNotice(true, false).contains("standalone"));
    EXPECT_TRUE(syncNowNotice(false, true).contains("API endpoint"));
    EXPECT_TRUE(syncNowNotice(false, false).isEmpty());

    const Tile log = logTile({{"action", "AUTO_SYNC"},
                              {"status", "success"},
                              {"message", "Online"},
                              {"pending_count", 2},
                              {"success_count", 5},
                              {"failed_count", 0},
                              {"completed_at", "x"}});
    EXPECT_EQ(log.title, "AUTO_SYNC \u2022 success");
    EXPECT_EQ(log.subtitle, "Online\nPending: 2 \u2022 Success: 5 \u2022 Failed: 0");
    // Any text in completed_at marks the run as done, even one that is not a date; an empty one
    // means that it is still running.
    EXPECT_EQ(log.trailing, "Done");
    EXPECT_EQ(logTile({{"completed_at", ""}}).trailing, "Running");

    EXPECT_EQ(conflictTile({{"conflict_type", "duplicate_invoice"},
                            {"reference_number", "INV-9"},
                            {"details", "Duplicate"},
                            {"status", "pending"}})
                  .subtitle,
              "Duplicate\nStatus: pending");
}

TEST(SyncCenterRules, BannerButtonsAndQuestions) {
    // The banner is an ordered list of label and value pairs, and these tests read it by position.
    // value() gives an empty pair past the end, so a missing entry fails the comparison and does
    // not crash.
    const auto none = bannerValues({}, true, "Online");
    EXPECT_EQ(none.value(0).second, "Online");
    EXPECT_EQ(none.value(2).second, "0 pending");
    EXPECT_EQ(none.value(5).second, "-");
    const auto loaded =
        bannerValues({{"mode", "syncing"}, {"pending", 4}, {"failed", 1}, {"last_sync", "t"}}, false, "Synced");
    // A mode in the loaded values wins over the online flag: syncing shows although the flag is
    // false, and offline shows below although it is true.
    EXPECT_EQ(loaded.value(0), qMakePair(QString("Mode"), QString("Syncing")));
    EXPECT_EQ(loaded.value(1).second, "Synced");
    EXPECT_EQ(loaded.value(2).second, "4 pending");
    // Text that is not a date is shown as it is, while the ISO time below is formatted for
    // reading.
    EXPECT_EQ(loaded.value(5).second, "t");
    EXPECT_EQ(bannerValues({{"last_sync", "2025-02-03T13:05:00.000"}}, true, "").value(5).second,
              "Feb 03, 2025 01:05 PM");
    EXPECT_EQ(bannerValues({{"mode", "offline"}}, true, "").value(0).second, "Offline");

    EXPECT_EQ(clearLogsQuestion("failed"), "Remove failed sync log entries?");
    EXPECT_EQ(clearLogsQuestion(""), "Remove all local sync log entries?");
    EXPECT_EQ(syncButton(true).text, "Syncing...");
    EXPECT_FALSE(syncButton(true).enabled);
    EXPECT_TRUE(syncButton(false).enabled);
    // Retry depends on the failed count alone, and zero turns it off.
    EXPECT_FALSE(retryEnabled({{"failed", 0}}));
    EXPECT_TRUE(retryEnabled({{"failed", 2}}));
    EXPECT_EQ(filteredLogs({{{"status", "failed"}}, {{"status", "success"}}}, "failed").size(), 1);
    // An empty filter keeps all logs, just as an empty status in the question above means clearing
    // all of them.
    EXPECT_EQ(filteredLogs({{{"status", "failed"}}, {{"status", "success"}}}, "").size(), 2);
}

// A joined terminal's banner: the host link, never the backend's words.
TEST(SyncCenterRules, AJoinedTerminalsBannerTellsItsLinkWithTheHost) {
    // Apart from one waiting sale this summary keeps its defaults, so it describes a terminal that
    // has not yet synced with a host.
    HostLinkSummary none;
    none.salesToSend = 1;
    const auto fresh = hostBannerValues(none, false);
    // The order here is mode, message, sales, shifts, refused, conflicts and last host sync. It
    // differs from the backend banner, so positions cannot be shared between the two.
    EXPECT_EQ(fresh.value(0), (QPair<QString, QString>{"Mode", "Local Host"}));
    EXPECT_EQ(fresh.value(1).second, "Not synced with the host yet");
    EXPECT_EQ(fresh.value(2), (QPair<QString, QString>{"Sales to Send", "1"}));
    EXPECT_EQ(fresh.value(3), (QPair<QString, QString>{"Shifts to Send", "0"}));
    EXPECT_EQ(fresh.value(6), (QPair<QString, QString>{"Last Sync Host", "-"}));
    EXPECT_EQ(hostBannerMode(none, false), "offline");
    EXPECT_TRUE(hostLinkText(none).startsWith("No Sync Host yet."));

    HostLinkSummary ran;
    ran.lastSyncAt = QStringLiteral("2026-12-14T09:05:00.000");
    // The banner shows only the part before the first colon, "Sync finished with 1 conflict", so
    // the wording of this message matters to the check below.
    ran.lastMessage = QStringLiteral("Sync finished with 1 conflict: 1 sale kept on this terminal. Products refreshed.");
    ran.lastSucceeded = true;
    ran.lastUploaded = 3;
    ran.lastRefused = 1;
    ran.shiftsToSend = 2;
    ran.conflicts = 1;
    const auto after = hostBannerValues(ran, false);
    EXPECT_EQ(after.value(1).second, "Sync finished with 1 conflict");
    EXPECT_EQ(after.value(3).second, "2");
    EXPECT_EQ(after.value(4), (QPair<QString, QString>{"Refused", "1"}));
    EXPECT_EQ(after.value(5), (QPair<QString, QString>{"Conflicts", "1"}));
    // Only the presence of a time is checked, not its format.
    EXPECT_NE(after.value(6).second, "-");
    EXPECT_EQ(hostBannerMode(ran, false), "online");
    // A running sync takes priority over the last result, in the mode and in the message alike.
    EXPECT_EQ(hostBannerMode(ran, true), "syncing");
    EXPECT_EQ(hostBannerValues(ran, true).value(1).second, "Syncing with the host...");
    EXPECT_TRUE(hostLinkText(ran).contains("Uploaded: 3 \u2022 Refused: 1"));

    const Tile refused = waitingTile(
        {{"kind", "sale"}, {"reference_number", "SI-1"}, {"status", "completed"}, {"amount", 45.25}, {"conflict", "No."}});
    EXPECT_EQ(refused.title, "Sale \u2022 SI-1");
    EXPECT_TRUE(refused.subtitle.contains("PHP 45.25"));
    // The host's reason comes first and the advice follows on its own line.
    EXPECT_TRUE(refused.subtitle.contains("No.\n" + kHostConflictAdvice));
    EXPECT_EQ(refused.trailing, "Refused by the host");
    // Without a conflict the entry is merely waiting, so it must not read as refused.
    EXPECT_EQ(waitingTile({{"kind", "shift"}, {"reference_number", "Ana"}}).trailing, "Not sent yet");

    const QList<QVariantMap> logs = {{{"action", "AUTO_SYNC"}}, {{"action", "HOST_SYNC"}}, {{"action", "HOST_IMPORT"}}};
    // With the flag off one of the three entries is left out, with it on all stay. Only the sizes
    // are compared.
    EXPECT_EQ(joinedTerminalLogs(logs, false).size(), 2);
    EXPECT_EQ(joinedTerminalLogs(logs, true).size(), 3);
    // Host actions get readable names, whereas AUTO_SYNC keeps its raw name in the tile test
    // above.
    EXPECT_EQ(logTile({{"action", "HOST_SYNC"}, {"status", "success"}}).title, "Sync Host \u2022 success");
    EXPECT_EQ(logTile({{"action", "HOST_IMPORT"}, {"status", "success"}}).title, "Host Catalogue \u2022 success");
    EXPECT_EQ(syncHostButton(false).text, "Sync Host");
    EXPECT_FALSE(syncHostButton(true).enabled);
}
