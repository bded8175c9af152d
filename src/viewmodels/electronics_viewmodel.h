#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "models/electronics_records.h"
#include "models/store_settings.h"
#include "viewmodels/electronics_rules.h"

namespace qpos {

class AppDatabase;
class ElectronicsRepository;
class PermissionChecker;
class PrintService;

// The state of the electronics screen: the last load's snapshot (or its
// failure), the search query and the filtered lists, the summary, and the
// add, edit and print actions. Every action checks first that a user is
// signed in with the electronics module on (the route's gate is not the only
// guard), and answers a message for the user: empty when it went through.
class ElectronicsViewModel : public QObject {
    Q_OBJECT
public:
    inline static const QString kAccessRefused =
        QStringLiteral("Sign in with the electronics module enabled to use electronics records.");
    inline static const QString kSettingsNotLoaded = QStringLiteral("Store settings are not loaded yet.");
    inline static const QString kTemplatesLoading = QStringLiteral("Templates are still loading.");

    struct Dependencies {
        std::function<ElectronicsSnapshot()> load;
        // Where a load reads on a worker instead (all three given): `prepare`
        // on this thread first (what a load writes: the schema, the default
        // templates, the start of the backend exchange), then `read` on the
        // worker's own connection to the file `workerDatabase`.
        QString workerDatabase;
        std::function<void()> prepare;
        std::function<ElectronicsSnapshot(AppDatabase& db)> read;
        std::function<ElectronicsSerialItem(const ElectronicsSerialItem&)> saveSerialItem;
        std::function<ElectronicsWarrantyClaim(const ElectronicsWarrantyClaim&)> saveWarrantyClaim;
        std::function<ElectronicsRepairJob(const ElectronicsRepairJob&)> saveRepairJob;
        std::function<ElectronicsTradeIn(const ElectronicsTradeIn&)> saveTradeIn;
        std::function<ElectronicsPrintTemplate(const ElectronicsPrintTemplate&)> savePrintTemplate;
        std::function<std::optional<ElectronicsPrintTemplate>(const QString&)> printTemplate;
        // The store settings as loaded; none before the first load.
        std::function<std::optional<StoreSettings>()> storeSettings;
        PrintService* print = nullptr;
        const PermissionChecker* user = nullptr;
        // The signed-in user's electronics module with the store's switch.
        std::function<bool()> moduleEnabled;
    };
    // The repository's load, saves and template look-up.
    static Dependencies over(ElectronicsRepository& repository);

    explicit ElectronicsViewModel(Dependencies deps, QObject* parent = nullptr);

    enum class State { loading, failed, ready };
    State state() const { return state_; }
    QString loadError() const { return loadError_; }
    // The last finished load's lists (empty before one and after a failure).
    const ElectronicsSnapshot& snapshot() const { return snapshot_; }

    // Starts a load on the next turn of the event loop and shows it as
    // loading. A refresh while one is waiting or running supersedes it: only
    // the newest load's outcome is shown.
    void refresh();

    void setQuery(const QString& text);
    QString query() const { return query_; }
    // The rows of each list of the snapshot the query keeps, in order (every
    // row without a query), worked out once per query or load over each
    // record's searched text, itself made once per load.
    struct Matches {
        QList<int> serials, claims, repairs, tradeIns;
    };
    const Matches& matches() const { return matches_; }
    // Counts the loads that replaced the snapshot.
    int snapshotRevision() const { return snapshotRevision_; }
    QList<ElectronicsSerialItem> serialItems() const;
    QList<ElectronicsWarrantyClaim> warrantyClaims() const;
    QList<ElectronicsRepairJob> repairJobs() const;
    QList<ElectronicsTradeIn> tradeIns() const;
    const QList<ElectronicsPrintTemplate>& printTemplates() const { return snapshot_.printTemplates; }
    electronics_rules::Summary summary() const { return summary_; }

    // The refusal of any action, or empty.
    QString accessRefusal() const;

    // Each save stores the record and reloads; a refusal or a failed write
    // answers its message and changes nothing.
    QString saveSerialItem(const ElectronicsSerialItem& item);
    QString saveWarrantyClaim(const ElectronicsWarrantyClaim& claim);
    QString saveRepairJob(const ElectronicsRepairJob& job);
    QString saveTradeIn(const ElectronicsTradeIn& tradeIn);
    QString savePrintTemplate(const ElectronicsPrintTemplate& printTemplate);

    // The template the A4 Forms header's "Edit" opens: the first of the list.
    std::optional<ElectronicsPrintTemplate> firstTemplate() const;

    // The A4 documents, handed to the printing service under their names
    // ("warranty_<serial or IMEI>.pdf", "claim_<number>.pdf",
    // "repair_<number>.pdf") with the template of their kind.
    QString printWarrantyCertificate(const ElectronicsSerialItem& item);
    QString printWarrantyClaim(const ElectronicsWarrantyClaim& claim);
    QString printRepairJob(const ElectronicsRepairJob& job);

signals:
    void changed();

private:
    template <typename Record, typename Save>
    QString save(const Record& record, const Save& store);
    template <typename Record, typename Build>
    QString print(const QString& key, const QString& name, const Record& record, Build build);
    void runLoad(int generation);
    void finishLoad(int generation, ElectronicsSnapshot loaded, const QString& error);
    void match();

    Dependencies deps_;
    State state_ = State::loading;
    QString loadError_;
    ElectronicsSnapshot snapshot_;
    electronics_rules::Summary summary_;
    QString query_;
    int generation_ = 0;
    int snapshotRevision_ = 0;
    struct SearchTexts {
        QList<QString> serials, claims, repairs, tradeIns;
    } texts_;
    Matches matches_;
};

}  // namespace qpos
