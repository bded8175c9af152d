/*
 * Checks the rules behind the reading screen without a database or a window: who may enter, how
 * the counted cash is typed and parsed, the date range of the history, the failure texts, the
 * entries shown for X and Z readings, and which shift is offered for closing. Typing and parsing
 * are separate steps, with the filter deciding what stays in the field and the parser deciding
 * whether that is an amount. Most tests run a small table of inputs, while the entry and shift
 * tests fill records by hand and change them step by step.
 */
#include "viewmodels/reading_screen_rules.h"

#include <gtest/gtest.h>

#include "utils/app_error.h"

using namespace qpos;
using namespace qpos::reading_rules;

TEST(ReadingScreenRules, OnlyOwnersAndAdminsAsWritten) {
    struct Case {
        const char* role;
        bool admitted;
    };
    // The role is compared without regard to case but is not trimmed, so "OWNER" gets in and
    // "owner " with a space does not.
    for (const Case& c : std::vector<Case>{{"admin", true},
                                           {"Admin", true},
                                           {"OWNER", true},
                                           {" admin", false},
                                           {"owner ", false},
                                           {"cashier", false},
                                           {"manager", false},
                                           {"auditor", false},
                                           {"", false}}) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(admits(QString::fromLatin1(c.role)), c.admitted);
    }
}

TEST(ReadingScreenRules, AmountFieldKeepsTheValidLeadingPart) {
    struct Case {
        const char* text;
        const char* kept;
    };
    // The filter keeps the longest valid beginning: digits, one point and at most two decimals.
    // "1,250.505" stops at the comma and leaves "1", and "-5" fails at its first character and
    // leaves nothing. A lone "." and "12." stay, because the user may still be typing.
    for (const Case& c : std::vector<Case>{{"12.345", "12.34"},
                                           {"1,250.505", "1"},
                                           {"abc", ""},
                                           {"-5", ""},
                                           {"1.2.3", "1.2"},
                                           {".", "."},
                                           {"007", "007"},
                                           {"12.", "12."}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filterAmountInput(QString::fromLatin1(c.text)), QString::fromLatin1(c.kept));
    }
    // Typed key by key, every keystroke that breaks the pattern is dropped.
    QString field;
    // Each pass filters the kept text plus one key, so the comma is cut from "1," and the next key
    // gives "12". The same characters that leave "1" when they arrive at once therefore leave
    // "1250.50" here, the third decimal being cut as well.
    for (const QChar key : QStringLiteral("1,250.505")) field = filterAmountInput(field + key);
    EXPECT_EQ(field, QStringLiteral("1250.50"));
    EXPECT_EQ(parseActualCash(field), 1250.5);
}

TEST(ReadingScreenRules, ActualCashIsNeverReadFromNothing) {
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    // No value means that no cash was counted, which must stay distinct from a counted 0. Text is
    // read as a whole or refused: "1,000" does not become 1, the exponent form "1e3" is not
    // accepted, and neither is a number of 20 digits. "12.", which the filter lets stand, reads as
    // 12.
    for (const Case& c : std::vector<Case>{{"", std::nullopt},
                                           {"   ", std::nullopt},
                                           {".", std::nullopt},
                                           {"0", 0.0},
                                           {"0.5", 0.5},
                                           {"12.", 12.0},
                                           {"1,000", std::nullopt},
                                           {"1e3", std::nullopt},
                                           {"12345678901234567890", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseActualCash(QString::fromLatin1(c.text)), c.want);
    }
}

TEST(ReadingScreenRules, RangeBoundsAndLabel) {
    // Without dates the history has no lower bound.
    EXPECT_FALSE(historyBounds(std::nullopt, std::nullopt).from);
    const HistoryBounds b = historyBounds(QDate(2026, 3, 3), QDate(2026, 3, 5));
    EXPECT_EQ(*b.from, QDateTime(QDate(2026, 3, 3), QTime(0, 0)));
    // The upper bound is the last millisecond of the end day, so readings made during that day are
    // included.
    EXPECT_EQ(*b.to, QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59, 999)));
    EXPECT_EQ(dateRangeLabel(std::nullopt, std::nullopt), QStringLiteral("Date Range"));
    EXPECT_EQ(dateRangeLabel(QDate(2026, 3, 3), QDate(2026, 3, 5)), QStringLiteral("Mar 03, 2026 - Mar 05, 2026"));
}

TEST(ReadingScreenRules, FailuresShowRefusalsByTheirOwnText) {
    // Only a state error shows its own text. A plain error and a standard exception get the
    // general sentence, which names the kind of reading, and their details stay off the screen.
    EXPECT_EQ(generateFailureText(ReadingKind::z, AppError::state(QStringLiteral("No active shift found."))),
              QStringLiteral("No active shift found."));
    EXPECT_EQ(generateFailureText(ReadingKind::x, AppError::plain(QStringLiteral("disk I/O"))),
              QStringLiteral("Unable to generate X-Reading. Please try again."));
    EXPECT_EQ(generateFailureText(ReadingKind::z, std::runtime_error("boom")),
              QStringLiteral("Unable to generate Z-Reading. Please try again."));
}

