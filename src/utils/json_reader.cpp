/*
 * Walks JSON text with one forward pointer, either step by step through the begin and next calls
 * or by whole values through read() and skip(). Both whole-value calls run the same recursive
 * functions; a null output pointer means check only, so skipped text meets the same grammar
 * without building variants. The stepping calls share the position, the depth and one first-entry
 * flag, and after a key or a positive nextElement() the caller must consume the value before
 * asking for the next entry. A failure is sticky, and since the next calls return false both at a
 * container's end and on bad text, ok() tells the two apart.
 */
#include "utils/json_reader.h"

#include <QVariantList>
#include <QVariantMap>
#include <cmath>

namespace qpos {

namespace {

// Counts the containers entered by stepping and those inside a value read whole together, which
// also bounds the recursion.
constexpr int kNestingLimit = 1024;

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One UTF-8 sequence from `at`, strictly (no overlong form, no surrogate,
// nothing above U+10FFFF); -1 when the bytes are none.
char32_t utf8Char(const char*& at, const char* end) {
    const auto* u = reinterpret_cast<const unsigned char*>(at);
    const unsigned char b = u[0];
    int more = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b < 0x80) {
        ++at;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        more = 1;
        c = b & 0x1F;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2;
        c = b & 0x0F;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return char32_t(-1);
    }
    // The lead byte counts too: a two-byte form with one byte left has 1 <= 1 and fails before
    // u[1] is read.
    if (end - at <= more) return char32_t(-1);
    for (int i = 1; i <= more; ++i) {
        if ((u[i] & 0xC0) != 0x80) return char32_t(-1);
        c = (c << 6) | (u[i] & 0x3F);
    }
    // `least` is the smallest code point that needs this length: C0 80 decodes to 0, below 0x80,
    // so it is refused as overlong.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return char32_t(-1);
    at += more + 1;
    return c;
}

// A double that is a whole number in the range of 64 bits, as that number.
bool wholeNumber(double d, qint64* n) {
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    // Both bounds are exact doubles. The upper one is excluded because 2^63 is one more than
    // qint64 holds, and converting it would be undefined.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    *n = qint64(d);
    return true;
}

}  // namespace

// The reader keeps its own QByteArray so that the bytes under at_ and end_ live as long as it
// does.
JsonReader::JsonReader(const QByteArray& text) : text_(text) {
    at_ = text_.constData();
    end_ = at_ + text_.size();
    // The byte-order mark, as the whole-text parser skips it.
    if (end_ - at_ > 3 && static_cast<unsigned char>(at_[0]) == 0xEF && static_cast<unsigned char>(at_[1]) == 0xBB &&
        static_cast<unsigned char>(at_[2]) == 0xBF)
        at_ += 3;
}

bool JsonReader::fail() {
    ok_ = false;
    return false;
}

void JsonReader::space() {
    while (at_ < end_ && isJsonSpace(*at_)) ++at_;
}

// Moves past white space but not past the value. Only the first byte is looked at, so Number means
// "nothing else fits" and a stray letter is refused later, when the value is read or skipped.
JsonReader::Kind JsonReader::peek() {
    if (!ok_) return Kind::Invalid;
    space();
    if (at_ >= end_) return Kind::End;
    switch (*at_) {
    case '{': return Kind::Object;
    case '[': return Kind::Array;
    case '"': return Kind::String;
    case 't':
    case 'f': return Kind::Bool;
    case 'n': return Kind::Null;
    case ',':
    case ':':
    case ']':
    case '}': return Kind::Invalid;
    default: return Kind::Number;
    }
}

bool JsonReader::beginObject() {
    // Another kind of value is not an error here: the reader stays usable and the caller can read
    // or skip what is there instead.
    if (peek() != Kind::Object) return false;
    if (++depth_ > kNestingLimit) return fail();
    ++at_;
    // One flag serves all levels: an outer container has already had an entry when an inner one is
    // entered, and the first next call inside clears the flag even if the inner one is empty.
    firstEntry_ = true;
    return true;
}

bool JsonReader::beginArray() {
    if (peek() != Kind::Array) return false;
    if (++depth_ > kNestingLimit) return fail();
    ++at_;
    firstEntry_ = true;
    return true;
}

// Steps over the comma or the closing byte, but leaves depth_ to the callers, since the recursive
// functions use it without having raised depth_.
bool JsonReader::afterEntry(char close, bool& more) {
    space();
    if (at_ >= end_) return fail();
    if (*at_ == ',') {
        ++at_;
        more = true;
        return true;
    }
    if (*at_ == close) {
        ++at_;
        more = false;
        return true;
    }
    return fail();
}

// Leaves the position at the first byte of the member's value. If that value was not consumed, the
// next call finds neither a comma nor a brace and fails the text.
bool JsonReader::nextMember(QString& key) {
    if (!ok_) return false;
    space();
    if (at_ >= end_) return fail();
    if (firstEntry_) {
        firstEntry_ = false;
        if (*at_ == '}') {
            ++at_;
            --depth_;
            return false;
        }
    } else {
        bool more = false;
        if (!afterEntry('}', more)) return false;
        if (!more) {
            --depth_;
            return false;
        }
        space();
    }
    // Also catches a trailing comma: in {"a":1,} the byte after the comma is a brace, not a quote.
    if (at_ >= end_ || *at_ != '"') return fail();
    ++at_;
    if (!string(&key)) return false;
    space();
    if (at_ >= end_ || *at_ != ':') return fail();
    ++at_;
    space();
    if (at_ >= end_) return fail();
    return true;
}

bool JsonReader::nextElement() {
    if (!ok_) return false;
    space();
    if (at_ >= end_) return fail();
    if (firstEntry_) {
        firstEntry_ = false;
        if (*at_ == ']') {
            ++at_;
            --depth_;
            return false;
        }
        return true;
    }
    bool more = false;
    if (!afterEntry(']', more)) return false;
    if (!more) {
        --depth_;
        return false;
    }
    space();
    // A closing bracket after the comma still returns true here; reading or skipping that element
    // then fails, because value() refuses a bracket.
    if (at_ >= end_) return fail();
    return true;
}

// Expects white space to be passed already. At the end of the text it only reports ok_, and
// value() then fails on the missing byte.
bool JsonReader::topLevelContainer() {
    // The outermost value is an object or an array, or the text is none.
    if (depth_ == 0 && at_ < end_ && *at_ != '{' && *at_ != '[') return fail();
    return ok_;
}

// An invalid QVariant means failure; a JSON null comes back as a valid variant holding nullptr.
QVariant JsonReader::read() {
    QVariant out;
    space();
    if (!topLevelContainer() || !value(&out, depth_)) return {};
    // A container read whole leaves the one around it where it was.
    firstEntry_ = false;
    return out;
}

bool JsonReader::skip() {
    space();
    if (!topLevelContainer() || !value(nullptr, depth_)) return false;
    firstEntry_ = false;
    return true;
}

// False as well while a container entered by stepping has not been left through its last
// nextMember() or nextElement().
bool JsonReader::atEnd() {
    if (!ok_ || depth_ != 0) return false;
    space();
    return at_ == end_;
}

// `depth` is the number of containers around this value, so object() and array() get one more and
// test it against the limit. The position must be at the value's first byte, with white space
// passed.
bool JsonReader::value(QVariant* out, int depth) {
    if (at_ >= end_) return fail();
    switch (*at_) {
    case '{': return object(out, depth + 1);
    case '[': return array(out, depth + 1);
    case '"': {
        ++at_;
        if (!out) return string(nullptr);
        QString s;
        if (!string(&s)) return false;
        *out = s;
        return true;
    }
    case 't': return literal("true", out, QVariant(true));
    case 'f': return literal("false", out, QVariant(false));
    case 'n': return literal("null", out, QVariant::fromValue(nullptr));
    case ',':
    case ']':
    case '}': return fail();
    // Any other byte goes to number(), which fails when it finds no digits.
    default: return number(out);
    }
}

bool JsonReader::literal(const char* word, QVariant* out, const QVariant& value) {
    const qsizetype n = qsizetype(qstrlen(word));
    // As the whole-text parser asks: the word and at least one byte after it.
    if (end_ - at_ < n + 1) return fail();
    if (qstrncmp(at_, word, size_t(n)) != 0) return fail();
    at_ += n;
    if (out) *out = value;
    return true;
}

bool JsonReader::object(QVariant* out, int depth) {
    if (depth > kNestingLimit) return fail();
    ++at_;  // '{'
    QVariantMap map;
    space();
    if (at_ < end_ && *at_ == '}') {
        ++at_;
        if (out) *out = map;
        return true;
    }
    for (;;) {
        space();
        if (at_ >= end_ || *at_ != '"') return fail();
        ++at_;
        QString key;
        // Without an output the key is still checked for escapes and UTF-8, only not decoded.
        if (!string(out ? &key : nullptr)) return false;
        space();
        if (at_ >= end_ || *at_ != ':') return fail();
        ++at_;
        space();
        QVariant v;
        if (!value(out ? &v : nullptr, depth)) return false;
        // insert() replaces an earlier value, so {"a":1,"a":2} gives a = 2.
        if (out) map.insert(key, std::move(v));
        bool more = false;
        if (!afterEntry('}', more)) return false;
        if (!more) break;
    }
    if (out) *out = std::move(map);
    return true;
}

bool JsonReader::array(QVariant* out, int depth) {
    if (depth > kNestingLimit) return fail();
    ++at_;  // '['
    QVariantList list;
    space();
    if (at_ < end_ && *at_ == ']') {
        ++at_;
        if (out) *out = list;
        return true;
    }
    for (;;) {
        space();
        QVariant v;
        // A missing element, as in [1,] or [,1], fails here because value() refuses a comma or a
        // bracket.
        if (!value(out ? &v : nullptr, depth)) return false;
        if (out) list.append(std::move(v));
        bool more = false;
        if (!afterEntry(']', more)) return false;
        if (!more) break;
    }
    if (out) *out = std::move(list);
    return true;
}

// Starts just after the opening quote and ends just after the closing one. Control characters
// inside the text are accepted as they are.
bool JsonReader::string(QString* out) {
    // Most texts are plain ASCII without escapes: taken in one piece.
    const char* start = at_;
    bool plain = true;
    const char* p = at_;
    while (p < end_ && *p != '"') {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\\' || c >= 0x80) {
            plain = false;
            break;
        }
        ++p;
    }
    if (plain) {
        if (p >= end_) return fail();
        if (out) *out = QString::fromLatin1(start, p - start);
        at_ = p + 1;
        return true;
    }
    QString s;
    if (out) s.reserve(p - start + 16);
    // The scan starts over from the first character, since the part already passed has not been
    // copied.
    p = start;
    while (p < end_ && *p != '"') {
        if (*p == '\\') {
            ++p;
            if (p >= end_) return fail();
            const char e = *p++;
            char16_t unit = 0;
            switch (e) {
            case '"': unit = u'"'; break;
            case '\\': unit = u'\\'; break;
            case '/': unit = u'/'; break;
            case 'b': unit = 0x8; break;
            case 'f': unit = 0xC; break;
            case 'n': unit = 0xA; break;
            case 'r': unit = 0xD; break;
            case 't': unit = 0x9; break;
            case 'u': {
                if (end_ - p < 4) return fail();
                int v = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(p[i]);
                    if (h < 0) return fail();
                    v = (v << 4) | h;
                }
                p += 4;
                unit = char16_t(v);
                break;
            }
            default:
                // Another escaped byte stands for itself, as the whole-text
                // parser takes it.
                unit = char16_t(static_cast<unsigned char>(e));
                break;
            }
            if (out) s.append(QChar(unit));
            continue;
        }
        const char32_t c = utf8Char(p, end_);
        if (c == char32_t(-1)) return fail();
        if (out) {
            // QString holds UTF-16, so a character above U+FFFF takes two units.
            if (c >= 0x10000) {
                s.append(QChar(QChar::highSurrogate(c)));
                s.append(QChar(QChar::lowSurrogate(c)));
            } else {
                s.append(QChar(char16_t(c)));
            }
        }
    }
    if (p >= end_) return fail();
    at_ = p + 1;
    if (out) *out = std::move(s);
    return true;
}

