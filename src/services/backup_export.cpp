// Export: the backup document written as the rows are read.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include "local_db/app_database.h"
#include "platform/preference_store.h"
#include "repositories/permission_checker.h"
#include "services/audit_trail_service.h"
#include "services/backup_crypto.h"
#include "services/backup_service.h"
#include "services/shortcut_service.h"
#include "utils/app_error.h"
#include "utils/credentials.h"
#include "utils/lenient.h"
#include "utils/service_support.h"

namespace qpos {

using backup::ojson;

namespace {

// Bytes written out, counted and digested on the way.
class CountingSink {
public:
    // Holds only a reference, so the device has to be open for writing and outlive the sink.
    explicit CountingSink(QIODevice& out) : out_(out) {}
    // Writes to the device first and updates hash and size after that succeeds, so both describe
    // just the bytes the device accepted. A size of zero or less is a no-op, and a short write
    // counts as a failure: the document would be cut in the middle.
    void write(const char* data, qsizetype size) {
        if (size <= 0) return;
        if (out_.write(data, size) != size)
            throw AppError::plain(QStringLiteral("Unable to write the backup: ") + out_.errorString());
        hash_.addData(QByteArrayView(data, size));
        size_ += size;
    }
    // Hex SHA-256 of everything written so far. It is the document's checksum only once the last
    // byte has gone through write().
    QString checksum() const { return QString::fromLatin1(hash_.result().toHex()); }
    qint64 size() const { return size_; }

private:
    QIODevice& out_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    qint64 size_ = 0;
};

// nlohmann's two-space form of a value, shifted right by `indent` spaces for
// every line after the first (strings never hold raw line breaks).
std::string dumpAt(const ojson& value, int indent) {
    std::string text = value.dump(2, ' ', false, ojson::error_handler_t::replace);
    if (text.find('\n') == std::string::npos) return text;
    const std::string pad(static_cast<size_t>(indent), ' ');
    std::string out;
    // Room for the text plus an eighth for the padding; a wrong estimate costs a reallocation,
    // nothing else.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        out += c;
        if (c == '\n') out += pad;
    }
    return out;
}

// One local file named by the data. usage collects every role the path was met in, joined by
// commas.
struct ReferencedFile {
    QString path;
    QString usage;
};

// Adds a path once, however many rows name it. index maps the path to its position in files, so
// both must be changed together. A path used as logo and then as product image stays one entry
// with usage "receipt_logo, product_image", and its content is embedded a single time.
void addReference(QList<ReferencedFile>& files, QHash<QString, int>& index, const QVariant& value,
                  const QString& usage) {
    const QString path = value.toString().trimmed();
    // Web and content URIs do not name a file that could be opened by path, so they are neither
    // embedded nor counted as missing.
    if (path.isEmpty() || path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")) ||
        path.startsWith(QLatin1String("content://")))
        return;
    const auto it = index.constFind(path);
    if (it != index.constEnd()) {
        files[*it].usage += QStringLiteral(", ") + usage;
        return;
    }
    index.insert(path, static_cast<int>(files.size()));
    files.append({path, usage});
}

// Reads a JSON array of objects out of a settings column. Text that does not parse, or is not an
// array, adds no reference, and elements that are not objects are passed over.
void addOrderDisplayMedia(QList<ReferencedFile>& files, QHash<QString, int>& index, const QVariant& value) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return;
    for (const QJsonValue& element : doc.array()) {
        if (!element.isObject()) continue;
        const QJsonObject o = element.toObject();
        // Both spellings of the key are accepted. Presence decides, not content: an element with
        // an empty file_path is skipped by addReference even if filePath holds a value.
        const QJsonValue p = o.contains(QLatin1String("file_path")) ? o.value(QLatin1String("file_path"))
                                                                    : o.value(QLatin1String("filePath"));
        addReference(files, index, p.toVariant(), QStringLiteral("order_display_media"));
    }
}

