/*
 * Checks two text rules for syncing an account. The first reduces what is typed to the digits of a
 * sync code and says whether the code is complete. The second turns raw failure texts into
 * messages fit for the screen.
 */
#include "viewmodels/sync_account_rules.h"

#include <gtest/gtest.h>

using namespace qpos;

TEST(SyncAccountRules, TheCodeFieldKeepsAtMostEightDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"1234-5678", "12345678"},
        {" 1234 5678 ", "12345678"},
        {"1234-5678-9", "12345678"},
        {"12a34b", "1234"},
        {"", ""},
        {"٣٤٥", ""},  // only ASCII digits count
    };
    // Input is read as UTF-8 because one case has non-ASCII digits. Separators go first and the
    // cut comes after: "1234-5678-9" loses its hyphens, then the ninth digit.
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(SyncAccountRules::codeDigits(QString::fromUtf8(typed)), QString::fromLatin1(kept)) << typed;
    EXPECT_EQ(SyncAccountRules::codeProblem(QStringLiteral("1234567")), QStringLiteral("Enter the 8-digit sync code."));
    // An empty text means that the code has no problem.
    EXPECT_EQ(SyncAccountRules::codeProblem(QStringLiteral("12345678")), QString());
}

TEST(SyncAccountRules, FailureTextsBecomeShortMessages) {
    const std::pair<const char*, const char*> cases[] = {
        {"HttpException: Connection timeout. Please check your internet or backend status.",
         "Unable to sync account. Check your internet connection and try again."},
        {"Unable to connect to backend. Check your internet connection and try again.",
         "Unable to sync account. Check your internet connection and try again."},
        {"Exception: ", "Account sync failed. Please try again later."},
        {"", "Account sync failed. Please try again later."},
        {"This account is inactive. Contact your administrator.",
         "This account is inactive. Contact your administrator."},
        {"Backend login failed: Invalid credentials", "Invalid username or password."},
        {"Invalid or expired sync code.", "Invalid or expired sync code."},
        {"Exception: Seat limit reached at https://api.quorvelpos.com/x", "Seat limit reached at backend"},
    };
    // Both connection wordings give one message. "Exception: " is stripped, and if nothing is left
    // the general message is used; a web address is replaced by the word backend.
    for (const auto& [failure, shown] : cases)
        EXPECT_EQ(SyncAccountRules::failureMessage(QString::fromLatin1(failure)), QString::fromLatin1(shown))
            << failure;
}
