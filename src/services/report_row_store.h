#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <array>
#include <optional>
#include <vector>

namespace qpos {

// The rows of a long report held compactly: a byte of kind and eight bytes
// of value per cell, the characters of every text in one buffer, a text the
// column held a moment ago stored once. A cell reads back as the very value
// appended (same type, same text, null or invalid alike); values of other
// types are kept as they are.
class ReportRowStore {
public:
    // Room for about `rows` rows of `columns` cells.
    void reserve(qsizetype rows, qsizetype columns);
    // The first row fixes the number of columns: a shorter row reads as
    // empty cells, cells past the columns are dropped.
    void append(const QVariantList& cells);
    void clear();

    qsizetype size() const { return rows_; }
    qsizetype columnCount() const { return columns_; }
    // Invalid outside the rows or the columns.
    QVariant cell(qsizetype row, qsizetype column) const;
    QVariantList row(qsizetype row) const;
    // A text cell's text without a copy (it reads the store's characters,
    // so it must not outlive the store); nothing for any other cell.
    std::optional<QString> textAt(qsizetype row, qsizetype column) const;

private:
    enum Kind : quint8 { invalid, text, real, integer, other };
    // The texts a column held last, for the many rows that repeat them; a
    // column whose texts hardly repeat (an invoice number) stops looking.
    struct Recent {
        std::array<QString, 8> texts;
        std::array<quint64, 8> stored{};
        qsizetype used = 0, next = 0;
        qint64 lookups = 0, hits = 0;
    };
    quint64 storeText(qsizetype column, const QString& text);

    qsizetype columns_ = -1;
    qsizetype rows_ = 0;
    std::vector<quint8> kinds_;
    std::vector<quint64> values_;
    // The characters in chunks of a fixed size, so that growing never
    // copies what is held; a text never spans two chunks.
    std::vector<std::vector<char16_t>> chunks_;
    QList<QVariant> others_;
    std::vector<Recent> recent_;
};

}  // namespace qpos
