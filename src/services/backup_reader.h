#pragma once

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTemporaryFile>
#include <functional>
#include <memory>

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

// The plain document behind a backup file: the file itself, or for a
// protected envelope a temporary file (owner-only, removed with this object)
// holding the opened payload.
class PlainBackup {
public:
    // Throws "Backup password is required." for an envelope and a blank
    // password, and the messages of PayloadDecryptor.
    PlainBackup(const QString& path, const QString& password, const BackupControl& control);
    const QString& path() const { return plainPath_; }
    bool encrypted() const { return encrypted_; }
    const QString& storedChecksum() const { return storedChecksum_; }

private:
    QString plainPath_;
    bool encrypted_ = false;
    QString storedChecksum_;
    std::unique_ptr<QTemporaryFile> temp_;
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

// Throws the parser's error for a text that is not JSON and "Invalid backup
// file." for a value that is not an object.
DocumentShape readDocument(const QString& plainPath, const DocumentEvents& events, const BackupControl& control,
                           double from, double to);

}  // namespace qpos::backup
