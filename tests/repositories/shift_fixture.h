/*
 * Lets a test set up a cashier's shift and check its totals against rows it stored itself. The
 * services share one database and reach the time, the device and the signed-in user through
 * callbacks that read the fixture's fields on each call, so a test changes the situation by
 * assigning a field or calling `advance`. The add and store helpers insert straight into the
 * tables at the current clock time unless given another, and abort on a conflict, so a reused id
 * shows up at once.
 */
#pragma once

// A fresh database with the shift repository, the cash drawer log and the
// compliance configuration over it, a movable clock, this terminal's device
// id, and helpers that store sales and payments as the sale recorder does.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

#include "local_db/app_database.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/permission_checker.h"
#include "services/audit_trail_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_configuration_service.h"
#include "support/auth_fixture.h"
#include "support/role_default_user.h"
#include "support/temp_app_data.h"
#include "utils/service_support.h"

namespace qpos::test {

// With just an id this is a completed cash sale of 100 by one cashier. The optional fields keep
// NULL apart from an empty text: left unset they store NULL, while an empty string is stored as
// such.
struct ShiftSale {
    QString id;
    QString cashierId = QStringLiteral("u-ana");
    double total = 100;
    QString method = QStringLiteral("Cash");
    QString status = QStringLiteral("completed");
    QString createdAt;                // empty: the fixture's clock
    std::optional<QString> shiftId;   // none: not linked
    std::optional<QString> deviceId;  // none: NULL
    QString paymentType;
    std::optional<QString> terminalId;  // none: NULL
};

// Who the drawer policy, the drawer test and the laundry views are checked
// against: Olive (owner) unless a test says otherwise.
using DrawerUser = RoleDefaultUser;

// Members are built in the order they are declared, and later ones use earlier ones: `db` refers
// into `fresh`, and the services take `db` and `audit`. Reordering them would hand out references
// to objects not yet built. The callbacks capture `this`, so a fixture must stay where it was
// created.
struct ShiftFixture {
    // The body runs after all members are built, so these tables are ready for a test's first call
    // but must not be counted on in the constructors of the services.
    ShiftFixture() {
        ensureAuthTables(db);
        db.repairSchema();
    }

    FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AuditTrailService audit{db};
    QDateTime clock{QDate(2026, 3, 2), QTime(8, 0)};
    QString device = QStringLiteral("device-A");
    QString signedIn;
    NowFn now = [this] { return clock; };
    DrawerUser drawerUser;
    ComplianceConfigurationService compliance{db, audit, now};
    CashDrawerService drawer{CashDrawerService::Dependencies{db, audit, [this] { return device; },
                                                             [this] { return signedIn; }, newUuidV4, now, &drawerUser}};
    // `configuration` and `drawerSummary` are handed to `repo` when it is built, so both must stay
    // declared above it.
    std::function<ComplianceConfiguration()> configuration = [this] { return compliance.getConfiguration(); };
    std::function<CashDrawerSummary(const std::optional<QDateTime>&, const std::optional<QDateTime>&, const QString&)>
        drawerSummary = [this](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                               const QString& shiftId) { return drawer.summary(from, to, shiftId); };
    CashierShiftRepository repo{CashierShiftRepository::Dependencies{
        db, audit, [this] { return device; }, [] { return QStringLiteral("Front Counter"); }, configuration,
        drawerSummary, nullptr, newUuidV4, now}};

    // Moves the clock on by minutes and answers the new time as stored text.
    QString advance(int minutes) {
        // From the starting 08:00, `advance(90)` gives 09:30. The factor is widened before the
        // multiplication so that a large number of minutes cannot overflow an int.
        clock = clock.addSecs(qint64(minutes) * 60);
        return isoLocal(clock);
    }
    QString nowText() const { return isoLocal(clock); }

