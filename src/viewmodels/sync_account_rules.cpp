/*
 * Cleans and checks the sync code typed by the user, and words the message for a failed pairing.
 * Input goes through codeDigits first and then codeProblem, which looks at the length alone.
 */
#include "viewmodels/sync_account_rules.h"

#include "utils/app_constants.h"

namespace qpos::SyncAccountRules {

QString codeDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        // Compares with ASCII '0' to '9', so digits of other scripts are dropped too.
        // "1234-5678-9" gives "12345678".
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
        if (digits.size() == kCodeLength) break;
        digits.append(c);
    }
    return digits;
}

QString codeProblem(const QString& digits) {
    return digits.size() == kCodeLength ? QString() : QStringLiteral("Enter the 8-digit sync code.");
}

QString failureMessage(const QString& failureText) {
    QString t = AppConstants::safeBackendErrorMessage(failureText);
    const int prefix = t.indexOf(QLatin1String("Exception: "));
    // Removes the 11 characters of "Exception: " wherever they first occur, not just at the start.
    if (prefix >= 0) t.remove(prefix, 11);
    t = t.trimmed();
    const QString lower = t.toLower();
    auto any = [&lower](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (lower.contains(QLatin1String(w))) return true;
        return false;
    };
    // The first matching group wins, so a text naming both bad credentials and the network gives
    // the password message. Words match as parts of others: "connect" also covers "Connection
    // refused".
    if (any({"invalid username", "invalid credentials"})) return QStringLiteral("Invalid username or password.");
    if (any({"inactive", "disabled"})) return QStringLiteral("This account is inactive. Contact your administrator.");
    if (any({"timeout", "internet", "network", "connect"}))
        return QStringLiteral("Unable to sync account. Check your internet connection and try again.");
    return t.isEmpty() ? QStringLiteral("Account sync failed. Please try again later.") : t;
}

}  // namespace qpos::SyncAccountRules
