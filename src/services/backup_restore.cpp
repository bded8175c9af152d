// Restore: preview, compatibility checks and import.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "platform/preference_store.h"
#include "repositories/permission_checker.h"
#include "services/audit_trail_service.h"
#include "services/backup_crypto.h"
#include "services/backup_reader.h"
#include "services/backup_service.h"
#include "services/shortcut_service.h"
#include "utils/app_error.h"
#include "utils/database_failure.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/service_support.h"

namespace qpos {

using backup::json;

namespace {

// A missing key and a JSON null both give the fallback; an empty string counts as present and
// comes back empty. Values that are not strings come back as their JSON text, so the number 7
// reads as "7" and true as "true".
QString textOf(const json& meta, const char* key, const QString& fallback = {}) {
    if (!meta.contains(key) || meta.at(key).is_null()) return fallback;
    const json& v = meta.at(key);
    return v.is_string() ? backup::qstr(v.get_ref<const std::string&>()) : backup::qstr(v.dump());
}

bool present(const json& meta, const char* key) { return meta.contains(key) && !meta.at(key).is_null(); }

// Nullopt stands for both "not stated" and "not readable as a whole number", and checkScan then
// skips the comparison. Strings are trimmed first: " 12 " gives 12, while "12a", an empty string
// or a value beyond 64 bits gives nothing.
std::optional<qint64> metaInt(const json& meta, const char* key) {
    if (!present(meta, key)) return std::nullopt;
    const json& v = meta.at(key);
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_float()) return wholeInt64Of(v.get<double>());
    bool ok = false;
    const qlonglong n =
        (v.is_string() ? backup::qstr(v.get<std::string>()) : backup::qstr(v.dump())).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// The schema generation as the compatibility check reads it.
std::optional<qint64> compatSchema(const json& meta) {
    // The choice goes by presence, not by readability: a schema_version that is there but cannot
    // be read gives nullopt and does not fall through to database_schema_version.
    return present(meta, "schema_version") ? metaInt(meta, "schema_version") : metaInt(meta, "database_schema_version");
}

// Hashes the bytes as they are stored, so for a protected backup this is the digest of the
// envelope, not of the plain document. A file that cannot be opened gives an empty string, which
// lets importFile still write its log row before the read itself fails.
QString fileChecksum(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return QString::fromLatin1(h.result().toHex());
}

// A temporary file holding a backup text, for the text forms of the operations.
std::unique_ptr<QTemporaryFile> textFile(const QString& text) {
    // The returned object owns the file and deletes it when destroyed, so the caller must hold it
    // for as long as the path is in use. The name pattern has to stay in step with the one
    // recoverInterruptedJobs clears away.
    auto f = std::make_unique<QTemporaryFile>(
        QDir(AppDatabase::getWritableAppDataPath()).filePath(QStringLiteral("backup_text_XXXXXX.json")));
    if (!f->open()) throw AppError::plain(QStringLiteral("Unable to read the backup: ") + f->errorString());
    // Access is narrowed before the text goes in, so the content is not written under wider
    // permissions first.
    backup::restrictToOwner(f->fileName());
    f->write(text.toUtf8());
    // The object stays open while others read the file by its path; without the flush they could
    // find text still waiting in this object's buffer.
    f->flush();
    return f;
}

struct ColumnShape {
    QString name;
    QString type;
    bool notNull = false;
    QVariant defaultValue;
};

// Picks the value for a column the backup row lacks: the column's own default, then the listed
// value for this table and column, then NULL where allowed, and last a neutral value by type. A
// NOT NULL BIGINT without the first two gets 0, a DOUBLE 0.0 and a TEXT an empty string.
QVariant fallbackFor(const QString& table, const ColumnShape& c) {
    const QVariant fromDefault = backup::sqliteDefault(c.defaultValue);
    if (fromDefault.isValid()) return fromDefault;
    const QVariant listed = backup::fallbackValue(table, c.name);
    if (listed.isValid()) return listed;
    if (!c.notNull) return QVariant();
    const QString t = c.type.toUpper();
    if (t.contains(QLatin1String("INT"))) return 0;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return 0.0;
    // This string is empty but not null. A null QString would be bound as NULL and break the NOT
    // NULL rule that led here.
    return QString(QLatin1String(""));
}

// Looks for the whole text as a key, so only an exact path match is replaced and everything else
// comes back unchanged. A null value becomes an empty string.
QString rewritten(const QHash<QString, QString>& paths, const json& value) {
    const QString text =
        value.is_null() ? QString()
                        : (value.is_string() ? backup::qstr(value.get<std::string>()) : backup::qstr(value.dump()));
    return paths.value(text, text);
}

// Changes the row in place, before importFile binds its values. Each assignment is guarded by
// contains because writing to a missing key would add it, which would change row.size() and so the
// count of upgraded rows.
void rewriteFilePaths(const QString& table, json& row, const QHash<QString, QString>& paths) {
    if (table == QLatin1String("settings")) {
        if (row.contains("receipt_logo_path"))
            row["receipt_logo_path"] = backup::utf8(rewritten(paths, row["receipt_logo_path"]));
        if (row.contains("order_display_media")) {
            const json& v = row["order_display_media"];
            const std::string text = v.is_string() ? v.get<std::string>() : std::string();
            // With exceptions turned off, unreadable text yields a discarded value rather than a
            // throw. That is not an array, so the column keeps what the backup held.
            const json list = json::parse(text, nullptr, false);
            if (list.is_array()) {
                nlohmann::ordered_json out = nlohmann::ordered_json::array();
                for (const json& e : list) {
                    // Entries that are not objects are left out of the rebuilt list, even when no
                    // path in it changes.
                    if (!e.is_object()) continue;
                    nlohmann::ordered_json copy = nlohmann::ordered_json::parse(e.dump());
                    // file_path wins over filePath unless it is missing or null. The expression
                    // yields a value, not a reference into the entry; binding it to p keeps it
                    // alive to the end of the loop body.
                    const json& p = e.contains("file_path") && !e["file_path"].is_null()
                                        ? e["file_path"]
                                        : (e.contains("filePath") ? e["filePath"] : json());
                    const QString old = p.is_string() ? backup::qstr(p.get<std::string>()) : QString();
                    if (!old.isEmpty() && paths.contains(old)) {
                        copy["file_path"] = backup::utf8(paths.value(old));
                        // Once file_path holds the new place, the other spelling would still carry
                        // the old path, so it goes. Entries whose file is not embedded keep both
                        // members as they were.
                        copy.erase("filePath");
                    }
                    out.push_back(std::move(copy));
                }
                row["order_display_media"] = out.dump();
            }
        }
    } else if (table == QLatin1String("products")) {
        if (row.contains("image_path")) row["image_path"] = backup::utf8(rewritten(paths, row["image_path"]));
        if (row.contains("variant_images") && row["variant_images"].is_string()) {
            // Pieces are split at '|' and each one at its first "::". With
            // "Red::/a/x.png|Blue::/a/y.png" and only /a/x.png embedded, the Red piece gets the
            // new path and Blue stays. A piece without "::" is passed through as it is.
            QStringList pieces = backup::qstr(row["variant_images"].get<std::string>()).split(QLatin1Char('|'));
            for (QString& piece : pieces) {
                const int at = piece.indexOf(QLatin1String("::"));
                if (at < 0) continue;
                const QString path = piece.mid(at + 2);
                if (paths.contains(path)) piece = piece.left(at + 2) + paths.value(path);
            }
            row["variant_images"] = backup::utf8(pieces.join(QLatin1Char('|')));
        }
    }
}

}  // namespace

// What the first read of a backup leaves behind. checkScan judges it, buildPreview describes it,
// and importFile uses it to plan the second read, which brings the rows.
struct BackupService::ScanResult {
    backup::DocumentShape shape;
    bool encrypted = false;
    QString storedChecksum;
    // Holds names only. The contents are decoded again during the second read, so the scan does
    // not keep every embedded file in memory.
    struct Item {
        QString sourcePath;
        QString fileName;
    };
    QList<Item> items;  // decoded entries whose digest matches
    // The first mismatch found. The scan carries on after it, and checkScan raises it last, so a
    // message about a wrong app or a newer version comes first.
    QString digestError;

