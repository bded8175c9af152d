/*
 * Holds the electronics screen's state and runs its loads, searches, saves and prints through a
 * set of injected functions. A refresh gets a generation number, waits one turn of the event loop,
 * then reads either on this thread or on a worker; both ways end in finishLoad, which drops
 * outdated results. That step replaces the snapshot, then derives the summary, search texts and
 * matching rows from it before signalling a change. A successful save starts a new refresh instead
 * of editing the snapshot. Saves and prints return an empty string on success, and the same access
 * check guards them and the loads.
 */
#include "viewmodels/electronics_viewmodel.h"

#include <QPointer>
#include <QTimer>

#include "local_db/worker_connection.h"
#include "platform/print_service.h"
#include "repositories/electronics_repository.h"
#include "repositories/permission_checker.h"
#include "services/electronics_document_pdf_service.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "utils/shown_text.h"

namespace qpos {

// The lambdas hold a reference to the repository, so it must outlive the view model that uses
// them. The worker database, store settings, print service, user and module check are left unset
// here; until the caller supplies the user and the module check, accessRefusal() turns down every
// load, save and print.
ElectronicsViewModel::Dependencies ElectronicsViewModel::over(ElectronicsRepository& r) {
    Dependencies d;
    d.load = [&r] { return r.load(); };
    d.prepare = [&r] { r.prepareLoad(); };
    // Captures nothing and works only on the connection it is given, so it can run on a worker
    // without touching the repository object.
    d.read = [](AppDatabase& db) { return ElectronicsRepository::readSnapshot(db); };
    d.saveSerialItem = [&r](const ElectronicsSerialItem& x) { return r.saveSerialItem(x); };
    d.saveWarrantyClaim = [&r](const ElectronicsWarrantyClaim& x) { return r.saveWarrantyClaim(x); };
    d.saveRepairJob = [&r](const ElectronicsRepairJob& x) { return r.saveRepairJob(x); };
    d.saveTradeIn = [&r](const ElectronicsTradeIn& x) { return r.saveTradeIn(x); };
    d.savePrintTemplate = [&r](const ElectronicsPrintTemplate& x) { return r.savePrintTemplate(x); };
    d.printTemplate = [&r](const QString& key) { return r.printTemplate(key); };
    return d;
}

ElectronicsViewModel::ElectronicsViewModel(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {}

// The loading state is signalled at once, while the old snapshot stays readable until the load
// ends. Passing this as the timer's context cancels the call if the view model is destroyed first.
// Several refreshes in a row leave several timers, but only the last one's number still matches.
void ElectronicsViewModel::refresh() {
    const int generation = ++generation_;
    state_ = State::loading;
    emit changed();
    QTimer::singleShot(0, this, [this, generation] { runLoad(generation); });
}

void ElectronicsViewModel::runLoad(int generation) {
    if (generation != generation_) return;  // a newer refresh took its place
    const bool onWorker = !deps_.workerDatabase.isEmpty() && deps_.prepare && deps_.read;
    ElectronicsSnapshot loaded;
    QString error;
    try {
        // Thrown so that a refusal takes the same path as a failed read: the snapshot is emptied
        // and the message becomes the load error.
        if (const QString refusal = accessRefusal(); !refusal.isEmpty()) throw AppError::state(refusal);
        if (onWorker)
            deps_.prepare();
        else if (deps_.load)
            loaded = deps_.load();
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    // Ends the load here when it ran on this thread, and also when the access check or prepare()
    // failed, so the worker never reads a database that was not prepared.
    if (!onWorker || !error.isEmpty()) {
        finishLoad(generation, std::move(loaded), error);
        return;
    }
    // The read function is copied into the task, so the task does not reach into this object's
    // members. Both outcomes carry the generation they were started with.
    runOnWorkerConnection(
        this, QStringLiteral("electronics load"), deps_.workerDatabase,
        [read = deps_.read](AppDatabase& db) { return read(db); },
        [this, generation](ElectronicsSnapshot snapshot) { finishLoad(generation, std::move(snapshot), {}); },
        [this, generation](const AppError& e) { finishLoad(generation, {}, errorText(e)); });
}

void ElectronicsViewModel::finishLoad(int generation, ElectronicsSnapshot loaded, const QString& error) {
    // Needed besides the check in runLoad(), since a refresh can come while the worker is reading:
    // if load 3 ends after refresh 4 began, its result is dropped without a signal and load 4
    // reports later.
    if (generation != generation_) return;
    if (!error.isEmpty()) qCWarning(lcUi).noquote() << "Electronics load failed:" << error;
    if (error.isEmpty()) {
        snapshot_ = std::move(loaded);
        state_ = State::ready;
        loadError_.clear();
    } else {
        // Emptied so that old records do not stay on show beside an error; the summary worked out
        // below then falls to zero as well.
        snapshot_ = {};
        state_ = State::failed;
        loadError_ = error;
    }
    summary_ = electronics_rules::summarize(snapshot_);
    texts_ = {};
    for (const auto& r : snapshot_.serialItems) texts_.serials << electronics_rules::searchText(r);
    for (const auto& r : snapshot_.warrantyClaims) texts_.claims << electronics_rules::searchText(r);
    for (const auto& r : snapshot_.repairJobs) texts_.repairs << electronics_rules::searchText(r);
    for (const auto& r : snapshot_.tradeIns) texts_.tradeIns << electronics_rules::searchText(r);
    // Counts failed loads too, because they also replace the snapshot. Superseded loads do not get
    // this far.
    ++snapshotRevision_;
    // Has to come after the texts are rebuilt and before the signal: matches_ holds row numbers
    // into snapshot_, and old numbers could point past the end of a shorter list. The query is
    // kept across loads, so the new rows are filtered by it.
    match();
    emit changed();
}

void ElectronicsViewModel::match() {
    auto rows = [this](const QList<QString>& texts) {
        QList<int> out;
        out.reserve(texts.size());
        for (int i = 0; i < texts.size(); ++i)
            if (electronics_rules::textMatches(texts.at(i), query_)) out << i;
        return out;
    };
    // Filled by position with four lists of the same type, so this order must follow the
    // declaration in Matches; a swap would compile and filter the wrong lists.
    matches_ = {rows(texts_.serials), rows(texts_.claims), rows(texts_.repairs), rows(texts_.tradeIns)};
}

void ElectronicsViewModel::setQuery(const QString& text) {
    const QString q = electronics_rules::normalizedQuery(text);
    // Compared after normalising, so going from "laptop" to " Laptop " causes no new search and no
    // signal.
    if (q == query_) return;
    query_ = q;
    match();
    emit changed();
}

namespace {
template <typename Record>
QList<Record> pick(const QList<Record>& records, const QList<int>& rows) {
    // The rows come from match() and are distinct and ascending, so equal sizes mean every record
    // is kept, and the list is returned as an implicitly shared copy. Otherwise rows {0, 3} of
    // five records give the first and the fourth. The rows must belong to the same snapshot as the
    // records.
    if (rows.size() == records.size()) return records;
    QList<Record> out;
    out.reserve(rows.size());
    for (int row : rows) out << records.at(row);
    return out;
}
}  // namespace

QList<ElectronicsSerialItem> ElectronicsViewModel::serialItems() const {
    return pick(snapshot_.serialItems, matches_.serials);
}
QList<ElectronicsWarrantyClaim> ElectronicsViewModel::warrantyClaims() const {
    return pick(snapshot_.warrantyClaims, matches_.claims);
}
QList<ElectronicsRepairJob> ElectronicsViewModel::repairJobs() const {
    return pick(snapshot_.repairJobs, matches_.repairs);
}
QList<ElectronicsTradeIn> ElectronicsViewModel::tradeIns() const { return pick(snapshot_.tradeIns, matches_.tradeIns); }

// Anything not set counts as a refusal: no user object, or no module check. The module is asked
// about only once the user is known to be signed in.
QString ElectronicsViewModel::accessRefusal() const {
    const bool signedIn = deps_.user && deps_.user->isSignedIn();
    if (!signedIn || !deps_.moduleEnabled || !deps_.moduleEnabled()) return kAccessRefused;
    return {};
}

template <typename Record, typename Save>
QString ElectronicsViewModel::save(const Record& record, const Save& store) {
    if (const QString refusal = accessRefusal(); !refusal.isEmpty()) return refusal;
    if (!store) return kAccessRefused;
    try {
        // The stored record that comes back is ignored; the reload below brings the saved values
        // into the lists.
        store(record);
    } catch (const std::exception& e) {
        const QString message = shownErrorText(e);
        qCWarning(lcUi).noquote() << "Electronics save failed:" << message;
        // An empty answer means success to the caller, so a failure without a text needs this
        // fallback.
        return message.isEmpty() ? QStringLiteral("The record could not be saved.") : message;
    }
    // The reload runs later from the event loop, so the lists do not yet hold the saved record
    // when this returns.
    refresh();
    return {};
}

QString ElectronicsViewModel::saveSerialItem(const ElectronicsSerialItem& item) {
    return save(item, deps_.saveSerialItem);
}
QString ElectronicsViewModel::saveWarrantyClaim(const ElectronicsWarrantyClaim& claim) {
    return save(claim, deps_.saveWarrantyClaim);
}
QString ElectronicsViewModel::saveRepairJob(const ElectronicsRepairJob& job) { return save(job, deps_.saveRepairJob); }
QString ElectronicsViewModel::saveTradeIn(const ElectronicsTradeIn& tradeIn) {
    return save(tradeIn, deps_.saveTradeIn);
}
QString ElectronicsViewModel::savePrintTemplate(const ElectronicsPrintTemplate& printTemplate) {
    return save(printTemplate, deps_.savePrintTemplate);
}

std::optional<ElectronicsPrintTemplate> ElectronicsViewModel::firstTemplate() const {
    if (snapshot_.printTemplates.isEmpty()) return std::nullopt;
    return snapshot_.printTemplates.first();
}

template <typename Record, typename Build>
QString ElectronicsViewModel::print(const QString& key, const QString& name, const Record& record, Build build) {
    if (const QString refusal = accessRefusal(); !refusal.isEmpty()) return refusal;
    // A missing settings function is treated like settings that are not loaded, so the dereference
    // further down has a value.
    const std::optional<StoreSettings> settings = deps_.storeSettings ? deps_.storeSettings() : std::nullopt;
    if (!settings) return kSettingsNotLoaded;
    if (!deps_.print) return QStringLiteral("No printing service is available.");
    try {
        // Looked up inside the try because the look-up can throw as well. Having no template is
        // not an error: the builder receives an empty optional.
        const std::optional<ElectronicsPrintTemplate> printTemplate =
            deps_.printTemplate ? deps_.printTemplate(key) : std::nullopt;
        // The record, settings and template are captured by value, so the builder stays valid if
        // the service calls it after this method has returned, and later edits do not change the
        // document.
        deps_.print->printDocument(
            name, [record, settings, printTemplate, build] { return build(record, *settings, printTemplate); });
    } catch (const std::exception& e) {
        const QString message = errorText(e);
        qCWarning(lcUi).noquote() << "Electronics print failed:" << message;
        return message;
    }
    return {};
}

// The template key, the file name and the builder have to be of the same document kind; the three
// print methods differ in nothing else.
QString ElectronicsViewModel::printWarrantyCertificate(const ElectronicsSerialItem& item) {
    return print(ElectronicsPrintTemplate::kWarrantyCertificate, electronics_rules::warrantyDocumentName(item), item,
                 &ElectronicsDocumentPdfService::warrantyCertificate);
}

QString ElectronicsViewModel::printWarrantyClaim(const ElectronicsWarrantyClaim& claim) {
    return print(ElectronicsPrintTemplate::kClaimReleaseForm, electronics_rules::claimDocumentName(claim), claim,
                 &ElectronicsDocumentPdfService::warrantyClaim);
}

QString ElectronicsViewModel::printRepairJob(const ElectronicsRepairJob& job) {
    return print(ElectronicsPrintTemplate::kRepairJobOrder, electronics_rules::repairDocumentName(job), job,
                 &ElectronicsDocumentPdfService::repairJobOrder);
}

}  // namespace qpos