// The column packs label and path pairs into one text: "Red::/a/red.png|Blue::/a/blue.png" gives
// the two paths /a/red.png and /a/blue.png. Pieces without "::" carry no path and are skipped.
void addVariantImages(QList<ReferencedFile>& files, QHash<QString, int>& index, const QVariant& value) {
    const QStringList pieces = value.toString().split(QLatin1Char('|'));
    for (const QString& piece : pieces) {
        // The first "::" splits the piece, so a later one stays part of the path.
        const int at = piece.indexOf(QLatin1String("::"));
        if (at < 0) continue;
        addReference(files, index, piece.mid(at + 2).trimmed(), QStringLiteral("product_variant_image"));
    }
}

// Turns backslashes into slashes first, so a Windows path is cut correctly whatever the platform:
// "C:\img\a.png" gives "a.png". A path ending in a separator gives an empty name.
QString fileName(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.section(QLatin1Char('/'), -1);
}

// The extension keeps its dot: "a.tar.gz" gives ".gz". A name whose only dot comes first, such as
// ".png", counts as having none, hence dot > 0.
QString extensionOf(const QString& path) {
    const QString name = fileName(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

}  // namespace

// Builds the whole document in memory, embedded files included, and like any other export it ends
// up in the backup history.
QString BackupService::exportJson(const BackupExportOptions& options) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    exportTo(buffer, options);
    return QString::fromUtf8(buffer.data());
}

// Takes the options by value so the destination can be filled in for the history entry without
// changing the caller's copy.
BackupExportOutcome BackupService::exportToFile(const QString& path, BackupExportOptions options,
                                                const BackupControl& control) {
    if (options.destinationPath.isEmpty()) options.destinationPath = path;
    // Tested before the file is opened, so a missing password touches nothing on disk.
    if (options.encrypted && options.password.trimmed().isEmpty())
        throw AppError::state(QStringLiteral("Backup password is required."));
    // QSaveFile collects the data in a temporary file and replaces the target in commit(). When
    // writeBackup throws, on cancellation for instance, the temporary file is discarded and a
    // previous backup at this path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError::plain(QStringLiteral("Unable to write the backup: ") + file.errorString());
    // Set while the file is still empty, so the records are not readable by other accounts during
    // the writing.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const BackupExportOutcome outcome = writeBackup(file, options, control);
    if (!file.commit()) throw AppError::plain(QStringLiteral("Unable to write the backup: ") + file.errorString());
    // Applied again to the final path, now that the finished file stands there.
    backup::restrictToOwner(path);
    // In the history only once the file is there.
    recordExport(options, outcome);
    control.report(QStringLiteral("Backup finished"), 1.0);
    return outcome;
}

// Variant for a device the caller owns and has opened. Bytes already written stay there if the
// export throws, so discarding a partial document is the caller's task. The history takes the
// destination from the options as given.
BackupExportOutcome BackupService::exportTo(QIODevice& out, const BackupExportOptions& options,
                                            const BackupControl& control) {
    const BackupExportOutcome outcome = writeBackup(out, options, control);
    recordExport(options, outcome);
    control.report(QStringLiteral("Backup finished"), 1.0);
    return outcome;
}

// Hands over the id from the outcome, so the history row and the value returned to the caller name
// the same backup.
void BackupService::recordExport(const BackupExportOptions& options, const BackupExportOutcome& outcome) {
    recordBackupLog(options.backupType, outcome.checksum, options.destinationPath, options.destinationType,
                    options.encrypted, outcome.sizeBytes, QStringLiteral("Backup package generated."),
                    QStringLiteral("created"), outcome.backupId);
}

