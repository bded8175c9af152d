#pragma once

// The cells of a row of a SQLite statement read as the Qt driver reads them,
// for the readers here that step SQLite's statements themselves. Only with
// a build against SQLite itself; include after <sqlite3.h>.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace qpos::sqlite_cells {

inline bool ascii(const unsigned char* bytes, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (bytes[i] >= 0x80) return false;
    return true;
}

// The cell as QSqlQuery::value gives it: a number as qlonglong or double, a
// blob as its bytes, a NULL as a null QString variant, a text as SQLite's
// UTF-16 reading of it (plain ASCII reads the same without it).
inline QVariant driverValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(stmt, column)));
    }
    default: break;
    }
    const unsigned char* bytes = sqlite3_column_text(stmt, column);
    const int n = sqlite3_column_bytes(stmt, column);
    if (bytes && ascii(bytes, n)) return QVariant(QString::fromLatin1(reinterpret_cast<const char*>(bytes), n));
    const auto* units = static_cast<const QChar*>(sqlite3_column_text16(stmt, column));
    return QVariant(QString(units, sqlite3_column_bytes16(stmt, column) / qsizetype(sizeof(QChar))));
}

}  // namespace qpos::sqlite_cells
