#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include "support/qt_printers.h"

#include "local_db/app_database.h"

namespace qpos::test {

// A temporary application-data folder: APPDATA (and TMPDIR, so the crash log
// lands inside it) point into it until the object is destroyed.
class TempAppData {
public:
    TempAppData();
    ~TempAppData();
    QString path() const { return dir_.path(); }
    QString appDataFolder() const;  // .../Quorvel POS
    QString crashLogPath() const;

private:
    QTemporaryDir dir_;
    QByteArray oldAppData_, oldLocalAppData_, oldTmp_;
    bool hadAppData_, hadLocalAppData_, hadTmp_;
};

// A fresh, initialised database in a temporary application-data folder.
class FreshDatabase {
public:
    FreshDatabase();
    AppDatabase& db() { return *db_; }
    TempAppData& appData() { return appData_; }

private:
    TempAppData appData_;
    std::unique_ptr<AppDatabase> db_;
};

}  // namespace qpos::test

namespace qpos::test {

// The columns of a table in a new database (PRAGMA table_info), in order;
// built once per run. For checking records against the schema instead of
// pinning a column count.
QStringList freshTableColumns(const QString& table);
// The names of `keys` that are not columns of the table in a new database.
QStringList columnsMissingFrom(const QString& table, const QStringList& keys);

}  // namespace qpos::test
