#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

namespace qpos {

class AppDatabase;

// A statement of a ReadConnection, prepared once and run again and again:
// bind its values, then next() until it gives false (or reset() to stop
// early). Its cells are read as SQLite stores them, without a QVariant and a
// UTF-16 copy of each; value() gives a cell exactly as QSqlQuery::value does.
// A failure throws the database failure of throwDatabaseFailure (its detail
// "DatabaseException(<engine's words>) sql '<sql>'") and leaves the statement
// ready for new values.
class ReadStatement {
public:
    enum class Cell { null, integer, real, text, blob };

    ~ReadStatement();
    ReadStatement(const ReadStatement&) = delete;
    ReadStatement& operator=(const ReadStatement&) = delete;

    // Binds a text to placeholder `at` (from 1) as the Qt driver binds it
    // (a null text as NULL); a statement still running is reset first.
    void bind(int at, const QString& text);
    // Binds UTF-8 bytes as a text, as they are.
    void bindUtf8(int at, QByteArrayView text);
    // Moves to the next row; false after the last, the statement then reset.
    bool next();
    // Stops a run before its last row.
    void reset();
    // Runs the statement (its values bound) to its end: every row as the map
    // SqlRunner::select gives it, each column under the Qt driver's name of
    // it (double quotes removed) with the driver's value.
    QList<QVariantMap> rows();

    // How many columns a row has, and a column's name as SQLite gives it
    // (the Qt driver's record names it the same unless the name holds a
    // double quote or a dot). Read on a row.
    int columns() const;
    QString name(int column) const;

    // The kind of a cell of the current row, as stored.
    Cell cell(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // The cell as QSqlQuery::value gives it (a NULL is a null QString variant).
    QVariant value(int column) const;

    // A cell read at one look: its kind, with its number, or with its UTF-8
    // bytes when exact: when the driver's text of the cell has the same
    // UTF-8 form, which is when the bytes are well-formed UTF-8 without
    // U+FFFE or U+FFFF (the driver's UTF-16 reading turns those, and
    // malformed bytes, into other characters). Never exact in a build without
    // SQLite itself. The bytes stay valid until the row changes or value()
    // reads the cell.
    struct Stored {
        Cell kind = Cell::null;
        qint64 integer = 0;
        double real = 0;
        QByteArrayView text;
        bool exact = false;
    };
    Stored stored(int column) const;

private:
    friend class ReadConnection;
    struct State;
    explicit ReadStatement(std::unique_ptr<State> state);
    std::unique_ptr<State> d_;
};

// A connection that only reads, with statements prepared once and kept for
// its life: either a connection of its own, read-only, to a database file
// (usable from any thread, one thread at a time), or a database's open
// connection, lent on that connection's thread.
//
// In a build without SQLite itself, a connection of its own is an
// AppDatabase opened for a worker and set to query only, usable only on the
// thread that made it.
class ReadConnection {
public:
    // Opens the file read-only, statements waiting for locks as long as
    // AppDatabase's do. Throws AppError "Cannot open database <path>: …".
    explicit ReadConnection(const QString& databasePath);
    // The database's connection, while `db` stays open; on its thread only.
    explicit ReadConnection(AppDatabase& db);
    ~ReadConnection();
    ReadConnection(const ReadConnection&) = delete;
    ReadConnection& operator=(const ReadConnection&) = delete;

    // The statement of `sql`, prepared on its first use and kept.
    ReadStatement& statement(const QString& sql);

    // Stops every statement's run.
    void resetStatements();

    // Whether this build reads SQLite itself rather than through the Qt
    // driver: only then may a connection of its own pass from one thread to
    // another, and only then are text cells ever exact.
    static bool readsSqliteItself();

private:
    friend class ReadSnapshot;
    // Starts a read transaction unless one is open already; true when started.
    bool beginSnapshot();
    // Ends it, resetting every statement first. Never throws.
    void endSnapshot() noexcept;

    struct State;
    std::unique_ptr<State> d_;
};

// The reads of a connection while this lives see one state of the file, as
// it stood at the first of them (inside a transaction already open on the
// connection, that transaction's). Every statement is reset at its end.
class ReadSnapshot {
public:
    explicit ReadSnapshot(ReadConnection& connection) : c_(connection), began_(connection.beginSnapshot()) {}
    ~ReadSnapshot() {
        if (began_) c_.endSnapshot();
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    ReadConnection& c_;
    bool began_;
};

// The read connections of one long read of a file done in tasks on a worker
// pool (a reply written a slice at a time): each task takes a connection,
// opened when none is free, and gives it back for the next task on whatever
// thread, so the read opens as many connections as run at once rather than
// one per task (every open reads the whole schema). The connections close
// with the pool: keep it no longer than the read (a restore may replace the
// file). take() and give() may be called from any thread.
//
// Where connections cannot pass between threads (!readsSqliteItself()),
// every take() opens one and give() closes it.
class ReadConnectionPool {
public:
    explicit ReadConnectionPool(QString databasePath);
    ~ReadConnectionPool();
    ReadConnectionPool(const ReadConnectionPool&) = delete;
    ReadConnectionPool& operator=(const ReadConnectionPool&) = delete;

    // A free connection, or a new one. Throws as ReadConnection's constructor.
    std::unique_ptr<ReadConnection> take();
    // Gives a connection taken from this pool back. A task that failed
    // drops its connection instead, so a broken one is never handed on.
    void give(std::unique_ptr<ReadConnection> connection);
    // How many connections the pool has opened.
    int opened() const;

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace qpos
