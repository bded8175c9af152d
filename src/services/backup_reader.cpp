/*
 * Reads a backup file block by block, so the document is not loaded whole, and turns failures into
 * messages a user can act on. probeEnvelope scans the top-level members for the marks of a
 * protected envelope; with them PlainBackup finds where the payload's text starts and gets its
 * key. PlainBackup::open then gives a stream buffer over the file's text or over the opened
 * payload, so the parser need not know which it reads. readDocument runs DocumentSax over that
 * stream, which counts tables, collects the other top-level members and hands rows and file items
 * to the caller's events one at a time.
 */
#include "services/backup_reader.h"

#include <QDir>
#include <istream>
#include <streambuf>
#include <vector>

#include "local_db/app_database.h"
#include "services/backup_crypto.h"
#include "utils/app_error.h"

namespace qpos::backup {

namespace {

// The most one read takes, 262144 bytes, and so also the distance between two progress reports or
// cancel checks in the stream buffers below.
constexpr qint64 kReadBlock = 256 * 1024;

// A buffered reader of a file with one character of look-ahead.
class CharReader {
public:
    // Only a reference is kept: the file must be open, must outlive the reader, and must not be
    // moved by other code while the reader is in use.
    explicit CharReader(QFile& file) : file_(file) {}
    int peek() {
        // -1 stands for the end of the file. The cast below keeps a byte such as 0xFF at 255,
        // which would read as -1 where char is signed.
        if (pos_ >= buf_.size() && !refill()) return -1;
        return static_cast<unsigned char>(buf_[pos_]);
    }
    int get() {
        const int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }
    void skipWs() {
        for (int c = peek(); c == ' ' || c == '\n' || c == '\r' || c == '\t'; c = peek()) ++pos_;
    }
    // Reads the characters of a string up to its closing quote (after the
    // opening one), handing raw runs to `chunk`. False on a broken string.
    bool readStringRaw(const std::function<void(const char*, qsizetype)>& chunk) {
        // Each turn handles one run of plain characters and the quote or escape that ends it: for
        // a\"b" the chunks are a, then \", then b. Runs point into buf_, which the next refill
        // replaces, so chunk must copy what it wants to keep.
        for (;;) {
            if (pos_ >= buf_.size() && !refill()) return false;
            const qsizetype start = pos_;
            while (pos_ < buf_.size()) {
                const char c = buf_[pos_];
                if (c == '"' || c == '\\') break;
                ++pos_;
            }
            if (pos_ > start && chunk) chunk(buf_.constData() + start, pos_ - start);
            // The run met the end of the block, not of the string, so the next turn loads more.
            if (pos_ >= buf_.size()) continue;
            const char c = buf_[pos_++];
            if (c == '"') return true;
            // An escape: handed over as written.
            const int next = get();
            if (next < 0) return false;
            const char pair[2] = {'\\', static_cast<char>(next)};
            if (chunk) chunk(pair, 2);
        }
    }
    // Skips (or captures, up to `limit` bytes) one JSON value. False on a broken value.
    bool skipValue(std::string* capture = nullptr, size_t limit = 1 << 20) {
        // Blanks between tokens are not handed to keep, so { "a" : 1 } is captured as {"a":1}. The
        // size is tested before the append, so one run may pass the limit; later text is dropped
        // while the scan goes on to the end of the value.
        auto keep = [&](const char* d, qsizetype n) {
            if (capture && capture->size() < limit) capture->append(d, static_cast<size_t>(n));
        };
        // The value is complete when a token leaves depth at 0: for [1,{"b":2}] it goes 1, 2, 1,
        // 0.
        int depth = 0;
        for (;;) {
            skipWs();
            const int c = peek();
            if (c < 0) return false;
            if (c == '"') {
                ++pos_;
                keep("\"", 1);
                if (!readStringRaw(keep)) return false;
                keep("\"", 1);
            } else if (c == '{' || c == '[') {
                ++pos_;
                const char ch = static_cast<char>(c);
                keep(&ch, 1);
                ++depth;
                continue;
            } else if (c == '}' || c == ']') {
                // At depth 0 a closing bracket belongs to the enclosing container, so there is no
                // value here.
                if (depth == 0) return false;
                ++pos_;
                const char ch = static_cast<char>(c);
                keep(&ch, 1);
                --depth;
            } else if (c == ',' || c == ':') {
                if (depth == 0) return false;
                ++pos_;
                const char ch = static_cast<char>(c);
                keep(&ch, 1);
                continue;
            } else {
                // A number, true, false or null runs up to the next delimiter, which stays unread
                // for the caller.
                while (true) {
                    const int d = peek();
                    if (d < 0 || d == ',' || d == '}' || d == ']' || d == ' ' || d == '\n' || d == '\r' || d == '\t' ||
                        d == ':')
                        break;
                    const char ch = static_cast<char>(d);
                    keep(&ch, 1);
                    ++pos_;
                }
            }
            if (depth == 0) return true;
        }
    }

