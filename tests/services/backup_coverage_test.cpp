// A full backup holds the whole shop: every table of the schema but the named
// exclusions, so that a restore into an empty database gives the same shop.
#include <gtest/gtest.h>

#include <QSet>

#include "services/backup_format.h"
#include "services/backup_test_support.h"

using namespace qpos;
using qpos::backup::ojson;

namespace {

// Reads the tables from the database itself, so a table added to the schema enters these tests
// unasked. The NOT LIKE leaves out SQLite's own tables, such as sqlite_sequence.
QStringList schemaTables(AppDatabase& db) {
    QStringList out;
    for (const QVariantMap& r : db.rawQuery(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name")))
        out << r.value(QStringLiteral("name")).toString();
    return out;
}

QSet<QString> asSet(const QStringList& list) { return QSet<QString>(list.cbegin(), list.cend()); }

// One row for a table, a value for every column from its declared type and
// names, unique enough not to meet the seeded rows.
QVariantMap generatedRow(AppDatabase& db, const QString& table) {
    // The row depends only on the table's columns, so a second call gives an equal row. The
    // restore test relies on this to recognise the row it inserted earlier.
    QVariantMap row;
    int n = 0;
    for (const QVariantMap& c : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        const QString name = c.value(QStringLiteral("name")).toString();
        const QString type = c.value(QStringLiteral("type")).toString().toUpper();
        ++n;
        // The column's position keeps the numbers apart: as third column an INTEGER gets 900003
        // and a REAL 15.5. Any other type, or none, gets text such as gen-later_feature_rows-note.
        if (type.contains(QLatin1String("INT")))
            row.insert(name, 900000 + n);
        else if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
                 type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("NUM")))
            row.insert(name, 12.5 + n);
        else
            row.insert(name, QStringLiteral("gen-%1-%2").arg(table, name));
    }
    if (table == QLatin1String("users")) {
        // Stored as the backup carries them: hashed, no legacy PIN.
        row.insert(QStringLiteral("password"), QStringLiteral("sha256:") + QString(64, QLatin1Char('a')));
        row.insert(QStringLiteral("pin"), QString(QLatin1String("")));
    }
    return row;
}

// The rows helper sorts by rowid, so two lists are equal only if the rows also stand in the same
// order. A table made WITHOUT ROWID would make that query fail.
struct BackupCoverageTest : ::testing::Test, test::BackupFixture {
    QList<QVariantMap> rows(AppDatabase& target, const QString& table) {
        return target.rawQuery(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
    }
    // Makes a database with the schema but none of the shop's rows, in the test's temporary
    // folder. The name has to be new for each target, or the file of an earlier one would be
    // opened again.
    std::unique_ptr<AppDatabase> emptyTarget(const QString& name) {
        auto target = std::make_unique<AppDatabase>(QDir(fresh.appData().path()).filePath(name));
        target->initialize();
        target->repairSchema();
        return target;
    }
};

// The backed-up tables and the exclusions must split the schema exactly: no table in both, none in
// neither. A new table that is left out of the backup without being named as excluded fails here.
TEST_F(BackupCoverageTest, EveryTableOfTheSchemaIsBackedUpOrNamedAsExcluded) {
    const QStringList all = schemaTables(db);
    const QStringList backedUp = backup::fullBackupTables(db.instance());
    const QSet<QString> excluded = asSet(backup::excludedTables());
    // The exclusions name tables that exist, and nothing is both.
    for (const QString& t : backup::excludedTables()) EXPECT_TRUE(all.contains(t)) << t.toStdString();
    // Together with the next check this puts each table on exactly one side: the intersection is
    // empty and the union is the whole schema.
    EXPECT_TRUE((asSet(backedUp) & excluded).isEmpty());
    EXPECT_EQ(asSet(backedUp) | excluded, asSet(all));
    // The sets above hide duplicates, so the list is measured against its own set; a table listed
    // twice would make it longer.
    EXPECT_EQ(backedUp.size(), asSet(backedUp).size());

    // The tables that shop owners lost before, among them.
    for (const char* t : {"customer_ledger_entries",
                          "refund_transactions",
                          "void_transactions",
                          "tax_breakdowns",
                          "correction_sequences",
                          "purchase_orders",
                          "purchase_order_items",
                          "suppliers",
                          "supplier_payables",
                          "supplier_ledger_entries",
                          "x_readings",
                          "z_readings",
                          "x_reading_sequences",
                          "z_reading_sequences",
                          "bir_profiles",
                          "compliance_settings",
                          "product_expiry_batches",
                          "module_branch_inventory_balances",
                          "product_branch_assignments",
                          "user_pin_fingerprints",
                          "app_metadata",
                          "stock_transfers",
                          "queue_tickets",
                          "kiosk_orders"})
        EXPECT_TRUE(backedUp.contains(QString::fromLatin1(t))) << t;

    // A table made after this build joins the backup without a change here.
    db.execute(QStringLiteral("CREATE TABLE later_feature_rows (id TEXT PRIMARY KEY, note TEXT)"));
    // The list is worked out from the database passed in, so the table created a moment ago is
    // already in it.
    EXPECT_TRUE(backup::fullBackupTables(db.instance()).contains(QStringLiteral("later_feature_rows")));

    const ojson doc = ojson::parse(service().exportJson().toStdString());
    QStringList included;
    for (const auto& t : doc["tables_included"]) included << QString::fromStdString(t.get<std::string>());
    // Compared as lists, so the document must name the tables in the same order as
    // fullBackupTables, and the table made above must be among them.
    EXPECT_EQ(included, backup::fullBackupTables(db.instance()));
    EXPECT_EQ(doc["backup_version"], 5);
}

// Puts a generated row into the tables of one database, exports it, imports the text into a fresh
// one and compares table by table. What counts as the same differs for four kinds of table:
// app_metadata, excluded tables, kept logs and the rest.
TEST_F(BackupCoverageTest, ARestoreIntoAnEmptyDatabaseGivesTheSameShop) {
    db.execute(QStringLiteral("CREATE TABLE later_feature_rows (id TEXT PRIMARY KEY, note TEXT)"));
    const QStringList all = schemaTables(db);
    for (const QString& t : all) {
        // Left out because its rows are keys with a meaning of their own; the two inserts after
        // the loop give it known ones.
        if (t == QLatin1String("app_metadata")) continue;
        // Excluded tables get a row too, or the check that such rows stay behind would have
        // nothing to find.
        test::insertRow(db.instance(), t, generatedRow(db, t));
    }
    db.execute(
        QStringLiteral("INSERT INTO app_metadata (key, value) VALUES ('pin_fingerprint_salt', 'salt-of-shop') "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    // A key that belongs to the device alone. It is exported from a database that has it, so its
    // absence in the target shows that the metadata is not copied wholesale.
    db.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES ('device_only_marker', 'here')"));
    const QString text = service().exportJson();

    auto target = emptyTarget(QStringLiteral("empty.db"));
    // The target's own setup does not create this table, so it is made by hand, with the same
    // columns as in the source.
    target->execute(QStringLiteral("CREATE TABLE later_feature_rows (id TEXT PRIMARY KEY, note TEXT)"));
    // Read before the import, as the revision found afterwards must still be the target's own and
    // not one brought by the backup.
    const QString targetRevision =
        target->instance()
            .scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_revision'"))
            .toString();
    BackupService restore({*target, &prefs, nullptr, &user, &hasher, &clock});
    BackupRestoreOptions options;
    options.confirmAccessReplace = true;
    const auto file = writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("shop.json")), text.toUtf8());
    const BackupImportResult result = restore.importFile(file, options);
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(QLatin1Char('\n')).toStdString();

    const QSet<QString> excluded = asSet(backup::excludedTables());
    for (const QString& t : all) {
        SCOPED_TRACE(t.toStdString());
        const QList<QVariantMap> source = rows(db, t);
        const QList<QVariantMap> restored = rows(*target, t);
        if (t == QLatin1String("app_metadata")) {
            // Reads one key; a key that is not there gives an empty string, which is what
            // device_only_marker is expected to be.
            auto value = [&](AppDatabase& d, const char* key) {
                return d.instance()
                    .scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), {QString::fromLatin1(key)})
                    .toString();
            };
            EXPECT_EQ(value(*target, "pin_fingerprint_salt"), QStringLiteral("salt-of-shop"));
            EXPECT_EQ(value(*target, "device_only_marker"), QString());
            EXPECT_EQ(value(*target, "schema_revision"), targetRevision);
        } else if (excluded.contains(t)) {
            // This device's own state stays its own.
            const QVariantMap generated = generatedRow(db, t);
            // The target may have rows of its own in an excluded table, so the check is not for an
            // empty table but for the absence of the generated row, built again from the same
            // columns.
            for (const QVariantMap& r : restored) EXPECT_NE(r, generated);
        } else if (backup::keptLogTables().contains(t)) {
            // The trail keeps this device's rows and gains the backup's.
            for (const QVariantMap& r : source) EXPECT_TRUE(restored.contains(r));
        } else {
            // Everything else must match in full, seeded rows, values and order included; an extra
            // row left in the target fails as much as a lost one.
            EXPECT_EQ(restored, source);
        }
    }
}

