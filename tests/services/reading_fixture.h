/*
 * Runs the X- and Z-Reading services against one test database, one movable clock and a set of
 * users the test can edit. The services reach the fixture through callbacks that look up users,
 * profile, device and terminal at call time, so a change made in the middle of a test counts from
 * the next reading on. A test typically opens a shift, stores sales and corrections, advances the
 * clock and then generates a reading. The helpers write table rows directly and do not reconcile
 * them: storing a void or refund row leaves the sale's own status as it was.
 */
#pragma once

// The shift fixture with the X- and Z-Reading services over it: users with
// roles and grants, an active invoice series for this terminal, a BIR
// profile, and helpers for sales with tax rows, voids, refunds and reprints.

#include <QHash>
#include <QSet>
#include <memory>

#include "repositories/reading_repository.h"
#include "repositories/reprint_counter.h"
#include "repositories/shift_fixture.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "utils/app_error.h"
#include "utils/clock.h"

namespace qpos::test {

// The message of the AppError that fn throws; empty when it throws none.
inline QString errorOf(const std::function<void()>& fn) {
    // Catches AppError alone; another exception, such as a std::runtime_error, passes through to
    // the test. An AppError with an empty message looks the same as no error.
    try {
        fn();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// A clock that reads the fixture's movable time.
class FixtureClock final : public Clock {
public:
    explicit FixtureClock(const QDateTime& time) : time_(time) {}
    LocalTimestamp now() const override { return LocalTimestamp(time_); }

private:
    // A reference, not a copy, so advancing the fixture's time shows in the next now(). The
    // referenced time must outlive this clock.
    const QDateTime& time_;
};

// Must stay where it was built: the services hold callbacks that capture this and a pointer to
// readingClock, which would still refer to the old object after a copy or move.
struct ReadingFixture : ShiftFixture {
    struct Person {
        QString role;
        // Consulted for roles other than owner and admin, which are allowed every key without it.
        QSet<QString> grants;
    };

    // This body runs after x and z have been built. That works because their callbacks read people
    // and profile when called, not when deps() made them.
    ReadingFixture() {
        people.insert(QStringLiteral("u-owner"), {QStringLiteral("owner"), {}});
        people.insert(QStringLiteral("u-admin"), {QStringLiteral("admin"), {}});
        people.insert(QStringLiteral("u-mgr"),
                      {QStringLiteral("manager"),
                       {QStringLiteral("compliance.x_reading"), QStringLiteral("compliance.z_reading")}});
        people.insert(QStringLiteral("u-ana"), {QStringLiteral("cashier"), {}});
        // The table has to exist before the update and the insert below.
        db.ensureInvoiceSeriesSchema();
        // Only this terminal's own series (the seeded one is set aside).
        db.execute(QStringLiteral("UPDATE invoice_series SET status = 'inactive'"));
        // The series is tied to the device id, not to the registered id held in terminal.
        addSeries(QStringLiteral("s-1"), QStringLiteral("MAIN"), device, QStringLiteral("active"),
                  QStringLiteral("2026-01-01T00:00:00.000"));
        profile.registeredBusinessName = QStringLiteral("Sari Store Inc.");
        profile.tradeName = QStringLiteral("Aling Nena's");
        profile.tin = QStringLiteral("123-456-789-000");
        profile.registeredAddress = QStringLiteral("Quezon City");
        profile.branchName = QStringLiteral("Main Branch");
    }

    ReadingServiceDependencies deps() {
        ReadingServiceDependencies d{db, readings, repo, audit};
        // Three answers: nullopt for a user not in people, true for an owner or admin, otherwise
        // whether the key was granted. For compliance.x_reading, u-mgr gets true, u-ana false and
        // an unlisted id nullopt.
        d.knownUserCan = [this](const QString& userId, const QString& key) -> std::optional<bool> {
            const auto it = people.constFind(userId);
            if (it == people.constEnd()) return std::nullopt;
            if (it->role == QLatin1String("owner") || it->role == QLatin1String("admin")) return true;
            return it->grants.contains(key);
        };
        // An unknown user yields a default Person, so the role is an empty string.
        d.userRole = [this](const QString& userId) { return people.value(userId).role; };
        d.configuration = configuration;
        d.birProfile = [this] { return profile; };
        d.drawerSummary = drawerSummary;
        d.deviceId = [this] { return device; };
        d.deviceName = [] { return QStringLiteral("Front Counter"); };
        d.terminalId = [this] { return terminal; };
        d.clock = &readingClock;
        // Lets a test break off at a named step: the service reports the step, and a match with
        // failAt throws. The exception is deliberately not an AppError, so errorOf does not
        // swallow it.
        d.afterWrite = [this](const char* step) {
            if (failAt == step) throw std::runtime_error("injected failure");
        };
        return d;
    }

    void addSeries(const QString& id, const QString& branch, const QString& terminal, const QString& status,
                   const QString& updatedAt) {
        // The terminal parameter hides the member of the same name here. Both timestamps are set
        // from updatedAt.
        db.insert(QStringLiteral("invoice_series"),
                  {{"id", id},
                   {"branch_id", branch},
                   {"terminal_id", terminal},
                   {"status", status},
                   {"created_at", updatedAt},
                   {"updated_at", updatedAt}},
                  AppDatabase::Conflict::Abort);
    }
    // A completed sale of this terminal's clock time (or `at`) with its tax row.
    void sale(const QString& id, double total, const QString& method = QStringLiteral("Cash"), const QString& at = {},
              const QString& status = QStringLiteral("completed"), double vatable = 0, double vat = 0,
              std::optional<QString> terminalId = std::nullopt, std::optional<QString> deviceId = std::nullopt) {
        // Status, terminal and device are stored as given. A sale with status "voided" or
        // "refunded" gets no correction row from here; voidRow or refundRow adds that.
        ShiftSale s;
        s.terminalId = std::move(terminalId);
        s.deviceId = std::move(deviceId);
        s.id = id;
        s.total = total;
        s.method = method;
        s.createdAt = at;
        s.status = status;
        s.cashierId = saleCashier;
        addSale(s);
        // The VAT amounts are not worked out from total: a sale of 112 has 100 and 12 only if the
        // caller passes them, and zeros otherwise. The row is dated by the clock even when the
        // sale has its own `at`.
        db.insert(QStringLiteral("tax_breakdowns"),
                  {{"id", QStringLiteral("tb-") + id},
                   {"transaction_id", id},
                   {"vatable_sales", vatable},
                   {"vat_amount", vat},
                   {"created_at", nowText()},
                   {"updated_at", nowText()}},
                  AppDatabase::Conflict::Abort);
    }
    void item(const QString& saleId, double quantity) {
        // Shared by all fixtures in the process, so line ids keep counting from one test to the
        // next.
        static int n = 0;
        db.insert(QStringLiteral("transaction_items"),
                  {{"id", QStringLiteral("it-%1").arg(++n)},
                   {"transaction_id", saleId},
                   {"product_id", "p"},
                   {"product_name", "P"},
                   {"quantity", quantity},
                   {"price", 1},
                   {"discount", 0},
                   {"total", quantity}},
                  AppDatabase::Conflict::Abort);
    }
    void voidRow(const QString& saleId, const QString& at) {
        // The row id comes from the sale id, so it suits one void per sale. The invoice number
        // follows the "SI-" plus sale id pattern the readings are checked against.
        db.insert(QStringLiteral("void_transactions"),
                  {{"id", QStringLiteral("v-") + saleId},
                   {"void_reference", QStringLiteral("VD-") + saleId},
                   {"sale_id", saleId},
                   {"invoice_number", QStringLiteral("SI-") + saleId},
                   {"reason", "r"},
                   {"approved_by", "m"},
                   {"voided_at", at}},
                  AppDatabase::Conflict::Abort);
    }
    void refundRow(const QString& id, const QString& saleId, double amount, const QString& at) {
        // Takes an id of its own, so one sale can have several refunds.
        db.insert(QStringLiteral("refund_transactions"),
                  {{"id", id},
                   {"refund_reference", QStringLiteral("RF-") + id},
                   {"sale_id", saleId},
                   {"invoice_number", QStringLiteral("SI-") + saleId},
                   {"refund_amount", amount},
                   {"reason", "r"},
                   {"approved_by", "m"},
                   {"refunded_at", at}},
                  AppDatabase::Conflict::Abort);
    }
    void reprintRow(const QString& id, const QString& type, const QString& at) {
        // The constructor does not create this table, so it is ensured on each call.
        db.ensureReprintControlSchema();
        db.insert(QStringLiteral("invoice_reprints"),
                  {{"id", id}, {"document_type", type}, {"reference_number", "SI-1"}, {"created_at", at}},
                  AppDatabase::Conflict::Abort);
    }
    CashierShift openShiftFor(const QString& cashierId, double openingCash = 1000) {
        // With the default opening cash of 1000, cash sales of 85 and 50 make an expected drawer
        // of 1135.
        return repo.openShift(cashierId, cashierId, std::nullopt, {}, openingCash);
    }
    void setSwitch(const char* column, const char* value) {
        // Called for its effect, as the result is dropped: the update has no WHERE and would
        // change nothing in an empty table.
        compliance.getConfiguration();
        db.execute(QStringLiteral("UPDATE compliance_settings SET %1 = ?").arg(QLatin1String(column)),
                   {QString::fromLatin1(value)});
    }
    QVariantMap saleRow(const QString& id) {
        // An unknown id gives an empty map, where is_locked reads as 0 just as for an unlocked
        // sale.
        return db.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {id}).value(0);
    }
    QVariantMap shiftRow(const QString& id) {
        return db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE id = ?"), {id}).value(0);
    }

    QString saleCashier = QStringLiteral("u-ana");
    QString terminal = QStringLiteral("T-1");  // this terminal's registered id
    QHash<QString, Person> people;
    BirProfile profile;
    // Declared before x and z because deps() hands out its address.
    FixtureClock readingClock{clock};
    StoredReprintCounter reprints{db};
    ReadingRepository readings{db, &reprints};
    std::string failAt;
    // The services stay last: members are initialised in declaration order, and deps() uses
    // readings and readingClock, which must exist by then.
    XReadingService x{deps()};
    ZReadingService z{deps()};
};

}  // namespace qpos::test