    // The file offset of the next character.
    qint64 tell() const { return base_ + pos_; }

private:
    bool refill() {
        // Taken before the read, because the read moves the position on. An empty result makes the
        // reader report the end of the file.
        base_ = file_.pos();
        buf_ = file_.read(kReadBlock);
        pos_ = 0;
        return !buf_.isEmpty();
    }
    QFile& file_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qint64 base_ = 0;
};

// Walks the members of the top-level object; `member` gets each key and
// reads (or skips) its value, returning false to stop.
void walkTopLevel(QFile& file, const std::function<bool(CharReader&, const std::string& key)>& member) {
    // A break in the syntax ends the walk without an error, so the caller keeps whatever the
    // members before it gave.
    CharReader r(file);
    r.skipWs();
    if (r.get() != '{') return;
    for (;;) {
        r.skipWs();
        int c = r.get();
        if (c == '}' || c != '"') return;
        std::string rawKey;
        if (!r.readStringRaw([&](const char* d, qsizetype n) { rawKey.append(d, static_cast<size_t>(n)); })) return;
        std::string key;
        try {
            key = json::parse("\"" + rawKey + "\"").get<std::string>();
        } catch (...) {
            return;
        }
        r.skipWs();
        if (r.get() != ':') return;
        r.skipWs();
        // A member that returns true must leave the reader right after its value, since a comma is
        // expected next.
        if (!member(r, key)) return;
        r.skipWs();
        c = r.get();
        if (c != ',') return;
    }
}

const QString kEmptyFile = QStringLiteral(
    "This is not a Quorvel POS backup: the file is empty. Choose the backup file (.json) the app saved.");
const QString kNotBackup = QStringLiteral(
    "This is not a Quorvel POS backup: the file does not hold a backup's text. Choose the backup file (.json) the "
    "app saved.");
const QString kCutShort = QStringLiteral(
    "Backup file is damaged: it was cut short, and its end is missing. Copy the backup again from where it was "
    "saved.");
const QString kUnreadable = QStringLiteral(
    "Backup file is damaged: its text was changed and can no longer be read. Use another copy of the backup.");

// Whether the file holds nothing but blanks (it stops at the first other byte).
bool blankFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened is not reported as blank.
    if (!file.open(QIODevice::ReadOnly)) return false;
    for (;;) {
        const QByteArray block = file.read(4096);
        // No other byte was met up to here, so a file of zero bytes counts as blank too.
        if (block.isEmpty()) return true;
        for (const char c : block)
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return false;
    }
}

void openFile(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        throw AppError::plain(QStringLiteral("Unable to read the backup file: ") + file.errorString());
}

}  // namespace

const QString& emptyFileMessage() { return kEmptyFile; }
const QString& notBackupMessage() { return kNotBackup; }
const QString& cutShortMessage() { return kCutShort; }
const QString& unreadableMessage() { return kUnreadable; }

EnvelopeProbe probeEnvelope(const QString& path) {
    EnvelopeProbe probe;
    QFile file(path);
    // There is no error at this point: the caller gets the probe with its initial values.
    if (!file.open(QIODevice::ReadOnly)) return probe;
    walkTopLevel(file, [&](CharReader& r, const std::string& key) {
        // Stopping here avoids reading through all the records of a plain document. It also means
        // that envelope marks count only when they stand before such a member.
        if (key == "tables" || isKnownTable(qstr(key))) return false;  // a plain document
        if (key == "backup_encrypted" || key == "encryption") {
            std::string raw;
            if (!r.skipValue(&raw)) return false;
            // The captured text keeps a string's quotes, so only the bare literal true counts;
            // "true" in quotes or 1 does not.
            if (key == "backup_encrypted")
                probe.encrypted = raw == "true";
            else {
                try {
                    probe.encryption = json::parse(raw);
                } catch (...) {
                    // Text that does not parse, such as a value cut off at the capture limit,
                    // leaves null here.
                    probe.encryption = json();
                }
            }
            return true;
        }
        // A long value such as the payload passes through the reader's block and is not kept.
        return r.skipValue();
    });
    return probe;
}

