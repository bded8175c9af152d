/*
 * Reads a SQLite file through statements that are prepared once per SQL text and then reused, on a
 * read-only connection of its own or on one lent by an open AppDatabase. A caller gets a statement
 * from the connection, binds its values, and calls next() until it gives false, reading cells in
 * between; binding during a run ends that run. A snapshot wraps several such runs in one
 * transaction. The build picks SQLite's C API or the Qt driver for the statements and connections,
 * while the pool and rows() are shared by both. Statements belong to their connection and must not
 * be used after it is gone.
 */
#include "local_db/read_connection.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "utils/app_error.h"
#include "utils/database_failure.h"
#include "utils/log_categories.h"

#ifdef QPOS_HAVE_SQLITE3
#include <sqlite3.h>

#include "local_db/sqlite_cells.h"
#endif

namespace qpos {

namespace {

// A reader that cannot open the file: told in a sentence, the path and the
// engine's words kept for the log.
[[noreturn]] void failToOpen(const QString& databasePath, const QString& why) {
    const QString detail = QStringLiteral("Cannot open database %1: %2").arg(databasePath, why);
    qCDebug(lcDb).noquote() << detail;
    const AppError::Database kind = databaseFailureOf(why);
    throw AppError::database(kind, QStringLiteral("The database file could not be opened"),
                             databaseFailureReason(kind, why, QString()), detail);
}

}  // namespace

#ifdef QPOS_HAVE_SQLITE3

namespace {

// A character outside the basic plane is stored as two surrogates, both above 0x7F, so looking at
// single UTF-16 units is enough. An empty text counts as ASCII.
bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF: 0xA9 & 0xC0 is 0x80, while a lead byte
// such as 0xC3 gives 0xC0.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whether SQLite's UTF-16 reading of these bytes gives the characters they
// spell: well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF) without U+FFFE and U+FFFF, which SQLite reads as U+FFFD. A byte
// of each character is checked, ASCII eight at a time.
bool readsAsSpelled(const unsigned char* p, qsizetype n) {
    // The bytes are ORed together, so the top bit ends up set if at least one byte has it. With n
    // = 0 the result stays 0 and the text is accepted.
    unsigned char any = 0;
    for (qsizetype i = 0; i < n; ++i) any |= p[i];
    if (any < 0x80) return true;  // ASCII, as most texts are
    const unsigned char* const end = p + n;
    while (p < end) {
        if (end - p >= 8) {
            quint64 word;
            // Copied rather than read through a cast pointer, since p may stand at an address not
            // aligned for a quint64.
            std::memcpy(&word, p, 8);
            // The mask holds the top bit of each of the eight bytes. If one is set, a single
            // character is checked below and the eight-byte look is tried again from the next.
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c < 0xC2) {
            return false;  // a continuation byte, or the lead of an overlong form
        } else if (c < 0xE0) {
            // The length test comes first so p[1] is not read past the end. C3 A9 passes and moves
            // on by two; a lone C3 as the last byte fails.
            if (end - p < 2 || !isContinuation(p[1])) return false;
            p += 2;
        } else if (c < 0xF0) {
            if (end - p < 3 || !isContinuation(p[1]) || !isContinuation(p[2])) return false;
            // For example E0 9F BF would spell U+07FF, which the two bytes DF BF already spell.
            if (c == 0xE0 && p[1] < 0xA0) return false;                   // overlong
            if (c == 0xED && p[1] >= 0xA0) return false;                  // a surrogate
            // EF BF BE and EF BF BF are refused, while EF BF BD, a U+FFFD really stored, passes.
            if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return false;  // U+FFFE, U+FFFF
            p += 3;
        } else if (c < 0xF5) {
            if (end - p < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3])) return false;
            if (c == 0xF0 && p[1] < 0x90) return false;   // overlong
            if (c == 0xF4 && p[1] >= 0x90) return false;  // past U+10FFFF
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

struct ReadStatement::State {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    QString sql;
    // True from the first next() of a run until its reset; bind() and reset() depend on it to know
    // whether the statement must be stopped.
    bool running = false;
    ~State() { sqlite3_finalize(stmt); }
    [[noreturn]] void fail() {
        // Copied before the reset, because the message belongs to the connection and a later call
        // on it may replace it.
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_reset(stmt);
        running = false;
        throwDatabaseFailure(error, sql);
    }
};

ReadStatement::ReadStatement(std::unique_ptr<State> state) : d_(std::move(state)) {}

ReadStatement::~ReadStatement() = default;

void ReadStatement::bind(int at, const QString& text) {
    // SQLite refuses to bind to a statement that is in the middle of a run.
    reset();
    int rc = SQLITE_OK;
    // Only a null QString becomes NULL; an empty one goes on and is bound as an empty text.
    if (text.isNull()) {
        rc = sqlite3_bind_null(d_->stmt, at);
    } else if (isAscii(text)) {
        // The bytes SQLite would store for the UTF-16 text, without its translation.
        char bytes[256];
        // Up to 256 characters fit the stack buffer and need no allocation; from 257 on toLatin1()
        // makes the bytes, the same ones for ASCII. A null `longer` marks the short case, and
        // text.size() is the byte count in both.
        const QByteArray longer = text.size() > qsizetype(sizeof bytes) ? text.toLatin1() : QByteArray();
        if (longer.isNull())
            for (qsizetype i = 0; i < text.size(); ++i) bytes[i] = char(text.at(i).unicode());
        rc = sqlite3_bind_text(d_->stmt, at, longer.isNull() ? bytes : longer.constData(), int(text.size()),
                               SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_text16(d_->stmt, at, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) d_->fail();
}

void ReadStatement::bindUtf8(int at, QByteArrayView text) {
    reset();
    // A view whose data pointer is null binds NULL, while an empty view onto real storage binds an
    // empty text.
    if (sqlite3_bind_text(d_->stmt, at, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) d_->fail();
}

bool ReadStatement::next() {
    // Set before the step, so that the reset() after the last row is not skipped.
    d_->running = true;
    const int rc = sqlite3_step(d_->stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) d_->fail();
    // Ends the read and rewinds the statement with its bindings kept, so a further next() runs the
    // query again from its first row.
    reset();
    return false;
}

void ReadStatement::reset() {
    if (!d_->running) return;
    sqlite3_reset(d_->stmt);
    d_->running = false;
}

int ReadStatement::columns() const { return sqlite3_column_count(d_->stmt); }

QString ReadStatement::name(int column) const { return QString::fromUtf8(sqlite3_column_name(d_->stmt, column)); }

ReadStatement::Cell ReadStatement::cell(int column) const {
    switch (sqlite3_column_type(d_->stmt, column)) {
    case SQLITE_INTEGER: return Cell::integer;
    case SQLITE_FLOAT: return Cell::real;
    case SQLITE_TEXT: return Cell::text;
    case SQLITE_BLOB: return Cell::blob;
    default: return Cell::null;
    }
}

qint64 ReadStatement::integer(int column) const { return sqlite3_column_int64(d_->stmt, column); }

double ReadStatement::real(int column) const { return sqlite3_column_double(d_->stmt, column); }

QVariant ReadStatement::value(int column) const { return sqlite_cells::driverValue(d_->stmt, column); }

ReadStatement::Stored ReadStatement::stored(int column) const {
    // The row's value itself: a statement is used by one thread at a time,
    // so it needs none of the connection's locking the column calls take.
    sqlite3_value* cell = sqlite3_column_value(d_->stmt, column);
    Stored s;
    switch (sqlite3_value_type(cell)) {
    case SQLITE_INTEGER:
        s.kind = Cell::integer;
        s.integer = sqlite3_value_int64(cell);
        break;
    case SQLITE_FLOAT:
        s.kind = Cell::real;
        s.real = sqlite3_value_double(cell);
        break;
    case SQLITE_TEXT: {
        s.kind = Cell::text;
        // Fetched before the byte count, as a conversion to UTF-8 would change that count.
        const unsigned char* bytes = sqlite3_value_text(cell);
        const int n = sqlite3_value_bytes(cell);
        // When this fails the kind is still text but `text` stays empty and `exact` false, so the
        // caller has to take the cell from value().
        if (bytes && readsAsSpelled(bytes, n)) {
            s.text = QByteArrayView(reinterpret_cast<const char*>(bytes), n);
            s.exact = true;
        }
        break;
    }
    // Only the kind is reported; a blob's bytes are left to value().
    case SQLITE_BLOB: s.kind = Cell::blob; break;
    default: break;
    }
    return s;
}

struct ReadConnection::State {
    sqlite3* db = nullptr;
    // Stays false for a lent connection, which its AppDatabase goes on using and closes itself.
    bool owned = false;
    // Held by pointer so that references given out by statement() stay valid when the vector
    // grows.
    std::vector<std::pair<QString, std::unique_ptr<ReadStatement>>> statements;
    ~State() {
        // The statements are finalized before the close; as members they would otherwise go only
        // after this body, and the close would be put off until then.
        statements.clear();
        if (owned) sqlite3_close_v2(db);
    }
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // Copied into a QString first, since SQLite's buffer is freed before the throw.
            const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
            sqlite3_free(error);
            throwDatabaseFailure(text, QString::fromLatin1(sql));
        }
    }
};

ReadConnection::ReadConnection(const QString& databasePath) : d_(std::make_unique<State>()) {
    sqlite3* db = nullptr;
    // The file name as the Qt driver passes it (no URI forms).
    const int rc =
        sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed; it is null only when SQLite could not allocate one.
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        failToOpen(databasePath, why);
    }
    // Stored only once the open succeeded, so the destructor of State does not close a handle
    // already closed above.
    d_->db = db;
    d_->owned = true;
    sqlite3_busy_timeout(db, AppDatabase::kBusyTimeoutMs);
}

ReadConnection::ReadConnection(AppDatabase& db) : d_(std::make_unique<State>()) {
    const QVariant handle = db.instance().connection().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        d_->db = *static_cast<sqlite3* const*>(handle.constData());
    if (!d_->db) throwDatabaseFailure(QStringLiteral("no open SQLite connection"), QString());
}

ReadConnection::~ReadConnection() = default;

bool ReadConnection::readsSqliteItself() { return true; }

ReadStatement& ReadConnection::statement(const QString& sql) {
    // Matched by exact text, so a difference in spacing or case makes a second statement. Callers
    // with the same SQL share one statement, and a bind by one ends the run of the other.
    for (auto& [text, statement] : d_->statements)
        if (text == sql) return *statement;
    auto state = std::make_unique<ReadStatement::State>();
    state->db = d_->db;
    state->sql = sql;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(d_->db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &state->stmt,
                           nullptr) != SQLITE_OK)
        throwDatabaseFailure(QString::fromUtf8(sqlite3_errmsg(d_->db)), sql);
    // A plain new, because the constructor is private: this class is a friend, std::make_unique is
    // not.
    d_->statements.emplace_back(sql, std::unique_ptr<ReadStatement>(new ReadStatement(std::move(state))));
    return *d_->statements.back().second;
}

void ReadConnection::resetStatements() {
    for (auto& entry : d_->statements) entry.second->reset();
}

bool ReadConnection::beginSnapshot() {
    // Autocommit is off inside a transaction, where a second BEGIN would fail. The false keeps
    // ReadSnapshot from ending a transaction it did not start.
    if (!sqlite3_get_autocommit(d_->db)) return false;
    // A plain BEGIN takes no lock yet; the first read after it fixes the state that is seen.
    d_->exec("BEGIN");
    return true;
}

void ReadConnection::endSnapshot() noexcept {
    // A statement left on a row would hold its read open beyond the COMMIT.
    resetStatements();
    // If the COMMIT fails, the ROLLBACK keeps the connection from staying inside the transaction.
    // Its own result is dropped, as nothing may be thrown from here.
    if (sqlite3_exec(d_->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(d_->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

#else

struct ReadStatement::State {
    QSqlQuery query;
    QString sql;
    bool running = false;
};

ReadStatement::ReadStatement(std::unique_ptr<State> state) : d_(std::move(state)) {}

ReadStatement::~ReadStatement() = default;

void ReadStatement::bind(int at, const QString& text) {
    reset();
    // Placeholders are counted from 1 here as in SQLite, from 0 in Qt: `at` 1 becomes 0.
    d_->query.bindValue(at - 1, text);
}

void ReadStatement::bindUtf8(int at, QByteArrayView text) {
    reset();
    d_->query.bindValue(at - 1, QString::fromUtf8(text));
}

bool ReadStatement::next() {
    QSqlQuery& q = d_->query;
    // Only the first next() of a run executes the query; the later ones just move on.
    if (!d_->running) {
        if (!q.exec()) throwDatabaseFailure(q.lastError().databaseText(), d_->sql);
        d_->running = true;
    }
    if (q.next()) return true;
    // Taken before reset(), because finishing the query can clear its last error.
    const QSqlError error = q.lastError();
    reset();
    if (error.isValid()) throwDatabaseFailure(error.databaseText(), d_->sql);
    return false;
}

void ReadStatement::reset() {
    if (!d_->running) return;
    // Ends the run but leaves the query prepared, so the next one needs only exec().
    d_->query.finish();
    d_->running = false;
}

int ReadStatement::columns() const { return d_->query.record().count(); }

QString ReadStatement::name(int column) const { return d_->query.record().fieldName(column); }

ReadStatement::Cell ReadStatement::cell(int column) const {
    const QVariant v = d_->query.value(column);
    // Tested before the type, as a null cell may come as a null string and would be reported as a
    // text.
    if (v.isNull()) return Cell::null;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: return Cell::integer;
    case QMetaType::Double: return Cell::real;
    case QMetaType::QByteArray: return Cell::blob;
    default: return Cell::text;
    }
}

qint64 ReadStatement::integer(int column) const { return d_->query.value(column).toLongLong(); }

double ReadStatement::real(int column) const { return d_->query.value(column).toDouble(); }

QVariant ReadStatement::value(int column) const { return d_->query.value(column); }

ReadStatement::Stored ReadStatement::stored(int column) const {
    Stored s;
    // For a text or blob only the kind is filled in and `exact` stays false, so callers fall back
    // to value().
    s.kind = cell(column);
    if (s.kind == Cell::integer) s.integer = integer(column);
    if (s.kind == Cell::real) s.real = real(column);
    return s;
}

struct ReadConnection::State {
    // Set only when this connection opened the database itself; `db` then points to it, and
    // otherwise to the lent one.
    std::unique_ptr<AppDatabase> own;
    AppDatabase* db = nullptr;
    std::vector<std::pair<QString, std::unique_ptr<ReadStatement>>> statements;
    // The queries must be gone before `own` closes the connection they run on.
    ~State() { statements.clear(); }
};

ReadConnection::ReadConnection(const QString& databasePath) : d_(std::make_unique<State>()) {
    // AppDatabase would make a missing file; a reader only opens one.
    if (!QFileInfo(databasePath).isFile()) failToOpen(databasePath, QStringLiteral("no such file"));
    d_->own = std::make_unique<AppDatabase>(databasePath);
    d_->own->openForWorker();
    // Makes SQLite refuse writes on this connection, which was not opened as read-only here. The
    // setting belongs to the connection, so it comes after the open.
    d_->own->instance().exec(QStringLiteral("PRAGMA query_only = ON"));
    d_->db = d_->own.get();
}

ReadConnection::ReadConnection(AppDatabase& db) : d_(std::make_unique<State>()) { d_->db = &db; }

ReadConnection::~ReadConnection() = default;

bool ReadConnection::readsSqliteItself() { return false; }

ReadStatement& ReadConnection::statement(const QString& sql) {
    for (auto& [text, statement] : d_->statements)
        if (text == sql) return *statement;
    auto state = std::make_unique<ReadStatement::State>();
    state->query = QSqlQuery(d_->db->instance().connection());
    state->query.setForwardOnly(true);
    state->sql = sql;
    if (!state->query.prepare(sql)) throwDatabaseFailure(state->query.lastError().databaseText(), sql);
    d_->statements.emplace_back(sql, std::unique_ptr<ReadStatement>(new ReadStatement(std::move(state))));
    return *d_->statements.back().second;
}

void ReadConnection::resetStatements() {
    for (auto& entry : d_->statements) entry.second->reset();
}

// Inside a transaction already open, starting another fails and gives false, so ReadSnapshot
// leaves the outer one alone.
bool ReadConnection::beginSnapshot() { return d_->db->instance().connection().transaction(); }

void ReadConnection::endSnapshot() noexcept {
    resetStatements();
    // An exception leaving a noexcept function would end the program, so it is swallowed here.
    try {
        QSqlDatabase connection = d_->db->instance().connection();
        if (!connection.commit()) connection.rollback();
    } catch (...) {}
}

#endif

// The mutex guards `free` and `opened`; `path` does not change after construction and is read
// without it.
struct ReadConnectionPool::State {
    QString path;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<ReadConnection>> free;
    int opened = 0;
};

ReadConnectionPool::ReadConnectionPool(QString databasePath) : d_(std::make_unique<State>()) {
    d_->path = std::move(databasePath);
}

ReadConnectionPool::~ReadConnectionPool() = default;

std::unique_ptr<ReadConnection> ReadConnectionPool::take() {
    {
        // Held only while looking for a free connection, so that a slow open below does not hold
        // up other threads. Two threads that both find the list empty each open their own.
        std::lock_guard lock(d_->mutex);
        if (!d_->free.empty()) {
            std::unique_ptr<ReadConnection> connection = std::move(d_->free.back());
            d_->free.pop_back();
            return connection;
        }
    }
    auto connection = std::make_unique<ReadConnection>(d_->path);
    std::lock_guard lock(d_->mutex);
    // Reached only when the open did not throw, so failed attempts are not counted.
    ++d_->opened;
    return connection;
}

void ReadConnectionPool::give(std::unique_ptr<ReadConnection> connection) {
    // In the Qt build the connection is destroyed on return, on the thread that gives it back,
    // rather than handed to another.
    if (!connection || !ReadConnection::readsSqliteItself()) return;
    std::lock_guard lock(d_->mutex);
    d_->free.push_back(std::move(connection));
}

int ReadConnectionPool::opened() const {
    std::lock_guard lock(d_->mutex);
    return d_->opened;
}

QList<QVariantMap> ReadStatement::rows() {
    QList<QVariantMap> out;
    // The columns in key order, each row built by appending at its end, as
    // SqlRunner::select builds it.
    QList<std::pair<QString, int>> keys;
    while (next()) {
        // The key order is worked out once, on the first row, and reused for the rest; a result
        // without rows never needs it.
        if (keys.isEmpty()) {
            const int n = columns();
            keys.reserve(n);
            for (int i = 0; i < n; ++i) keys.append({name(i).remove(QLatin1Char('"')), i});
            // Columns b, a give the pairs (a, 1), (b, 0), so each insert lands at the map's end.
            // The stable sort keeps columns of equal name in query order, and the last of them
            // supplies the value in the map.
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        QVariantMap row;
        for (const auto& [key, i] : keys) row.insert(row.cend(), key, value(i));
        out.append(std::move(row));
    }
    return out;
}

}  // namespace qpos
