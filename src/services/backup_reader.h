#pragma once

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <streambuf>

#include <nlohmann/json.hpp>

#include "services/backup_service.h"

namespace qpos::backup {

using json = nlohmann::json;

// What the first members of a backup file say about its shape, read without
// loading the file.
struct EnvelopeProbe {
    bool encrypted = false;  // `backup_encrypted` is true
    json encryption;         // the `encryption` member, when seen
};
EnvelopeProbe probeEnvelope(const QString& path);

class PayloadKey;

// The plain document behind a backup file: the file itself, or for a
// protected envelope its payload, opened in memory chunk by chunk each time
// the document is read. The opened text is never written anywhere.
class PlainBackup {
public:
    // Throws "Backup password is required." for an envelope and a blank
    // password, and the messages of PayloadKey. `key`, when it was made for
    // this envelope (a preview's), is used instead of making the key again;
    // making one reports the stage "Opening the protected backup".
    PlainBackup(const QString& path, const QString& password, const BackupControl& control,
                std::shared_ptr<const PayloadKey> key = {});
    ~PlainBackup();
    bool encrypted() const { return encrypted_; }
    const QString& path() const { return path_; }
    const QString& storedChecksum() const { return storedChecksum_; }
    // The key this backup is opened with; none for a plain file.
    const std::shared_ptr<const PayloadKey>& key() const { return key_; }
    // The plain document for one read. The messages of PayloadDecryptor
    // (and the cancel message) come out of the reads.
    std::unique_ptr<std::streambuf> open(const BackupControl& control, double from, double to,
                                         const QString& stage) const;

private:
    QString path_;
    bool encrypted_ = false;
    QString storedChecksum_;
    qint64 payloadOffset_ = -1;  // the first character of payload_base64's text
    std::shared_ptr<const PayloadKey> key_;
};

// Reads a plain backup document as a stream of events. Top-level members are
// kept whole except the tables and the files; table rows and embedded file
// entries are handed over one at a time.
struct DocumentEvents {
    // A row of a table, from `tables` (legacy false) or from a list at the top level.
    std::function<void(const QString& table, bool legacy, json&& row)> row;
    // An entry of files.items.
    std::function<void(json&& item)> item;
    bool wantRows = false;
    bool wantItems = false;
};

struct DocumentShape {
    json meta = json::object();  // the top-level members other than tables, files and table lists
    bool tablesIsObject = false;
    QHash<QString, qint64> tableCounts;   // lists under `tables`
    QSet<QString> nullTables;             // null members of `tables`
    QString tableTypeError;               // the first member of `tables` that is neither a list nor null
    QHash<QString, qint64> legacyCounts;  // table lists at the top level
    bool filesIsObject = false;
    qint64 missingCount = 0;
    bool missingIsList = false;
};

// Values nested deeper than this (the document itself is level 1) make the
// file damaged: no backup has them, and they would only cost stack and memory.
inline constexpr int kMaxJsonDepth = 256;

// What a file that cannot be read as a backup is refused with, by what is
// wrong with it.
const QString& emptyFileMessage();   // the file holds nothing but blanks
const QString& notBackupMessage();   // the file does not begin as a backup document
const QString& cutShortMessage();    // the text (or a protected payload) ends before the document does
const QString& unreadableMessage();  // a backup's text breaks off in its middle: it was changed

// Throws "Invalid backup file." for a value that is not an object,
// emptyFileMessage() or notBackupMessage() for a file that holds no JSON
// document, cutShortMessage() for one that ends before its document does, and
// unreadableMessage() for one that is not JSON further on or is nested deeper
// than kMaxJsonDepth. A protected payload that fails its seal throws
// sealFailedMessage() (backup_crypto.h).
DocumentShape readDocument(const PlainBackup& plain, const DocumentEvents& events, const BackupControl& control,
                           double from, double to);

}  // namespace qpos::backup
