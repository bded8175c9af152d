#pragma once

#include <QString>
#include <exception>
#include <string>

namespace qpos {

// The one exception type of the application. It carries the user-readable
// message and a kind that decides how the message is rendered where a text
// shows it ("Exception: …", "FormatException: …", unchanged, "HttpException: …").
// A failure of a request to another machine also carries, as data, how the
// transport failed (no answer at all) or the HTTP status of the answer;
// callers decide on those, never on the message (see utils/transport_error.h,
// the one place that classifies network failures). A failure of the local
// database carries what went wrong as data (see utils/database_failure.h):
// its message is a sentence in the system's words, the engine's own text and
// the statement are kept apart for the log.
class AppError : public std::exception {
public:
    enum class Kind { Plain, Format, State, Http };
    // Why a request got no HTTP answer. None: it got one, or it is no request.
    enum class Transport {
        None,
        Timeout,             // no answer in time
        HostLookup,          // the host name did not resolve
        ConnectionRefused,   // nothing listens there
        Socket,              // another socket-level failure
        ConnectionClosed,    // the connection closed or was terminated early
        NetworkUnreachable,  // no network path
        NotConfigured,       // no client or endpoint to send it to
    };
    // What stopped a statement of the local database. None: no database failure.
    enum class Database {
        None,
        Constraint,  // a unique key, a required value, a check or a guard refused the row
        Full,        // the disk is full
        Busy,        // another connection or program holds the file (busy, locked)
        ReadOnly,    // the file or its folder cannot be written
        Corrupt,     // the file is damaged or no database
        Other,
    };

    AppError(Kind kind, QString message, int httpStatus = 0, Transport transport = Transport::None);

    static AppError plain(const QString& message) { return AppError(Kind::Plain, message); }
    static AppError format(const QString& message) { return AppError(Kind::Format, message); }
    static AppError state(const QString& message) { return AppError(Kind::State, message); }
    // An HTTP error; status 0 when the failure carries no status of its own.
    static AppError http(const QString& message, int status) { return AppError(Kind::Http, message, status); }
    // A request that got no HTTP answer.
    static AppError transport(Transport transport, const QString& message) {
        return AppError(Kind::Http, message, 0, transport);
    }

    // A database failure (plain kind): `reason` is the clause after the
    // colon ("its invoice number is already used by another sale on this
    // terminal."), the message `lead` + ": " + reason; `detail` is the
    // engine's text with the statement, for the log only.
    static AppError database(Database failure, const QString& lead, const QString& reason, const QString& detail);

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    int httpStatus() const { return httpStatus_; }
    Transport transportFailure() const { return transport_; }
    bool isTransportFailure() const { return transport_ != Transport::None; }
    // Whether this error already says, as data, how its request failed.
    bool isClassified() const { return isTransportFailure() || httpStatus_ != 0; }

    // What the answer of a failed request said of itself, before its message
    // was made fit to show: "HTTP 401: device_revoked: This device was
    // revoked." where the message reads "Login required before syncing
    // backend users.". Empty without an answer. Decisions on a failure read
    // this with the status; it is neither shown nor logged, as it is the
    // remote side's own text.
    const QString& answerReason() const { return answerReason_; }
    AppError withAnswerReason(const QString& reason) const {
        AppError e = *this;
        e.answerReason_ = reason;
        return e;
    }

    Database databaseFailure() const { return database_; }
    bool isDatabaseFailure() const { return database_ != Database::None; }
    // The engine's text and the statement of a database failure; empty otherwise.
    const QString& databaseDetail() const { return detail_; }
    // The clause that says why a database failure happened; empty otherwise.
    const QString& databaseReason() const { return reason_; }
    // The same database failure told of a named record ("Sale SI-1 was not
    // stored"); any other error comes back unchanged.
    AppError restated(const QString& lead) const;
    // Whether a database failure was restated of a named record.
    bool namesRecord() const { return named_; }

    // The message as a text shows it, with the prefix of its kind (a
    // database failure reads as its sentence alone).
    QString displayText() const;

    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    Kind kind_;
    QString message_;
    int httpStatus_;
    Transport transport_;
    QString answerReason_;
    Database database_ = Database::None;
    bool named_ = false;
    QString reason_;
    QString detail_;
    std::string utf8_;
};

// The text of any exception as a caller would show it.
QString errorText(const std::exception& e);
// The text of any exception for the log: errorText, and for a database
// failure the engine's text and statement after it.
QString errorDetail(const std::exception& e);

}  // namespace qpos