TEST(ReadingScreenRules, EntriesOfBothKinds) {
    XReading x;
    x.xReadingNumber = QStringLiteral("XR-2026-000001");
    x.generatedAt = QStringLiteral("2026-03-02T14:05:00.000");
    x.generatedByName = QStringLiteral("Mae");
    // The figures are chosen so that Non-Cash can be checked by hand: card 100 plus bank 300 is
    // 400, which is also the net sales of 1000 less the cash of 600.
    x.transactionCount = 4;
    x.netSales = 1000;
    x.cashTotal = 600;
    x.cardTotal = 100;
    x.bankTotal = 300;
    x.branchCode = QStringLiteral("MAIN");
    const ReadingEntry xe = readingEntry(x);
    EXPECT_EQ(xe.subtitle, QStringLiteral("Mar 02, 2026 02:05 PM • Mae\n4 transactions • PHP 1,000.00"));
    // Checked before the entries are read by position; a row added or removed in front would shift
    // the indexes used below.
    ASSERT_EQ(xe.details.size(), 15);
    EXPECT_EQ(xe.details[11], qMakePair(QStringLiteral("Non-Cash"), QStringLiteral("PHP 400.00")));
    EXPECT_EQ(xe.details[12].first, QStringLiteral("Opening Cash"));
    EXPECT_EQ(xe.branch, QStringLiteral("MAIN"));
    // A reading of a shift names the shift's cashier, not who generated it.
    x.cashierName = QStringLiteral("Ana");
    EXPECT_EQ(readingEntry(x).details[1], qMakePair(QStringLiteral("Cashier"), QStringLiteral("Ana")));

    ZReading z;
    z.zReadingNumber = QStringLiteral("ZR-2026-000001");
    z.closedAt = QStringLiteral("2026-03-02T22:00:00.000");
    z.cashierName = QStringLiteral("Ana");
    z.invoiceCount = 9;
    z.netSales = 500;
    // A shortage is negative, and the minus goes in front of the currency: "-PHP 25.00".
    z.shortOverAmount = -25;
    // Only the branch id is set here, and the entry shows it; the X reading above showed its
    // branch code.
    z.branchId = QStringLiteral("branch-1");
    const ReadingEntry ze = readingEntry(z);
    EXPECT_EQ(ze.subtitle, QStringLiteral("Mar 02, 2026 10:00 PM - Ana\n9 invoices - PHP 500.00 - closed"));
    ASSERT_EQ(ze.details.size(), 18);
    EXPECT_EQ(ze.details[15], qMakePair(QStringLiteral("Short / Over"), QStringLiteral("-PHP 25.00")));
    EXPECT_EQ(ze.branch, QStringLiteral("branch-1"));
}

TEST(ReadingScreenRules, ShiftToCloseIsTheUsersOwnFirst) {
    // Both shifts keep their default status, which counts as open; the test later closes b to see
    // the choice change.
    CashierShift a, b;
    a.id = QStringLiteral("a");
    a.cashierUserId = QStringLiteral("u1");
    b.id = QStringLiteral("b");
    b.cashierUserId = QStringLiteral("u2");
    EXPECT_EQ(defaultShiftToClose({a, b}, QStringLiteral("u2"))->id, QStringLiteral("b"));
    // A user without a shift in the list gets the first one, and an empty list gives no shift at
    // all.
    EXPECT_EQ(defaultShiftToClose({a, b}, QStringLiteral("u9"))->id, QStringLiteral("a"));
    EXPECT_FALSE(defaultShiftToClose({}, QStringLiteral("u1")));
    // Only the user's own open shift is preferred; a closed one of theirs is not.
    b.status = QStringLiteral("closed");
    // The closing time ends up in the choice label and the counted cash in the note, so both are
    // needed besides the status.
    b.closedAt = QStringLiteral("2026-03-02T17:00:00.000");
    b.closingCash = 1240;
    EXPECT_EQ(defaultShiftToClose({a, b}, QStringLiteral("u2"))->id, QStringLiteral("a"));
    EXPECT_TRUE(shiftChoiceLabel(b).contains(QStringLiteral(" • Closed Mar 02, 2026 05:00 PM")))
        << shiftChoiceLabel(b).toStdString();
    EXPECT_EQ(zShiftNote(b), QStringLiteral("Counted at closing: PHP 1,240.00. The shift stays closed; its paid sales "
                                            "are locked."));
}
