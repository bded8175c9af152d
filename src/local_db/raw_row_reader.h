#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace qpos {

class AppDatabase;

// Streams the rows of one query on the database's own connection and reads
// each cell as SQLite stores it: a number as a number, a text as its UTF-8
// bytes, without building a QVariant (and a UTF-16 copy) for every cell. For
// the long reads that look at most cells only to compare them with the row
// before. value() gives a cell exactly as the Qt driver gives it (a null is
// a null QString variant), for the cells that are kept.
//
// Without a build against SQLite itself the rows come through the Qt driver;
// the answers are the same. A failing statement throws AppError (plain kind),
// as the other readers do.
class RawRowReader {
public:
    enum class Kind { null, integer, real, text, blob };

    RawRowReader(AppDatabase& db, const QString& sql, const QVariantList& args = {});
    ~RawRowReader();
    RawRowReader(const RawRowReader&) = delete;
    RawRowReader& operator=(const RawRowReader&) = delete;

    // Moves to the next row; false after the last.
    bool next();

    Kind kind(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;  // an integer cell converted, as SQLite does
    // A text cell's UTF-8 bytes, valid until the next call of next().
    QByteArrayView text(int column) const;
    // A blob cell's bytes, valid until the next call of next().
    QByteArrayView blob(int column) const;
    // The cell as QSqlQuery::value gives it.
    QVariant value(int column) const;

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace qpos
