#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstring>

namespace qpos {

// A JSON text being written, through a pointer into room made ahead:
// QByteArray's own appends check for sharing and room at every byte, and a
// reply is hundreds of millions of them.
class JsonOut {
public:
    explicit JsonOut(qsizetype room) {
        bytes_.resize(std::max<qsizetype>(room, 64));
        at_ = bytes_.data();
        end_ = at_ + bytes_.size();
    }
    JsonOut& operator+=(char c) {
        if (at_ == end_) grow(1);
        *at_++ = c;
        return *this;
    }
    JsonOut& operator+=(QByteArrayView text) {
        append(text.data(), text.size());
        return *this;
    }
    template <size_t N>
    JsonOut& operator+=(const char (&text)[N]) {
        append(text, qsizetype(N - 1));
        return *this;
    }
    void append(const char* text, qsizetype n) {
        std::memcpy(room(n), text, size_t(n));
        at_ += n;
    }
    // Where the next `n` bytes go; written up to done(end).
    char* room(qsizetype n) {
        if (end_ - at_ < n) grow(n);
        return at_;
    }
    void done(char* end) { at_ = end; }
    qsizetype size() const { return at_ - bytes_.constData(); }
    bool isEmpty() const { return size() == 0; }
    const char* constData() const { return bytes_.constData(); }
    // Drops what was written after the first `n` bytes.
    void truncate(qsizetype n) { at_ = bytes_.data() + n; }
    QByteArray take() {
        bytes_.resize(size());
        return std::move(bytes_);
    }

private:
    Q_DECL_COLD_FUNCTION void grow(qsizetype n) {
        const qsizetype used = size();
        bytes_.resize(std::max(used + n, bytes_.size() * 2));
        at_ = bytes_.data() + used;
        end_ = bytes_.data() + bytes_.size();
    }
    QByteArray bytes_;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// The compact JSON string of a text given in UTF-8 that reads as spelled
// (ReadStatement::Stored::exact): the bytes appendCompactJson writes for the
// same QString, which escapes the same ASCII characters and writes every
// other character in its UTF-8 form.
void appendJsonText(JsonOut& out, QByteArrayView text);
// An integer as appendCompactJson writes a qint64.
void appendJsonInteger(JsonOut& out, qint64 n);
// A double as appendCompactJson writes it: a whole value a double holds
// exactly as its integer digits, any other in its shortest form, a
// non-finite one as null.
void appendJsonNumber(JsonOut& out, double d);

}  // namespace qpos
