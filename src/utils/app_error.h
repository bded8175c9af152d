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
// the one place that classifies network failures).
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

    // The message as a text shows it, with the prefix of its kind.
    QString displayText() const;

    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    Kind kind_;
    QString message_;
    int httpStatus_;
    Transport transport_;
    QString answerReason_;
    std::string utf8_;
};

// The text of any exception as a caller would show it.
QString errorText(const std::exception& e);

}  // namespace qpos
