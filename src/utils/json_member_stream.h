#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace qpos {

// Reads a JSON object that arrives in pieces, member by member, without ever
// holding it whole: each member's value is handed over as its JSON text, but
// the value of a member named in `split` that is an array is handed over one
// element at a time. The stream checks the object's own frame (braces, keys,
// colons, commas, nothing after the end); the value texts are checked by
// whoever parses them. A member named in `split` that comes twice fails the
// text: a whole parse would keep only the last, but the elements of the first
// are already handed over. Other repeated members are handed over each time
// (the last one read is the one a whole parse keeps). A handler may throw to
// stop the reading.
class JsonMemberStream {
public:
    using Member = std::function<void(const QString& key, const QByteArray& valueText)>;
    using Element = std::function<void(const QString& key, const QByteArray& elementText)>;

    JsonMemberStream(QStringList split, Member member, Element element);

    // False once the text cannot be one JSON object (error() says why).
    bool feed(const char* data, qsizetype size);
    // The text ended: true when it held one whole object and nothing else.
    bool finish();
    const QString& error() const { return error_; }
    // Nothing but whitespace so far.
    bool blank() const { return state_ == State::Start; }

private:
    enum class State { Start, Key, KeyText, Colon, Value, AfterValue, Element, AfterElement, End };

    bool fail(const char* why);
    bool fail(const QString& why);
    void beginCapture(char first);
    // Consumes bytes of a value or element from `data[i]`; true once it ended
    // (then `i` is at the first byte after it).
    bool capture(const char* data, qsizetype size, qsizetype& i);
    void completed();

    QStringList split_;
    QSet<QString> splitSeen_;  // the split members met so far
    Member member_;
    Element element_;
    State state_ = State::Start;
    QString error_;
    bool firstEntry_ = true;  // no member (or element) yet in the current object (array)
    QByteArray key_;
    bool keyEscape_ = false;
    QString currentKey_;
    bool capturing_ = false;
    bool inElement_ = false;
    QByteArray text_;
    int depth_ = 0;
    bool inString_ = false;
    bool escape_ = false;
    bool scalar_ = false;
};

}  // namespace qpos
