/*
 * Runs one query on a database's own connection and reads its rows forward, one at a time, either
 * through SQLite's C API or, in a build without it, through a QSqlQuery. The constructor prepares
 * and binds, next() moves to a row, and the cell methods read whatever row the shared State stands
 * on, so they may be called only after next() has returned true. In the SQLite build a prepared
 * statement is borrowed from the AppDatabase where it keeps one for the same SQL, and handed back
 * when the reader ends. In the Qt build texts are converted to UTF-8 on demand and held for the
 * current row.
 */
#include "local_db/raw_row_reader.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "utils/app_error.h"

#ifdef QPOS_HAVE_SQLITE3
#include <sqlite3.h>

#include "local_db/sqlite_cells.h"
#endif

namespace qpos {

#ifdef QPOS_HAVE_SQLITE3

// The statement is kept by the database for the next reader of the same
// SQL (a statement that runs with every sale is then prepared once), reset
// and cleared when this reader is done with it.
struct RawRowReader::State {
    // Not owned, but used again in the destructor, so the AppDatabase must outlive the reader.
    AppDatabase* owner = nullptr;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // Owns the statement; stmt is only the typed pointer to it.
    std::shared_ptr<void> kept;
    QString sql;
    ~State() {
        if (!stmt) return;
        // A reset alone leaves the bound values in place, so they are cleared separately before
        // the next reader gets the statement.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        owner->giveKeptReader(sql, std::move(kept));
    }
    [[noreturn]] void fail() const { throwDatabaseFailure(QString::fromUtf8(sqlite3_errmsg(db)), sql); }
};

RawRowReader::RawRowReader(AppDatabase& db, const QString& sql, const QVariantList& args)
    : d_(std::make_unique<State>()) {
    // Set before anything can throw: fail() reports the SQL, and when a bind fails the destructor
    // of State still returns the statement under it.
    d_->sql = sql;
    d_->owner = &db;
    // The driver hands out its native handle in a QVariant; the type name is checked before the
    // cast because another driver would hold another pointer type.
    const QVariant handle = db.instance().connection().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        d_->db = *static_cast<sqlite3* const*>(handle.constData());
    if (!d_->db) throwDatabaseFailure(QStringLiteral("no open SQLite connection"), sql);
    d_->kept = db.takeKeptReader(sql);
    if (d_->kept) {
        d_->stmt = static_cast<sqlite3_stmt*>(d_->kept.get());
    } else {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(d_->db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
            // d_->stmt is still null here, so the destructor of State gives nothing back.
            sqlite3_finalize(stmt);
            d_->fail();
        }
        d_->stmt = stmt;
        d_->kept = std::shared_ptr<void>(stmt, [](void* s) { sqlite3_finalize(static_cast<sqlite3_stmt*>(s)); });
    }
    // Bound as the Qt driver binds them.
    for (int i = 0; i < args.size(); ++i) {
        // SQLite counts placeholders from 1 and the list from 0: args.at(0) goes to placeholder 1.
        const QVariant& v = args.at(i);
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(d_->stmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which it needs because b is gone
                // at the end of this case.
                rc = sqlite3_bind_blob(d_->stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Bool:
            case QMetaType::Int: rc = sqlite3_bind_int(d_->stmt, i + 1, v.toInt()); break;
            case QMetaType::Double: rc = sqlite3_bind_double(d_->stmt, i + 1, v.toDouble()); break;
            case QMetaType::UInt:
            // An unsigned value may exceed a signed 32-bit int, so 3000000000 is bound through 64
            // bits and keeps its value.
            case QMetaType::LongLong: rc = sqlite3_bind_int64(d_->stmt, i + 1, v.toLongLong()); break;
            default: {
                const QString s = v.toString();
                // The length is in bytes, not characters: "abc" passes 6.
                rc = sqlite3_bind_text16(d_->stmt, i + 1, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) d_->fail();
    }
}

RawRowReader::~RawRowReader() = default;

bool RawRowReader::next() {
    const int rc = sqlite3_step(d_->stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    d_->fail();
}

RawRowReader::Kind RawRowReader::kind(int column) const {
    switch (sqlite3_column_type(d_->stmt, column)) {
    case SQLITE_INTEGER: return Kind::integer;
    case SQLITE_FLOAT: return Kind::real;
    case SQLITE_TEXT: return Kind::text;
    case SQLITE_BLOB: return Kind::blob;
    default: return Kind::null;
    }
}

qint64 RawRowReader::integer(int column) const { return sqlite3_column_int64(d_->stmt, column); }

double RawRowReader::real(int column) const { return sqlite3_column_double(d_->stmt, column); }

QByteArrayView RawRowReader::text(int column) const {
    // The text is fetched before its length, since fetching may convert the cell and the length
    // must be that of the converted bytes.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(d_->stmt, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(d_->stmt, column));
}

QByteArrayView RawRowReader::blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(d_->stmt, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(d_->stmt, column));
}

QVariant RawRowReader::value(int column) const { return sqlite_cells::driverValue(d_->stmt, column); }

#else

struct RawRowReader::State {
    QSqlQuery query;
    QString sql;
    QList<QByteArray> texts;  // the current row's texts as UTF-8
    // One flag per column, because an empty entry in texts could equally be an empty text already
    // converted.
    QList<bool> converted;
};

RawRowReader::RawRowReader(AppDatabase& db, const QString& sql, const QVariantList& args)
    : d_(std::make_unique<State>(State{QSqlQuery(db.instance().connection()), sql, {}, {}})) {
    QSqlQuery& q = d_->query;
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throwDatabaseFailure(q.lastError().databaseText(), sql);
    for (int i = 0; i < args.size(); ++i) q.bindValue(i, args.at(i));
    if (!q.exec()) throwDatabaseFailure(q.lastError().databaseText(), sql);
}

RawRowReader::~RawRowReader() = default;

bool RawRowReader::next() {
    // QSqlQuery::next() gives false both at the end and on a failure; only lastError() tells them
    // apart.
    if (!d_->query.next()) {
        if (d_->query.lastError().isValid()) throwDatabaseFailure(d_->query.lastError().databaseText(), d_->sql);
        return false;
    }
    const int n = d_->query.record().count();
    // New lists drop the former row's bytes, which is what ends the life of views given out for
    // it.
    d_->texts = QList<QByteArray>(n);
    d_->converted = QList<bool>(n, false);
    return true;
}

RawRowReader::Kind RawRowReader::kind(int column) const {
    const QVariant v = d_->query.value(column);
    // Tested before the type, because a null cell can carry a string type and would otherwise be
    // taken for a text.
    if (v.isNull()) return Kind::null;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: return Kind::integer;
    case QMetaType::Double: return Kind::real;
    case QMetaType::QByteArray: return Kind::blob;
    default: return Kind::text;
    }
}

qint64 RawRowReader::integer(int column) const { return d_->query.value(column).toLongLong(); }

double RawRowReader::real(int column) const { return d_->query.value(column).toDouble(); }

QByteArrayView RawRowReader::text(int column) const {
    if (!d_->converted[column]) {
        const QVariant v = d_->query.value(column);
        // A blob's bytes are taken as they are, without a pass through QString; blob() relies on
        // this.
        d_->texts[column] = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        d_->converted[column] = true;
    }
    return d_->texts[column];
}

QByteArrayView RawRowReader::blob(int column) const { return text(column); }

QVariant RawRowReader::value(int column) const { return d_->query.value(column); }

#endif

}  // namespace qpos
