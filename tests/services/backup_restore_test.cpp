/*
 * Restores backups and checks what the database, the media files, the preferences and restore_logs
 * hold afterwards. Most tests export the fixture's own data, change the database so that restored
 * rows can be told from untouched ones, and then import. Text goes through preview and importJson,
 * files through previewFile and importFile, whose options carry the password, the choice between
 * replace and merge, and the confirmation for access data. Refused, damaged and cancelled restores
 * are held to the same rule: the existing rows stay, and the newest log row gives the reason.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include "services/backup_crypto.h"
#include "services/backup_format.h"
#include "services/backup_reader.h"
#include "services/backup_test_support.h"
#include "services/shortcut_service.h"
#include "support/qt_printers.h"
#include "utils/app_error.h"

using namespace qpos;
using qpos::backup::ojson;
using qpos::test::errorOf;

namespace {

// The helpers that touch rows take the database as an argument, because the round-trip test works
// on two databases at once.
struct BackupRestoreTest : ::testing::Test, test::BackupFixture {
    // Returns an unprotected backup of the rows as they are at the time of the call, so a test
    // must call it before it makes the changes that the restore should undo.
    QString exported(const QString& type = QStringLiteral("full_system")) {
        BackupExportOptions options;
        options.backupType = type;
        return service().exportJson(options);
    }
    void addProduct(AppDatabase& target, const QString& id, const QString& name) {
        test::insertRow(
            target.instance(), QStringLiteral("products"),
            {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("selling_price"), 12.5}});
    }
    // Reads in rowid order, so comparing two databases with it also compares the order in which
    // their rows were stored.
    QList<QVariantMap> rows(AppDatabase& target, const QString& table) {
        return target.rawQuery(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY rowid"));
    }
    // Joins the result and the message of the newest log row, as in "completed|1 rows restored.",
    // so that one comparison covers both. With no log row it returns a null string, which matches
    // none of the expected texts.
    QString lastRestoreResult() {
        const auto r = db.rawQuery(QStringLiteral("SELECT result, message FROM restore_logs ORDER BY id DESC LIMIT 1"));
        return r.isEmpty() ? QString()
                           : r[0].value(QStringLiteral("result")).toString() + QLatin1Char('|') +
                                 r[0].value(QStringLiteral("message")).toString();
    }
    // Sets one top-level member, adding it if it is absent, and leaves the rest of a good backup
    // alone. A refusal can then only come from that one member.
    static QString withMember(const QString& text, const char* key, const ojson& value) {
        ojson doc = ojson::parse(text.toStdString());
        doc[key] = value;
        return QString::fromStdString(doc.dump(2));
    }
};

TEST_F(BackupRestoreTest, FullExportRoundTripsIntoAnEmptyDatabase) {
    addProduct(db, QStringLiteral("p-1"), QStringLiteral("Soap"));
    test::insertRow(db.instance(), QStringLiteral("customers"),
                    {{QStringLiteral("id"), QStringLiteral("c-1")}, {QStringLiteral("name"), QStringLiteral("Lito")}});
    test::insertRow(db.instance(), QStringLiteral("transactions"),
                    {{QStringLiteral("id"), QStringLiteral("t-1")}, {QStringLiteral("grand_total"), 25.0}});
    test::insertRow(db.instance(), QStringLiteral("transaction_items"),
                    {{QStringLiteral("id"), QStringLiteral("ti-1")},
                     {QStringLiteral("transaction_id"), QStringLiteral("t-1")},
                     {QStringLiteral("product_id"), QStringLiteral("p-1")},
                     {QStringLiteral("quantity"), 2.0}});
    prefs.setValue(ShortcutService::kPreferenceKey, QStringLiteral("{\"F2\":\"hold\"}"));
    const QString text = exported();

    // A second database with its own preferences stands for another device, so anything found
    // there must have come through the file.
    AppDatabase target(QDir(fresh.appData().path()).filePath(QStringLiteral("target.db")));
    target.initialize();
    target.repairSchema();
    InMemoryPreferenceStore targetPrefs;
    BackupService restore({target, &targetPrefs, nullptr, &user, &hasher, &clock});
    BackupRestoreOptions options;
    // A full backup includes users and their rights, and importing those is refused without this
    // confirmation.
    options.confirmAccessReplace = true;
    const auto file = writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("full.json")), text.toUtf8());
    const BackupImportResult result = restore.importFile(file, options);
    // Four rows were added above. The count must be higher because the backup also carries rows
    // the database had from its setup, such as settings.
    EXPECT_GT(result.savedRows, 4);
    // This restore replaces tables, so a copy of the target's earlier data must have been written
    // first. The assertion stops the test here if there is none, because the next lines
    // dereference the path.
    ASSERT_TRUE(result.safetyBackupPath.has_value());
    EXPECT_TRUE(QFileInfo::exists(*result.safetyBackupPath));
#ifndef Q_OS_WIN
    EXPECT_EQ(QFileInfo(*result.safetyBackupPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
#endif
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(QLatin1Char('\n')).toStdString();

    // These tables record what happened on a device. Exporting and restoring add entries to them,
    // so source and target are not expected to match there.
    const QStringList ownTrail{QStringLiteral("audit_logs"), QStringLiteral("offline_audit_logs"),
                               QStringLiteral("backup_logs"), QStringLiteral("restore_logs")};
    for (const QString& table : backup::fullTableList()) {
        // The full list may name a table that this database does not have, and reading it would
        // fail, so such names are skipped.
        if (ownTrail.contains(table) || !db.instance().tableExists(table)) continue;
        EXPECT_EQ(rows(target, table), rows(db, table)) << table.toStdString();
    }
    EXPECT_EQ(targetPrefs.value(ShortcutService::kPreferenceKey).value_or(QString()),
              QStringLiteral("{\"F2\":\"hold\"}"));
    const auto log =
        target.rawQuery(QStringLiteral("SELECT * FROM restore_logs WHERE restore_id = ?"), {result.restoreId});
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].value(QStringLiteral("result")).toString(), QStringLiteral("completed"));
    EXPECT_EQ(log[0].value(QStringLiteral("requested_by")).toString(), user.userName);
    // No approver was given in the options, so the user who asked for the restore is recorded as
    // the approver too.
    EXPECT_EQ(log[0].value(QStringLiteral("approved_by")).toString(), user.userName);
}

// The peso sign and the ñ of a name come back unchanged through a protected file.
TEST_F(BackupRestoreTest, ThePesoSignAndTheEnyeSurviveAProtectedFile) {
    // In UTF-8 the ñ takes two bytes and the peso sign three, so a step that treated the text as
    // Latin-1 or cut it by character count would show up here.
    const QString name = QStringLiteral("Piña Tart ₱25 Señora");
    addProduct(db, QStringLiteral("p-1"), name);
    const QString file = QDir(fresh.appData().path()).filePath(QStringLiteral("protected.json"));
    BackupExportOptions out;
    out.encrypted = true;
    out.password = QStringLiteral("s3cret");
    service().exportToFile(file, out);
    // Changes the row after the export. The name can then only return through a restore that
    // really worked.
    db.execute(QStringLiteral("UPDATE products SET name = 'changed' WHERE id = 'p-1'"));

    auto s = service();
    EXPECT_TRUE(s.isEncryptedBackupFile(file));
    BackupRestoreOptions in;
    // The wrong password is tried first, and the product must still read "changed" afterwards,
    // which shows that the failed attempt wrote nothing to it.
    in.password = QStringLiteral("wrong");
    in.confirmAccessReplace = true;
    EXPECT_EQ(errorOf([&] { s.importFile(file, in); }), QStringLiteral("Backup password is invalid."));
    EXPECT_EQ(rows(db, QStringLiteral("products")).first().value(QStringLiteral("name")).toString(), "changed");
    in.password = QStringLiteral("s3cret");
    s.importFile(file, in);
    EXPECT_EQ(rows(db, QStringLiteral("products")).first().value(QStringLiteral("name")).toString(), name);
}

TEST_F(BackupRestoreTest, RefusesNewerAndForeignFilesWithTheirMessages) {
    const QString good = exported(QStringLiteral("sales_only"));
    // A case without a message still has to be refused, but its wording is left open. That serves
    // the broken shortcut JSON, where the text comes from the parser.
    struct Case {
        QString text;
        QString message;
    };
    // The version cases sit exactly one above the supported numbers, 6 against 5 and 39 against
    // 38, so a comparison that is off by one is noticed.
    const QList<Case> cases{
        {withMember(good, "backup_version", 6),
         QStringLiteral(
             "Backup version 6 is newer than this app supports (5). Please update the app before restoring.")},
        {withMember(good, "schema_version", 39),
         QStringLiteral(
             "Backup schema 39 is newer than this app supports (38). Please update the app before restoring.")},
        {withMember(good, "app", "other_pos"), QStringLiteral("This is not a Quorvel POS backup.")},
        {QStringLiteral("[1, 2]"), QStringLiteral("Invalid backup file.")},
        {QStringLiteral("{\"app\": \"quorvel_pos_mobile\"}"), QStringLiteral("Backup tables are missing.")},
        {withMember(good, "shortcut_settings", {{"pos_shortcut_assignments_v1", "{not json"}}), QString()},
        {withMember(good, "tables", {{"customers", 5}}), QStringLiteral("Backup table customers is not a list.")},
    };
    // A row that none of the refused imports may remove, although each of them asks for a replace.
    addProduct(db, QStringLiteral("p-1"), QStringLiteral("Soap"));
    for (const Case& c : cases) {
        auto s = service();
        // The error of the preview is kept, because the import must fail with the same text. A
        // user who previews first then sees no different reason later.
        const QString previewError = errorOf([&] { s.preview(c.text, {}); });
        if (c.message.isEmpty())
            EXPECT_FALSE(previewError.isEmpty());
        else
            EXPECT_EQ(previewError, c.message);
        // Failed attempts pile up in the audit log from case to case, so each case counts from its
        // own starting number and expects exactly one more.
        const int failedBefore = test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = ?"),
                                                 {QStringLiteral("RESTORE_FAILED")});
        const QString importError = errorOf([&] { s.importJson(c.text, {}, true); });
        EXPECT_EQ(importError, previewError);
        // A refused file still gets its own log row. The attempt is recorded even though no data
        // was touched.
        EXPECT_EQ(lastRestoreResult(), QStringLiteral("failed|") + previewError);
        EXPECT_EQ(test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = ?"),
                                  {QStringLiteral("RESTORE_FAILED")}),
                  failedBefore + 1);
        EXPECT_EQ(test::countRows(db, QStringLiteral("products")), 1);
    }
}

TEST_F(BackupRestoreTest, ProtectedBackupsNeedTheRightPasswordAndAnUnchangedPayload) {
    auto s = service();
    BackupExportOptions options;
    options.backupType = QStringLiteral("sales_only");
    options.encrypted = true;
    options.password = QStringLiteral("open sesame");
    const QString text = s.exportJson(options);
    // The question is answered for any text. Plain backups, text that is not JSON and a null
    // string give false instead of an exception.
    EXPECT_TRUE(s.isEncryptedBackup(text));
    EXPECT_FALSE(s.isEncryptedBackup(exported(QStringLiteral("sales_only"))));
    EXPECT_FALSE(s.isEncryptedBackup(QStringLiteral("not json")));
    EXPECT_FALSE(s.isEncryptedBackup(QString()));

    EXPECT_EQ(errorOf([&] { s.preview(text, QStringLiteral("  ")); }), QStringLiteral("Backup password is required."));
    // The attempt has two blanks between the words. It must fail, because a password is used
    // exactly as typed and inner blanks are not merged.
    EXPECT_EQ(errorOf([&] { s.preview(text, QStringLiteral("open  sesame")); }),
              QStringLiteral("Backup password is invalid."));
    const BackupImportPreview p = s.preview(text, QStringLiteral("open sesame"));
    EXPECT_TRUE(p.encrypted);
    EXPECT_EQ(p.backupTypeKey, QStringLiteral("sales_only"));

    ojson env = ojson::parse(text.toStdString());
    std::string payload = env["payload_base64"];
    QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(payload));
    // Flips the lowest bit of the middle byte. The payload keeps its length and stays valid
    // Base64, so only the authentication of the encrypted data can notice the change.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    env["payload_base64"] = bytes.toBase64().toStdString();
    // The message is the one for a wrong password. While no part of the payload has opened, a
    // changed payload and a wrong key look the same; the damaged-files test covers a change after
    // a part that did open.
    EXPECT_EQ(errorOf([&] { s.preview(QString::fromStdString(env.dump(2)), QStringLiteral("open sesame")); }),
              QStringLiteral("Backup password is invalid."));
}

TEST_F(BackupRestoreTest, TheLegacyEnvelopeIsStillRead) {
    const QString plain = exported(QStringLiteral("sales_only"));
    const QString salt = QStringLiteral("1700000000000000");
    // The envelope is put together by hand, since a protected export now writes the newer method
    // and can no longer supply a sample of this one.
    ojson env = ojson::object();
    env["app"] = "quorvel_pos_mobile";
    env["backup_encrypted"] = true;
    env["backup_version"] = 5;
    env["schema_version"] = 38;
    // The checksum is that of the plain text. It can only match after the payload has been opened,
    // which is how a wrong password is recognised with a method that has no authentication of its
    // own.
    env["encryption"] = {
        {"method", "sha256_xor_v1"}, {"salt", salt.toStdString()}, {"checksum", backup::checksum(plain).toStdString()}};
    env["payload_base64"] =
        backup::legacyXorTransform(plain.toUtf8(), QStringLiteral("pw "), salt).toBase64().toStdString();
    const QString text = QString::fromStdString(env.dump(2));
    auto s = service();
    EXPECT_EQ(s.preview(text, QStringLiteral("pw ")).backupTypeKey, QStringLiteral("sales_only"));
    // The backup was sealed with a blank at the end of the password. Leaving the blank off must
    // fail, so the reader may not trim what was typed.
    EXPECT_EQ(errorOf([&] { s.preview(text, QStringLiteral("pw")); }), QStringLiteral("Backup password is invalid."));
}

TEST_F(BackupRestoreTest, OlderPayloadsGetFallbackValuesAndCountAsUpgraded) {
    // The tables stand at the top level with no metadata around them. The product has a column
    // that the schema no longer knows, and both rows lack columns that it now has.
    const QString text = QStringLiteral(
        "{\"products\": [{\"id\": \"p-9\", \"name\": \"Old soap\", \"retired_column\": 1}],"
        " \"transaction_items\": [{\"id\": \"ti-9\", \"transaction_id\": \"t-9\", \"product_id\": \"p-9\"}]}");
    auto s = service();
    const BackupImportPreview p = s.preview(text, {});
    EXPECT_EQ(p.backupTypeKey, QStringLiteral("legacy_json"));
    EXPECT_EQ(p.platformName, QStringLiteral("unknown"));
    EXPECT_EQ(p.exportTime, QString());
    EXPECT_TRUE(p.migrationRequired);
    // One product and one transaction item make the two rows.
    EXPECT_EQ(p.totalRows, 2);
    // Asserted before the warnings are read by index, so a shorter list ends the test instead of
    // reading past its end.
    ASSERT_GE(p.warnings.size(), 3);
    EXPECT_TRUE(p.warnings[0].startsWith(QLatin1String("This backup is missing current metadata.")));
    EXPECT_TRUE(p.warnings[1].startsWith(
        QLatin1String("Tables not in this backup keep their current rows: users, settings, categories")));
    EXPECT_TRUE(p.warnings[2].startsWith(QLatin1String("This backup stores product images")));

    // This row is not in the backup. The import below replaces the products table, so the row must
    // be gone afterwards.
    addProduct(db, QStringLiteral("p-keep"), QStringLiteral("Kept"));
    const BackupImportResult r = s.importJson(text, {}, true);
    EXPECT_EQ(r.savedRows, 2);
    // Both rows needed fallback values, so both count as upgraded. The unknown column is dropped
    // without failing its row.
    EXPECT_EQ(r.upgradedRows, 2);
    const auto product = db.rawQuery(QStringLiteral("SELECT * FROM products WHERE id = 'p-9'"));
    ASSERT_EQ(product.size(), 1);
    // Neither the unit nor is_active is in the backup text, so these values can only be the
    // fallbacks.
    EXPECT_EQ(product[0].value(QStringLiteral("unit")).toString(), QStringLiteral("pcs"));
    EXPECT_EQ(product[0].value(QStringLiteral("is_active")).toInt(), 1);
    const auto item = db.rawQuery(QStringLiteral("SELECT unit_cost_snapshot FROM transaction_items WHERE id = 'ti-9'"));
    ASSERT_EQ(item.size(), 1);
    EXPECT_DOUBLE_EQ(item[0].value(QStringLiteral("unit_cost_snapshot")).toDouble(), 0.0);
    // Only the tables the backup holds were emptied.
    EXPECT_EQ(test::countRows(db, QStringLiteral("products")), 1);
    // The backup has no settings table, and a table it does not mention must keep its rows even in
    // a replace.
    EXPECT_GT(test::countRows(db, QStringLiteral("settings")), 0);
}

TEST_F(BackupRestoreTest, PartialReplaceClearsOnlyItsTablesAndMergeOverwritesByKey) {
    addProduct(db, QStringLiteral("p-1"), QStringLiteral("Soap"));
    test::insertRow(
        db.instance(), QStringLiteral("customers"),
        {{QStringLiteral("id"), QStringLiteral("c-1")}, {QStringLiteral("name"), QStringLiteral("Before")}});
    // The backup now holds c-1 with the name "Before". The two changes that follow give the merge
    // one row to overwrite and one row to leave alone.
    const QString sales = exported(QStringLiteral("sales_only"));
    db.execute(QStringLiteral("UPDATE customers SET name = 'Changed'"));
    test::insertRow(db.instance(), QStringLiteral("customers"),
                    {{QStringLiteral("id"), QStringLiteral("c-2")}, {QStringLiteral("name"), QStringLiteral("New")}});

    auto s = service();
    // With false the rows are merged by key: c-1 gets its old name back and c-2 stays, which makes
    // two. A merge empties no table, and no safety backup is made for it.
    const BackupImportResult merge = s.importJson(sales, {}, false);
    EXPECT_FALSE(merge.safetyBackupPath.has_value());
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT name FROM customers WHERE id = 'c-1'"))[0]
                  .value(QStringLiteral("name"))
                  .toString(),
              QStringLiteral("Before"));
    EXPECT_EQ(test::countRows(db, QStringLiteral("customers")), 2);

    // The same backup as a replace empties customers first, so c-2 goes and only c-1 is left.
    // Products are not part of a sales backup and keep their row.
    s.importJson(sales, {}, true);
    EXPECT_EQ(test::countRows(db, QStringLiteral("customers")), 1);
    EXPECT_EQ(test::countRows(db, QStringLiteral("products")), 1);
    EXPECT_EQ(lastRestoreResult(), QStringLiteral("completed|1 rows restored."));
}

TEST_F(BackupRestoreTest, MergeKeepsTheTrailOfThisDevice) {
    const QString text = exported(QStringLiteral("compliance_only"));
    // Counted after the export, so the audit entry of the export itself is part of the number that
    // must not shrink.
    const int auditBefore = test::countRows(db, QStringLiteral("audit_logs"));
    auto s = service();
    const auto file = writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("c.json")), text.toUtf8());
    BackupRestoreOptions options;
    options.replace = false;
    options.confirmAccessReplace = true;
    const BackupImportResult r = s.importFile(file, options);
    // Existing audit rows stay as they are, and this restore's own log row survives.
    EXPECT_GE(test::countRows(db, QStringLiteral("audit_logs")), auditBefore);
    // The restore writes its own row into a table that the backup may also hold, so the row is
    // looked up by this restore's id. value(0) gives an empty map if the row is lost, which fails
    // the comparison instead of indexing an empty list.
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT result FROM restore_logs WHERE restore_id = ?"), {r.restoreId})
                  .value(0)
                  .value(QStringLiteral("result"))
                  .toString(),
              QStringLiteral("completed"));
}

// The checks are passed one at a time: first the right to restore, then the role, then the
// confirmation. Each caller below gets one check further than the one before.
TEST_F(BackupRestoreTest, AccessDataNeedsTheRightARoleAndASecondConfirmation) {
    const QString settings = exported(QStringLiteral("settings_only"));
    test::FakePermissions nobody;
    test::FakePermissions cashier;
    // Having the right is not enough for access data. This user has it and is still refused
    // because of the role.
    cashier.role = QStringLiteral("cashier");
    cashier.rights.insert(BackupService::kRestorePermission);
    EXPECT_EQ(errorOf([&] { service(&nobody).importJson(settings, {}, true); }),
              QStringLiteral("You do not have permission to restore backups."));
    EXPECT_EQ(errorOf([&] { service(&cashier).importJson(settings, {}, true); }),
              QStringLiteral("Only an owner or admin can restore users, roles, permissions or PINs."));
    // The fixture's own user has both the right and the role, so only the missing confirmation
    // stops this import.
    EXPECT_EQ(errorOf([&] { service().importJson(settings, {}, true); }),
              QStringLiteral(
                  "This backup replaces users, roles, permissions or PINs. Confirm the restore again to continue."));
    // The preview already tells that access data would be replaced, so a caller can ask for the
    // confirmation before starting the import.
    EXPECT_TRUE(service().preview(settings, {}).replacesAccessData());

    // A cashier with the right may still restore sales.
    EXPECT_NO_THROW(service(&cashier).importJson(exported(QStringLiteral("sales_only")), {}, true));

    const auto file = writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("s.json")), settings.toUtf8());
    BackupRestoreOptions options;
    options.confirmAccessReplace = true;
    // A named approver is recorded as given. Without one, the restoring user's name is used, as
    // the round-trip test shows.
    options.approvedBy = QStringLiteral("Olive Owner");
    const auto r = service().importFile(file, options);
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT approved_by FROM restore_logs WHERE restore_id = ?"), {r.restoreId})
                  .value(0)
                  .value(QStringLiteral("approved_by"))
                  .toString(),
              QStringLiteral("Olive Owner"));
}

TEST_F(BackupRestoreTest, EmbeddedFilesAreVerifiedAndRestoredUnderTheMediaFolder) {
    // Two pictures with the same file name in different folders. Restored into one place they
    // would overwrite each other unless the names are made distinct.
    const QString a =
        writeFile(QDir(appData(QStringLiteral("product_images"))).filePath(QStringLiteral("one/pic (1).png")), "AAA");
    const QString b =
        writeFile(QDir(appData(QStringLiteral("product_images"))).filePath(QStringLiteral("two/pic (1).png")), "BBB");
    addProduct(db, QStringLiteral("p-1"), QStringLiteral("Soap"));
    addProduct(db, QStringLiteral("p-2"), QStringLiteral("Shampoo"));
    db.execute(QStringLiteral("UPDATE products SET image_path = ? WHERE id = 'p-1'"), {a});
    // The second product uses its own picture as the main image and the first product's picture as
    // a variant, so one restored file has to be linked from two rows.
    db.execute(QStringLiteral("UPDATE products SET image_path = ?, variant_images = ? WHERE id = 'p-2'"),
               {b, QStringLiteral("Big::") + a});
    const QString text = exported(QStringLiteral("inventory_only"));

    ojson tampered = ojson::parse(text.toStdString());
    // The content changes from AAA to AAB while the recorded digest and size stay as they were.
    // The length is still right, so only the digest can reveal the change.
    tampered["files"]["items"][0]["content_base64"] = QByteArray("AAB").toBase64().toStdString();
    auto s = service();
    EXPECT_EQ(errorOf([&] { s.importJson(QString::fromStdString(tampered.dump(2)), {}, true); }),
              QStringLiteral("Embedded file %1 does not match its SHA-256 digest.").arg(a));
    // The product must still point to the original file: the check of the embedded files may not
    // leave rows already rewritten.
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT image_path FROM products WHERE id = 'p-1'"))[0]
                  .value(QStringLiteral("image_path"))
                  .toString(),
              a);

    s.importJson(text, {}, true);
    const QString newA = db.rawQuery(QStringLiteral("SELECT image_path FROM products WHERE id = 'p-1'"))[0]
                             .value(QStringLiteral("image_path"))
                             .toString();
    const auto p2 = db.rawQuery(QStringLiteral("SELECT image_path, variant_images FROM products WHERE id = 'p-2'"))[0];
    const QString newB = p2.value(QStringLiteral("image_path")).toString();
    EXPECT_NE(newA, a);
    // Restored files go under a folder of their own instead of the path in the backup, which may
    // not exist on the device that restores.
    EXPECT_TRUE(newA.startsWith(appData(QStringLiteral("restored_backup_files")))) << newA.toStdString();
    // The blank and both brackets of "pic (1)" each become an underscore, which gives pic__1_. One
    // more underscore follows, and what comes after it keeps equal names apart.
    EXPECT_TRUE(QFileInfo(newA).fileName().startsWith(QLatin1String("pic__1__")));
    EXPECT_NE(QFileInfo(newA).fileName(), QFileInfo(newB).fileName());
    EXPECT_EQ(readFile(newA), QByteArray("AAA"));
    EXPECT_EQ(readFile(newB), QByteArray("BBB"));
    // Only the path inside the variant entry is replaced. The label Big and the separator must
    // stay, and the path is the same new file that the first product uses.
    EXPECT_EQ(p2.value(QStringLiteral("variant_images")).toString(), QStringLiteral("Big::") + newA);
}

// Refuses each write but still reads like the in-memory store, so the restore gets as far as
// saving the shortcuts before it fails.
class FailingPreferences : public InMemoryPreferenceStore {
public:
    void setValue(const QString&, const QString&) override { throw AppError::plain(QStringLiteral("disk full")); }
};

// Preferences are not part of the database transaction, so they are saved once the rows are
// committed. An error at that point cannot undo the restore and must not be reported as if it had;
// it becomes a warning.
TEST_F(BackupRestoreTest, AFailureAfterTheCommitKeepsTheRestoreCompleted) {
    prefs.setValue(ShortcutService::kPreferenceKey, QStringLiteral("{\"F3\":\"search\"}"));
    const QString text = exported(QStringLiteral("sales_only"));
    FailingPreferences failing;
    // Uses the same database as the fixture's service, with only the preference store exchanged.
    // The export above ran with the working store, so the backup does hold a shortcut setting to
    // restore.
    BackupService s({db, &failing, nullptr, &user, &hasher, &clock});
    const BackupImportResult r = s.importJson(text, {}, false);
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_EQ(r.warnings[0], QStringLiteral("Shortcut settings were not restored: Exception: disk full"));
    // No sales rows were added, so the count is zero, and the log still says completed.
    EXPECT_EQ(lastRestoreResult(), QStringLiteral("completed|0 rows restored."));
    EXPECT_EQ(test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = ?"),
                              {QStringLiteral("RESTORE_FAILED")}),
              0);
}

TEST_F(BackupRestoreTest, ACancelledRestoreLeavesTheDatabaseAsItWas) {
    addProduct(db, QStringLiteral("p-1"), QStringLiteral("Soap"));
    const QString text = exported(QStringLiteral("inventory_only"));
    db.execute(QStringLiteral("UPDATE products SET name = 'Renamed'"));
    // Together with the rename, this row shows whether the tables were touched. The backup holds
    // one product with the old name, the database now two.
    addProduct(db, QStringLiteral("p-2"), QStringLiteral("Added"));
    const auto file = writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("i.json")), text.toUtf8());

    std::atomic_bool cancel{false};
    BackupControl control;
    control.cancel = &cancel;
    // Sets the flag when the stage that writes records begins. The checks have passed by then, so
    // the cancellation meets a restore that is under way rather than one that has not started.
    control.progress = [&](const QString& stage, double) {
        if (stage == QLatin1String("Restoring records")) cancel = true;
    };
    auto s = service();
    EXPECT_EQ(errorOf([&] { s.importFile(file, {}, control); }), BackupService::kCancelledMessage);
    // Two products and the name "Renamed" mean that the whole replace was rolled back. A
    // half-finished one would have lost p-2 or brought the old name back.
    EXPECT_EQ(test::countRows(db, QStringLiteral("products")), 2);
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT name FROM products WHERE id = 'p-1'"))[0]
                  .value(QStringLiteral("name"))
                  .toString(),
              QStringLiteral("Renamed"));
    EXPECT_EQ(lastRestoreResult(), QStringLiteral("failed|") + BackupService::kCancelledMessage);
}

// Files appearing under the application-data folder (recursively) and in
// the temporary folder since `before`, whose bytes hold `marker`.
QStringList newFilesHolding(const QSet<QString>& before, const QByteArray& marker) {
    QStringList found;
    // The application-data folder is searched with its subfolders, the temporary folder only at
    // its top level, since other programs may keep large trees there.
    for (const QString& root : {AppDatabase::getWritableAppDataPath(), QDir::tempPath()}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden,
                        root == QDir::tempPath() ? QDirIterator::NoIteratorFlags : QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Files are told apart by path alone. One that was already there is skipped even if it
            // was rewritten since.
            if (before.contains(path)) continue;
            QFile f(path);
            // A file that cannot be opened is passed over, as another program may hold or delete
            // files in the temporary folder at any time.
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(marker)) found << path;
        }
    }
    return found;
}

// Must walk the same folders with the same filters as newFilesHolding. If the two differed, files
// that were there all along would be taken for new ones.
QSet<QString> filesNow() {
    QSet<QString> out;
    for (const QString& root : {AppDatabase::getWritableAppDataPath(), QDir::tempPath()}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden,
                        root == QDir::tempPath() ? QDirIterator::NoIteratorFlags : QDirIterator::Subdirectories);
        while (it.hasNext()) out.insert(it.next());
    }
    return out;
}

TEST_F(BackupRestoreTest, AProtectedBackupIsOpenedInMemoryOnly) {
    // The marker is plain ASCII and becomes a product name, so it would appear unchanged in an
    // opened copy of the backup written to disk.
    const QByteArray marker = "Marker soap 7f3a9c";
    addProduct(db, QStringLiteral("p-1"), QString::fromLatin1(marker));
    BackupExportOptions protect;
    protect.backupType = QStringLiteral("inventory_only");
    protect.encrypted = true;
    protect.password = QStringLiteral("pw");
    const auto file = writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("sealed.json")),
                                service().exportJson(protect).toUtf8());
    // Removes the product before the import, so the count of one at the end proves that the sealed
    // file brought it back.
    db.execute(QStringLiteral("DELETE FROM products"));
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

    // While the file is being read (where a killed run would stop), nothing
    // on disk holds its opened text.
    const QSet<QString> before = filesNow();
    QStringList leaks;
    int looks = 0;
    BackupControl control;
    control.progress = [&](const QString& stage, double) {
        // Looks at the disk once for each run, at the first report of this stage, because reading
        // through the folders is slow. Other stages return before the counter is raised.
        if (stage != QLatin1String("Checking the backup") || looks++ > 0) return;
        leaks << newFilesHolding(before, marker);
    };
    auto s = service();
    EXPECT_EQ(s.previewFile(file, QStringLiteral("pw"), control).totalRows, 1);
    // Reset so that the restore gets a look of its own. Without this, the count left by the
    // preview would suppress it.
    looks = 0;
    BackupRestoreOptions merge;
    merge.replace = false;
    merge.password = QStringLiteral("pw");
    s.importFile(file, merge, control);
    // An empty list of leaks means nothing if the stage was not reported. This makes sure that the
    // restore was really looked at.
    EXPECT_GT(looks, 0);
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(test::countRows(db, QStringLiteral("products")), 1);

    // What killed runs of older versions left behind goes at the next start.
    const QString left = writeFile(QDir(appData()).filePath(QStringLiteral("opened_backup_Ab12Cd.json")), marker);
    // The service recognises such a left-over file by its name and place, since no log row here
    // mentions it.
    s.recoverInterruptedJobs();
    EXPECT_FALSE(QFileInfo::exists(left));
}

TEST_F(BackupRestoreTest, TheKeyIsMadeOnceForAPreviewAndItsRestore) {
    BackupExportOptions protect;
    protect.backupType = QStringLiteral("sales_only");
    protect.encrypted = true;
    protect.password = QStringLiteral("pw");
    auto s = service();
    const auto file =
        writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("k.json")), s.exportJson(protect).toUtf8());
    // A second file with the same password. Each protected export gets its own salt, so a key made
    // for one file does not open the other.
    const auto other =
        writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("k2.json")), s.exportJson(protect).toUtf8());
    int opened = 0;
    BackupControl control;
    control.progress = [&](const QString& stage, double) {
        // This stage is reported when a key is derived from the password, which is slow on
        // purpose. Counting it shows how often that work is done.
        if (stage == QLatin1String("Opening the protected backup")) ++opened;
    };
    const BackupImportPreview p = s.previewFile(file, QStringLiteral("pw"), control);
    EXPECT_EQ(opened, 1);
    // The following steps hand this key on, so the test ends here if the preview did not return
    // one.
    ASSERT_TRUE(p.key);

    BackupRestoreOptions options;
    options.replace = false;
    options.password = QStringLiteral("pw");
    options.key = p.key;
    s.importFile(file, options, control);
    EXPECT_EQ(opened, 1);  // the preview's key opened it, for both passes
    options.key.reset();
    s.importFile(file, options, control);
    EXPECT_EQ(opened, 2);  // without it: made once, for both passes

    // A key made for another file is not taken for this one.
    options.key = p.key;
    // The password is wrong too. If the key of the first file were accepted without checking which
    // file it belongs to, it would hide that the password was not used.
    options.password = QStringLiteral("not it");
    EXPECT_EQ(errorOf([&] { s.importFile(other, options, control); }), QStringLiteral("Backup password is invalid."));
}

// A file that cannot be read says what is wrong with it: not a backup at all,
// cut short, changed in the middle, or (protected) failing its seal.
TEST_F(BackupRestoreTest, DamagedFilesAreRefusedNamingWhatIsWrong) {
    // The expected texts come from the functions that supply the messages. Their beginnings and
    // their difference from one another are checked first, so the cases below cannot pass because
    // two of them read the same.
    const QString notBackup = backup::notBackupMessage();
    const QString empty = backup::emptyFileMessage();
    const QString cutShort = backup::cutShortMessage();
    const QString changed = backup::unreadableMessage();
    const QString sealFails = backup::sealFailedMessage();
    EXPECT_TRUE(notBackup.startsWith(QLatin1String("This is not a Quorvel POS backup")));
    EXPECT_TRUE(empty.startsWith(QLatin1String("This is not a Quorvel POS backup")));
    for (const QString& m : {cutShort, changed, sealFails})
        EXPECT_TRUE(m.startsWith(QLatin1String("Backup file is damaged: "))) << m.toStdString();
    EXPECT_EQ(QSet<QString>({notBackup, empty, cutShort, changed, sealFails}).size(), 5);

    const QString good = exported(QStringLiteral("sales_only"));
    const QByteArray goodBytes = good.toUtf8();
    QByteArray changedInTheMiddle = goodBytes;
    // A raw 0x01 byte is not allowed in JSON, neither inside a string nor between tokens, so the
    // text is broken wherever its middle happens to fall.
    changedInTheMiddle.insert(goodBytes.size() / 2, '\x01');
    BackupExportOptions protect;
    protect.backupType = QStringLiteral("sales_only");
    protect.encrypted = true;
    protect.password = QStringLiteral("pw");
    const QByteArray sealed = service().exportJson(protect).toUtf8();
    ojson header = ojson::parse(sealed.toStdString());
    // Changes a cost parameter of the key derivation in the header. It has to be refused as damage
    // rather than reported as a wrong password.
    header["encryption"]["opslimit"] = 1000;
    // A protected backup of more than one sealed chunk (1 MiB each), changed
    // in its second chunk: the first opens, so the password is right.
    db.transaction([&] {
        // The names alone come to 700 times 2000, or 1,400,000 bytes, which is more than one chunk
        // of 1,048,576.
        for (int i = 0; i < 700; ++i)
            addProduct(db, QStringLiteral("big-%1").arg(i), QString(2000, QLatin1Char('a' + i % 26)));
    });
    protect.backupType = QStringLiteral("inventory_only");
    ojson large = ojson::parse(service().exportJson(protect).toStdString());
    // The large rows were needed for that one export only. They are removed so that the product
    // added before the loop is the single row to count.
    db.execute(QStringLiteral("DELETE FROM products"));
    QByteArray payload = QByteArray::fromBase64(QByteArray::fromStdString(large["payload_base64"].get<std::string>()));
    // A sealed chunk is 16 bytes longer than its text, so this offset lies 100 bytes into the
    // second chunk.
    const qsizetype inSecond = backup::PayloadEncryptor::kChunkSize + 16 + 100;
    // Guards the write below, which would be out of range if the payload ended within its first
    // chunk.
    ASSERT_GT(payload.size(), inSecond);
    payload[inSecond] = static_cast<char>(payload[inSecond] ^ 0x01);
    large["payload_base64"] = payload.toBase64().toStdString();

    // Wraps the inner text in as many pairs of brackets as asked for: depth 2 around 1 gives
    // [[1]]. The result is valid JSON, so only its depth can be the reason for a refusal.
    auto nested = [](int depth, const QByteArray& inner) {
        return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
    };
    struct Case {
        const char* name;
        QByteArray text;
        QString password;
        QString message;
    };
    // The depth cases lie on both sides of the reader's limit. With 200 levels the text is read
    // and then refused for its app member, while 300 levels in a row value and 200,000 in app are
    // refused as unreadable without exhausting the stack.
    const QList<Case> cases{
        {"an empty file", {}, {}, empty},
        {"a file of blanks", " \r\n\t ", {}, empty},
        {"text that is not JSON", "quorvel backup", {}, notBackup},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'), {}, notBackup},
        {"a plain file cut short", goodBytes.left(goodBytes.size() / 2), {}, cutShort},
        {"a plain file of its first brace", "{", {}, cutShort},
        {"a plain file changed in its middle", changedInTheMiddle, {}, changed},
        {"app nested 200,000 arrays deep", "{\"app\": " + nested(200000, "1") + ", \"tables\": {}}", {}, changed},
        {"a row value past the limit",
         "{\"tables\": {\"customers\": [{\"id\": " + nested(300, "") + "}]}}",
         {},
         changed},
        {"nesting within the limit",
         "{\"app\": " + nested(200, "") + ", \"tables\": {}}",
         {},
         QStringLiteral("This is not a Quorvel POS backup.")},
        {"a protected file cut short", sealed.left(sealed.size() - 200), QStringLiteral("pw"), cutShort},
        {"a protected file cut before its payload", sealed.left(sealed.indexOf("\"payload_base64\"")),
         QStringLiteral("pw"), cutShort},
        {"a protected file changed after its first chunk", QByteArray::fromStdString(large.dump(2)),
         QStringLiteral("pw"), sealFails},
        {"a protected header out of its limits", QByteArray::fromStdString(header.dump(2)), QStringLiteral("pw"),
         sealFails},
    };
    addProduct(db, QStringLiteral("p-1"), QStringLiteral("Soap"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own, d1.json, d2.json and so on, so no case reads what an
        // earlier one left.
        const auto file = writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("d%1.json").arg(++n)), c.text);
        auto s = service();
        EXPECT_EQ(errorOf([&] { s.previewFile(file, c.password); }), c.message);
        BackupRestoreOptions options;
        options.password = c.password;
        // The import must give the same reason as the preview, and the log must repeat it. The
        // product added above has to survive each attempt.
        EXPECT_EQ(errorOf([&] { s.importFile(file, options); }), c.message);
        EXPECT_EQ(lastRestoreResult(), QStringLiteral("failed|") + c.message);
        EXPECT_EQ(test::countRows(db, QStringLiteral("products")), 1);
    }
}

TEST_F(BackupRestoreTest, RestoresLeftOpenByAnEarlierRunAreClosedAsInterrupted) {
    // Holds the two states a row is left in and the two it must have after the clean-up, so rows
    // that are to stay untouched are listed with equal pairs.
    struct Case {
        const char* result;
        const char* validation;
        const char* resultAfter;
        const char* validationAfter;
    };
    // A restore that had not finished its validation is closed with the validation failed, while
    // one that had passed keeps that result. Rows that were already completed or failed must not
    // change.
    const QList<Case> cases{{"started", "pending", "interrupted", "failed"},
                            {"validating", "passed", "interrupted", "passed"},
                            {"completed", "passed", "completed", "passed"},
                            {"failed", "failed", "failed", "failed"}};
    // The rows are inserted directly, without a restore that would prepare the table, so the
    // schema is made sure of first.
    db.ensureBackupComplianceSchema();
    int n = 0;
    for (const Case& c : cases)
        test::insertRow(db.instance(), QStringLiteral("restore_logs"),
                        {{QStringLiteral("restore_id"), QStringLiteral("RST-%1").arg(++n)},
                         {QStringLiteral("result"), QString::fromLatin1(c.result)},
                         {QStringLiteral("validation_status"), QString::fromLatin1(c.validation)},
                         {QStringLiteral("message"), QStringLiteral("as left")},
                         {QStringLiteral("started_at"), QStringLiteral("2025-03-09T08:00:00.000")}});
    service().recoverInterruptedJobs();
    // Starts the numbering again, so that RST-1 to RST-4 meet the same cases in the same order as
    // when they were inserted.
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        const auto row = db.rawQuery(QStringLiteral("SELECT * FROM restore_logs WHERE restore_id = ?"),
                                     {QStringLiteral("RST-%1").arg(++n)})
                             .value(0);
        EXPECT_EQ(row.value(QStringLiteral("result")).toString(), QString::fromLatin1(c.resultAfter));
        EXPECT_EQ(row.value(QStringLiteral("validation_status")).toString(), QString::fromLatin1(c.validationAfter));
        // Wrapping one side in QByteArray makes this a comparison of the texts. Two plain char
        // pointers would be compared by address.
        const bool closed = QByteArray(c.result) != c.resultAfter;
        EXPECT_EQ(row.value(QStringLiteral("message")).toString(),
                  closed ? QStringLiteral("Restore was interrupted before it finished.") : QStringLiteral("as left"));
        // The rows were inserted without a completion time, so one is expected only where the
        // clean-up closed the row. A finished row does not get one added later.
        EXPECT_EQ(row.value(QStringLiteral("completed_at")).toString().isEmpty(), !closed);
    }
}

}  // namespace
