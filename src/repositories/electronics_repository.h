#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/electronics_records.h"

class QObject;

namespace qpos {

class AppDatabase;
class Clock;
class ElectronicsBackend;
class PermissionChecker;

// The electronics module's data service over its five tables: the lists the
// electronics screen shows, the saves of each record kind with its number
// and stamps, the three default A4 templates, and the checkout's units in
// stock and sold units.
//
// Backend exchange: every save posts its record at once (in the
// background, never waited for); every `load` starts, in the background,
// the pull of the five collections and then the push of every row still
// "pending". Nothing is sent while the store's `enable_backend_sync` is
// off, without a usable https endpoint in the settings or without a stored
// access token (ApiService refuses plain http beyond this machine). A post
// marks "synced" only the version of the row it sent; a pull never writes
// over a row that is still "pending" here. Backend failures end in a debug
// line ("Electronics sync failed for <path>: ..." / "Electronics pull failed
// for <path>: ..."); local work never waits for them.
//
// Saves need a signed-in user with the electronics module. All writes go
// through INSERT ... ON CONFLICT(id) DO UPDATE (templates on their key), so
// nothing is ever replaced behind a caller's back.
class ElectronicsRepository {
public:
    inline static const QString kAccessRefused =
        QStringLiteral("Sign in with the electronics module enabled to save electronics records.");
    static constexpr const char* kAlreadySold = "This serial was already sold.";
    static constexpr int kListLimit = 300;
    static constexpr int kTemplateLimit = 30;
    static constexpr int kAvailableLimit = 500;

    // The backend resources, in exchange order.
    inline static const QString kSerialItemsPath = QStringLiteral("api/electronics/serial-items");
    inline static const QString kWarrantyClaimsPath = QStringLiteral("api/electronics/warranty-claims");
    inline static const QString kRepairJobsPath = QStringLiteral("api/electronics/repair-jobs");
    inline static const QString kTradeInsPath = QStringLiteral("api/electronics/trade-ins");
    inline static const QString kPrintTemplatesPath = QStringLiteral("api/electronics/print-templates");

    struct Dependencies {
        AppDatabase& db;
        const ElectronicsBackend* backend = nullptr;  // none: never online
        const PermissionChecker* user = nullptr;
        // The signed-in user's electronics module with the store's switch.
        std::function<bool()> moduleEnabled{};
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
        // Called after a pull stored rows, so the screens read them.
        std::function<void()> changed{};
    };
    explicit ElectronicsRepository(Dependencies deps);
    ~ElectronicsRepository();
    ElectronicsRepository(const ElectronicsRepository&) = delete;
    ElectronicsRepository& operator=(const ElectronicsRepository&) = delete;

    // Creates the five tables when missing. Throws the state error
    // "Database has not been initialized" when the database is closed.
    void ensureSchema();

    // The newest 300 rows of each record kind (by updated_at) and up to 30
    // templates by key. With no template on file the three defaults are
    // seeded, at once when offline, else once the pull found none. Starts
    // the backend exchange (see exchange()).
    ElectronicsSnapshot load();
    // What load() writes, on this connection: the schema, the default
    // templates (offline, with none on file) and the start of the exchange.
    void prepareLoad();
    // What load() reads, over any connection to the same file (a worker's
    // own): nothing is written.
    static ElectronicsSnapshot readSnapshot(AppDatabase& db);
    // The exchange the last load started: the pull, then the push. Ready
    // when none runs. A load during an exchange runs one more round after it.
    QFuture<void> exchange() const;

    // Each save: a blank id gets a new one; "pending", created_at kept or
    // now, updated_at now; stored; posted in the background. The record as
    // stored is returned.
    ElectronicsSerialItem saveSerialItem(ElectronicsSerialItem item);
    // A blank number becomes "WC-" and the local time as yyyyMMddHHmmss
    // ("-2", "-3", ... when that number is on file already); a blank
    // receivedAt becomes now; the first save "released" stamps releasedAt
    // (kept on later saves).
    ElectronicsWarrantyClaim saveWarrantyClaim(ElectronicsWarrantyClaim claim);
    // "RJ-" numbers as above. A balance above 0 is kept; otherwise it is the
    // fees and parts less the paid amount, in centavos, never below 0. The
    // first save "released" stamps releasedAt, as for a claim.
    ElectronicsRepairJob saveRepairJob(ElectronicsRepairJob job);
    static double repairBalance(const ElectronicsRepairJob& job);
    // "TI-" numbers as above; the first save "listed" stamps listedAt, the
    // first save "sold" stamps soldAt.
    ElectronicsTradeIn saveTradeIn(ElectronicsTradeIn tradeIn);
    // A template whose key another row holds takes that row's place. Its
    // accepted post marks it "synced".
    ElectronicsPrintTemplate savePrintTemplate(ElectronicsPrintTemplate printTemplate);

    // The template with exactly this key, active or not.
    std::optional<ElectronicsPrintTemplate> printTemplate(const QString& key);

    // Checkout. Up to 500 units "in_stock" (trimmed, any case) of the
    // product, by id or by name in any case (only the non-empty ones count;
    // none when both are empty), by serial number then IMEI.
    QList<ElectronicsSerialItem> availableSerialItemsForProduct(const QString& productId, const QString& productName);
    // Whether a unit with this serial number or IMEI (trimmed, any case;
    // blank ones take no part) is on file as sold.
    bool isSold(const QString& serialNumber, const QString& imeiNumber);
    // Marks the units of a stored sale sold, in one transaction of their own
    // after the sale's: each input with a serial or IMEI finds its unit (by
    // the picked id, else by serial or IMEI in any case) or starts a new
    // one, and is stored "sold" to the customer with the sale's id, the
    // sold-at text and its warranty dates (start the sale's date, end that
    // date plus the warranty days). Fails with kAlreadySold, writing
    // nothing, when a unit is sold already. The units are posted in the
    // background; a unit the backend did not take stays "pending" for the
    // next load.
    void markSerialsSold(const QString& customerId, const QList<ElectronicsSoldSerialInput>& inputs,
                         const QString& soldAt, const QString& transactionId);

    // The two halves of the exchange, for callers that need one alone.
    QFuture<void> pullFromBackend();
    QFuture<void> pushPending();

private:
public:
    // One backend collection and its table (defined with the exchange).
    struct Resource;

private:
    static const QList<Resource>& resources();

    void requireAccess() const;
    QString newId() const;
    const Clock& clock() const;
    bool online() const;
    QString uniqueNumber(const QString& table, const QString& column, const QString& base);
    void seedDefaultTemplates();
    void upsert(const QString& table, const QStringList& columns, const QVariantMap& row);
    // Posts a body in the background; with a table, an accepted post marks
    // the row "synced" when it still has the sent updated_at.
    QFuture<bool> post(const QString& path, const QByteArray& body, const QString& table = {}, const QString& id = {},
                       const QString& updatedAt = {});
    int applyPulled(const Resource& resource, const QJsonObject& answer);
    void runExchangeRound();

    Dependencies deps_;
    std::unique_ptr<QObject> context_;  // continuations end with the repository
    bool schemaReady_ = false;
    bool exchanging_ = false;
    bool again_ = false;
    QFuture<void> exchange_;
    std::shared_ptr<std::function<void()>> round_;
};

}  // namespace qpos
