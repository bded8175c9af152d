/*
 * Points the variables for the app data and temporary folders at a temporary directory while a
 * TempAppData lives, and answers which columns a newly built schema has. The variables belong to
 * the whole process, so nested objects must end in reverse order to put back the right values.
 */
#include "support/temp_app_data.h"

#include <QDir>
#include <QHash>
#include <QtGlobal>

namespace qpos::test {

namespace {
void restore(const char* name, bool had, const QByteArray& value) {
    if (had)
        qputenv(name, value);
    else
        qunsetenv(name);
}
}  // namespace

// qgetenv returns empty for both an unset and an empty variable, so the had flags keep the two
// apart.
TempAppData::TempAppData()
    : oldAppData_(qgetenv("APPDATA")),
      oldLocalAppData_(qgetenv("LOCALAPPDATA")),
      oldTmp_(qgetenv("TMPDIR")),
      hadAppData_(qEnvironmentVariableIsSet("APPDATA")),
      hadLocalAppData_(qEnvironmentVariableIsSet("LOCALAPPDATA")),
      hadTmp_(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("APPDATA", dir_.path().toUtf8());
    const QString tmp = QDir(dir_.path()).filePath(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    qputenv("TMPDIR", tmp.toUtf8());
}

TempAppData::~TempAppData() {
    restore("APPDATA", hadAppData_, oldAppData_);
    // The constructor does not redirect this one; restoring it undoes a change made by the test.
    restore("LOCALAPPDATA", hadLocalAppData_, oldLocalAppData_);
    restore("TMPDIR", hadTmp_, oldTmp_);
}

QString TempAppData::appDataFolder() const { return QDir(dir_.path()).filePath(QStringLiteral("Quorvel POS")); }

QString TempAppData::crashLogPath() const {
    return QDir(dir_.path()).filePath(QStringLiteral("tmp/quorvel_pos_logs/crash_log.txt"));
}

FreshDatabase::FreshDatabase() : db_(std::make_unique<AppDatabase>()) { db_->initialize(); }

QStringList freshTableColumns(const QString& table) {
    // The database is built once, on the first call, and the answers are kept for the process.
    static QHash<QString, QStringList> columns = [] {
        QHash<QString, QStringList> all;
        FreshDatabase fresh;
        fresh.db().repairSchema();  // also the tables that only the latest-schema pass makes
        SqlRunner& sql = fresh.db().instance();
        for (const auto& row : sql.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            const QString name = row.value(QStringLiteral("name")).toString();
            all.insert(name, sql.columnNames(name));
        }
        return all;
    }();
    return columns.value(table);
}

QStringList columnsMissingFrom(const QString& table, const QStringList& keys) {
    // An unknown table has an empty column list, so every key counts as missing.
    const QStringList columns = freshTableColumns(table);
    QStringList missing;
    for (const QString& key : keys)
        if (!columns.contains(key)) missing << key;
    return missing;
}

}  // namespace qpos::test
