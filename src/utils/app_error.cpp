#include "utils/app_error.h"

namespace qpos {

AppError::AppError(Kind kind, QString message, int httpStatus, Transport transport)
    : kind_(kind),
      message_(std::move(message)),
      httpStatus_(httpStatus),
      transport_(transport),
      utf8_(displayText().toStdString()) {}

QString AppError::displayText() const {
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

}  // namespace qpos
