/*
 * Runs one prepared SQL statement repeatedly with new values, through SQLite's C interface when
 * QPOS_HAVE_SQLITE3 is defined and through QSqlQuery otherwise. BatchStatement forwards to
 * whichever Impl was compiled. In the SQLite one, a run binds pointers to the caller's values or
 * to its own text buffer, steps once, keeps the change count, then resets and unbinds, so those
 * values must stay untouched until the run returns. BoundRow does the conversion ahead of time,
 * storing numbers in place and texts and blobs as offsets into one byte array. The connection is
 * borrowed and has to outlive the statement.
 */
#include "local_db/batch_statement.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <cstring>
#include <vector>

#ifdef QPOS_HAVE_SQLITE3
#include <sqlite3.h>
#endif

#include "local_db/sql_runner.h"
#include "utils/app_error.h"

namespace qpos {

#ifdef QPOS_HAVE_SQLITE3

// Texts are bound in UTF-8, the file's own encoding, written into one buffer
// the statement keeps: SQLite would otherwise translate every UTF-16 text
// into memory of its own, a value at a time.
struct BatchStatement::Impl {
    Impl(QSqlDatabase& connection, QString sql) : sql_(std::move(sql)) {
        const QVariant handle = connection.driver()->handle();
        // The driver hands out its handle as a variant, and the type name is checked before the
        // cast. Another database's driver therefore leaves db_ null and ends in the throw below.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            db_ = *static_cast<sqlite3* const*>(handle.constData());
        if (!db_) throwDatabaseFailure(QStringLiteral("no open SQLite connection"), sql_);
        const QByteArray text = sql_.toUtf8();
        // The persistent flag tells SQLite the statement will be kept for long. When preparing
        // fails stmt_ stays null, so nothing is leaked although a throwing constructor skips the
        // destructor.
        if (sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK)
            fail();
    }
    ~Impl() { sqlite3_finalize(stmt_); }

    void run(const QVariantList& args) {
        const QVariantList* rows[] = {&args};
        runRows(rows, 1);
    }
    void run(const QString& arg) {
        reserveText(arg.size());
        bind(1, arg);
        step();
    }
    // The rows one after the other, for a statement of that many rows.
    void runRows(const QVariantList* const* rows, qsizetype n) {
        // The texts of every row are counted before the first is bound. Growing the buffer halfway
        // would move bytes that SQLite already points at.
        qsizetype texts = 0;
        for (qsizetype r = 0; r < n; ++r)
            for (const QVariant& v : *rows[r])
                if (v.typeId() == QMetaType::QString) texts += static_cast<const QString*>(v.constData())->size();
        reserveText(texts);
        // Placeholders are numbered from 1 and the count runs on across rows: two rows of three
        // values fill 1 to 6.
        int at = 1;
        for (qsizetype r = 0; r < n; ++r)
            for (const QVariant& v : *rows[r]) bind(at++, v);
        step();
    }

    void runRows(const BoundRow* const* rows, qsizetype n) {
        int at = 1;
        for (qsizetype r = 0; r < n; ++r) {
            const BoundRow& row = *rows[r];
            const char* bytes = row.bytes_.constData();
            for (const BoundRow::Value& v : row.values_) {
                int rc = SQLITE_OK;
                switch (v.kind) {
                case BoundRow::Kind::Null: rc = sqlite3_bind_null(stmt_, at); break;
                case BoundRow::Kind::Int: rc = sqlite3_bind_int64(stmt_, at, v.i); break;
                case BoundRow::Kind::Double: rc = sqlite3_bind_double(stmt_, at, v.d); break;
                case BoundRow::Kind::Text:
                    // SQLITE_STATIC means SQLite takes no copy, so the row must be neither changed
                    // nor destroyed before step() has finished.
                    rc = sqlite3_bind_text(stmt_, at, bytes + v.bytes.at, v.bytes.size, SQLITE_STATIC);
                    break;
                case BoundRow::Kind::Text16:
                    rc = sqlite3_bind_text16(stmt_, at, bytes + v.bytes.at, v.bytes.size, SQLITE_STATIC);
                    break;
                case BoundRow::Kind::Blob:
                    rc = sqlite3_bind_blob(stmt_, at, bytes + v.bytes.at, v.bytes.size, SQLITE_STATIC);
                    break;
                }
                if (rc != SQLITE_OK) fail();
                ++at;
            }
        }
        step();
    }

