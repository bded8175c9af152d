#pragma once

#include <QString>

namespace qpos::SyncAccountRules {

// The longest sync code: 8 digits.
inline constexpr int kCodeLength = 8;

// What the code field keeps of typed or pasted text: its decimal digits,
// at most 8 of them (dashes, blanks and anything else dropped).
QString codeDigits(const QString& text);
// The refusal shown before anything is sent, or "" when the code is 8 digits.
QString codeProblem(const QString& digits);
// The short message a failed pairing shows: the backend's safe wording
// without its "Exception: " prefix, folded into the sign-in, inactive and
// connection messages users know, else that text, else a general one.
QString failureMessage(const QString& failureText);

}  // namespace qpos::SyncAccountRules
