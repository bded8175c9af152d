#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

namespace qpos {
class SqlRunner;
}

namespace qpos::backup {

using ojson = nlohmann::ordered_json;

// The constants of the backup file format. A file carries `backup_version` 5
// and `schema_version` 38; a reader refuses anything newer.
inline constexpr int kBackupVersion = 5;
inline constexpr int kSchemaVersion = 38;
inline constexpr const char* kAppTag = "quorvel_pos_mobile";

// A referenced file larger than this is listed as missing instead of being
// embedded, so one stray video cannot blow up a backup or a restore.
inline constexpr qint64 kMaxEmbeddedFileBytes = 32LL * 1024 * 1024;

// The format's first table list (69 tables) in its fixed order. A full backup
// lists these first, a restore clears backwards and inserts forwards, and
// older payloads are recognised by their top-level lists of these names.
const QStringList& fullTableList();
bool isKnownTable(const QString& table);

// The one list of tables a full backup leaves out: state of this device alone
// (sign-in throttles, the sync and export queues' mirrors and their logs, the
// backup and restore logs themselves). Every other table of the schema is
// backed up, tables added later included.
const QStringList& excludedTables();
// app_metadata is mostly this device's own (schema revision, seed markers);
// a backup carries only these keys of it, which belong to the shop's data.
const QStringList& sharedMetadataKeys();
inline constexpr const char* kMetadataTable = "app_metadata";
inline constexpr const char* kPinFingerprintSaltKey = "pin_fingerprint_salt";
inline constexpr const char* kPinFingerprintTable = "user_pin_fingerprints";

// The tables of a full backup of this database: every table of its schema but
// the excluded ones, those of the first list in its order, then the others
// by name.
QStringList fullBackupTables(SqlRunner& db);
// The tables a restore into this database writes: the full backup's, and the
// tables of the first list this database has (files written before the
// exclusions keep restoring them).
QStringList restorableTables(SqlRunner& db);
// The table list of a backup type; an unknown key gives the full backup's.
QStringList tablesForBackupType(const QString& type, SqlRunner& db);
// "Full system" … ; an unknown key gives "Full system".
QString backupTypeLabel(const QString& type);
// The six keys in their order.
const QStringList& backupTypes();

// Tables whose rows decide who may sign in and what they may do. A restore
// that touches one of them is confirmed twice and needs an owner or admin.
const QStringList& accessControlTables();
// Tables a restore never empties: the trails of what happened on this device.
const QStringList& keptLogTables();

QString coverageText();
QString notesText();
QString missingFilesWarning();

// The application-data sub-folders whose files a backup may embed and a
// restore may write into.
const QStringList& mediaFolderNames();
QString restoredFilesFolderName();     // "restored_backup_files"
QString scheduledBackupsFolderName();  // "scheduled_backups"
QString safetyBackupsFolderName();     // "safety_backups"
// True when the path resolves (links followed) to a file inside one of the
// media folders of the application-data folder.
bool isInsideMediaFolder(const QString& path);

// SHA-256 of the bytes as 64 lowercase hex digits.
QString sha256Hex(const QByteArray& bytes);
QString checksum(const QString& text);

// Local ISO-8601 with milliseconds (and microseconds when not zero).
QString isoNow(const QDateTime& now);
// prefix + "-" + microseconds since the Unix epoch.
QString recordId(const QString& prefix, qint64 microsSinceEpoch);
// The ISO text with ":" and "." replaced by "-", for file and folder names.
QString fileStamp(const QString& iso);

// The name a restored file gets: the safe last component of the name (or of
// the source path), "_", the first ten hex digits of SHA-1 of the source path,
// and the extension.
QString safeRestoredFileName(const QString& fileName, const QString& sourcePath);

// Conversions between stored values and JSON members.
ojson toJson(const QVariant& value);
QVariant fromJson(const ojson& value);
std::string utf8(const QString& text);
QString qstr(const std::string& text);

// The value a column that a restored row lacks gets when its default gives none.
QVariant fallbackValue(const QString& table, const QString& column);
// The default expression of PRAGMA table_info read as a value; invalid when none.
QVariant sqliteDefault(const QVariant& defaultText);

// Reads an integer leniently: integers stay, other numbers are cut, texts are
// parsed as decimal integers; none otherwise.
std::optional<qint64> readInt(const ojson& value);

// Marks a file as readable by its owner only where the platform has modes.
void restrictToOwner(const QString& path);

}  // namespace qpos::backup