    // Room for texts of this many UTF-16 units in all, before any is bound:
    // the bound texts point into the buffer until the statement has run.
    void reserveText(qsizetype units) {
        // One UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
        // units. "₱50" reserves 9 bytes and uses 5.
        const qsizetype need = units * 3;
        if (qsizetype(text_.size()) < need) text_.resize(size_t(need));
        // Each run writes from the start of the buffer again. That is possible because the
        // previous run ended by clearing its bindings.
        free_ = text_.data();
    }
    // The values stay alive until the statement has run: bound in place.
    void bind(int at, const QString& s) {
        int rc = SQLITE_OK;
        if (s.isNull()) {
            rc = sqlite3_bind_null(stmt_, at);
        } else {
            char* const start = free_;
            char* const end = utf8_.appendToBuffer(start, s);
            if (utf8_.hasError()) {
                // A lone surrogate: translated as SQLite translates it.
                utf8_.resetState();
                // The caller's own string is bound here, with its length in bytes rather than
                // units. free_ is not advanced, so the next text overwrites the failed attempt.
                rc = sqlite3_bind_text16(stmt_, at, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_STATIC);
            } else {
                free_ = end;
                rc = sqlite3_bind_text(stmt_, at, start, int(end - start), SQLITE_STATIC);
            }
        }
        if (rc != SQLITE_OK) fail();
    }
    void bind(int at, const QVariant& v) {
        int rc = SQLITE_OK;
        // In Qt 6 a variant holding a null QString is not itself null, which is why the QString
        // overload tests for null again.
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt_, at);
        } else {
            switch (v.typeId()) {
            // Returns at once because the overload has already checked its own result code.
            case QMetaType::QString: bind(at, *static_cast<const QString*>(v.constData())); return;
            case QMetaType::QByteArray: {
                const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
                rc = sqlite3_bind_blob(stmt_, at, b.constData(), int(b.size()), SQLITE_STATIC);
                break;
            }
            case QMetaType::Bool:
            case QMetaType::Int: rc = sqlite3_bind_int(stmt_, at, v.toInt()); break;
            case QMetaType::Double: rc = sqlite3_bind_double(stmt_, at, v.toDouble()); break;
            case QMetaType::UInt:
            case QMetaType::LongLong: rc = sqlite3_bind_int64(stmt_, at, v.toLongLong()); break;
            default: {
                // This text is a local that is gone before step() runs, so SQLite is told to copy
                // it (SQLITE_TRANSIENT). It bypasses the text buffer, whose size was counted from
                // QString values only.
                const QString s = v.toString();
                rc = s.isNull()
                         ? sqlite3_bind_null(stmt_, at)
                         : sqlite3_bind_text16(stmt_, at, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) fail();
    }
    void step() {
        // One step carries out a whole write. A returned row also counts as success, but its
        // columns are not read and the reset drops it.
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail();
        // SQLite keeps this count per connection, not per statement, so it is saved before another
        // statement can replace it.
        changes_ = sqlite3_changes(db_);
        // SQLite refuses new bindings on a statement that has been stepped and not reset. Clearing
        // them as well drops the pointers into the caller's values, and a placeholder the next run
        // leaves out reads as NULL instead of this run's value.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int changes() const { return changes_; }
    [[noreturn]] void fail() {
        // The message is copied first, since later calls on the same connection may replace it.
        // stmt_ is null when it was the prepare that failed.
        const QString error = QString::fromUtf8(sqlite3_errmsg(db_));
        if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
        throwDatabaseFailure(error, sql_);
    }
    // Belongs to the Qt driver and is never closed here.
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int changes_ = 0;
    QString sql_;
    QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::vector<char> text_;
    // The next unwritten byte of text_, moved forward by each text bound in UTF-8.
    char* free_ = nullptr;
};
#else

struct BatchStatement::Impl {
    Impl(QSqlDatabase& connection, QString sql) : query_(connection), sql_(std::move(sql)) {
        query_.setForwardOnly(true);
        if (!query_.prepare(sql_)) fail();
    }
    void run(const QVariantList& args) {
        for (qsizetype i = 0; i < args.size(); ++i) query_.bindValue(int(i), args.at(i));
        if (!query_.exec()) fail();
    }
    void run(const QString& arg) {
        query_.bindValue(0, arg);
        if (!query_.exec()) fail();
    }
    void runRows(const QVariantList* const* rows, qsizetype n) {
        // QSqlQuery counts placeholders from 0, where SQLite's own interface counts from 1.
        int at = 0;
        for (qsizetype r = 0; r < n; ++r)
            for (const QVariant& v : *rows[r]) query_.bindValue(at++, v);
        if (!query_.exec()) fail();
    }
    void runRows(const BoundRow* const* rows, qsizetype n) {
        int at = 0;
        for (qsizetype r = 0; r < n; ++r)
            for (const QVariant& v : rows[r]->values()) query_.bindValue(at++, v);
        if (!query_.exec()) fail();
    }

    int changes() const { return query_.numRowsAffected(); }

    [[noreturn]] void fail() {
        const QString error = query_.lastError().databaseText();
        // Ends the failed execution but keeps the query prepared, so the next row can be bound and
        // run.
        query_.finish();
        throwDatabaseFailure(error, sql_);
    }
    QSqlQuery query_;
    QString sql_;
};
#endif

// Converts each value by the same type rules as BatchStatement's direct binding. The values 7,
// NULL, "Tea" and "₱50" become an Int, a Null, a Text at 0 of 3 bytes and a Text at 3 of 5 bytes,
// with 8 bytes in the buffer.
BoundRow::BoundRow(const QVariantList& values) {
    // Written here first, then copied once into a buffer of the row's size.
    thread_local std::vector<char> scratch;
    qsizetype units = 0;
    for (const QVariant& v : values) {
        if (v.typeId() == QMetaType::QString)
            units += static_cast<const QString*>(v.constData())->size() * 3;
        else if (v.typeId() == QMetaType::QByteArray)
            units += static_cast<const QByteArray*>(v.constData())->size();
    }
    if (qsizetype(scratch.size()) < units) scratch.resize(size_t(units));
    qsizetype used = 0;
    // New entries start as Null, so the loop below skips null values without writing anything.
    values_.resize(size_t(values.size()));
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const auto place = [&](Value& out, Kind kind, const char* data, qsizetype size) {
        out.kind = kind;
        out.bytes.at = qint32(used);
        out.bytes.size = qint32(size);
        if (qsizetype(scratch.size()) < used + size) scratch.resize(size_t(used + size));
        memcpy(scratch.data() + used, data, size_t(size));
        used += size;
    };
    const auto utf16Of = [&](Value& out, const QString& s) {
        place(out, Kind::Text16, reinterpret_cast<const char*>(s.utf16()), s.size() * qsizetype(sizeof(QChar)));
    };
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        Value& out = values_[size_t(i)];
        if (!v.isValid() || v.isNull()) continue;  // NULL
        switch (v.typeId()) {
        case QMetaType::QString: {
            const QString& s = *static_cast<const QString*>(v.constData());
            if (s.isNull()) break;  // NULL
            char* const start = scratch.data() + used;
            char* const end = utf8.appendToBuffer(start, s);
            if (utf8.hasError()) {
                // A lone surrogate: translated as SQLite translates it.
                utf8.resetState();
                utf16Of(out, s);
            } else {
                out.kind = Kind::Text;
                out.bytes.at = qint32(used);
                out.bytes.size = qint32(end - start);
                used += end - start;
            }
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
            place(out, Kind::Blob, b.constData(), b.size());
            break;
        }
        case QMetaType::Bool:
        case QMetaType::Int:
            out.kind = Kind::Int;
            out.i = v.toInt();
            break;
        case QMetaType::Double:
            out.kind = Kind::Double;
            out.d = v.toDouble();
            break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
            out.kind = Kind::Int;
            out.i = v.toLongLong();
            break;
        default: {
            const QString s = v.toString();
            if (!s.isNull()) utf16Of(out, s);
            break;
        }
        }
    }
    bytes_ = QByteArray(scratch.data(), used);
}

// Types come back widened: a bool or an int returns as a 64-bit integer, and a value stored
// through its text returns as a QString.
QVariantList BoundRow::values() const {
    QVariantList out;
    out.reserve(size());
    for (const Value& v : values_) {
        // Relies on the order of Kind, where Text, Text16 and Blob come last. For the kinds before
        // them the union holds a number or nothing, and reading an offset from it would be
        // meaningless.
        const char* data = bytes_.constData() + (v.kind >= Kind::Text ? v.bytes.at : 0);
        switch (v.kind) {
        case Kind::Null: out << QVariant(); break;
        case Kind::Int: out << QVariant(v.i); break;
        case Kind::Double: out << QVariant(v.d); break;
        case Kind::Text: out << QString::fromUtf8(data, v.bytes.size); break;
        case Kind::Text16:
            out << QString(reinterpret_cast<const QChar*>(data), v.bytes.size / qsizetype(sizeof(QChar)));
            break;
        case Kind::Blob: out << QByteArray(data, v.bytes.size); break;
        }
    }
    return out;
}

void BoundRow::reserve(qsizetype values, qsizetype bytes) {
    values_.reserve(size_t(values));
    bytes_.reserve(bytes);
}

void BoundRow::clear() {
    values_.clear();
    // Resizing to zero can keep the allocated buffer for the next row, which QByteArray::clear()
    // would give up.
    bytes_.resize(0);
}

void BoundRow::appendNull() { values_.emplace_back(); }

void BoundRow::appendInt(qint64 value) {
    Value& v = values_.emplace_back();
    v.kind = Kind::Int;
    v.i = value;
}

void BoundRow::appendDouble(double value) {
    Value& v = values_.emplace_back();
    v.kind = Kind::Double;
    v.d = value;
}

namespace {

// Appends the bytes to the row's buffer; where they start (values keep
// places in it, not pointers, so the buffer may grow).
qint32 appendBytes(QByteArray& bytes, QByteArrayView more) {
    const qsizetype at = bytes.size();
    if (!more.isEmpty()) {
        bytes.resize(at + more.size());
        std::memcpy(bytes.data() + at, more.data(), size_t(more.size()));
    }
    // Offsets and sizes are 32-bit, so one row's bytes have to stay below 2 GiB.
    return qint32(at);
}

}  // namespace

void BoundRow::appendText(QByteArrayView utf8) {
    Value& v = values_.emplace_back();
    v.kind = Kind::Text;
    // Only bytes_ grows here, so the reference into values_ stays valid.
    v.bytes.at = appendBytes(bytes_, utf8);
    v.bytes.size = qint32(utf8.size());
}

// The new text goes to the end of the buffer and the old bytes stay there unused until clear().
// Replacing "Tea" at 0 with "Coffee" gives offset 3, size 6 and a buffer of 9 bytes.
void BoundRow::setText(qsizetype i, QByteArrayView utf8) {
    Value& v = values_[size_t(i)];
    v.kind = Kind::Text;
    v.bytes.at = appendBytes(bytes_, utf8);
    v.bytes.size = qint32(utf8.size());
}

// The view points into the row's buffer, so use it before the next append, setText() or clear(),
// which may move or overwrite those bytes.
std::optional<QByteArrayView> BoundRow::utf8At(qsizetype i) const {
    const Value& v = values_[size_t(i)];
    if (v.kind != Kind::Text) return std::nullopt;
    return QByteArrayView(bytes_.constData() + v.bytes.at, v.bytes.size);
}

BatchStatement::BatchStatement(QSqlDatabase& connection, QString sql)
    : d_(std::make_unique<Impl>(connection, std::move(sql))) {}

// Defaulted here and not in the header because unique_ptr needs the complete Impl to delete it.
BatchStatement::~BatchStatement() = default;

void BatchStatement::run(const QVariantList& args) { d_->run(args); }

void BatchStatement::run(const QString& arg) { d_->run(arg); }

void BatchStatement::runRows(const QVariantList* const* rows, qsizetype n) { d_->runRows(rows, n); }

void BatchStatement::runRows(const BoundRow* const* rows, qsizetype n) { d_->runRows(rows, n); }

int BatchStatement::changes() const { return d_->changes(); }

}  // namespace qpos
