#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace qpos {

// Reads one JSON text front to back without building a document of it: the
// caller walks objects member by member and arrays element by element,
// takes the values it wants as QVariant and skips (while checking) the
// rest, so an answer of many records never exists as a whole tree.
//
// A value taken is what QJsonDocument::fromJson followed by toVariant()
// gives for it: objects as QVariantMap (a repeated key keeps its last
// value), arrays as QVariantList, null as a std::nullptr_t variant, a number
// written as an integer, or a whole number that fits 64 bits, as qlonglong,
// any other number as double. The text is read by the same rules as that
// parser (the outermost value is an object or an array, a leading UTF-8
// byte-order mark is skipped, nesting stops at 1024 levels, invalid UTF-8
// fails, an escape it does not know stands for the character escaped).
//
// Any malformed text makes every later call fail: ok() then stays false.
class JsonReader {
public:
    enum class Kind { End, Object, Array, String, Number, Bool, Null, Invalid };

    explicit JsonReader(const QByteArray& text);

    bool ok() const { return ok_; }
    // What the next value is (after a key, or the next element).
    Kind peek();

    // Enters the object that comes next; false when it is none.
    bool beginObject();
    // The next member's key, or false at the object's end (then left).
    bool nextMember(QString& key);
    // Enters the array that comes next; false when it is none.
    bool beginArray();
    // Whether another element follows, or false at the array's end (then left).
    bool nextElement();

    // The next value, whole.
    QVariant read();
    // The next value, checked and passed over.
    bool skip();
    // The whole text has been read: nothing but white space after the
    // outermost value.
    bool atEnd();

private:
    bool fail();
    void space();
    bool topLevelContainer();
    bool value(QVariant* out, int depth);
    bool object(QVariant* out, int depth);
    bool array(QVariant* out, int depth);
    bool string(QString* out);
    bool number(QVariant* out);
    bool literal(const char* word, QVariant* out, const QVariant& value);
    // After a member's value or an element: a comma (true, another one
    // follows) or the container's end.
    bool afterEntry(char close, bool& more);

    QByteArray text_;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    bool ok_ = true;
    int depth_ = 0;            // containers entered by beginObject/beginArray
    bool firstEntry_ = false;  // the container just entered has had no entry yet
};

}  // namespace qpos