    // When `tables` is an object, lists at the top level are ignored even if that object is empty.
    // The reference points into this result and is valid only while the result lives.
    const QHash<QString, qint64>& tables() const {
        return shape.tablesIsObject ? shape.tableCounts : shape.legacyCounts;
    }
};

// Reads the whole document once, asking for file entries but not for rows; the row counts come
// with the shape. The range from..to is the share of the overall progress this read fills.
BackupService::ScanResult BackupService::scan(const backup::PlainBackup& plain, const BackupControl& control,
                                              double from, double to) {
    ScanResult result;
    backup::DocumentEvents events;
    events.wantItems = true;
    events.item = [&](json&& item) {
        if (!item.is_object()) return;
        const QString source = textOf(item, "source_path").trimmed();
        const QString content = textOf(item, "content_base64").trimmed();
        if (source.isEmpty() || content.isEmpty()) return;
        const auto decoded =
            QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // An entry with a stray character in its base64 text, or one above the size limit, is
        // skipped without an error. Its source path then gets no replacement, so rows naming it
        // keep the old path.
        if (!decoded || decoded.decoded.size() > backup::kMaxEmbeddedFileBytes) return;
        // An entry that states no digest is accepted on its decoding alone. A stated digest is
        // lower-cased, so the case it was written in does not matter.
        const QString stated = textOf(item, "sha256").trimmed().toLower();
        if (!stated.isEmpty() && stated != backup::sha256Hex(decoded.decoded)) {
            if (result.digestError.isEmpty())
                result.digestError = QStringLiteral("Embedded file %1 does not match its SHA-256 digest.").arg(source);
            return;
        }
        QString name = textOf(item, "file_name");
        // The name is taken from the path only when file_name is missing or null:
        // "C:\pics\logo.png" becomes "logo.png". Backslashes are turned first so that paths from
        // either kind of system split alike.
        if (!present(item, "file_name"))
            name = QString(source).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
        result.items.append({source, name});
    };
    result.shape = backup::readDocument(plain, events, control, from, to);
    return result;
}

// Throws on the first rule the scan breaks and otherwise changes nothing. Both previewFile and
// importFile go through it, so a file the preview refuses is refused by the restore on the same
// grounds.
void BackupService::checkScan(const ScanResult& s) {
    const json& meta = s.shape.meta;
    if (present(meta, "app") && textOf(meta, "app") != QLatin1String(backup::kAppTag))
        throw AppError::state(QStringLiteral("This is not a Quorvel POS backup."));
    // An empty `tables` object passes; only a document with neither that object nor a table list
    // at the top level is refused.
    if (!s.shape.tablesIsObject && s.shape.legacyCounts.isEmpty())
        throw AppError::state(QStringLiteral("Backup tables are missing."));
    // Only a stated, readable version above the supported one is refused. An equal or older one
    // passes, and so does a missing one, which buildPreview then treats as an older backup.
    const auto version = metaInt(meta, "backup_version");
    if (version && *version > backup::kBackupVersion)
        throw AppError::state(
            QStringLiteral(
                "Backup version %1 is newer than this app supports (%2). Please update the app before restoring.")
                .arg(*version)
                .arg(backup::kBackupVersion));
    const auto schema = compatSchema(meta);
    if (schema && *schema > backup::kSchemaVersion)
        throw AppError::state(
            QStringLiteral(
                "Backup schema %1 is newer than this app supports (%2). Please update the app before restoring.")
                .arg(*schema)
                .arg(backup::kSchemaVersion));
    // The shortcut text is parsed only to see whether it can be. It has to happen here because
    // importFile stores the text after the commit, when the rows can no longer be taken back.
    if (meta.contains("shortcut_settings") && meta["shortcut_settings"].is_object()) {
        const json& shortcuts = meta["shortcut_settings"];
        // The temporary byte array behind constData() lives until this full statement ends, which
        // covers the call. Keeping the pointer in a variable of its own would leave it dangling.
        const QString text = textOf(shortcuts, ShortcutService::kPreferenceKey.toUtf8().constData());
        if (!text.trimmed().isEmpty()) {
            try {
                const json parsed = json::parse(backup::utf8(text));
                (void)parsed;
            } catch (const std::exception& e) {
                throw AppError::format(QString::fromUtf8(e.what()));
            }
        }
    }
    if (s.shape.tablesIsObject && !s.shape.tableTypeError.isEmpty())
        throw AppError::format(QStringLiteral("Backup table %1 is not a list.").arg(s.shape.tableTypeError));
    if (!s.digestError.isEmpty()) throw AppError::state(s.digestError);
}

// Builds the preview from the scan alone, without reading the file again, so checkScan should have
// passed first. A table the backup lacks and one it holds empty both show 0 rows, but only the
// first is named in a warning and asks for migration.
BackupImportPreview BackupService::buildPreview(const ScanResult& s, bool encrypted) {
    const json& meta = s.shape.meta;
    BackupImportPreview p;
    const auto& tables = s.tables();
    QStringList missingTables;
    for (const QString& t : backup::fullBackupTables(db_.instance())) {
        const qint64 n = tables.value(t, 0);
        p.tableRowCounts.append({t, n});
        p.totalRows += n;
        if (!tables.contains(t)) missingTables << t;
    }
    p.backupVersion = metaInt(meta, "backup_version");
    // The order of preference is the reverse of compatSchema. If a file states schema_version 10
    // and database_schema_version 12, the preview shows 12 while the compatibility checks work
    // with 10.
    p.schemaVersion = present(meta, "database_schema_version") ? metaInt(meta, "database_schema_version")
                                                               : metaInt(meta, "schema_version");
    p.exportTime = textOf(meta, "exported_at");
    // Lacking any one of these marks the backup as older; it does not have to lack them all.
    const bool legacy = !present(meta, "app") || !present(meta, "backup_version") ||
                        (!present(meta, "schema_version") && !present(meta, "database_schema_version")) ||
                        !s.shape.tablesIsObject;
    const auto schema = compatSchema(meta);
    p.migrationRequired = legacy || (schema && *schema < backup::kSchemaVersion) || !missingTables.isEmpty();
    p.coverageText = present(meta, "coverage") ? textOf(meta, "coverage") : backup::coverageText();
    if (legacy)
        p.warnings << QStringLiteral(
            "This backup is missing current metadata. It will be treated as an older POS backup and upgraded during "
            "restore.");
    if (schema && *schema < backup::kSchemaVersion)
        p.warnings
            << QStringLiteral(
                   "Backup schema %1 is older than current schema %2. Missing fields will receive safe defaults.")
                   .arg(*schema)
                   .arg(backup::kSchemaVersion);
    if (!missingTables.isEmpty())
        p.warnings << QStringLiteral("Tables not in this backup keep their current rows: ") +
                          missingTables.join(QStringLiteral(", ")) + QLatin1Char('.');
    // Only a real JSON true counts. The string "true" or the number 1 leads to the paths-only
    // warning.
    const bool includesFiles =
        meta.contains("includes_files") && meta["includes_files"].is_boolean() && meta["includes_files"].get<bool>();
    if (!includesFiles)
        p.warnings << QStringLiteral(
            "This backup stores product images, receipt logos, and Order Display media as file paths only. If those "
            "files do not exist on this device after restore, the app will show placeholders and you may need to "
            "re-upload them.");
    else if (s.shape.filesIsObject && s.shape.missingIsList && s.shape.missingCount > 0)
        p.warnings << backup::missingFilesWarning();
    p.backupTypeKey = textOf(meta, "backup_type", QStringLiteral("legacy_json"));
    p.platformName = textOf(meta, "platform", QStringLiteral("unknown"));
    p.encrypted = encrypted;
    // Lists access tables even when they hold no rows. This is wider than the test in importFile,
    // which for a merge asks for confirmation only when such a table has rows.
    for (const QString& t : backup::accessControlTables())
        if (tables.contains(t)) p.accessTables << t;
    return p;
}

// Any failure, including one in making the temporary file, gives false. The answer is worked out
// before f goes out of scope and removes the file.
bool BackupService::isEncryptedBackup(const QString& text) {
    try {
        const auto f = textFile(text);
        return backup::probeEnvelope(f->fileName()).encrypted;
    } catch (...) {
        return false;
    }
}

// False also covers a file that is missing or cannot be read, so it does not prove that the file
// is a plain backup.
bool BackupService::isEncryptedBackupFile(const QString& path) {
    try {
        return backup::probeEnvelope(path).encrypted;
    } catch (...) {
        return false;
    }
}

// f has to stay alive across the call, since the preview reads the file by its path.
BackupImportPreview BackupService::preview(const QString& text, const QString& password) {
    const auto f = textFile(text);
    return previewFile(f->fileName(), password);
}

// There is a single read, so it takes the whole progress range. The key goes back in the result:
// passed on in the restore options, it spares importFile from making it again for the same
// envelope.
BackupImportPreview BackupService::previewFile(const QString& path, const QString& password,
                                               const BackupControl& control,
                                               std::shared_ptr<const backup::PayloadKey> key) {
    const backup::PlainBackup plain(path, password, control, key);
    const ScanResult s = scan(plain, control, 0.0, 1.0);
    checkScan(s);
    BackupImportPreview p = buildPreview(s, plain.encrypted());
    p.key = plain.key();
    return p;
}

// Sets only the password and the mode; all other options, the access confirmation among them, keep
// their defaults.
BackupImportResult BackupService::importJson(const QString& text, const QString& password, bool replace) {
    const auto f = textFile(text);
    BackupRestoreOptions options;
    options.password = password;
    options.replace = replace;
    return importFile(f->fileName(), options);
}

// Works in two reads: the first checks the document, the second writes its rows inside one
// transaction. The log row and the safety backup are made before that transaction, so they outlast
// a rollback. A failure before the commit is recorded and thrown again; one after it ends up as a
// warning in the result.
BackupImportResult BackupService::importFile(const QString& path, const BackupRestoreOptions& options,
                                             const BackupControl& control) {
    db_.ensureBackupComplianceSchema();
    BackupImportResult result;
    result.restoreId = backup::recordId(QStringLiteral("RST"), nowMicros());
    // The user's name if there is one, else the id, else an empty string when no user is attached.
    // It also stands in as the approver when the options name none.
    const QString requester =
        user_ ? (user_->currentUserName().isEmpty() ? user_->currentUserId() : user_->currentUserName()) : QString();
    // Written before the permission check and outside the transaction, so refused and failed
    // attempts leave a row too. Its result goes from started to validating to completed or failed;
    // a row stuck in one of the first two is what recoverInterruptedJobs looks for.
    db_.insert(
        QStringLiteral("restore_logs"),
        bindableMap(
            {{QStringLiteral("restore_id"), result.restoreId},
             {QStringLiteral("restore_type"), options.replace ? QStringLiteral("replace") : QStringLiteral("merge")},
             {QStringLiteral("source_backup"), QString()},
             {QStringLiteral("source_checksum"), fileChecksum(path)},
             {QStringLiteral("reason"), QStringLiteral("Manual restore from Settings > Backup & Restore.")},
             {QStringLiteral("requested_by"), requester},
             {QStringLiteral("approved_by"), options.approvedBy.isEmpty() ? requester : options.approvedBy},
             {QStringLiteral("validation_status"), QStringLiteral("pending")},
             {QStringLiteral("result"), QStringLiteral("started")},
             {QStringLiteral("message"), QStringLiteral("Restore validation started.")},
             {QStringLiteral("started_at"), backup::isoNow(now())},
             {QStringLiteral("completed_at"), QString()}}),
        AppDatabase::Conflict::Abort);

    AuditRecordOptions who;
    if (user_) {
        who.userId = user_->currentUserId();
        if (!user_->currentUserName().isEmpty()) who.userName = user_->currentUserName();
        who.role = user_->currentUserRole();
    }
    QString restoredFolder;
    bool committed = false;
    bool rowRefused = false;  // a row's failure already names its table
    try {
        // This check sits inside the try so that a refusal is logged and audited like any other
        // failed restore.
        if (!user_ || !user_->can(kRestorePermission))
            throw AppError::state(QStringLiteral("You do not have permission to restore backups."));
        const backup::PlainBackup plain(path, options.password, control, options.key);
        // The progress range is shared out: 0 to 0.4 for this scan, 0.4 to 0.55 for the safety
        // backup and 0.55 to 1 for the rows. A merge writes no safety backup and jumps from 0.4 to
        // 0.55.
        const ScanResult s = scan(plain, control, 0.0, 0.4);
        checkScan(s);
        const auto& tables = s.tables();

        QStringList access;
        // In replace mode an empty list counts as well, because its table on this device is going
        // to be emptied. In a merge, a table with 0 rows changes nothing and needs neither the
        // role nor the confirmation.
        for (const QString& t : backup::accessControlTables())
            if (tables.contains(t) && (options.replace || tables.value(t) > 0)) access << t;
        if (!access.isEmpty()) {
            // This comes on top of the restore permission: a user who holds that permission under
            // another role can restore only backups that do not touch the access tables.
            const QString role = RoleRegistry::normalize(user_->currentUserRole());
            if (role != QLatin1String("owner") && role != QLatin1String("admin"))
                throw AppError::state(
                    QStringLiteral("Only an owner or admin can restore users, roles, permissions or PINs."));
            if (!options.confirmAccessReplace)
                throw AppError::state(QStringLiteral(
                    "This backup replaces users, roles, permissions or PINs. Confirm the restore again to continue."));
        }
        updateRestoreLog(result.restoreId, QStringLiteral("passed"), QStringLiteral("validating"),
                         QStringLiteral("Backup validation passed."));
        // The last stop before the safety backup and any change to the restored tables.
        if (control.cancelled()) throw AppError::state(kCancelledMessage);

        // The device's present data is written out before a single row is deleted, and a failure
        // here ends the restore. A merge takes no such copy.
        if (options.replace) {
            const QString folder = AppDatabase::getWritableAppDataPath(backup::safetyBackupsFolderName());
            const QString file =
                QDir(folder).filePath(QStringLiteral("pre_restore_backup_") + backup::fileStamp(backup::isoNow(now())) +
                                      QStringLiteral(".json"));
            // The export gets its own control with the same cancel check, while its progress of 0
            // to 1 is squeezed into this step's share: halfway, at 0.5, it reports 0.475.
            BackupControl sub;
            sub.cancel = control.cancel;
            if (control.progress)
                sub.progress = [&control](const QString&, double f) {
                    control.report(QStringLiteral("Writing the safety backup"), 0.4 + 0.15 * f);
                };
            // QSaveFile puts the file in place only on commit, so an export that throws or is
            // cancelled leaves no half-written safety backup under this name.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly))
                throw AppError::plain(QStringLiteral("Unable to write the safety backup: ") + out.errorString());
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const BackupExportOutcome written = writeBackup(out, {}, sub);
            if (!out.commit())
                throw AppError::plain(QStringLiteral("Unable to write the safety backup: ") + out.errorString());
            backup::restrictToOwner(file);
            recordExport({}, written);
            result.safetyBackupPath = file;
        }

        // Maps each embedded file's old path to its new place. It is complete before the second
        // read starts, because rows and files arrive in document order and a row may name a file
        // that has not been written yet.
        QHash<QString, QString> paths;
        if (!s.items.isEmpty()) {
            restoredFolder = QDir(AppDatabase::getWritableAppDataPath(backup::restoredFilesFolderName()))
                                 .filePath(backup::fileStamp(backup::isoNow(now())));
            for (const auto& item : s.items)
                paths.insert(
                    item.sourcePath,
                    QDir(restoredFolder).filePath(backup::safeRestoredFileName(item.fileName, item.sourcePath)));
        }

        // Has to come before the column lists are read below: they decide which columns the INSERT
        // statements name.
        if (!db_.schemaCurrent()) db_.repairSchema();
        SqlRunner& runner = db_.instance();
        const QStringList restorable = backup::restorableTables(runner);
        const QSet<QString> restorableSet(restorable.cbegin(), restorable.cend());
        QHash<QString, QList<ColumnShape>> schema;
        for (const QString& t : restorable) {
            QList<ColumnShape> cols;
            for (const QVariantMap& c : runner.select(QStringLiteral("PRAGMA table_info(") +
                                                      SqlRunner::quoteIdentifier(t) + QLatin1Char(')'))) {
                const QString name = c.value(QStringLiteral("name")).toString();
                if (name.isEmpty()) continue;
                cols.append({name, c.value(QStringLiteral("type")).toString(),
                             c.value(QStringLiteral("notnull")).toInt() == 1, c.value(QStringLiteral("dflt_value"))});
            }
            schema.insert(t, cols);
        }

        // The deletes, the rows and the closing log entry stand or fall together. Any throw in
        // here, whether from a refused row, a damaged document or a cancel, brings the deleted
        // rows back.
        db_.transaction([&] {
            if (options.replace) {
                // Only the tables the backup holds are emptied: a partial
                // backup leaves every other table as it is.
                for (auto it = restorable.crbegin(); it != restorable.crend(); ++it) {
                    // Kept logs are not emptied even if the backup holds them, and neither is a
                    // table for which no columns were found.
                    if (backup::keptLogTables().contains(*it) || !tables.contains(*it) || schema.value(*it).isEmpty())
                        continue;
                    if (*it == QLatin1String(backup::kMetadataTable)) {
                        // The rest of app_metadata describes this device's file.
                        for (const QString& key : backup::sharedMetadataKeys())
                            runner.exec(QStringLiteral("DELETE FROM app_metadata WHERE key = ?"), {key});
                        continue;
                    }
                    runner.exec(QStringLiteral("DELETE FROM ") + SqlRunner::quoteIdentifier(*it));
                }
            }
            // A PIN fingerprint is only comparable with the others under the
            // salt it was made with. The backup's salt is taken when this
            // device has none, the same one, or no fingerprints made under its
            // own; otherwise the device keeps its salt and the backup's
            // fingerprints are left out (each is made again at its holder's
            // next PIN sign-in here).
            const QString deviceSalt = runner.tableExists(QLatin1String(backup::kMetadataTable))
                                           ? runner
                                                 .scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"),
                                                         {QString::fromLatin1(backup::kPinFingerprintSaltKey)})
                                                 .toString()
                                           : QString();
            // Both the salt and this flag are read after the deletes above, so a replace decides
            // by what is left on the device, not by what it held before.
            const bool deviceHasFingerprints =
                runner.tableExists(QLatin1String(backup::kPinFingerprintTable)) &&
                runner.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM user_pin_fingerprints)")).toInt() == 1;
            // Turns true only when an accepted salt row has gone by. Fingerprint rows that come
            // earlier in the document are dropped, so the metadata table has to precede them.
            bool fingerprintsFit = false;
            // One prepared statement for each table, made at its first row and reused for the
            // rest. They live only inside this transaction.
            QHash<QString, std::shared_ptr<QSqlQuery>> statements;
            const bool fromTablesObject = s.shape.tablesIsObject;
            backup::DocumentEvents events;
            events.wantRows = true;
            events.wantItems = !paths.isEmpty();
            events.row = [&](const QString& table, bool legacy, json&& row) {
                // Exactly one source of rows counts. With a `tables` object the top-level lists
                // (legacy true) are skipped; without one, only those lists are taken. Names
                // outside the restorable set stop here, so no table name from the file reaches the
                // SQL unless this device knows it.
                if (legacy == fromTablesObject || !restorableSet.contains(table)) return;
                const QList<ColumnShape>& cols = schema[table];
                if (cols.isEmpty()) return;
                if (table == QLatin1String(backup::kMetadataTable)) {
                    const QString key = textOf(row, "key");
                    // Other metadata keys belong to this device's own database file and are not
                    // carried over.
                    if (!backup::sharedMetadataKeys().contains(key)) return;
                    if (key == QLatin1String(backup::kPinFingerprintSaltKey)) {
                        const QString salt = textOf(row, "value");
                        // Each early return in this branch leaves fingerprintsFit as it was, so a
                        // salt that is turned away also keeps out the fingerprints that follow it.
                        if (salt.trimmed().isEmpty()) return;
                        if (!deviceSalt.trimmed().isEmpty() && deviceSalt != salt && deviceHasFingerprints) return;
                        fingerprintsFit = true;
                    }
                } else if (table == QLatin1String(backup::kPinFingerprintTable) && !fingerprintsFit) {
                    return;
                }
                if (!paths.isEmpty()) rewriteFilePaths(table, row, paths);
                const bool log = backup::keptLogTables().contains(table);
                // The current log rows stay: backup_logs and restore_logs rows
                // from the file get new ids, and any row whose key exists is dropped.
                const bool dropId = log && table != QLatin1String("audit_logs");
                // The reference reaches into the hash, so a statement made below is kept for the
                // table's next row.
                auto& stmt = statements[table];
                if (!stmt) {
                    QStringList names;
                    QStringList marks;
                    for (const ColumnShape& c : cols) {
                        if (dropId && c.name == QLatin1String("id")) continue;
                        names << SqlRunner::quoteIdentifier(c.name);
                        marks << QStringLiteral("?");
                    }
                    // Merge conflict policy: a row from the backup replaces the
                    // rows it collides with (by id or by a unique key), as a
                    // merge restore means; the kept log tables ignore collisions.
                    const QString verb = log ? QStringLiteral("INSERT OR IGNORE") : QStringLiteral("INSERT OR REPLACE");
                    stmt = std::make_shared<QSqlQuery>(runner.connection());
                    // The statement names only columns that exist on this device. Members of the
                    // row that are unknown here are not stored, though they do make the row count
                    // as upgraded.
                    if (!stmt->prepare(verb + QStringLiteral(" INTO ") + SqlRunner::quoteIdentifier(table) +
                                       QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                                       QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                                       QLatin1Char(')')))
                        throwDatabaseFailure(stmt->lastError().databaseText(), stmt->lastQuery());
                }
                int matched = 0;
                int position = 0;
                for (const ColumnShape& c : cols) {
                    // Only a missing member gets the fallback; one that is present is used as it
                    // stands, null included.
                    const auto found = row.find(backup::utf8(c.name));
                    QVariant v;
                    if (found != row.end()) {
                        v = backup::fromJson(*found);
                        ++matched;
                    } else {
                        v = fallbackFor(table, c);
                    }
                    // The same column was left out when the statement was made, and the two must
                    // agree or every later value would land in the wrong column. The skip comes
                    // after the match is counted, so a log row is not taken for an upgraded one
                    // just because its id is dropped.
                    if (dropId && c.name == QLatin1String("id")) continue;
                    stmt->bindValue(position++, v);
                }
                // Both sides must match in full. A row with 5 members for a table of 6 columns
                // counts as upgraded, and so does one with 7 members of which 6 are known.
                if (matched != static_cast<int>(row.size()) || matched != cols.size()) ++result.upgradedRows;
                if (!stmt->exec()) {
                    const AppError failed = databaseFailure(stmt->lastError().databaseText(), stmt->lastQuery());
                    // Tells the outer handler that this message already names the table, so that
                    // it is not replaced by the general one.
                    rowRefused = true;
                    throw failed.restated(QStringLiteral("The backup's %1 could not be restored")
                                              .arg(QString(table).replace(QLatin1Char('_'), QLatin1Char(' '))));
                }
                // Counts statements that ran without error, so a log row ignored because its key
                // exists is included.
                ++result.savedRows;
                if (control.cancelled()) throw AppError::state(kCancelledMessage);
            };
            // Writes an embedded file to its planned place. A failed write only adds a warning:
            // the restore goes on, and rows that name the file still point to the new path.
            events.item = [&](json&& item) {
                const QString source = textOf(item, "source_path").trimmed();
                // Only source paths the scan accepted are in the map, so skipped entries are
                // passed over here as well.
                const auto target = paths.constFind(source);
                if (target == paths.constEnd()) return;
                const auto decoded = QByteArray::fromBase64Encoding(textOf(item, "content_base64").trimmed().toLatin1(),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) return;
                // The folder is made only when there is a file for it. Repeating the call for
                // later files does no harm.
                QDir().mkpath(restoredFolder);
                QSaveFile out(*target);
                if (out.open(QIODevice::WriteOnly) && out.write(decoded.decoded) == decoded.decoded.size() &&
                    out.commit())
                    return;
                result.warnings << QStringLiteral("Unable to write the restored file %1.").arg(*target);
            };
            // The second read drives the two handlers above. They hold references to locals of
            // this block and run only during this call.
            backup::readDocument(plain, events, control, 0.55, 1.0);

            // The log row and the audit entry commit with the rows: a restore
            // is either in the database with both, or not at all.
            updateRestoreLog(result.restoreId, QStringLiteral("passed"), QStringLiteral("completed"),
                             QString::number(result.savedRows) + QStringLiteral(" rows restored."),
                             backup::isoNow(now()));
            AuditRecordOptions done = who;
            done.reason = options.replace ? QStringLiteral("Replace restore completed.")
                                          : QStringLiteral("Merge restore completed.");
            done.afterValue = QVariantMap{{QStringLiteral("imported_rows"), result.savedRows},
                                          {QStringLiteral("migrated_rows"), result.upgradedRows},
                                          {QStringLiteral("restore_id"), result.restoreId}};
            audit_->record(QStringLiteral("BACKUP_RESTORED"), QStringLiteral("backup"), done);
        });
        // From here on the handler below must not undo anything: the rows are in, and they point
        // into the restored folder.
        committed = true;

