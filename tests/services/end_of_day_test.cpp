// The end of a counter day: the Z- and X-Reading of a shift chosen among this
// device's shifts that no Z-Reading covers yet, closed ones included, and an
// owner closing a cashier's shift.
#include <gtest/gtest.h>

#include "models/user.h"
#include "services/reading_fixture.h"
#include "viewmodels/cashier_shift_viewmodel.h"

using namespace qpos;

namespace {

class EndOfDayTest : public ::testing::Test, public test::ReadingFixture {
protected:
    QStringList idsOf(const QList<CashierShift>& shifts) {
        QStringList ids;
        for (const CashierShift& s : shifts) ids << s.id;
        return ids;
    }
    // Ana's shift with 1,000 opening cash and three sales, closed by her with
    // the cash she counted.
    CashierShift anasClosedShift(double counted) {
        const CashierShift s = openShiftFor(QStringLiteral("u-ana"), 1000);
        advance(5);
        sale(QStringLiteral("a"), 150);
        advance(1);
        sale(QStringLiteral("b"), 200.5, QStringLiteral("Card"));
        advance(1);
        sale(QStringLiteral("c"), 99);
        advance(30);
        return repo.closeShift(QStringLiteral("end of day"), repo.requireActiveShiftForCashier(s.cashierUserId),
                               counted);
    }
    User user(const char* id, const char* name, const char* role) {
        User u;
        u.id = QString::fromLatin1(id);
        u.name = QString::fromLatin1(name);
        u.role = QString::fromLatin1(role);
        return u;
    }
};

}  // namespace

