/*
 * Exports backups from a fixture database and checks what comes out against what was stored. The
 * usual path is to insert rows, call exportJson or exportToFile on the fixture's service, parse
 * the text back and compare it with the seeded values. The traces an export leaves, in backup_logs
 * and audit_logs, are checked next to the document, because an export that fails or is cancelled
 * must leave no entry there. The database, preferences, clock and hasher come from the fixture, so
 * a test's row counts cover its own exports only.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSqlQuery>
#include <limits>

#include "services/backup_format.h"
#include "services/backup_test_support.h"
#include "services/shortcut_service.h"
#include "support/qt_printers.h"

using namespace qpos;
using qpos::backup::ojson;
using qpos::test::errorOf;

namespace {

// Combines the GoogleTest fixture with the backup fixture, whose members (db, prefs, hasher,
// clock, fresh, service()) the tests use unqualified. GoogleTest builds a new object for each
// test, so nothing kept in these members carries over.
struct BackupExportTest : ::testing::Test, test::BackupFixture {
    // Takes the same route as a direct exportJson call and parses the text, so a malformed
    // document fails the test with a parse exception. Tests that need the raw text, for checksums
    // or layout, call exportJson themselves.
    ojson exportDoc(const BackupExportOptions& options = {}) {
        auto s = service();
        return ojson::parse(s.exportJson(options).toStdString());
    }
};

TEST_F(BackupExportTest, SalesOnlyHoldsItsElevenTablesInTheFixedLayout) {
    // The only business row the test adds. It makes the customers table come out with exactly one
    // entry, while the count of eleven tables includes those that are empty.
    test::insertRow(db.instance(), QStringLiteral("customers"),
                    {{QStringLiteral("id"), QStringLiteral("c-1")}, {QStringLiteral("name"), QStringLiteral("Lito")}});
    prefs.setValue(ShortcutService::kPreferenceKey, QStringLiteral("{\"F1\":\"pay\"}"));
    auto s = service();
    BackupExportOptions options;
    options.backupType = QStringLiteral("sales_only");
    // The log is expected to keep the last part of this path as file_name, so /x/sales.json is
    // recorded as sales.json.
    options.destinationPath = QStringLiteral("/x/sales.json");
    const QString text = s.exportJson(options);
    const ojson doc = ojson::parse(text.toStdString());

    // Two-space indentation, members in their fixed order.
    EXPECT_EQ(text.toStdString(), doc.dump(2));
    // Keys are gathered in document order and compared as a vector, so a moved member fails the
    // test just as a lost or added one does.
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> expected{"app",
                                            "app_version",
                                            "backup_version",
                                            "schema_version",
                                            "database_schema_version",
                                            "created_at",
                                            "exported_at",
                                            "backup_type",
                                            "platform",
                                            "coverage",
                                            "includes_files",
                                            "tables_included",
                                            "warnings",
                                            "tables",
                                            "files",
                                            "shortcut_settings",
                                            "notes",
                                            "embedded_file_count"};
    EXPECT_EQ(keys, expected);
    // The version numbers are written out rather than taken from constants. Raising a version
    // therefore fails here until the expected value is changed on purpose.
    EXPECT_EQ(doc["backup_version"], 5);
    EXPECT_EQ(doc["schema_version"], 38);
    EXPECT_EQ(doc["database_schema_version"], 38);
    // The time comes from the fixture's clock, which makes an exact comparison possible.
    EXPECT_EQ(doc["created_at"], "2025-03-10T09:30:00.000");
    EXPECT_EQ(doc["includes_files"], true);
    // The table map and the list of names must agree. A table left out of either one breaks one of
    // these two counts.
    EXPECT_EQ(doc["tables"].size(), 11u);
    EXPECT_EQ(doc["tables_included"].size(), 11u);
    EXPECT_TRUE(doc["files"]["items"].empty());
    EXPECT_TRUE(doc["files"]["missing"].empty());
    EXPECT_EQ(doc["embedded_file_count"], 0);
    EXPECT_EQ(doc["tables"]["customers"].size(), 1u);
    EXPECT_EQ(doc["tables"]["customers"][0]["name"], "Lito");
    // The shortcut setting travels as a string that holds JSON, not as a nested object, so its
    // inner quotes must come back exactly as stored.
    EXPECT_EQ(doc["shortcut_settings"]["pos_shortcut_assignments_v1"], "{\"F1\":\"pay\"}");

    const auto logs = db.rawQuery(QStringLiteral("SELECT * FROM backup_logs"));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].value(QStringLiteral("status")).toString(), QStringLiteral("created"));
    EXPECT_EQ(logs[0].value(QStringLiteral("file_name")).toString(), QStringLiteral("sales.json"));
    // The checksum is taken over the exact text returned to the caller. The size below is counted
    // in UTF-8 bytes, which differs from QString::size() as soon as the text holds a character
    // outside ASCII.
    EXPECT_EQ(logs[0].value(QStringLiteral("checksum")).toString(), backup::checksum(text));
    EXPECT_EQ(logs[0].value(QStringLiteral("file_size")).toLongLong(), text.toUtf8().size());
    EXPECT_EQ(test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = ? AND reason = ?"),
                              {QStringLiteral("BACKUP_CREATED"), QStringLiteral("Sales only backup exported.")}),
              1);
}

// A type the exporter does not know is not refused. Its name is kept in backup_type, while the
// table set and the audit wording are those of a full backup.
TEST_F(BackupExportTest, UnknownTypeExportsEveryTableUnderItsOwnName) {
    BackupExportOptions options;
    options.backupType = QStringLiteral("everything");
    const ojson doc = exportDoc(options);
    EXPECT_EQ(doc["backup_type"], "everything");
    // Compared with the list for this database instead of a fixed number, so a new table in the
    // schema needs no change here.
    EXPECT_EQ(doc["tables"].size(), static_cast<size_t>(backup::fullBackupTables(db.instance()).size()));
    EXPECT_EQ(test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("reason = ?"),
                              {QStringLiteral("Full system backup exported.")}),
              1);
}

TEST_F(BackupExportTest, CredentialsLeaveOnlyInHashedForm) {
    const QString current = hasher.hashPassword(QStringLiteral("secret-1"));
    // This user's password is already a hash and must leave unchanged. Hashing it a second time
    // would make the restored login fail.
    test::insertRow(db.instance(), QStringLiteral("users"),
                    {{QStringLiteral("id"), QStringLiteral("u-a")},
                     {QStringLiteral("name"), QStringLiteral("A")},
                     {QStringLiteral("username"), QStringLiteral("a")},
                     {QStringLiteral("password"), current},
                     {QStringLiteral("role"), QStringLiteral("cashier")}});
    // This user still has a plain password and a plain PIN. Both have to be replaced by hashes on
    // their way out, without the user being dropped from the backup.
    test::insertRow(db.instance(), QStringLiteral("users"),
                    {{QStringLiteral("id"), QStringLiteral("u-b")},
                     {QStringLiteral("name"), QStringLiteral("B")},
                     {QStringLiteral("username"), QStringLiteral("b")},
                     {QStringLiteral("password"), QStringLiteral("plain pw")},
                     {QStringLiteral("role"), QStringLiteral("cashier")},
                     {QStringLiteral("pin"), QStringLiteral("1234")},
                     {QStringLiteral("pin_hash"), QString(QLatin1String(""))}});
    BackupExportOptions options;
    options.backupType = QStringLiteral("settings_only");
    const ojson doc = exportDoc(options);
    std::map<std::string, ojson> byId;
    // Rows are looked up by id, so neither their order nor other users in the table matter.
    for (const auto& row : doc["tables"]["users"]) byId[row["id"].get<std::string>()] = row;
    EXPECT_EQ(byId["u-a"]["password"], current.toStdString());
    const QString exportedPassword = QString::fromStdString(byId["u-b"]["password"].get<std::string>());
    EXPECT_TRUE(exportedPassword.startsWith(QLatin1String("pbkdf2_sha256:")));
    // The hash is checked by verifying the old password against it, which proves that the user can
    // still log in after a restore. A prefix check alone would accept a hash of the wrong text.
    EXPECT_TRUE(hasher.passwordMatches(exportedPassword, QStringLiteral("plain pw")));
    EXPECT_EQ(byId["u-b"]["pin"], "");
    const QString pinHash = QString::fromStdString(byId["u-b"]["pin_hash"].get<std::string>());
    EXPECT_TRUE(pinHash.startsWith(QLatin1String("pbkdf2_sha256:")));
    EXPECT_TRUE(hasher.passwordMatches(pinHash, QStringLiteral("1234")));
    // Searches the whole document and not just the users table, so a plain copy of the password in
    // any other member is caught too.
    EXPECT_EQ(QString::fromStdString(doc.dump()).indexOf(QLatin1String("plain pw")), -1);
}

TEST_F(BackupExportTest, EmbedsOnlyMediaFolderFilesAndListsTheRest) {
    const QString inside =
        writeFile(QDir(appData(QStringLiteral("product_images"))).filePath(QStringLiteral("p1.png")), "PNGDATA");
    // This file exists and lies under the application-data folder, but not in a media folder. It
    // shows that being readable is not enough for a file to be embedded.
    const QString outside =
        writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("elsewhere/logo.png")), "LOGO");
    const QString gone = QDir(appData(QStringLiteral("product_images"))).filePath(QStringLiteral("gone.png"));
    // The same picture is named twice, once with a leading blank in image_path and once in
    // variant_images, where entries have the form label::path and are separated by a bar. It must
    // still become one item, with both usages joined. The Blue entry names a file that was not
    // written.
    test::insertRow(
        db.instance(), QStringLiteral("products"),
        {{QStringLiteral("id"), QStringLiteral("p-1")},
         {QStringLiteral("name"), QStringLiteral("Soap")},
         {QStringLiteral("image_path"), QStringLiteral(" ") + inside},
         {QStringLiteral("variant_images"), QStringLiteral("Red::") + inside + QStringLiteral("|Blue::") + gone}});
    // A web address is not a local file. The counts below show that it appears neither among the
    // embedded items nor among the missing ones.
    test::insertRow(db.instance(), QStringLiteral("products"),
                    {{QStringLiteral("id"), QStringLiteral("p-2")},
                     {QStringLiteral("name"), QStringLiteral("Web")},
                     {QStringLiteral("image_path"), QStringLiteral("https://cdn.example/p.png")}});
    db.execute(QStringLiteral("UPDATE settings SET receipt_logo_path = ?"), {outside});

    const ojson doc = exportDoc();
    const ojson& items = doc["files"]["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["source_path"], inside.toStdString());
    EXPECT_EQ(items[0]["usage"], "product_image, product_variant_image");
    EXPECT_EQ(items[0]["file_name"], "p1.png");
    EXPECT_EQ(items[0]["extension"], ".png");
    // PNGDATA is seven bytes long. The size and the digest describe the raw content, not its
    // longer Base64 form.
    EXPECT_EQ(items[0]["size_bytes"], 7);
    EXPECT_EQ(items[0]["sha256"], backup::sha256Hex("PNGDATA").toStdString());
    EXPECT_EQ(items[0]["content_base64"], QByteArray("PNGDATA").toBase64().toStdString());
    // Collected by path, so the checks do not depend on the order in which the exporter lists
    // missing files.
    std::map<std::string, std::string> reasons;
    for (const auto& m : doc["files"]["missing"])
        reasons[m["source_path"].get<std::string>()] = m["reason"].get<std::string>();
    // The size is read before the lookups below, because operator[] on a map adds an entry for a
    // path that is absent.
    EXPECT_EQ(reasons.size(), 2u);
    EXPECT_EQ(reasons[gone.toStdString()], "File not found.");
    EXPECT_EQ(reasons[outside.toStdString()], "File is outside the application's media folders.");
    ASSERT_EQ(doc["warnings"].size(), 2u);
    // The count of 2 is gone.png plus elsewhere/logo.png. The web address is not counted.
    EXPECT_EQ(doc["warnings"][1], "2 referenced file(s) could not be embedded.");
    EXPECT_EQ(doc["embedded_file_count"], 1);
}

TEST_F(BackupExportTest, ProtectedExportUsesTheModernEnvelope) {
    auto s = service();
    BackupExportOptions options;
    options.encrypted = true;
    // A password of blanks counts as none. The refusal has to come before anything is logged,
    // which the two zero counts below confirm.
    options.password = QStringLiteral("   ");
    EXPECT_EQ(errorOf([&] { s.exportJson(options); }), QStringLiteral("Backup password is required."));
    EXPECT_EQ(test::countRows(db, QStringLiteral("backup_logs")), 0);
    EXPECT_EQ(test::countRows(db, QStringLiteral("audit_logs"), QStringLiteral("action = ?"),
                              {QStringLiteral("BACKUP_CREATED")}),
              0);

    // Blanks around a real password are accepted. Only a password that is nothing but blanks is
    // refused.
    options.password = QStringLiteral(" pass word ");
    const QString a = s.exportJson(options);
    clock.advance(std::chrono::seconds(1));
    // The same data and password are exported again so that the two salts can be compared further
    // down. Equal salts would give both files the same key.
    const QString b = s.exportJson(options);
    const ojson env = ojson::parse(a.toStdString());
    EXPECT_EQ(a.toStdString(), env.dump(2));
    EXPECT_EQ(env["backup_encrypted"], true);
    EXPECT_EQ(env["backup_version"], 5);
    EXPECT_EQ(env["encryption"]["method"], "argon2id_xchacha20poly1305_v1");
    // Looked up with find because env is const, and operator[] on a const JSON object must not be
    // given a key that is absent.
    EXPECT_EQ(env.find("tables"), env.end());
    EXPECT_NE(env["encryption"]["salt"], ojson::parse(b.toStdString())["encryption"]["salt"]);
    EXPECT_EQ(a.indexOf(QLatin1String("Local Storage")), -1);
    // Ordered by id, so the first row belongs to the first export, a, whose checksum is compared
    // below.
    const auto logs = db.rawQuery(QStringLiteral("SELECT * FROM backup_logs ORDER BY id"));
    ASSERT_EQ(logs.size(), 2);
    // The checksum covers the envelope as handed out, not the plain document inside it, so it can
    // be verified without the password.
    EXPECT_EQ(logs[0].value(QStringLiteral("checksum")).toString(), backup::checksum(a));
    EXPECT_EQ(logs[0].value(QStringLiteral("encrypted")).toInt(), 1);
}

TEST_F(BackupExportTest, FileExportIsOwnerOnlyAndCancelledExportLeavesNoFile) {
    auto s = service();
    const QString path = QDir(fresh.appData().path()).filePath(QStringLiteral("out/b.json"));
    // The test creates the folder first, so the only reason left for the first export to fail is
    // the cancellation.
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::atomic_bool cancel{true};
    BackupControl control;
    // The control keeps a pointer to the flag, so the flag must outlive it. Clearing the flag
    // later is enough to use the same control again.
    control.cancel = &cancel;
    EXPECT_EQ(errorOf([&] { s.exportToFile(path, {}, control); }), BackupService::kCancelledMessage);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(test::countRows(db, QStringLiteral("backup_logs")), 0);

    cancel = false;
    double last = 0;
    // Only the last fraction is kept. It must reach 1.0, so that a progress bar does not stop
    // short of its end.
    control.progress = [&](const QString&, double f) { last = f; };
    const auto outcome = s.exportToFile(path, {}, control);
    EXPECT_DOUBLE_EQ(last, 1.0);
    // Computed again from the bytes on disk, which ties the reported checksum to the file rather
    // than to the text in memory.
    EXPECT_EQ(outcome.checksum, backup::sha256Hex(readFile(path)));
#ifndef Q_OS_WIN
    // Masks out the group and other read bits and expects none of them to be set. Windows is left
    // out, since its file permissions do not follow this scheme.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
#endif
    const auto logs = db.rawQuery(QStringLiteral("SELECT destination_path FROM backup_logs"));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].value(QStringLiteral("destination_path")).toString(), path);
}

// The history names a backup only once its file is there: a file that cannot
// be finished (its folder went away while it was written) leaves no entry.
TEST_F(BackupExportTest, ABackupWhoseFileIsNotWrittenStaysOutOfTheHistory) {
    auto s = service();
    const QString folder = QDir(fresh.appData().path()).filePath(QStringLiteral("gone"));
    const QString path = QDir(folder).filePath(QStringLiteral("b.json"));
    QDir().mkpath(folder);
    BackupControl control;
    bool removed = false;
    // Removes the folder at the first progress call, which happens while the export is running.
    // The flag turns true only if the removal worked, so a failed removal is tried again at the
    // next call.
    control.progress = [&](const QString&, double) {
        if (!removed) removed = QDir(folder).removeRecursively();
    };
    EXPECT_NE(errorOf([&] { s.exportToFile(path, {}, control); }), "");
    // Without this check the test could pass on an error that has nothing to do with the missing
    // folder.
    EXPECT_TRUE(removed);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(test::countRows(db, QStringLiteral("backup_logs")), 0);
    EXPECT_EQ(s.healthSummary().value(QStringLiteral("last_successful")).toString(), "");
}

// A stored number JSON cannot hold stops the backup by its row: no file, no
// history entry, never a null that would come back as a missing value.
TEST_F(BackupExportTest, AStoredNonFiniteNumberStopsTheBackupByItsRow) {
    // The value is bound as a parameter, so it reaches the column as a real infinity. NaN would
    // not serve here, because SQLite stores it as NULL.
    db.execute(
        QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                       "discount_total, tax_total, "
                       "grand_total, payment_method, cash_received, change_amount, status, sync_status, created_at) "
                       "VALUES ('s-inf', 'SI-1', 'c-1', 'Carla', 0, 0, 0, ?, 'cash', 0, 0, 'completed', 'pending', "
                       "'2026-03-04T09:00:00.000')"),
        {std::numeric_limits<double>::infinity()});
    auto s = service();
    const QString path = QDir(fresh.appData().path()).filePath(QStringLiteral("inf/b.json"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The message has to name the column, the table and the row id, since that is what the user
    // needs to find and correct the value.
    EXPECT_EQ(errorOf([&] { s.exportToFile(path, {}, {}); }),
              "Cannot back up: \"grand_total\" of transactions row \"s-inf\" is not a finite number.");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(test::countRows(db, QStringLiteral("backup_logs")), 0);
}

}  // namespace
