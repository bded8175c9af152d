#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace qpos {

// The outcome of an operation that reports instead of throwing: a success
// flag, the value on success (it may be absent) and a message on failure.
template <typename T = void>
class Result {
public:
    static Result success(T data) { return Result(true, std::optional<T>(std::move(data)), {}); }
    static Result success() { return Result(true, std::nullopt, {}); }
    static Result failure(QString message) { return Result(false, std::nullopt, std::move(message)); }

    bool isSuccess() const { return ok_; }
    const std::optional<T>& data() const { return data_; }
    const QString& message() const { return message_; }

private:
    Result(bool ok, std::optional<T> data, QString message)
        : ok_(ok), data_(std::move(data)), message_(std::move(message)) {}
    bool ok_;
    std::optional<T> data_;
    QString message_;
};

template <>
class Result<void> {
public:
    static Result success() { return Result(true, {}); }
    static Result failure(QString message) { return Result(false, std::move(message)); }
    bool isSuccess() const { return ok_; }
    const QString& message() const { return message_; }

private:
    Result(bool ok, QString message) : ok_(ok), message_(std::move(message)) {}
    bool ok_;
    QString message_;
};

}  // namespace qpos