bool JsonReader::number(QVariant* out) {
    // The whole-text parser's grammar: [-] (0 | digits) [. digits] [e [+|-] digits],
    // each part as far as it goes, then read as a 64-bit integer or a double.
    const char* start = at_;
    bool isInt = true;
    if (at_ < end_ && *at_ == '-') ++at_;
    if (at_ < end_ && *at_ == '0') {
        ++at_;
    } else {
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    }
    if (at_ < end_ && *at_ == '.') {
        ++at_;
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9') {
            // A fraction of zeros keeps the number an integer candidate. "1.0" is then refused by
            // toLongLong, read as a double and returned as the whole number 1.
            isInt = isInt && *at_ == '0';
            ++at_;
        }
    }
    if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
        isInt = false;
        ++at_;
        if (at_ < end_ && (*at_ == '-' || *at_ == '+')) ++at_;
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    }
    // A number must be followed by some byte. Inside the required outer container at least a
    // closing bracket comes after it, so a number at the very end means cut-off text.
    if (at_ >= end_) return fail();
    // Refers to the reader's own bytes without copying, so it must not outlive this call.
    const QByteArray digits = QByteArray::fromRawData(start, at_ - start);
    bool ok = false;
    if (isInt) {
        const qlonglong n = digits.toLongLong(&ok);
        if (ok) {
            if (out) *out = n;
            return true;
        }
    }
    // Integers too large for 64 bits come here as well: 12345678901234567890 stays a double, while
    // 1e3 becomes the integer 1000 below.
    const double d = digits.toDouble(&ok);
    if (!ok) return fail();
    if (out) {
        qint64 n = 0;
        if (wholeNumber(d, &n))
            *out = qlonglong(n);
        else
            *out = d;
    }
    return true;
}

}  // namespace qpos