        // After the commit the data stays restored; what fails here is reported, not undone.
        try {
            // Preferences lie outside the transaction and could not be rolled back with it, so
            // they are set only once the rows are certain to stay.
            if (s.shape.meta.contains("shortcut_settings") && s.shape.meta["shortcut_settings"].is_object()) {
                const QString text =
                    textOf(s.shape.meta["shortcut_settings"], ShortcutService::kPreferenceKey.toUtf8().constData());
                if (!text.trimmed().isEmpty() && preferences_)
                    preferences_->setValue(ShortcutService::kPreferenceKey, text);
            }
        } catch (const std::exception& e) {
            result.warnings << QStringLiteral("Shortcut settings were not restored: ") + errorText(e);
        }
        try {
            // An earlier repair, if one was needed, ran before the backup's rows came in, so it is
            // run again over the restored data.
            db_.resetSchemaMemo();
            db_.repairSchema();
        } catch (const std::exception& e) {
            result.warnings << QStringLiteral("Schema repair after the restore failed: ") + errorText(e);
        }
    } catch (const std::exception& e) {
        if (committed) {
            // The restore itself succeeded; only its closing record failed.
            result.warnings << errorText(e);
            return result;
        }
        // A rollback covers the database but not the disk, so files already written are removed by
        // hand. The safety backup lies elsewhere and stays.
        if (!restoredFolder.isEmpty()) QDir(restoredFolder).removeRecursively();
        const auto* appError = dynamic_cast<const AppError*>(&e);
        // A database failure tells what was not restored; the engine's words go to the log.
        std::optional<AppError> told;
        // The engine's own text goes to the log, while the user gets a restated message. A refused
        // row keeps its wording because it already names the table.
        if (appError && appError->isDatabaseFailure()) {
            qCWarning(lcDb).noquote() << "Backup restore failed:" << errorDetail(e);
            told = rowRefused ? *appError : appError->restated(QStringLiteral("The backup was not restored"));
        }
        const QString message = told ? told->message() : appError ? appError->message() : errorText(e);
        // Recording the failure may fail for the same cause (a full disk):
        // the restore's own failure is still the one told.
        try {
            // The rollback also took back a "completed" entry, if it was reached, but the row
            // itself was inserted before the transaction and is still there to be updated.
            updateRestoreLog(result.restoreId, QStringLiteral("failed"), QStringLiteral("failed"), message,
                             backup::isoNow(now()));
            AuditRecordOptions failed = who;
            failed.reason = QStringLiteral("Backup restore failed.");
            failed.status = QStringLiteral("failed");
            failed.afterValue =
                QVariantMap{{QStringLiteral("restore_id"), result.restoreId}, {QStringLiteral("error"), message}};
            audit_->record(QStringLiteral("RESTORE_FAILED"), QStringLiteral("backup"), failed);
        } catch (const std::exception& recording) {
            qCWarning(lcDb).noquote() << "The failed restore was not recorded:" << errorDetail(recording);
        }
        // The restated error replaces the database failure. Anything else is thrown on as it was,
        // with its own type; the inner handler has ended by then, so the bare throw refers to the
        // restore's failure and not to the recording's.
        if (told) throw *told;
        throw;
    }
    return result;
}