// Streams the document to the device in one pass: plain text goes through put, then through the
// encryptor if there is one, and on to the sink. Members have to be written in document order, so
// anything an early member reports must be known before it. Makes no history entry; the callers do
// that after success.
BackupExportOutcome BackupService::writeBackup(QIODevice& out, const BackupExportOptions& options,
                                               const BackupControl& control) {
    // Repeated here because exportTo comes in without a check of its own.
    if (options.encrypted && options.password.trimmed().isEmpty())
        throw AppError::state(QStringLiteral("Backup password is required."));
    // The table list and column names below are read from the live schema, so it has to be brought
    // up to date first.
    if (!db_.schemaCurrent()) db_.repairSchema();
    db_.ensureBackupComplianceSchema();
    const QString type = options.backupType;
    {
        // Recorded before the tables are read, so the backup carries the
        // entry of its own making.
        AuditRecordOptions audit;
        // Without a user service the entry is still recorded, just without naming who made the
        // backup.
        if (user_) {
            audit.userId = user_->currentUserId();
            if (!user_->currentUserName().isEmpty()) audit.userName = user_->currentUserName();
            audit.role = user_->currentUserRole();
        }
        audit.reason = backup::backupTypeLabel(type) + QStringLiteral(" backup exported.");
        audit_->record(QStringLiteral("BACKUP_CREATED"), QStringLiteral("backup"), audit);
    }
    // Taken once, so created_at and exported_at carry the same instant.
    const QString created = backup::isoNow(now());
    const QStringList tables = backup::tablesForBackupType(type, db_.instance());
    const QString shortcuts =
        preferences_ ? preferences_->value(ShortcutService::kPreferenceKey).value_or(QString()) : QString();

    // Sits behind the encryptor, so checksum and size describe the bytes as delivered: the
    // envelope with its encrypted payload, not the plain document inside. Declared before the
    // encryptor, whose callback refers to it, and therefore destroyed after it.
    CountingSink sink(out);
    std::unique_ptr<backup::PayloadEncryptor> encryptor;
    std::string envelopeTail;
    if (options.encrypted) {
        encryptor = std::make_unique<backup::PayloadEncryptor>(
            options.password, [&sink](const char* d, qsizetype n) { sink.write(d, n); });
        ojson envelope = ojson::object();
        envelope["app"] = backup::kAppTag;
        envelope["backup_encrypted"] = true;
        envelope["backup_version"] = backup::kBackupVersion;
        envelope["schema_version"] = backup::kSchemaVersion;
        envelope["encryption"] = encryptor->header();
        // Dumped with an empty payload to get the envelope's exact text, which is then split at
        // this spot.
        envelope["payload_base64"] = "";
        const std::string text = envelope.dump(2);
        // Must match the spacing of dump(2), one blank after the colon. Quotes inside JSON strings
        // are escaped, so no value can be mistaken for this marker.
        const std::string marker = "\"payload_base64\": \"\"";
        const size_t at = text.rfind(marker);
        // The head ends just after the payload's opening quote and the tail starts with its
        // closing quote. The encrypted text is streamed between them without ever being held as a
        // whole.
        const std::string head = text.substr(0, at) + "\"payload_base64\": \"";
        envelopeTail = "\"" + text.substr(at + marker.size());
        sink.write(head.data(), static_cast<qsizetype>(head.size()));
    }
    // Payload text has to take this route. Writing to the sink directly would place plain text
    // inside an encrypted envelope; only the envelope's head and tail do so.
    auto put = [&](const std::string& text) {
        if (encryptor)
            encryptor->write(text.data(), static_cast<qsizetype>(text.size()));
        else
            sink.write(text.data(), static_cast<qsizetype>(text.size()));
    };
    // Writes one top-level member. A comma follows unless last is set, so exactly the final member
    // of the document may pass true.
    auto member = [&](const char* key, const ojson& value, bool last = false) {
        put(std::string("  \"") + key + "\": " + dumpAt(value, 2) + (last ? "\n" : ",\n"));
    };

    SqlRunner& runner = db_.instance();
    QSqlDatabase connection = runner.connection();
    // One read transaction: every table comes from the same moment of the
    // database, even while other connections keep writing.
    int embedded = 0;
    // Both counters live outside the lambda because the outcome is filled from them after the
    // transaction ends.
    int missingCount = 0;
    db_.readTransaction([&] {
        // The referenced files first: whether any is missing decides the
        // warnings, which come before the tables in the document.
        QList<ReferencedFile> files;
        QHash<QString, int> fileIndex;
        const bool hasSettings = tables.contains(QStringLiteral("settings"));
        const bool hasProducts = tables.contains(QStringLiteral("products"));
        // Runs on the runner's own connection and so inside the read transaction. A query that
        // fails yields no references and does not stop the export.
        auto scanColumns = [&](const QString& sql, const std::function<void(const QSqlQuery&)>& each) {
            QSqlQuery q(connection);
            q.setForwardOnly(true);
            if (!q.exec(sql)) return;
            while (q.next()) each(q);
        };
        if (hasSettings) {
            // Columns are looked up first, so a database without one of them is still scanned for
            // the other.
            const QStringList cols = runner.columnNames(QStringLiteral("settings"));
            const bool logo = cols.contains(QStringLiteral("receipt_logo_path"));
            const bool media = cols.contains(QStringLiteral("order_display_media"));
            scanColumns(QStringLiteral("SELECT * FROM settings"), [&](const QSqlQuery& q) {
                if (logo)
                    addReference(files, fileIndex, q.value(QStringLiteral("receipt_logo_path")),
                                 QStringLiteral("receipt_logo"));
                if (media) addOrderDisplayMedia(files, fileIndex, q.value(QStringLiteral("order_display_media")));
            });
        }
        if (hasProducts) {
            const QStringList cols = runner.columnNames(QStringLiteral("products"));
            const bool image = cols.contains(QStringLiteral("image_path"));
            const bool variants = cols.contains(QStringLiteral("variant_images"));
            // With neither column present the SELECT list would be empty, which is not valid SQL.
            if (image || variants) {
                QStringList pick;
                if (image) pick << QStringLiteral("image_path");
                if (variants) pick << QStringLiteral("variant_images");
                scanColumns(
                    QStringLiteral("SELECT ") + pick.join(QStringLiteral(", ")) + QStringLiteral(" FROM products"),
                    [&](const QSqlQuery& q) {
                        if (image)
                            addReference(files, fileIndex, q.value(QStringLiteral("image_path")),
                                         QStringLiteral("product_image"));
                        if (variants) addVariantImages(files, fileIndex, q.value(QStringLiteral("variant_images")));
                    });
            }
        }
        // The verdict on one file, kept until the files section is written far below.
        struct Decision {
            ReferencedFile ref;
            QString reason;  // empty: embed
        };
        QList<Decision> decisions;
        for (const ReferencedFile& f : files) {
            if (f.path.startsWith(QLatin1String("http"))) continue;
            const QFileInfo info(f.path);
            // The first test that fails supplies the reason. The media folder test keeps a path
            // stored in a row from drawing an arbitrary file of the device into the backup.
            QString reason;
            if (!info.exists())
                reason = QStringLiteral("File not found.");
            else if (!info.isFile())
                reason = QStringLiteral("Unable to read file: not a regular file");
            else if (!backup::isInsideMediaFolder(f.path))
                reason = QStringLiteral("File is outside the application's media folders.");
            else if (info.size() > backup::kMaxEmbeddedFileBytes)
                reason =
                    QStringLiteral("File is larger than %1 MB.").arg(backup::kMaxEmbeddedFileBytes / (1024 * 1024));
            else if (!info.isReadable())
                reason = QStringLiteral("Unable to read file: permission denied");
            decisions.append({f, reason});
            // Counted now because the warnings precede the tables, long before any file is opened.
            if (!reason.isEmpty()) ++missingCount;
        }

        // app_metadata leaves the device with its shared keys only.
        QVariantList sharedKeys;
        for (const QString& k : backup::sharedMetadataKeys()) sharedKeys << k;
        // Builds both the COUNT(*) and the row query, so the same filter applies to each and the
        // progress total matches the rows written.
        auto rowsOf = [&](const QString& t, const QString& what) {
            QString sql = QStringLiteral("SELECT ") + what + QStringLiteral(" FROM ") + SqlRunner::quoteIdentifier(t);
            if (t == QLatin1String(backup::kMetadataTable)) {
                QStringList marks;
                // One placeholder per key: two keys would give "WHERE key IN (?, ?)". The values
                // come from argsOf, which must return the same number.
                for (int i = 0; i < sharedKeys.size(); ++i) marks << QStringLiteral("?");
                sql += QStringLiteral(" WHERE key IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            return sql;
        };
        auto argsOf = [&](const QString& t) {
            return t == QLatin1String(backup::kMetadataTable) ? sharedKeys : QVariantList();
        };

        qint64 totalRows = 0;
        QHash<QString, qint64> counts;
        for (const QString& t : tables) {
            // A backup type may list a table this database lacks. It gets no entry in counts and
            // is later written as an empty array.
            if (!runner.tableExists(t)) continue;
            const qint64 n = runner.scalar(rowsOf(t, QStringLiteral("COUNT(*)")), argsOf(t)).toLongLong();
            counts.insert(t, n);
            totalRows += n;
        }
        // The extra one avoids a division by zero for an empty backup and keeps the fraction below
        // 1.0, which the callers report when all is done. With 1000 rows and 23 files work is
        // 1024, so the report after 512 steps says 0.5.
        const double work = static_cast<double>(totalRows + decisions.size()) + 1.0;
        qint64 done = 0;
        // Called after each row and file. Cancellation is checked on every call, progress reported
        // on every 512th step only. The exception leaves the transaction lambda and ends the
        // export before a history entry is made.
        auto tick = [&](const QString& stage) {
            if (control.cancelled()) throw AppError::state(kCancelledMessage);
            if (control.progress && (done % 512 == 0)) control.report(stage, static_cast<double>(done) / work);
        };

        put("{\n");
        member("app", backup::kAppTag);
        member("app_version", "current");
        member("backup_version", backup::kBackupVersion);
        member("schema_version", backup::kSchemaVersion);
        member("database_schema_version", backup::kSchemaVersion);
        member("created_at", backup::utf8(created));
        member("exported_at", backup::utf8(created));
        member("backup_type", backup::utf8(type));
        member("platform", "windows");
        member("coverage", backup::utf8(backup::coverageText()));
        member("includes_files", true);
        ojson included = ojson::array();
        // Names the tables of the chosen type, including those that turn out empty or absent.
        for (const QString& t : tables) included.push_back(backup::utf8(t));
        member("tables_included", included);
        ojson warnings = ojson::array();
        // Uses the count from the first check of the files; one that fails later, on opening,
        // appears under "missing" and in the outcome but no longer here.
        if (missingCount > 0) {
            warnings.push_back(backup::utf8(backup::missingFilesWarning()));
            warnings.push_back(backup::utf8(QString::number(missingCount) +
                                            QStringLiteral(" referenced file(s) could not be embedded.")));
        }
        member("warnings", warnings);

        put("  \"tables\": {\n");
        const QString rowsStage = QStringLiteral("Exporting records");
        for (int ti = 0; ti < tables.size(); ++ti) {
            const QString& t = tables[ti];
            put("    \"" + backup::utf8(t) + "\": [");
            // Chooses the separator: a line break before the first row, a comma and line break
            // before the others. If it is still true at the end, the table closes as a plain "[]".
            bool first = true;
            if (counts.contains(t)) {
                QSqlQuery q(connection);
                // Rows are fetched, converted and written one at a time, so memory use does not
                // grow with the table.
                q.setForwardOnly(true);
                bool ran = q.prepare(rowsOf(t, QStringLiteral("*")));
                const QVariantList args = argsOf(t);
                for (int i = 0; ran && i < args.size(); ++i) q.bindValue(i, args.at(i));
                if (ran && q.exec()) {
                    const QSqlRecord rec = q.record();
                    const int n = rec.count();
                    std::vector<std::string> names;
                    for (int i = 0; i < n; ++i) names.push_back(backup::utf8(rec.fieldName(i)));
                    const bool users = t == QLatin1String("users");
                    // Each index is -1 when the column does not exist, which the checks below rely
                    // on.
                    const int passwordAt = rec.indexOf(QStringLiteral("password"));
                    const int pinAt = rec.indexOf(QStringLiteral("pin"));
                    const int pinHashAt = rec.indexOf(QStringLiteral("pin_hash"));
                    const int idAt = rec.indexOf(QStringLiteral("id"));
                    while (q.next()) {
                        ojson row = ojson::object();
                        for (int i = 0; i < n; ++i) {
                            // JSON has no Infinity: written as null it would
                            // come back as a missing value, so the backup stops
                            // naming the row instead.
                            const QVariant value = q.value(i);
                            if (isNumberValue(value) && isNonFiniteNumber(value))
                                throw AppError::state(
                                    QStringLiteral("Cannot back up: \"%1\" of %2 row \"%3\" is not a finite number.")
                                        .arg(rec.fieldName(i), t,
                                             idAt >= 0 ? q.value(idAt).toString() : QString::number(q.at() + 1)));
                            row[names[static_cast<size_t>(i)]] = backup::toJson(value);
                        }
                        if (users) {
                            // Credentials leave the device only in hashed form: a
                            // plain legacy password gets the salted current form
                            // (what its next sign-in would upgrade it to).
                            if (passwordAt >= 0) {
                                const QString pw = q.value(passwordAt).toString();
                                // Values with either prefix are already hashes; hashing them again
                                // would make the password unusable.
                                if (!pw.isEmpty() && !pw.startsWith(QLatin1String("sha256:")) &&
                                    !pw.startsWith(QLatin1String("pbkdf2_sha256:")))
                                    row["password"] = backup::utf8(hasher_->hashPassword(pw));
                            }
                            if (pinAt >= 0) {
                                const QString pin = q.value(pinAt).toString();
                                // The plain PIN is replaced in the row. A pin_hash already stored
                                // is kept; an empty one is computed from the PIN here, while it is
                                // still at hand.
                                if (!pin.isEmpty()) {
                                    row["pin"] = "";
                                    if (pinHashAt >= 0 && q.value(pinHashAt).toString().isEmpty())
                                        row["pin_hash"] = backup::utf8(hasher_->hashPassword(pin));
                                }
                            }
                        }
                        // The opening brace sits at column six, and dumpAt shifts the following
                        // lines by the same six.
                        put(std::string(first ? "\n" : ",\n") + "      " + dumpAt(row, 6));
                        first = false;
                        ++done;
                        tick(rowsStage);
                    }
                }
            }
            put(first ? "]" : "\n    ]");
            put(ti + 1 < tables.size() ? ",\n" : "\n");
        }
        put("  },\n");

        put("  \"files\": {\n    \"items\": [");
        bool firstItem = true;
        ojson missing = ojson::array();
        const QString filesStage = QStringLiteral("Embedding files");
        for (const Decision& d : decisions) {
            // A copy, because opening or reading may still turn a file accepted earlier into a
            // missing one.
            QString reason = d.reason;
            if (reason.isEmpty()) {
                QFile f(d.ref.path);
                QByteArray bytes;
                if (!f.open(QIODevice::ReadOnly))
                    reason = QStringLiteral("Unable to read file: ") + f.errorString();
                else {
                    // Asking for one byte above the limit reveals a file that has grown since its
                    // size was checked, without reading all of it.
                    bytes = f.read(backup::kMaxEmbeddedFileBytes + 1);
                    if (f.error() != QFileDevice::NoError)
                        reason = QStringLiteral("Unable to read file: ") + f.errorString();
                    else if (bytes.size() > backup::kMaxEmbeddedFileBytes)
                        reason = QStringLiteral("File is larger than %1 MB.")
                                     .arg(backup::kMaxEmbeddedFileBytes / (1024 * 1024));
                }
                if (reason.isEmpty()) {
                    ojson item = ojson::object();
                    item["source_path"] = backup::utf8(d.ref.path);
                    item["usage"] = backup::utf8(d.ref.usage);
                    item["file_name"] = backup::utf8(fileName(d.ref.path));
                    item["extension"] = backup::utf8(extensionOf(d.ref.path));
                    // Size and digest come from the bytes just read, so they always fit the
                    // content embedded beside them.
                    item["size_bytes"] = static_cast<std::int64_t>(bytes.size());
                    item["sha256"] = backup::utf8(backup::sha256Hex(bytes));
                    item["content_base64"] = bytes.toBase64().toStdString();
                    // Releases the raw bytes before dumpAt makes further copies of the Base64
                    // text, which is a third larger than the file.
                    bytes = QByteArray();
                    put(std::string(firstItem ? "\n" : ",\n") + "      " + dumpAt(item, 6));
                    firstItem = false;
                    ++embedded;
                } else if (d.reason.isEmpty()) {
                    ++missingCount;  // became unreadable after the check
                }
            }
            // Reached by files refused at the first check and by those that failed on reading.
            // They are gathered because "missing" follows the complete "items" array.
            if (!reason.isEmpty()) {
                ojson m = ojson::object();
                m["source_path"] = backup::utf8(d.ref.path);
                m["usage"] = backup::utf8(d.ref.usage);
                m["reason"] = backup::utf8(reason);
                missing.push_back(std::move(m));
            }
            // Missing files count as steps too, since work was computed from all decisions.
            ++done;
            tick(filesStage);
        }
        put(firstItem ? "],\n" : "\n    ],\n");
        put("    \"missing\": " + dumpAt(missing, 4) + "\n  },\n");
        ojson shortcutObject = ojson::object();
        shortcutObject[ShortcutService::kPreferenceKey.toStdString()] = backup::utf8(shortcuts);
        member("shortcut_settings", shortcutObject);
        member("notes", backup::utf8(backup::notesText()));
        // Stands last because the number is known only after every file has been tried.
        member("embedded_file_count", embedded, true);
        put("}");
    });
    if (encryptor) {
        // Has to run before the tail: anything the encryptor still gives out belongs in front of
        // the payload's closing quote.
        encryptor->finish();
        sink.write(envelopeTail.data(), static_cast<qsizetype>(envelopeTail.size()));
    }
    // Catches a cancellation made after the last tick. In exportToFile this still comes before
    // commit(), so the target is not replaced.
    if (control.cancelled()) throw AppError::state(kCancelledMessage);

    BackupExportOutcome outcome;
    outcome.backupId = backup::recordId(QStringLiteral("BKP"), nowMicros());
    // Read only now that the envelope's tail has passed through the sink as well.
    outcome.checksum = sink.checksum();
    outcome.sizeBytes = sink.size();
    outcome.embeddedFiles = embedded;
    outcome.missingFiles = missingCount;
    return outcome;
}

// Adds one row to the backup history. An empty backupId gets a fresh one from the clock, and an
// empty destination leaves file_name empty too.
void BackupService::recordBackupLog(const QString& type, const QString& checksum, const QString& destinationPath,
                                    const QString& destinationType, bool encrypted, qint64 size, const QString& message,
                                    const QString& status, const QString& backupId) {
    db_.ensureBackupComplianceSchema();
    const QString id = backupId.isEmpty() ? backup::recordId(QStringLiteral("BKP"), nowMicros()) : backupId;
    // A row whose backup_id exists already stays; the new one is dropped.
    db_.insert(
        QStringLiteral("backup_logs"),
        bindableMap({{QStringLiteral("backup_id"), id},
                     {QStringLiteral("backup_type"), type},
                     {QStringLiteral("destination_type"), destinationType},
                     {QStringLiteral("destination_path"), destinationPath},
                     {QStringLiteral("file_name"), destinationPath.isEmpty() ? QString() : fileName(destinationPath)},
                     {QStringLiteral("file_size"), size},
                     {QStringLiteral("encrypted"), encrypted ? 1 : 0},
                     {QStringLiteral("checksum"), checksum},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("created_by"), QString()},
                     {QStringLiteral("created_at"), backup::isoNow(now())}}),
        AppDatabase::Conflict::Ignore);
}

}  // namespace qpos