    // The amounts agree with each other: a total of 100 gives a subtotal, grand total and cash
    // received of 100, with no discount, tax or change. Cash received is filled for other payment
    // methods too. No payment row is written, so a test that needs one calls `addPayment` as well.
    void addSale(const ShiftSale& s) {
        const QString at = s.createdAt.isEmpty() ? nowText() : s.createdAt;
        db.insert(QStringLiteral("transactions"),
                  bindableMap({{"id", s.id},
                               {"invoice_number", QStringLiteral("SI-") + s.id},
                               {"cashier_id", s.cashierId},
                               {"cashier_name", QStringLiteral("Cashier")},
                               {"subtotal", s.total},
                               {"discount_total", 0},
                               {"tax_total", 0},
                               {"grand_total", s.total},
                               {"payment_method", s.method},
                               {"payment_type", s.paymentType},
                               {"cash_received", s.total},
                               {"change_amount", 0},
                               {"status", s.status},
                               {"sync_status", QStringLiteral("local")},
                               {"created_at", at},
                               {"shift_id", s.shiftId ? QVariant(*s.shiftId) : QVariant()},
                               {"device_id", s.deviceId ? QVariant(*s.deviceId) : QVariant()},
                               {"terminal_id", s.terminalId ? QVariant(*s.terminalId) : QVariant()}}),
                  AppDatabase::Conflict::Abort);
    }
    // A refund row as the correction service writes one; `terminalId` is the
    // sale's terminal, else the refunding device.
    void addRefund(const QString& saleId, double amount, const QString& method, const QString& terminalId,
                   const QString& at = {}) {
        // The counter is shared by all fixtures in the process and does not restart with a new
        // database. Ids are unique, but a test should not expect a particular number.
        static int n = 0;
        db.ensureCorrectionSchema();
        const QString id = QStringLiteral("refund-%1").arg(++n);
        db.insert(QStringLiteral("refund_transactions"),
                  {{"id", id},
                   {"refund_reference", QStringLiteral("REF-") + id},
                   {"sale_id", saleId},
                   {"invoice_number", QStringLiteral("SI-") + saleId},
                   {"refund_amount", amount},
                   {"refund_method", method},
                   {"reason", "r"},
                   {"approved_by", "m"},
                   {"terminal_id", terminalId},
                   {"refunded_at", at.isEmpty() ? nowText() : at}},
                  AppDatabase::Conflict::Abort);
    }
    // Adds one payment and leaves the sale row alone, so a split sale needs one call for each part
    // and the caller must make the parts add up.
    void addPayment(const QString& saleId, const QString& method, double amount) {
        static int n = 0;
        db.insert(QStringLiteral("payments"),
                  {{"id", QStringLiteral("pay-%1").arg(++n)},
                   {"transaction_id", saleId},
                   {"method", method},
                   {"amount", amount},
                   {"received_amount", amount},
                   {"change_amount", 0},
                   {"created_at", nowText()}},
                  AppDatabase::Conflict::Abort);
    }
    // A shift stored directly, for another device or cashier.
    CashierShift storeShift(const QString& id, const QString& cashier, const QString& deviceId, const QString& openedAt,
                            const QString& status = QStringLiteral("open")) {
        // Bypasses the repository, so whatever it checks when a shift is opened is not run. The
        // user id doubles as the name and the device id as the device name.
        CashierShift s;
        s.id = id;
        s.cashierUserId = cashier;
        s.cashierName = cashier;
        s.deviceId = deviceId;
        s.deviceName = deviceId;
        s.openedAt = s.createdAt = s.updatedAt = openedAt;
        s.status = status;
        // Any status other than "open" also gets a closing time, taken from the clock. Move the
        // clock to the wanted time before storing a closed shift.
        if (status != QLatin1String("open")) s.closedAt = nowText();
        db.insert(QStringLiteral("cashier_shifts"), bindableMap(s.toMap()), AppDatabase::Conflict::Abort);
        return s;
    }
    // The configuration is read for its effect and the result is dropped: an UPDATE on a table
    // without a row would change nothing and raise no error.
    void requireZReading() {
        compliance.getConfiguration();
        db.execute(QStringLiteral("UPDATE compliance_settings SET z_reading_mode = 'required'"));
    }
};

}  // namespace qpos::test