// Must run while no restore or preview is under way: it deletes temporary files by name pattern
// and closes every log row still marked as running, without asking whose they are.
void BackupService::recoverInterruptedJobs() {
    const QDir appData(AppDatabase::getWritableAppDataPath());
    // A temporary file is normally deleted with the object that owns it. These are the ones left
    // when the program ended before that could happen.
    for (const QString& name :
         appData.entryList({QStringLiteral("opened_backup_*.json"), QStringLiteral("backup_text_*.json")}, QDir::Files))
        QFile::remove(appData.filePath(name));
    db_.ensureBackupComplianceSchema();
    db_.transaction([&] {
        // Only a validation still pending turns into failed. A restore that stopped after its
        // checks keeps "passed", so the log shows how far it came.
        db_.instance().exec(
            QStringLiteral("UPDATE restore_logs SET result = 'interrupted', validation_status = CASE "
                           "validation_status WHEN 'pending' THEN 'failed' ELSE validation_status END, message = ?, "
                           "completed_at = ? WHERE result IN ('started', 'validating')"),
            {QStringLiteral("Restore was interrupted before it finished."), backup::isoNow(now())});
    });
}

// Updates the row importFile inserted under this id. An empty completedAt leaves that column
// alone, which is how the "validating" step passes without marking an end. Called inside the
// transaction it commits with the rows; the other calls stand on their own.
void BackupService::updateRestoreLog(const QString& restoreId, const QString& validation, const QString& result,
                                     const QString& message, const QString& completedAt) {
    QVariantMap values{{QStringLiteral("validation_status"), validation},
                       {QStringLiteral("result"), result},
                       {QStringLiteral("message"), message}};
    if (!completedAt.isEmpty()) values.insert(QStringLiteral("completed_at"), completedAt);
    db_.update(QStringLiteral("restore_logs"), bindableMap(values), QStringLiteral("restore_id = ?"), {restoreId});
}

}  // namespace qpos
