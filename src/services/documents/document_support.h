#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qpos::documents {

// Points per millimetre and the paper widths of documents.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double mm(double millimetres) { return millimetres * kPointsPerMm; }
constexpr double kRoll80 = 80 * kPointsPerMm;     // 226.77 pt
constexpr double kRoll58 = 58 * kPointsPerMm;     // 164.41 pt
constexpr double kRoll57 = 57 * kPointsPerMm;     // 161.57 pt
constexpr double kRoll50 = 50 * kPointsPerMm;     // 141.73 pt
constexpr double kA4Width = 210 * kPointsPerMm;   // 595.28 pt
constexpr double kA4Height = 297 * kPointsPerMm;  // 841.89 pt

// created_at read as an ISO-8601 date-time (a zone is converted to local
// time). Throws the format error "Invalid date format: <text>" otherwise.
QDateTime parseIsoDateTimeStrict(const QString& text);

// A file name stem built from an invoice or reference number: every
// character outside [A-Za-z0-9_-] becomes "_"; blank gives `fallback`.
QString safeFileStem(const QString& number, const QString& fallback = QStringLiteral("document"));
// "<kind>_<safe stem of number>.pdf", e.g. "receipt_SI-MAIN-001-0000042.pdf".
QString documentFileName(const QString& kind, const QString& number);

}  // namespace qpos::documents
