// readSaleText (local_host_sales_json.h): a received sale element's JSON
// text read straight into the rows as they are bound, token by token.
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "services/local_host/local_host_sale_columns.h"
#include "services/local_host/local_host_sales_json.h"
#include "utils/clock.h"

namespace qpos {

namespace {

using namespace detail::sale_columns;

// ---- A sale element read from its text ----

// A value of a received record as its text holds it.
struct JsonCell {
    enum Type : unsigned char { Missing, Null, String, Number, True, False };
    Type type = Missing;
    QByteArrayView text;  // a string's bytes between its quotes, or a number's text
};

bool absent(const JsonCell& c) { return c.type == JsonCell::Missing || c.type == JsonCell::Null; }
bool isText(const JsonCell& c) { return c.type == JsonCell::String; }

// A number's text as the parser reads it: the closest double, a whole one
// kept as an integer (so -0.0 reads as 0). False for a value the parser
// refuses or reads apart from the closest double (too large, or so small it
// is rounded to zero or below the normal range): left to the parser.
bool numberValue(const JsonCell& c, double& out) {
    double d = 0;
    const auto [end, error] = std::from_chars(c.text.data(), c.text.data() + c.text.size(), d);
    if (error != std::errc() || end != c.text.data() + c.text.size() || !std::isfinite(d)) return false;
    if (d == 0 || std::fabs(d) < std::numeric_limits<double>::min()) {
        for (const char ch : c.text) {
            if (ch == 'e' || ch == 'E') break;
            if (ch >= '1' && ch <= '9') return false;
        }
        d = 0.0;
    }
    out = d;
    return true;
}

// A text's bytes trimmed as QString::trimmed trims it; nothing when a byte
// at its ends is not ASCII (it may be white space of another kind). The
// reader lets no ASCII control character into a text, so only ' ' is
// white space of ASCII's here.
std::optional<QByteArrayView> trimmedExactly(QByteArrayView t) {
    while (!t.isEmpty() && t.front() == ' ') t = t.sliced(1);
    while (!t.isEmpty() && t.back() == ' ') t.chop(1);
    if (!t.isEmpty() && (static_cast<unsigned char>(t.front()) >= 0x80 || static_cast<unsigned char>(t.back()) >= 0x80))
        return std::nullopt;
    return t;
}

// Whether the text is blank as the records read it (trimmed empty); nothing
// when only characters other than ASCII's stand between it and blank.
std::optional<bool> blankExactly(QByteArrayView t) {
    bool other = false;
    for (const char ch : t) {
        if (ch == ' ') continue;
        if (static_cast<unsigned char>(ch) < 0x80) return false;
        other = true;
    }
    if (other) return std::nullopt;
    return true;
}

// The fields of one table as the reader finds them by key: an open
// addressed table of their names, and where the fields the rules read
// together are.
class TextTable {
public:
    template <size_t N>
    explicit TextTable(const Field (&fields)[N]) : fields_(fields), size_(N) {
        static_assert(N <= kMaxColumns && N < kSlots / 2);
        for (int i = 0; i < int(N); ++i) {
            const QByteArrayView name(fields[i].name);
            size_t at = hash(name) & (kSlots - 1);
            while (slots_[at].index >= 0) at = (at + 1) & (kSlots - 1);
            slots_[at] = {name, i};
            if (name == "created_at") createdAt_ = i;
            if (name == "payment_method") paymentMethod_ = i;
            if (name == "method") method_ = i;
            sorted_.push_back(i);
            names_.push_back(name);
            fallbacks_.push_back(QByteArrayView(fields[i].fallback));
        }
        std::sort(sorted_.begin(), sorted_.end(),
                  [&](int a, int b) { return QByteArrayView(fields[a].name) < QByteArrayView(fields[b].name); });
        placeInSorted_.resize(N);
        for (size_t k = 0; k < N; ++k) placeInSorted_[size_t(sorted_[k])] = int(k);
    }
    size_t size() const { return size_; }
    int find(QByteArrayView key) const {
        for (size_t at = hash(key) & (kSlots - 1);; at = (at + 1) & (kSlots - 1)) {
            const Slot& s = slots_[at];
            if (s.index < 0) return -1;
            if (sameText(s.name, key)) return s.index;
        }
    }
    // The field of a key, the key expected next (at `next` in key order, as
    // the records write their keys) tried first; `next` moves past the
    // field found.
    int find(QByteArrayView key, size_t& next) const {
        if (next < size_) {
            const int expected = sorted_[next];
            if (sameText(names_[size_t(expected)], key)) {
                ++next;
                return expected;
            }
        }
        const int f = find(key);
        if (f >= 0) next = size_t(placeInSorted_[size_t(f)]) + 1;
        return f;
    }