// Fingerprints compare only under the salt they were made with: which salt a
// restore leaves, and whether the backup's fingerprints come with it.
TEST_F(BackupCoverageTest, PinFingerprintsComeOnlyWithTheSaltTheyWereMadeWith) {
    db.execute(
        QStringLiteral("INSERT INTO app_metadata (key, value) VALUES ('pin_fingerprint_salt', 'shop-salt') "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    // The backup holds one fingerprint, made under shop-salt and owned by a user the target does
    // not have, so its row can be told from the device's own.
    test::insertRow(db.instance(), QStringLiteral("user_pin_fingerprints"),
                    {{QStringLiteral("user_id"), QStringLiteral("u-from-backup")},
                     {QStringLiteral("pin_hash"), QStringLiteral("h1")},
                     {QStringLiteral("fingerprint"), QStringLiteral("fp1")},
                     {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T00:00:00.000")}});
    const QString text = service().exportJson();

    // One state of the device before the restore and what must be left after it. The backup is the
    // same for each case.
    struct Case {
        const char* name;
        QString deviceSalt;         // "" : none stored
        bool deviceHasFingerprint;  // one fingerprint of the device's own user
        bool replace;
        QString saltAfter;
        bool backupFingerprintKept;
    };
    // The device's salt wins in just one case: it differs, a fingerprint already depends on it,
    // and replace is off. Then own-salt stays and fp1 is dropped, as it could not be compared
    // under that salt. With no fingerprint on the device, or with replace on, shop-salt takes over
    // and fp1 comes along.
    const QList<Case> cases{
        {"device without a salt", {}, false, false, QStringLiteral("shop-salt"), true},
        {"the same salt", QStringLiteral("shop-salt"), true, false, QStringLiteral("shop-salt"), true},
        {"another salt, no fingerprints", QStringLiteral("own-salt"), false, false, QStringLiteral("shop-salt"), true},
        {"another salt in use", QStringLiteral("own-salt"), true, false, QStringLiteral("own-salt"), false},
        {"another salt in use, replaced", QStringLiteral("own-salt"), true, true, QStringLiteral("shop-salt"), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives salt-1.db to salt-5.db, so no case sees the salt or fingerprints that
        // an earlier one left.
        auto target = emptyTarget(QStringLiteral("salt-%1.db").arg(++n));
        target->ensureSignInGuardSchema();
        // An empty salt means that the case writes none, leaving the target as its setup made it.
        // The upsert works whether or not the key is already there.
        if (!c.deviceSalt.isEmpty())
            target->execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES ('pin_fingerprint_salt', ?) "
                                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                            {c.deviceSalt});
        if (c.deviceHasFingerprint)
            test::insertRow(target->instance(), QStringLiteral("user_pin_fingerprints"),
                            {{QStringLiteral("user_id"), QStringLiteral("u-device")},
                             {QStringLiteral("pin_hash"), QStringLiteral("h2")},
                             {QStringLiteral("fingerprint"), QStringLiteral("fp2")},
                             {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T00:00:00.000")}});
        BackupService restore({*target, &prefs, nullptr, &user, &hasher, &clock});
        BackupRestoreOptions options;
        options.replace = c.replace;
        options.confirmAccessReplace = true;
        // The file is written anew with the same text each time; only the target and the replace
        // option differ between cases.
        const auto file = writeFile(QDir(fresh.appData().path()).filePath(QStringLiteral("salt.json")), text.toUtf8());
        restore.importFile(file, options);
        EXPECT_EQ(target->instance()
                      .scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'pin_fingerprint_salt'"))
                      .toString(),
                  c.saltAfter);
        // Counts only the backup's user, so the device's own fingerprint cannot be mistaken for
        // one that was restored.
        EXPECT_EQ(test::countRows(*target, QStringLiteral("user_pin_fingerprints"), QStringLiteral("user_id = ?"),
                                  {QStringLiteral("u-from-backup")}),
                  c.backupFingerprintKept ? 1 : 0);
    }
}

}  // namespace
