/*
 * Checks the texts and form values of the backup settings: the health tile, creating a backup, the
 * import preview, the restore report, the history lists and the schedule dialog. The functions
 * under test take stored rows as QVariantMaps, or filled structs, and return display strings or
 * parsed fields, so no database or window is needed. Dates are passed in or written out, which
 * keeps the expected texts the same on any day. The schedule is followed both ways, from a stored
 * row to dialog fields and from typed fields back to values.
 */
#include "viewmodels/settings_backup_rules.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

// Inside the rules' namespace: their names are found before any other
// test's of the same build unit.
namespace qpos::settings_backup {

TEST(SettingsBackupRules, TheHealthTile) {
    // An empty map still gives a full sentence: missing dates show as a dash and missing counts as
    // 0.
    EXPECT_EQ(healthText({}), "Last backup: -. Next: -. Failed backups: 0. Storage logged: 0 bytes.");
    // The blanks around next_backup are gone from the expected text. The storage figure is a
    // qint64 because 5,000,000,000 does not fit in a 32-bit int, and it is shown as plain bytes
    // without scaling.
    const QVariantMap health{{"last_successful", "2026-12-13T09:00:00.000"},
                             {"next_backup", " 2026-12-13T23:00:00.000 "},
                             {"failed_count", 2},
                             {"storage_usage", qint64(5'000'000'000)}};
    EXPECT_EQ(healthText(health),
              "Last backup: 2026-12-13T09:00:00.000. Next: 2026-12-13T23:00:00.000. "
              "Failed backups: 2. Storage logged: 5000000000 bytes.");
    EXPECT_EQ(backupDateLabel(QVariant()), "-");
    EXPECT_EQ(backupDateLabel("  "), "-");
}

TEST(SettingsBackupRules, CreatingABackup) {
    EXPECT_EQ(backupTypeChoices().size(), 6);
    EXPECT_EQ(backupTypeChoices().first().label, "Full System Backup");
    // A password of blanks counts as missing. The first argument says whether a password is needed
    // at all: with false, even an empty one passes.
    EXPECT_EQ(createError(true, "   "), std::optional<QString>("Backup password is required."));
    EXPECT_EQ(createError(true, "pw"), std::nullopt);
    EXPECT_EQ(createError(false, ""), std::nullopt);

    // The name joins the type, an encrypted marker if asked for, and the date. Month and day keep
    // two digits, so 5 January 2027 becomes 2027-01-05.
    const QDate day(2026, 12, 13);
    EXPECT_EQ(suggestedFileName("full_system", true, day), "quorvel_pos_full_system_encrypted_2026-12-13.json");
    EXPECT_EQ(suggestedFileName("full_system", false, day), "quorvel_pos_full_system_2026-12-13.json");
    EXPECT_EQ(suggestedFileName("settings_only", true, QDate(2027, 1, 5)),
              "quorvel_pos_settings_only_encrypted_2027-01-05.json");
}

TEST(SettingsBackupRules, ThePreviewDialog) {
    BackupImportPreview p;
    p.totalRows = 120;
    p.backupTypeKey = "legacy_json";
    p.platformName = "unknown";
    p.coverageText = "Everything.";
    for (int i = 1; i <= 14; ++i)  // 12 tables with rows, two empty ones between
        p.tableRowCounts << qMakePair(QStringLiteral("table_%1").arg(i), qint64(i == 3 || i == 7 ? 0 : i));
    p.migrationRequired = true;
    p.warnings = {"Two images were missing."};
    const PreviewText t = previewText(p);
    EXPECT_EQ(t.found, "Found 120 database rows.");
    // The backup's own versions are not set yet, hence Legacy/unknown. The current versions 5 and
    // 38 are written out here, so raising either in the program means changing these lines too.
    EXPECT_EQ(t.versions, (QStringList{"Backup version: Legacy/unknown", "Current backup version: 5",
                                       "Backup schema: Legacy/unknown", "Current schema: 38",
                                       "Backup type: legacy_json", "Platform: unknown"}));
    EXPECT_FALSE(t.encryptedNote);
    EXPECT_EQ(t.exportedAt, "");
    // Empty tables are dropped before the limit of eight chips applies. Without table_3 and
    // table_7 the eighth chip is table_10, and table_11 to table_14 are left out. Cutting to eight
    // first would leave only six chips.
    EXPECT_EQ(t.chips, (QStringList{"table_1: 1", "table_2: 2", "table_4: 4", "table_5: 5", "table_6: 6", "table_8: 8",
                                    "table_9: 9", "table_10: 10"}));
    EXPECT_EQ(t.compatibility, kNeedsUpgrade);
    EXPECT_EQ(t.warnings, p.warnings);

    // The same preview is changed in place, so fields not set again, such as the row total and the
    // warnings, carry over from above.
    p.backupVersion = 5;
    p.schemaVersion = 38;
    p.encrypted = true;
    p.exportTime = "2026-12-13T09:00:00.000";
    p.migrationRequired = false;
    // A list whose only table has no rows gives no chips at all.
    p.tableRowCounts = {{"products", 0}};
    const PreviewText current = previewText(p);
    // Entries 0 and 2 are the versions of the backup itself; 1 and 3 hold the current ones.
    EXPECT_EQ(current.versions[0], "Backup version: 5");
    EXPECT_EQ(current.versions[2], "Backup schema: 38");
    EXPECT_TRUE(current.encryptedNote);
    EXPECT_EQ(current.exportedAt, "Exported at: 2026-12-13T09:00:00.000");
    EXPECT_TRUE(current.chips.isEmpty());
    EXPECT_EQ(current.compatibility, kCompatible);
}

TEST(SettingsBackupRules, TheRestoreReport) {
    BackupImportResult merge;
    merge.savedRows = 120;
    merge.upgradedRows = 3;
    EXPECT_EQ(importedMessage(merge), "Backup imported. 120 rows saved. 3 legacy rows upgraded.");
    // Copied from merge so that the safety backup path is the only difference. The message then
    // gains one sentence, which does not show the path.
    BackupImportResult replace = merge;
    replace.safetyBackupPath = "/data/safety/pre_restore_backup.json";
    EXPECT_EQ(importedMessage(replace),
              "Backup imported. 120 rows saved. 3 legacy rows upgraded. Safety backup saved.");
}

TEST(SettingsBackupRules, HistoryLinesAsStored) {
    // Ten rows dated 10 to 19 December, oldest first. Eight lines come back and the first is still
    // the 10th, so the rows are taken in the order given and not sorted by date; the caller
    // decides the order. Only the first row has the encrypted flag, stored as 1 or 0.
    QList<QVariantMap> backups;
    for (int i = 0; i < 10; ++i)
        backups << QVariantMap{{"backup_type", "full_system"},
                               {"status", "created"},
                               {"created_at", QStringLiteral("2026-12-%1T09:00:00.000").arg(10 + i)},
                               {"file_size", 2048 + i},
                               {"encrypted", i == 0 ? 1 : 0}};
    const auto lines = backupHistoryLines(backups);
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run if
    // it is shorter.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines[0].encrypted);
    EXPECT_FALSE(lines[1].encrypted);
    EXPECT_EQ(lines[0].title, "full_system - created");
    EXPECT_EQ(lines[0].subtitle, "2026-12-10T09:00:00.000 - 2048 bytes");

    QList<QVariantMap> restores;
    for (int i = 0; i < 30; ++i)
        restores << QVariantMap{{"restore_type", "replace"},
                                {"result", "completed"},
                                {"started_at", "2026-12-13T10:00:00.000"},
                                {"message", "120 rows restored."}};
    // The restore history has the same limit of eight, here out of thirty rows.
    const auto restored = restoreHistoryLines(restores);
    ASSERT_EQ(restored.size(), 8);
    EXPECT_EQ(restored[0].title, "replace - completed");
    EXPECT_EQ(restored[0].subtitle, "2026-12-13T10:00:00.000 - 120 rows restored.");
    EXPECT_TRUE(backupHistoryLines({}).isEmpty());
}

TEST(SettingsBackupRules, TheScheduleDialog) {
    // With no stored schedule the dialog opens switched off, with these defaults. Retention is
    // text because it fills an input field.
    const ScheduleFields none = scheduleFields({});
    EXPECT_EQ(none.scheduleType, "daily");
    EXPECT_FALSE(none.enabled);
    EXPECT_FALSE(none.encryptionRequired);
    EXPECT_EQ(none.backupTime, "23:00");
    EXPECT_EQ(none.retentionDays, "30");

    // Two stored rows: the dialog takes the first and ignores the monthly one. The flags arrive as
    // integers, encryption_enabled fills encryptionRequired, and the 14 days become text.
    const ScheduleFields stored = scheduleFields({QVariantMap{{"schedule_type", "weekly"},
                                                              {"enabled", 1},
                                                              {"encryption_enabled", 1},
                                                              {"backup_time", "02:30"},
                                                              {"retention_days", 14}},
                                                  QVariantMap{{"schedule_type", "monthly"}}});
    EXPECT_EQ(stored.scheduleType, "weekly");
    EXPECT_TRUE(stored.enabled);
    EXPECT_TRUE(stored.encryptionRequired);
    EXPECT_EQ(stored.backupTime, "02:30");
    EXPECT_EQ(stored.retentionDays, "14");

    // Typed texts and what they should read as. 0 can mark a refusal because 0 days is itself
    // refused.
    struct Case {
        const char* time;
        const char* retention;
        const char* storedTime;
        int days;  // 0: refused
    };
    // Blank fields fall back to 23:00 and 30 days, and blanks around a value are trimmed. Words,
    // zero, negative numbers and fractions are refused.
    for (const Case& c :
         {Case{"", "30", "23:00", 30}, Case{" 01:15 ", " 7 ", "01:15", 7}, Case{"23:00", "", "23:00", 30},
          Case{"23:00", "abc", "23:00", 0}, Case{"23:00", "0", "23:00", 0}, Case{"23:00", "-5", "23:00", 0},
          Case{"23:00", "7.5", "23:00", 0}}) {
        SCOPED_TRACE(std::string(c.time) + "|" + c.retention);
        ScheduleFields f;
        f.backupTime = c.time;
        f.retentionDays = c.retention;
        const ScheduleRead read = readSchedule(f);
        // Checked for refused rows too: an unreadable retention does not stop the time from being
        // read.
        EXPECT_EQ(read.backupTime, c.storedTime);
        if (c.days == 0) {
            EXPECT_FALSE(read.retentionDays.has_value());
            EXPECT_EQ(read.retentionError, kRetentionUnreadable);
        } else {
            EXPECT_EQ(read.retentionDays, std::optional<int>(c.days));
            EXPECT_EQ(read.retentionError, "");
        }
    }
    EXPECT_EQ(scheduleTypeChoices()[2].label, "Monthly");
}

}  // namespace qpos::settings_backup
