#pragma once

#include <QString>
#include <exception>
#include <string>

namespace qpos {

// The one exception type of the application. It carries the user-readable
// message and a kind that decides how the message is rendered where a text
// shows it ("Exception: …", "FormatException: …", unchanged, "HttpException: …").
class AppError : public std::exception {
public:
    enum class Kind { Plain, Format, State, Http };

    AppError(Kind kind, QString message, int httpStatus = 0);

    static AppError plain(const QString& message) { return AppError(Kind::Plain, message); }
    static AppError format(const QString& message) { return AppError(Kind::Format, message); }
    static AppError state(const QString& message) { return AppError(Kind::State, message); }
    static AppError http(const QString& message, int status) { return AppError(Kind::Http, message, status); }

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    int httpStatus() const { return httpStatus_; }

    // The message as a text shows it, with the prefix of its kind.
    QString displayText() const;

    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    Kind kind_;
    QString message_;
    int httpStatus_;
    std::string utf8_;
};

// The text of any exception as a caller would show it.
QString errorText(const std::exception& e);

}  // namespace qpos