    // The row of a record's cells (in field order), each value as
    // RecordWriter::row gives it and BoundRow binds it; false when a cell
    // holds what only the tree reads as the record does.
    bool write(const JsonCell* cells, BoundRow& out) const {
        qsizetype bytes = 64;
        for (size_t i = 0; i < size_; ++i) bytes += cells[i].text.size();
        out.clear();
        out.reserve(qsizetype(size_), bytes);
        QByteArray now;
        QByteArrayView created;
        if (createdAt_ >= 0) {
            const JsonCell& c = cells[createdAt_];
            if (absent(c)) {
                now = Clock::system().now().toIso().toLatin1();
                created = now;
            } else if (isText(c)) {
                created = c.text;
            } else {
                return false;
            }
        }
        for (size_t i = 0; i < size_; ++i) {
            const Field& f = fields_[i];
            const JsonCell& c = cells[i];
            if (!absent(c) && !isText(c) && f.kind != Kind::Number && f.kind != Kind::Flag &&
                f.kind != Kind::OptionalNumber)
                return false;
            switch (f.kind) {
            case Kind::Text: out.appendText(c.text); break;
            case Kind::TextOr: out.appendText(isText(c) ? c.text : fallbacks_[i]); break;
            case Kind::TrimmedOr: {
                const auto t = trimmedExactly(c.text);
                if (!t) return false;
                out.appendText(t->isEmpty() ? fallbacks_[i] : *t);
                break;
            }
            case Kind::Optional: {
                const auto blank = blankExactly(c.text);
                if (!blank) return false;
                if (*blank)
                    out.appendNull();
                else
                    out.appendText(c.text);
                break;
            }
            case Kind::Number:
            case Kind::OptionalNumber: {
                if (absent(c)) {
                    if (f.kind == Kind::Number)
                        out.appendDouble(0.0);
                    else
                        out.appendNull();
                    break;
                }
                double d = 0;
                if (c.type != JsonCell::Number || !numberValue(c, d)) return false;
                out.appendDouble(d);
                break;
            }
            case Kind::Flag: {
                double d = 0;
                if (c.type == JsonCell::Number && !numberValue(c, d)) return false;
                if (isText(c)) return false;
                out.appendInt(c.type == JsonCell::True || d != 0 ? 1 : 0);
                break;
            }
            case Kind::SaleCreatedAt:
            case Kind::PaymentCreatedAt: out.appendText(created); break;
            case Kind::SaleUpdatedAt: {
                const auto blank = blankExactly(c.text);
                if (!blank) return false;
                out.appendText(*blank ? created : c.text);
                break;
            }
            // The cell's text, else the method's; when that is empty the
            // method's text, else "Cash".
            case Kind::SaleMethodName:
            case Kind::PaymentMethodName: {
                const JsonCell& m = cells[f.kind == Kind::SaleMethodName ? paymentMethod_ : method_];
                if (!absent(m) && !isText(m)) return false;
                const QByteArrayView name = isText(c) ? c.text : m.text;
                out.appendText(!name.isEmpty() ? name : isText(m) ? m.text : QByteArrayView("Cash"));
                break;
            }
            // The cell's text, else created_at's as received; when that is
            // empty the payment's created_at.
            case Kind::PaymentPaidAt: {
                const QByteArrayView paid = isText(c) ? c.text : cells[createdAt_].text;
                out.appendText(paid.isEmpty() ? created : paid);
                break;
            }
            }
        }
        return true;
    }

private:
    static constexpr size_t kSlots = 128;
    static size_t hash(QByteArrayView t) {
        size_t h = 14695981039346656037ULL;
        for (const char c : t) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return h;
    }
    struct Slot {
        QByteArrayView name;
        int index = -1;
    };
    static bool sameText(QByteArrayView a, QByteArrayView b) {
        if (a.size() != b.size()) return false;
        const char* p = a.data();
        const char* q = b.data();
        qsizetype n = a.size();
        for (; n >= 8; n -= 8, p += 8, q += 8) {
            quint64 x, y;
            std::memcpy(&x, p, 8);
            std::memcpy(&y, q, 8);
            if (x != y) return false;
        }
        for (; n > 0; --n)
            if (*p++ != *q++) return false;
        return true;
    }
    const Field* fields_;
    size_t size_;
    std::array<Slot, kSlots> slots_{};
    std::vector<QByteArrayView> names_;
    std::vector<QByteArrayView> fallbacks_;
    std::vector<int> sorted_;          // field indexes in key order
    std::vector<int> placeInSorted_;   // each field's place in sorted_
    int createdAt_ = -1, paymentMethod_ = -1, method_ = -1;
};

const TextTable& saleTextTable() {
    static const TextTable t(kSaleFields);
    return t;
}
const TextTable& lineTextTable() {
    static const TextTable t(kLineFields);
    return t;
}
const TextTable& paymentTextTable() {
    static const TextTable t(kPaymentFields);
    return t;
}

// The bytes a text runs on without a second look: printable ASCII but the
// quote and the backslash.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x7f; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes kPlainBytes;

// A JSON text read a token at a time, accepting only what the tree's parser
// reads the same way (strict JSON, texts without escapes); any false leaves
// the text to the parser.
class SaleTextReader {
public:
    explicit SaleTextReader(QByteArrayView text) : at_(text.data()), end_(text.data() + text.size()) {}