PlainBackup::PlainBackup(const QString& path, const QString& password, const BackupControl& control,
                         std::shared_ptr<const PayloadKey> key)
    : path_(path) {
    const EnvelopeProbe probe = probeEnvelope(path);
    if (!probe.encrypted) return;
    encrypted_ = true;
    // Tested before the passed key is looked at, so a call that brings a fitting key still needs a
    // password that is not blank.
    if (password.trimmed().isEmpty()) throw AppError::state(QStringLiteral("Backup password is required."));
    if (probe.encryption.is_object() && probe.encryption.contains("checksum") &&
        probe.encryption["checksum"].is_string())
        storedChecksum_ = qstr(probe.encryption["checksum"].get<std::string>());
    QFile file(path);
    openFile(file);
    // A second walk finds the payload's text. get() takes the opening quote, so tell() gives the
    // first Base64 character: 19 for {"payload_base64":"QUJD"}. If the member is absent or not a
    // string, payloadOffset_ keeps its initial value.
    walkTopLevel(file, [&](CharReader& r, const std::string& name) {
        if (name != "payload_base64") return r.skipValue();
        if (r.peek() == '"') {
            r.get();
            payloadOffset_ = r.tell();
        }
        return false;
    });
    // Going through text converts the probe's value to the ordered JSON type used with PayloadKey.
    const ojson encryption = ojson::parse(probe.encryption.dump());
    // A key that fits is shared as it is, and the password is not used with it; otherwise a new
    // key is made from the password.
    if (key && key->fits(encryption)) {
        key_ = std::move(key);
        return;
    }
    control.report(QStringLiteral("Opening the protected backup"), 0.0);
    key_ = std::make_shared<const PayloadKey>(encryption, password);
}

PlainBackup::~PlainBackup() = default;