// Tried: the cashier closed her shift, then the owner got "No active shift
// found" and that day could never be Z-read.
TEST_F(EndOfDayTest, TheOwnerMakesTheZReadingOfTheShiftTheCashierClosed) {
    const CashierShift closed = anasClosedShift(1240);
    advance(10);
    sale(QStringLiteral("later"), 70);  // after her shift closed: not hers
    ASSERT_EQ(idsOf(z.shiftsToRead()), QStringList{closed.id});

    const ZReading r = z.generate(QStringLiteral("u-owner"), QStringLiteral("Olive Owner"), closed.id, 5);
    EXPECT_EQ(r.shiftId, closed.id);
    EXPECT_EQ(r.cashierName, QStringLiteral("u-ana"));
    EXPECT_EQ(r.invoiceCount, 3);
    EXPECT_EQ(r.beginningInvoice, QStringLiteral("SI-a"));
    EXPECT_EQ(r.endingInvoice, QStringLiteral("SI-c"));
    EXPECT_DOUBLE_EQ(r.netSales, 449.5);
    EXPECT_DOUBLE_EQ(r.openingCash, 1000);
    EXPECT_DOUBLE_EQ(r.expectedCash, 1249);
    EXPECT_DOUBLE_EQ(r.actualCash, 1240);  // the count of the closing report, not a new one
    EXPECT_DOUBLE_EQ(r.shortOverAmount, -9);
    for (const char* id : {"a", "b", "c"})
        EXPECT_EQ(saleRow(QString::fromLatin1(id)).value(QStringLiteral("z_reading_id")).toString(), r.id) << id;
    EXPECT_EQ(saleRow(QStringLiteral("later")).value(QStringLiteral("is_locked")).toInt(), 0);

    // The shift stays as the cashier closed it.
    const QVariantMap row = shiftRow(closed.id);
    EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QStringLiteral("closed"));
    EXPECT_EQ(row.value(QStringLiteral("closing_notes")).toString(), QStringLiteral("end of day"));
    EXPECT_DOUBLE_EQ(row.value(QStringLiteral("closing_cash")).toDouble(), 1240);
    EXPECT_EQ(row.value(QStringLiteral("closed_at")).toString(), closed.closedAt.value_or(QString()));

    EXPECT_TRUE(z.shiftsToRead().isEmpty());
    EXPECT_EQ(test::errorOf([&] { z.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"), closed.id, 0); }),
              QString::fromLatin1(ZReadingService::kAlreadyRead));
}

TEST_F(EndOfDayTest, TheChoiceHoldsEveryShiftOfThisDeviceNoZReadingCoversNewestFirst) {
    storeShift(QStringLiteral("empty"), QStringLiteral("u-ben"), device, advance(1), QStringLiteral("closed"));
    advance(1);
    const CashierShift read = anasClosedShift(1249);
    z.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"), read.id, 0);
    advance(1);
    const CashierShift unread = openShiftFor(QStringLiteral("u-ben"), 0);
    advance(1);
    sale(QStringLiteral("d"), 10);
    advance(1);
    repo.closeShift({}, repo.requireActiveShiftForCashier(QStringLiteral("u-ben")), 10);
    advance(1);
    storeShift(QStringLiteral("far"), QStringLiteral("u-cy"), QStringLiteral("device-B"), advance(1));
    advance(1);
    const CashierShift open = openShiftFor(QStringLiteral("u-dee"), 0);
    EXPECT_EQ(idsOf(z.shiftsToRead()), (QStringList{open.id, unread.id}));
    EXPECT_EQ(idsOf(x.shiftsToRead()), (QStringList{open.id, unread.id}));
}

// Tried: the X-Reading named "Quorvel Admin" with 0.00 opening cash and the
// wrong invoice range while the cashier's shift held three sales.
TEST_F(EndOfDayTest, TheXReadingOfAChosenShiftIsThatShifts) {
    sale(QStringLiteral("early"), 5);  // today, before the shift
    advance(1);
    const CashierShift s = openShiftFor(QStringLiteral("u-ana"), 1000);
    advance(1);
    sale(QStringLiteral("a"), 150);
    sale(QStringLiteral("b"), 200.5, QStringLiteral("Card"));
    sale(QStringLiteral("c"), 99);
    advance(1);
    const XReading r = x.generate(QStringLiteral("u-admin"), QStringLiteral("Quorvel Admin"), s.id);
    EXPECT_EQ(r.generatedByName, QStringLiteral("Quorvel Admin"));
    EXPECT_EQ(r.shiftId, s.id);
    EXPECT_EQ(r.cashierId, QStringLiteral("u-ana"));
    EXPECT_EQ(r.shownCashier(), QStringLiteral("u-ana"));
    EXPECT_DOUBLE_EQ(r.openingCash, 1000);
    EXPECT_DOUBLE_EQ(r.expectedCash, 1249);
    EXPECT_EQ(r.shiftTransactions, 3);
    EXPECT_EQ(r.beginningInvoice, QStringLiteral("SI-a"));
    EXPECT_EQ(r.endingInvoice, QStringLiteral("SI-c"));
    EXPECT_EQ(r.transactionCount, 4);  // the day's figures stay the day's
    EXPECT_EQ(x.getHistory().value(0).cashierName, QStringLiteral("u-ana"));

    // Only an owner or administrator reads another cashier's shift.
    EXPECT_EQ(test::errorOf([&] { x.generate(QStringLiteral("u-mgr"), QStringLiteral("Mae"), s.id); }),
              QString::fromLatin1(XReadingService::kNoPermission));
    EXPECT_EQ(
        test::errorOf([&] { x.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"), QStringLiteral("x")); }),
        QString::fromLatin1(XReadingService::kNoSuchShift));
}

TEST_F(EndOfDayTest, AnOwnerClosesACashiersShiftAndTheAuditNamesTheOwner) {
    CashierShiftViewModel shifts(repo);
    const CashierShift s = openShiftFor(QStringLiteral("u-ana"), 1000);
    advance(1);
    sale(QStringLiteral("a"), 150);
    advance(1);
    const CashierShift current = *repo.getShiftOnThisDevice(s.id);
    EXPECT_FALSE(shifts.mayClose(current, user("u-ben", "Ben", "cashier")));
    EXPECT_EQ(shifts.closeShiftOf(current, {}, 1150, user("u-ben", "Ben", "cashier")),
              QString::fromLatin1(CashierShiftViewModel::kNotYours));
    const CashierShift elsewhere =
        storeShift(QStringLiteral("far"), QStringLiteral("u-cy"), QStringLiteral("device-B"), nowText());
    EXPECT_FALSE(shifts.mayClose(elsewhere, user("u-owner", "Olive", "owner")));

    ASSERT_TRUE(shifts.mayClose(current, user("u-owner", "Olive", "owner")));
    EXPECT_EQ(shifts.closeShiftOf(current, QStringLiteral("left early"), 1150, user("u-owner", "Olive", "owner")),
              std::nullopt);
    EXPECT_EQ(shiftRow(s.id).value(QStringLiteral("status")).toString(), QStringLiteral("closed"));
    const auto report = db.rawQuery(QStringLiteral("SELECT * FROM shift_closing_reports WHERE shift_id = ?"), {s.id});
    ASSERT_EQ(report.size(), 1);
    EXPECT_DOUBLE_EQ(report.first().value(QStringLiteral("actual_cash")).toDouble(), 1150);
    EXPECT_EQ(report.first().value(QStringLiteral("cashier_user_id")).toString(), QStringLiteral("u-ana"));
    const auto audit = db.rawQuery(QStringLiteral("SELECT * FROM audit_logs WHERE action = 'SHIFT_CLOSE'"));
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit.first().value(QStringLiteral("user_id")).toString(), QStringLiteral("u-owner"));
    EXPECT_EQ(audit.first().value(QStringLiteral("user_name")).toString(), QStringLiteral("Olive"));
    // The closed shift is then read by the owner's Z-Reading.
    EXPECT_EQ(z.generate(QStringLiteral("u-owner"), QStringLiteral("Olive"), s.id, 0).actualCash, 1150);
}
