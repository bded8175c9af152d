/*
 * Reads one JSON object in chunks of any size and hands over its members as they complete, without
 * holding the whole text. feed runs a state machine over the punctuation between values; once a
 * value starts, capture gathers its raw bytes and completed passes them to a callback. Members
 * named in split_ whose value is an array go element by element to element_, the others whole to
 * member_. Position, nesting and partial text live in fields, so a chunk may end anywhere, even
 * inside an escape. After the last chunk, finish must be called to learn whether the object was
 * closed.
 */
#include "utils/json_member_stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <optional>

namespace qpos {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The member name as a whole-text parse reads it, or nothing when such a
// parse refuses it (invalid UTF-8, a broken escape, a control character).
std::optional<QString> keyText(const QByteArray& raw) {
    QJsonParseError error{};
    // The raw name is wrapped as a one-element array so that Qt's own parser decodes its escapes.
    const QJsonDocument doc = QJsonDocument::fromJson("[\"" + raw + "\"]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1 || !doc.array().at(0).isString())
        return std::nullopt;
    return doc.array().at(0).toString();
}

}  // namespace

JsonMemberStream::JsonMemberStream(QStringList split, Member member, Element element)
    : split_(std::move(split)), member_(std::move(member)), element_(std::move(element)) {}

bool JsonMemberStream::fail(const char* why) { return fail(QString::fromLatin1(why)); }

bool JsonMemberStream::fail(const QString& why) {
    // The first error is kept; while it is set, feed and finish refuse to go on.
    if (error_.isEmpty()) error_ = why;
    return false;
}

// `first` only tells the kind of value. It is not consumed: capture reads it again and so enters
// the string or raises the depth itself.
void JsonMemberStream::beginCapture(char first) {
    capturing_ = true;
    text_.truncate(0);
    depth_ = 0;
    inString_ = false;
    escape_ = false;
    scalar_ = first != '"' && first != '{' && first != '[';
}

namespace {

// The bytes each part of a value stops at; every other byte is passed over
// in one tight loop (a catalogue's reply runs to hundreds of megabytes).
struct StopBytes {
    bool inString[256] = {};   // the end of a string, or an escape
    bool structure[256] = {};  // a string's start, or a bracket
    bool scalar[256] = {};     // what ends a number, true, false or null
    constexpr StopBytes() {
        inString[uchar('"')] = inString[uchar('\\')] = true;
        for (const char c : {'"', '{', '[', '}', ']'}) structure[uchar(c)] = true;
        for (const char c : {',', '}', ']', ' ', '\t', '\n', '\r'}) scalar[uchar(c)] = true;
    }
};
constexpr StopBytes kStop;

// The uchar cast keeps bytes of 0x80 and above, negative where char is signed, inside the table.
qsizetype nextStop(const bool (&stops)[256], const char* data, qsizetype i, qsizetype size) {
    while (i < size && !stops[uchar(data[i])]) ++i;
    return i;
}

}  // namespace

// Returns true with `i` just past a string, object or array, or on the byte that ended a scalar.
// Returns false when the chunk runs out, with its part saved in text_. For {"a":[1]} the depth
// goes 1, 2, 1, 0 and the value ends at 0; brackets inside strings are not counted.
bool JsonMemberStream::capture(const char* data, qsizetype size, qsizetype& i) {
    const qsizetype start = i;
    while (i < size) {
        if (inString_) {
            if (escape_) {
                escape_ = false;
                ++i;
                continue;
            }
            i = nextStop(kStop.inString, data, i, size);
            if (i == size) break;
            if (data[i++] == '\\') {
                escape_ = true;
                continue;
            }
            inString_ = false;
            if (depth_ == 0) {
                text_.append(data + start, i - start);
                return true;
            }
        } else if (scalar_) {
            // A scalar ends only when a following byte shows it: "12" at the end of one chunk and
            // "3," in the next give 123. The stop byte stays unread for feed.
            i = nextStop(kStop.scalar, data, i, size);
            if (i == size) break;
            text_.append(data + start, i - start);
            return true;
        } else {
            i = nextStop(kStop.structure, data, i, size);
            if (i == size) break;
            const char c = data[i++];
            if (c == '"') {
                inString_ = true;
            } else if (c == '{' || c == '[') {
                ++depth_;
            } else if (--depth_ == 0) {
                text_.append(data + start, i - start);
                return true;
            }
        }
    }
    text_.append(data + start, size - start);
    return false;
}

void JsonMemberStream::completed() {
    capturing_ = false;
    if (inElement_) {
        // An element's text is handed over in place, and its room kept for
        // the next one: an array of a year's sales is a million of them.
        state_ = State::AfterElement;
        if (element_) element_(currentKey_, text_);
        text_.truncate(0);
    } else {
        // The text is moved out before the call, so a large member's buffer is not kept for later
        // values.
        const QByteArray text = std::move(text_);
        text_ = QByteArray();
        state_ = State::AfterValue;
        if (member_) member_(currentKey_, text);
    }
}

bool JsonMemberStream::feed(const char* data, qsizetype size) {
    if (!error_.isEmpty()) return false;
    qsizetype i = 0;
    while (i < size) {
        // Captures and names come before the skipping of white space, because blanks inside them
        // belong to the text.
        if (capturing_) {
            if (!capture(data, size, i)) return true;
            completed();
            continue;
        }
        const char c = data[i];
        if (state_ == State::KeyText) {
            ++i;
            if (keyEscape_) {
                keyEscape_ = false;
            } else if (c == '\\') {
                keyEscape_ = true;
            } else if (c == '"') {
                const std::optional<QString> key = keyText(key_);
                if (!key) return fail("a member name is not valid JSON text");
                currentKey_ = *key;
                state_ = State::Colon;
                continue;
            }
            // Backslashes are stored too, since keyText needs the name in its raw form.
            key_ += c;
            continue;
        }
        if (isSpace(c)) {
            ++i;
            continue;
        }
        switch (state_) {
        case State::Start:
            if (c != '{') return fail("the reply is not a JSON object");
            state_ = State::Key;
            firstEntry_ = true;
            ++i;
            break;
        case State::Key:
            // A closing brace is accepted here only straight after the opening one, so {} passes
            // and {"a":1,} fails.
            if (c == '}' && firstEntry_) {
                state_ = State::End;
                ++i;
                break;
            }
            if (c != '"') return fail("a member name was expected");
            key_.clear();
            keyEscape_ = false;
            state_ = State::KeyText;
            ++i;
            break;
        case State::Colon:
            if (c != ':') return fail("a colon was expected after a member name");
            state_ = State::Value;
            ++i;
            break;
        case State::Value:
            if (c == '}' || c == ']' || c == ',' || c == ':') return fail("a value was expected");
            if (split_.contains(currentKey_)) {
                // Its elements are handed over as they come, so a second one
                // cannot replace the first as it would in a whole parse.
                if (splitSeen_.contains(currentKey_))
                    return fail(QStringLiteral("the member \"%1\" appears more than once").arg(currentKey_));
                splitSeen_.insert(currentKey_);
            }
            // A split member with any other value, such as null, is captured whole and goes to
            // member_.
            if (c == '[' && split_.contains(currentKey_)) {
                state_ = State::Element;
                firstEntry_ = true;
                ++i;
                break;
            }
            inElement_ = false;
            beginCapture(c);
            break;
        case State::AfterValue:
            if (c == ',') {
                state_ = State::Key;
                firstEntry_ = false;
            } else if (c == '}') {
                state_ = State::End;
            } else {
                return fail("a comma or the end of the object was expected");
            }
            ++i;
            break;
        case State::Element:
            // An empty array leads to no callback at all.
            if (c == ']' && firstEntry_) {
                state_ = State::AfterValue;
                ++i;
                break;
            }
            if (c == '}' || c == ']' || c == ',' || c == ':') return fail("an array element was expected");
            inElement_ = true;
            beginCapture(c);
            break;
        case State::AfterElement:
            if (c == ',') {
                state_ = State::Element;
                firstEntry_ = false;
            } else if (c == ']') {
                state_ = State::AfterValue;
            } else {
                return fail("a comma or the end of the array was expected");
            }
            ++i;
            break;
        case State::End: return fail("garbage at the end of the document");
        case State::KeyText: break;
        }
    }
    return true;
}

// feed also returns true for input that merely stops early, so only this check catches a cut-off
// object or empty input. Callbacks for values already completed have run by then.
bool JsonMemberStream::finish() {
    if (!error_.isEmpty()) return false;
    if (state_ != State::End) return fail("unterminated object");
    return true;
}

}  // namespace qpos