namespace {

// A std::streambuf over a backup file that reports progress and honours a
// cancel request each time it refills.
class FileStreamBuf : public std::streambuf {
public:
    // control is kept by reference and must outlive the buffer. from and to are the part of the
    // overall progress that this reading covers.
    FileStreamBuf(const QString& path, const BackupControl& control, double from, double to, QString stage)
        : file_(path), control_(control), from_(from), to_(to), stage_(std::move(stage)) {
        openFile(file_);
        // At least 1, so that an empty file does not lead to a division by zero.
        size_ = std::max<double>(1.0, static_cast<double>(file_.size()));
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // Thrown instead of returned as an end of file, so that a cancel is not taken for a file
        // cut short. The JSON parser reads the stream buffer directly, so the exception passes
        // through it to readDocument's caller.
        if (control_.cancelled()) throw AppError::state(BackupService::kCancelledMessage);
        const qint64 n = file_.read(buf_.data(), static_cast<qint64>(buf_.size()));
        if (n <= 0) return traits_type::eof();
        read_ += n;
        // With from 0.2, to 0.6 and 262144 of 1048576 bytes read, this reports 0.2 + 0.4 * 0.25 =
        // 0.3.
        control_.report(stage_, from_ + (to_ - from_) * (static_cast<double>(read_) / size_));
        setg(buf_.data(), buf_.data(), buf_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    QFile file_;
    const BackupControl& control_;
    double from_, to_, size_ = 1.0;
    QString stage_;
    qint64 read_ = 0;
    std::vector<char> buf_ = std::vector<char>(static_cast<size_t>(kReadBlock));
};

// The plain document of a protected envelope as a std::streambuf: the
// payload's Base64 text is read from the file a block at a time and opened
// in memory, one sealed chunk after another; nothing is written anywhere.
class EnvelopeStreamBuf : public std::streambuf {
public:
    EnvelopeStreamBuf(const QString& path, qint64 offset, std::shared_ptr<const PayloadKey> key,
                      const BackupControl& control, double from, double to, QString stage)
        : file_(path),
          decryptor_(std::move(key), [this](const char* d, qsizetype n) { opened_.append(d, n); }),
          control_(control),
          from_(from),
          to_(to),
          stage_(std::move(stage)) {
        openFile(file_);
        // Progress counts from the payload's start to the end of the file: for 1000 bytes and
        // offset 200, 800 bytes are the whole.
        size_ = std::max<double>(1.0, static_cast<double>(file_.size() - std::max<qint64>(0, offset)));
        if (offset < 0) {
            // The envelope ends before its payload's text begins.
            throw AppError::state(cutShortMessage());
        } else if (!file_.seek(offset)) {
            throw AppError::plain(QStringLiteral("Unable to read the backup file: ") + file_.errorString());
        }
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        current_.clear();
        // A block may yield no plain bytes yet, so reading goes on until some arrive. ended_ is
        // looked at only while opened_ is empty, so bytes released by finish() are delivered
        // before the stream ends.
        while (opened_.isEmpty()) {
            if (ended_) return traits_type::eof();
            if (control_.cancelled()) throw AppError::state(BackupService::kCancelledMessage);
            const QByteArray block = file_.read(kReadBlock);
            // The payload's text stops before its closing quote: the file was cut.
            if (block.isEmpty()) throw AppError::state(cutShortMessage());
            read_ += block.size();
            control_.report(stage_, from_ + (to_ - from_) * std::min(1.0, static_cast<double>(read_) / size_));
            feed(block);
        }
        // The parser reads from current_ while the decryptor appends to opened_, so the get area
        // is not disturbed. The swap also leaves opened_ empty for the next call.
        current_.swap(opened_);
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    // Hands the Base64 characters of a block on; "\/" is the one escape a
    // Base64 text may carry. The closing quote ends the payload.
    void feed(const QByteArray& block) {
        const char* d = block.constData();
        const qsizetype n = block.size();
        qsizetype i = 0;
        // The block before ended on a backslash, so the character it escapes is the first one
        // here. underflow never passes an empty block, so d[0] exists.
        if (escaped_) {
            escaped_ = false;
            escape(d[0]);
            i = 1;
        }
        // For ab\/cd" the decryptor gets ab, then /, then cd, and is then finished; bytes after
        // the quote are ignored.
        while (i < n) {
            qsizetype j = i;
            while (j < n && d[j] != '"' && d[j] != '\\') ++j;
            if (j > i) decryptor_.writeBase64(d + i, j - i);
            if (j >= n) return;
            if (d[j] == '"') {
                decryptor_.finish();
                ended_ = true;
                return;
            }
            if (j + 1 >= n) {
                escaped_ = true;
                return;
            }
            escape(d[j + 1]);
            i = j + 2;
        }
    }
    void escape(char c) {
        if (c != '/') throw AppError::format(QStringLiteral("Invalid Base64 text in the backup payload."));
        decryptor_.writeBase64("/", 1);
    }

    QFile file_;
    // Its callback appends to opened_, which is declared later and so is constructed after it and
    // destroyed before it. The callback must therefore not run from the decryptor's constructor or
    // destructor.
    PayloadDecryptor decryptor_;
    const BackupControl& control_;
    double from_, to_, size_ = 1.0;
    QString stage_;
    qint64 read_ = 0;
    bool ended_ = false;
    bool escaped_ = false;
    QByteArray opened_;
    QByteArray current_;
};

// Builds one JSON value from SAX events.
class ValueBuilder {
public:
    // True from the first open until the close that matches it.
    bool active() const { return !stack_.empty(); }
    // Returns true when the value is complete (then `done` holds it).
    bool scalar(json&& v) {
        if (stack_.empty()) {
            done = std::move(v);
            return true;
        }
        add(std::move(v));
        return false;
    }
    void open(bool object) {
        stack_.push_back(object ? json::object() : json::array());
        // One key slot for each open container keeps both stacks equally high; the slot of an
        // array stays empty.
        keys_.emplace_back();
    }
    void key(std::string&& k) { keys_.back() = std::move(k); }
    // A finished container is added to its parent, or becomes the result when it has none. For
    // {"a":[1]} the first close puts [1] under a, and the second one fills done.
    bool close() {
        json v = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        if (stack_.empty()) {
            done = std::move(v);
            return true;
        }
        add(std::move(v));
        return false;
    }
    json done;

private:
    void add(json&& v) {
        // When a key occurs twice in an object, the later value replaces the earlier one.
        json& top = stack_.back();
        if (top.is_object())
            top[keys_.back()] = std::move(v);
        else
            top.push_back(std::move(v));
    }
    std::vector<json> stack_;
    std::vector<std::string> keys_;
};

// Sorts the parser's events by position. Each container that opens outside a built value either
// pushes one frame or starts the builder, and close() relies on this to undo the right one. Just
// the value being built is held as JSON, not the whole document.
class DocumentSax {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    DocumentSax(DocumentShape& shape, const DocumentEvents& events) : shape_(shape), events_(events) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(number_integer_t v) { return value(v); }
    bool number_unsigned(number_unsigned_t v) {
        // The parser reports integers without a minus sign as unsigned. Making them signed where
        // they fit gives 5 and -5 the same type; only values above 9223372036854775807 stay
        // unsigned.
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<number_integer_t>::max()))
            return value(static_cast<number_integer_t>(v));
        return value(v);
    }
    bool number_float(number_float_t v, const string_t&) { return value(v); }
    bool string(string_t& v) { return value(std::move(v)); }
    bool binary(binary_t&) { return value(nullptr); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool key(string_t& k) {
        // Inside a built value the key belongs to the builder; otherwise the current frame keeps
        // it until route() sees the value that follows.
        if (builder_.active()) {
            builder_.key(std::move(k));
            return true;
        }
        frames_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        error = QString::fromUtf8(ex.what());
        return false;
    }

    QString error;
    bool notObject = false;
    bool begun = false;  // the document's object has opened

private:
    enum class Kind { Root, Tables, Rows, Files, Items, Missing, Skip };
    enum class Sink { None, Meta, Row, Item };
    struct Frame {
        Kind kind;
        QString table;
        bool legacy = false;
        std::string key;
    };

    // Decides what a value arriving in the current frame is. For containers
    // it may push a frame or start the builder; returns the sink of a built value.
    Sink route(bool container, bool object, const json* scalar) {
        // The first value of the document must be an object. Text such as [1] or 42 sets
        // notObject, which makes value() or open() stop the parse.
        if (frames_.empty()) {
            if (!object) {
                notObject = true;
                return Sink::None;
            }
            frames_.push_back({Kind::Root, {}, false, {}});
            begun = true;
            return Sink::None;
        }
        // push() may reallocate frames_ and leave f dangling, so whatever is needed from f must be
        // read before it.
        Frame& f = frames_.back();
        switch (f.kind) {
        case Kind::Root: {
            const QString key = qstr(f.key);
            if (key == QLatin1String("tables") && object) {
                shape_.tablesIsObject = true;
                push(Kind::Tables);
                return Sink::None;
            }
            if (key == QLatin1String("files") && object) {
                shape_.filesIsObject = true;
                push(Kind::Files);
                return Sink::None;
            }
            if (container && !object && isKnownTable(key)) {
                // Adding 0 creates the entry, so an empty list shows as a table with 0 rows and
                // differs from one that is absent.
                shape_.legacyCounts[key] += 0;
                push(Kind::Rows, key, true);
                return Sink::None;
            }
            // Any other member lands here, also a tables or files member that is not an object.
            // The key is kept until the value is complete.
            metaKey_ = f.key;
            return Sink::Meta;
        }
        case Kind::Tables: {
            const QString table = qstr(f.key);
            if (container && !object) {
                shape_.tableCounts[table] += 0;
                push(Kind::Rows, table, false);
                return Sink::None;
            }
            // Null is noted apart from other wrong types. Of those, only the first one on a known
            // table is recorded; on an unknown name it is passed over.
            if (!container && scalar && scalar->is_null())
                shape_.nullTables.insert(table);
            else if (shape_.tableTypeError.isEmpty() && isKnownTable(table))
                shape_.tableTypeError = table;
            if (container) push(Kind::Skip);
            return Sink::None;
        }
        case Kind::Rows: {
            (f.legacy ? shape_.legacyCounts : shape_.tableCounts)[f.table] += 1;
            // Elements that are not objects were counted above but are not delivered. When rows
            // are not wanted, the Skip frame lets their content pass without building it.
            if (object && events_.wantRows) {
                rowTable_ = f.table;
                rowLegacy_ = f.legacy;
                return Sink::Row;
            }
            if (container) push(Kind::Skip);
            return Sink::None;
        }
        case Kind::Files: {
            if (container && !object && f.key == "items")
                push(Kind::Items);
            else if (container && !object && f.key == "missing") {
                shape_.missingIsList = true;
                push(Kind::Missing);
            } else if (container)
                push(Kind::Skip);
            return Sink::None;
        }
        case Kind::Items:
            if (object && events_.wantItems) return Sink::Item;
            if (container) push(Kind::Skip);
            return Sink::None;
        case Kind::Missing:
            // Each element counts, whatever its type.
            ++shape_.missingCount;
            if (container) push(Kind::Skip);
            return Sink::None;
        case Kind::Skip:
            if (container) push(Kind::Skip);
            return Sink::None;
        }
        return Sink::None;
    }

    bool value(json&& v) {
        if (builder_.active()) {
            if (builder_.scalar(std::move(v))) deliver();
            return true;
        }
        // A scalar can only end up as metadata or nowhere, since rows and items must be objects.
        // route() does not keep the pointer, so v may be moved afterwards.
        const Sink sink = route(false, false, &v);
        if (notObject) return false;
        if (sink == Sink::Meta) shape_.meta[metaKey_] = std::move(v);
        return true;
    }

    bool open(bool object) {
        // Bounds the nesting, and with it the growth of frames_ and of the builder. Returning
        // false stops the parse, and readDocument reports the failure.
        if (++depth_ > kMaxJsonDepth) return false;
        if (builder_.active()) {
            builder_.open(object);
            return true;
        }
        const Sink sink = route(true, object, nullptr);
        if (notObject) return false;
        if (sink != Sink::None) {
            // Remembers where the value goes, because it is delivered only when its last bracket
            // closes.
            pending_ = sink;
            builder_.open(object);
        }
        return true;
    }

    bool close() {
        --depth_;
        if (builder_.active()) {
            if (builder_.close()) deliver();
            return true;
        }
        frames_.pop_back();
        return true;
    }

    void deliver() {
        switch (pending_) {
        case Sink::Meta: shape_.meta[metaKey_] = std::move(builder_.done); break;
        case Sink::Row: events_.row(rowTable_, rowLegacy_, std::move(builder_.done)); break;
        case Sink::Item: events_.item(std::move(builder_.done)); break;
        case Sink::None: break;
        }
        // Clears the moved-from value and the target, ready for the next row, item or member.
        builder_.done = json();
        pending_ = Sink::None;
    }

    void push(Kind kind, const QString& table = {}, bool legacy = false) {
        frames_.push_back({kind, table, legacy, {}});
    }

    // Both references must outlive the parse; readDocument keeps them in scope for it.
    DocumentShape& shape_;
    const DocumentEvents& events_;
    std::vector<Frame> frames_;
    ValueBuilder builder_;
    int depth_ = 0;
    Sink pending_ = Sink::None;
    std::string metaKey_;
    QString rowTable_;
    bool rowLegacy_ = false;
};

}  // namespace

std::unique_ptr<std::streambuf> PlainBackup::open(const BackupControl& control, double from, double to,
                                                  const QString& stage) const {
    // Each call opens the file anew and starts at the beginning of the document, so one
    // PlainBackup can be read several times. The buffer refers to control and must not outlive it.
    if (!encrypted_) return std::make_unique<FileStreamBuf>(path_, control, from, to, stage);
    return std::make_unique<EnvelopeStreamBuf>(path_, payloadOffset_, key_, control, from, to, stage);
}

DocumentShape readDocument(const PlainBackup& plain, const DocumentEvents& events, const BackupControl& control,
                           double from, double to) {
    DocumentShape shape;
    const auto buf =
        plain.open(control, from, to,
                   events.wantRows ? QStringLiteral("Restoring records") : QStringLiteral("Checking the backup"));
    std::istream in(buf.get());
    DocumentSax sax(shape, events);
    const bool ok = json::sax_parse(in, &sax);
    // Tested before ok, because a document that is not an object also makes the parse fail.
    if (sax.notObject) throw AppError::state(QStringLiteral("Invalid backup file."));
    if (ok) return shape;
    // The parser's own words (a byte offset, a token) tell a user nothing:
    // the message says what is wrong with the file. The parser read to the
    // end of the text (eof) when the text stopped before the document did.
    if (!sax.begun) {
        // An empty file gets its own message. For a protected backup the file itself is not blank,
        // so this is tried only on a plain one.
        if (!plain.encrypted() && blankFile(plain.path())) throw AppError::state(emptyFileMessage());
        throw AppError::state(notBackupMessage());
    }
    // Text ending after {"tables":{ reaches eof and counts as cut short, while {"a":1,} fails
    // before the end and counts as unreadable.
    throw AppError::state(in.eof() ? cutShortMessage() : unreadableMessage());
}

}  // namespace qpos::backup