    // The next byte after white space ('\0' at the end).
    char peek() {
        if (at_ != end_ && static_cast<unsigned char>(*at_) > ' ') return *at_;  // compact JSON: no space
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
        return at_ != end_ ? *at_ : '\0';
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    bool atEnd() { return peek() == '\0' && at_ == end_; }

    // A string at the reader: its bytes between the quotes.
    bool string(QByteArrayView& out) {
        if (!take('"')) return false;
        const char* const start = at_;
        const char* p = at_;
        for (;;) {
            // Eight bytes at a time up to the first that is not plain.
            while (end_ - p >= 8) {
                quint64 word;
                std::memcpy(&word, p, 8);
                const quint64 special = specialBytes(qFromLittleEndian(word));
                if (special != 0) {
                    p += std::countr_zero(special) / 8;
                    break;
                }
                p += 8;
            }
            while (p != end_ && kPlainBytes.plain[static_cast<unsigned char>(*p)]) ++p;
            if (p == end_) return false;
            if (*p == '"') {
                out = QByteArrayView(start, p - start);
                at_ = p + 1;
                return true;
            }
            at_ = p;
            if (!utf8Character()) return false;  // an escape, a control character, DEL, or not UTF-8
            p = at_;
        }
    }
    // A number in JSON's own grammar.
    bool number(QByteArrayView& out) {
        const char* const start = at_;
        if (at_ != end_ && *at_ == '-') ++at_;
        if (at_ == end_) return false;
        if (*at_ == '0')
            ++at_;
        else if (!digits())
            return false;
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (!digits()) return false;
        }
        out = QByteArrayView(start, at_ - start);
        return true;
    }
    bool word(QByteArrayView w) {
        if (end_ - at_ < w.size() || QByteArrayView(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    // A value of any kind, passed over (nested no deeper than a tree of a
    // sale needs).
    bool skip(int depth = 0) {
        switch (peek()) {
        case '"': {
            QByteArrayView s;
            return string(s);
        }
        case '{':
        case '[': {
            const char close = *at_ == '{' ? '}' : ']';
            if (depth >= 16) return false;
            ++at_;
            if (take(close)) return true;
            do {
                if (close == '}') {
                    QByteArrayView key;
                    if (!string(key) || !take(':')) return false;
                }
                if (!skip(depth + 1)) return false;
            } while (take(','));
            return take(close);
        }
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        default: {
            QByteArrayView n;
            return number(n);
        }
        }
    }
    // A record's column value: a string, number, true, false or null.
    bool cell(JsonCell& out) {
        switch (peek()) {
        case '"': out.type = JsonCell::String; return string(out.text);
        case 't': out.type = JsonCell::True; return word("true");
        case 'f': out.type = JsonCell::False; return word("false");
        case 'n': out.type = JsonCell::Null; return word("null");
        case '{':
        case '[': return false;
        default: out.type = JsonCell::Number; return number(out.text);
        }
    }
    // A record's object at the reader: each key of `table` into its cell
    // (a key given twice, which the tree reads as its last, is left to it),
    // any other passed over.
    bool record(const TextTable& table, JsonCell* cells) {
        std::fill(cells, cells + table.size(), JsonCell{});
        if (!take('{')) return false;
        if (take('}')) return true;
        size_t next = 0;
        do {
            QByteArrayView key;
            if (!string(key) || !take(':')) return false;
            const int f = table.find(key, next);
            if (f < 0) {
                if (!skip()) return false;
            } else if (cells[f].type != JsonCell::Missing || !cell(cells[f])) {
                return false;
            }
        } while (take(','));
        return take('}');
    }

private:
    // The bytes of a word (its first byte lowest) that are a quote, a
    // backslash, a control character, DEL or part of a character beyond
    // ASCII, as the high bit of each: exact for the lowest such byte (a
    // borrow or carry only marks bytes above one).
    static quint64 specialBytes(quint64 x) {
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        const quint64 quote = x ^ (ones * '"');
        const quint64 backslash = x ^ (ones * '\\');
        return (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((x - ones * 0x20) & ~x) |
                ((x + ones) | x)) &
               highs;
    }
    bool digits() {
        const char* const start = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        return at_ != start;
    }
    // A character of two to four bytes, well formed and not a noncharacter.
    bool utf8Character() {
        const auto* p = reinterpret_cast<const unsigned char*>(at_);
        const qsizetype left = end_ - at_;
        const unsigned char b = p[0];
        int n = 0;
        char32_t c = 0;
        if (b >= 0xc2 && b <= 0xdf) {
            n = 2;
            c = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            n = 3;
            c = b & 0x0f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            n = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        if (left < n) return false;
        for (int i = 1; i < n; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            c = (c << 6) | (p[i] & 0x3f);
        }
        if (n == 3 && (c < 0x800 || (c >= 0xd800 && c <= 0xdfff))) return false;
        if (n == 4 && (c < 0x10000 || c > 0x10ffff)) return false;
        if ((c & 0xfffe) == 0xfffe || (c >= 0xfdd0 && c <= 0xfdef)) return false;
        at_ += n;
        return true;
    }

    const char* at_;
    const char* const end_;
};

}  // namespace

SaleElement readSaleText(QByteArrayView text, ReceivedSaleBoundRows& rows) {
    const TextTable& sales = saleTextTable();
    const TextTable& lines = lineTextTable();
    const TextTable& payments = paymentTextTable();
    std::array<JsonCell, kMaxColumns> sale;
    std::array<JsonCell, kMaxColumns> payment;
    // The cells of each line, one after another.
    thread_local std::vector<JsonCell> lineCells;
    qsizetype lineCount = 0;

    SaleTextReader in(text);
    bool saleSeen = false, itemsSeen = false, paymentSeen = false, paid = false, paymentsSeen = false;
    if (!in.take('{')) return SaleElement::Other;
    if (!in.take('}')) {
        do {
            QByteArrayView key;
            if (!in.string(key) || !in.take(':')) return SaleElement::Other;
            if (key == "transaction") {
                if (saleSeen || in.peek() != '{' || !in.record(sales, sale.data())) return SaleElement::Other;
                saleSeen = true;
            } else if (key == "items") {
                if (itemsSeen || !in.take('[')) return SaleElement::Other;
                itemsSeen = true;
                if (in.take(']')) continue;
                do {
                    if (in.peek() == '{') {
                        const size_t at = size_t(lineCount) * lines.size();
                        if (lineCells.size() < at + lines.size()) lineCells.resize(at + lines.size());
                        if (!in.record(lines, lineCells.data() + at)) return SaleElement::Other;
                        ++lineCount;
                    } else if (!in.skip(1)) {  // not a line: passed over, as by the records
                        return SaleElement::Other;
                    }
                } while (in.take(','));
                if (!in.take(']')) return SaleElement::Other;
            } else if (key == "payment") {
                if (paymentSeen) return SaleElement::Other;
                paymentSeen = true;
                if (in.peek() == '{') {
                    if (!in.record(payments, payment.data())) return SaleElement::Other;
                    paid = true;
                } else if (!in.word("null")) {
                    return SaleElement::Other;
                }
            } else {
                if (key == "payments") {
                    if (paymentsSeen) return SaleElement::Other;
                    paymentsSeen = true;
                }
                if (!in.skip()) return SaleElement::Other;
            }
        } while (in.take(','));
        if (!in.take('}')) return SaleElement::Other;
    }
    if (!in.atEnd()) return SaleElement::Other;
    // The records read their other places when these are missing.
    if (!saleSeen || !itemsSeen || (!paid && paymentsSeen)) return SaleElement::Other;

    // The sale's id as readSaleRows trims it.
    const JsonCell& id = sale[0];
    if (!absent(id) && !isText(id)) return SaleElement::Other;
    const auto trimmedId = trimmedExactly(id.text);
    if (!trimmedId) return SaleElement::Other;
    if (trimmedId->isEmpty()) return SaleElement::NoSale;
    sale[0].text = *trimmedId;

    if (!sales.write(sale.data(), rows.sale)) return SaleElement::Other;
    // Rows already there are written over, keeping their room.
    rows.lines.resize(lineCount);
    for (qsizetype i = 0; i < lineCount; ++i)
        if (!lines.write(lineCells.data() + size_t(i) * lines.size(), rows.lines[i])) return SaleElement::Other;
    if (!paid) {
        rows.payment.reset();
        return SaleElement::Rows;
    }
    if (!rows.payment) rows.payment.emplace();
    if (!payments.write(payment.data(), *rows.payment)) return SaleElement::Other;
    return SaleElement::Rows;
}

}  // namespace qpos
