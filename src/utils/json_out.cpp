/*
 * Writes single JSON values into a JsonOut: quoted strings, integers and doubles. Strings and
 * integers ask for their worst-case room first, write through the raw pointer and close with
 * done(). Doubles that are whole and small enough go to the integer writer, the rest through a
 * per-thread table of texts already formed. Commas, colons and brackets are left to the caller.
 */
#include "utils/json_out.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>

namespace qpos {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendJsonText(JsonOut& out, QByteArrayView text) {
    // An escape takes at most six bytes.
    char* o = out.room(text.size() * 6 + 2);
    *o++ = '"';
    for (const char c : text) {
        // A signed char would make UTF-8 bytes negative, so they would test below 0x20 and be
        // escaped as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != '"' && u != '\\') {
            *o++ = c;
            continue;
        }
        *o++ = '\\';
        switch (u) {
        case '"': *o++ = '"'; break;
        case '\\': *o++ = '\\'; break;
        case 0x08: *o++ = 'b'; break;
        case 0x0c: *o++ = 'f'; break;
        case 0x0a: *o++ = 'n'; break;
        case 0x0d: *o++ = 'r'; break;
        case 0x09: *o++ = 't'; break;
        // Any other control byte: 0x1f gives u001f after the backslash.
        default:
            *o++ = 'u';
            *o++ = '0';
            *o++ = '0';
            *o++ = kHex[(u >> 4) & 0xf];
            *o++ = kHex[u & 0xf];
        }
    }
    *o++ = '"';
    out.done(o);
}

void appendJsonInteger(JsonOut& out, qint64 n) {
    constexpr qsizetype kDigits = 24;
    char* const at = out.room(kDigits);
    out.done(std::to_chars(at, at + kDigits, n).ptr);
}

void appendJsonNumber(JsonOut& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    constexpr double kExactWhole = 9007199254740992.0;  // 2^53
    // Negative zero is kept out because the integer form would lose its sign.
    if (d == std::trunc(d) && std::abs(d) <= kExactWhole && !(d == 0 && std::signbit(d))) {
        appendJsonInteger(out, qint64(d));
        return;
    }
    // Qt's shortest form, remembered for the numbers met lately on this
    // thread: a shop's prices and taxes repeat, and each forming goes
    // through UTF-16 and two allocations.
    struct Form {
        quint64 bits;
        quint8 size;  // 0: none yet
        char text[31];
    };
    thread_local std::array<Form, 256> forms{};
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    // The top eight bits of the product pick one of 256 slots. Numbers that share a slot replace
    // each other, so the full bits are compared before a text is reused.
    Form& form = forms[size_t((bits * 0x9E3779B97F4A7C15ULL) >> 56)];
    if (form.size == 0 || form.bits != bits) {
        const QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        if (text.size() > qsizetype(sizeof form.text)) {
            out += text;
            return;
        }
        form.bits = bits;
        form.size = quint8(text.size());
        std::memcpy(form.text, text.constData(), size_t(text.size()));
    }
    out.append(form.text, form.size);
}

}  // namespace qpos
