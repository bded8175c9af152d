/*
 * Builds the application's errors and renders them as text, for users and for the log. The text
 * behind what() is stored when the error is made, so it has to be rebuilt whenever a field that
 * displayText reads changes.
 */
#include "utils/app_error.h"

namespace qpos {

AppError::AppError(Kind kind, QString message, int httpStatus, Transport transport)
    : kind_(kind),
      message_(std::move(message)),
      httpStatus_(httpStatus),
      transport_(transport),
      utf8_(displayText().toStdString()) {}

AppError AppError::database(Database failure, const QString& lead, const QString& reason, const QString& detail) {
    AppError e(Kind::Plain, lead.isEmpty() ? reason : lead + QStringLiteral(": ") + reason);
    // None would make the result read as no database failure at all.
    e.database_ = failure == Database::None ? Database::Other : failure;
    e.reason_ = reason;
    e.detail_ = detail;
    // The constructor made this text before database_ was set, with the "Exception: " prefix that
    // database failures do not carry.
    e.utf8_ = e.displayText().toStdString();
    return e;
}

AppError AppError::restated(const QString& lead) const {
    if (!isDatabaseFailure()) return *this;
    // Starts from the bare reason, so a new lead replaces the old one and leads do not pile up.
    AppError e = database(database_, lead, reason_, detail_);
    e.answerReason_ = answerReason_;
    e.named_ = true;
    return e;
}

QString AppError::displayText() const {
    if (database_ != Database::None) return message_;
    switch (kind_) {
    case Kind::Plain: return QStringLiteral("Exception: ") + message_;
    case Kind::Format: return QStringLiteral("FormatException: ") + message_;
    case Kind::State: return message_;
    case Kind::Http: return QStringLiteral("HttpException: ") + message_;
    }
    return message_;
}

QString errorText(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return app->displayText();
    return QString::fromUtf8(e.what());
}

QString errorDetail(const std::exception& e) {
    auto* app = dynamic_cast<const AppError*>(&e);
    if (!app || !app->isDatabaseFailure()) return errorText(e);
    return app->message() + QStringLiteral(" [") + app->databaseDetail() + QLatin1Char(']');
}

}  // namespace qpos
