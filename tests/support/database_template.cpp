#include "support/database_template.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <filesystem>
#include <system_error>

#include "local_db/app_database.h"
#include "local_db/new_file_template.h"
#include "local_db/schema/schema.h"

namespace qpos::test {

namespace {

QString shortDigest(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().left(12));
}

// What every template of this executable's builds starts with: its name and
// a digest of its path (the executables of other build folders keep theirs).
QString executablePrefix() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.completeBaseName() + QLatin1Char('-') + shortDigest(exe.absoluteFilePath().toUtf8()) + QLatin1Char('-');
}

// The name of this build's template: the prefix, the schema revision and
// version, and a digest of the executable's size and time.
QString templateName() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const QByteArray build =
        QByteArray::number(exe.size()) + '|' + QByteArray::number(exe.lastModified().toMSecsSinceEpoch());
    return QStringLiteral("%1r%2-v%3-%4.sqlite")
        .arg(executablePrefix(), QString::fromLatin1(schema::kSchemaRevision))
        .arg(schema::kDatabaseVersion)
        .arg(shortDigest(build));
}

// Builds the template beside its final place and moves it there in one step,
// so a process never copies a half-written file; another process that got
// there first wins and its file is used.
bool buildTemplate(const QDir& folder, const QString& target) {
    QTemporaryDir scratch(folder.filePath(QStringLiteral("build-XXXXXX")));
    if (!scratch.isValid()) return false;
    const QString built = QDir(scratch.path()).filePath(QStringLiteral("template.sqlite"));
    try {
        AppDatabase db(built);
        db.initialize();
    } catch (...) {
        return false;
    }
    // Closed above: the write-ahead log is folded into the file and removed.
    if (QFileInfo::exists(built + QStringLiteral("-wal"))) return false;
    // Not QFile::rename: when another process placed the target between its
    // existence check and the move, it falls back to rewriting the target in
    // place, and a process copying the template then reads a torn file. A
    // plain rename replaces one whole file by another in one step.
    std::error_code failed;
    std::filesystem::rename(QFile::encodeName(built).toStdString(), QFile::encodeName(target).toStdString(), failed);
    return !failed || QFileInfo(target).isFile();
}

// Templates of earlier builds of this executable.
void removeOlderTemplates(const QDir& folder, const QString& keep) {
    const QString prefix = executablePrefix();
    for (const QString& name : folder.entryList({prefix + QStringLiteral("*.sqlite")}, QDir::Files))
        if (name != keep) QFile::remove(folder.filePath(name));
}

}  // namespace

QString useSharedDatabaseTemplate() {
    setNewDatabaseFileTemplate({});
    if (qEnvironmentVariable("QPOS_TEST_DB_TEMPLATE") == QLatin1String("0")) return {};
    const QDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("qpos-test-db-templates")));
    if (!QDir().mkpath(folder.path())) return {};
    const QString name = templateName();
    const QString target = folder.filePath(name);
    if (!QFileInfo(target).isFile()) {
        if (!buildTemplate(folder, target)) return {};
        removeOlderTemplates(folder, name);
    }
    setNewDatabaseFileTemplate(target);
    return target;
}

WithoutDatabaseTemplate::WithoutDatabaseTemplate() : saved_(newDatabaseFileTemplate()) {
    setNewDatabaseFileTemplate({});
}

WithoutDatabaseTemplate::~WithoutDatabaseTemplate() { setNewDatabaseFileTemplate(saved_); }

}  // namespace qpos::test
