#pragma once

// The one place that decides how a request to another machine failed. A
// network client turns its finished reply into an AppError here; code that
// receives a failure from elsewhere (a client that only hands over text, an
// older error) has it classified here too. Everywhere else decisions are made
// on AppError::transportFailure() and AppError::httpStatus(), never on the
// wording of a message.

#include <QNetworkReply>
#include <QString>
#include <exception>
#include <optional>

#include "utils/app_error.h"

namespace qpos {

// The system's own texts of transport failures, shown to the user.
namespace TransportText {
inline const QString kTimeout = QStringLiteral("Connection timeout. Please check your internet or backend status.");
inline const QString kUnreachable =
    QStringLiteral("Unable to connect to backend. Check your internet connection and try again.");
inline const QString kNotConfigured = QStringLiteral("Backend is not configured.");
}  // namespace TransportText

// The failure of a finished request: its network error code, its HTTP status
// (0 when it got no answer) and the message to carry for an HTTP error (the
// caller's safe text of the reply's body). None when the request succeeded
// (no network error and a status below 400).
std::optional<AppError> networkFailure(QNetworkReply::NetworkError error, int httpStatus, const QString& httpMessage);
// The same for a finished reply, with its status read from the reply.
std::optional<AppError> networkFailure(const QNetworkReply& reply, const QString& httpMessage);

// A failure as data: an AppError that already carries its transport kind or
// HTTP status is answered as it is; any other error (also an AppError without
// either) is read from its text, the only place where texts such as "timed
// out", "failed host lookup" or "404" decide anything. Kind and message stay.
AppError classifyFailure(const std::exception& error);
AppError classifyFailureText(const QString& text);

}  // namespace qpos
