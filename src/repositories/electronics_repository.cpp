/*
 * Keeps the electronics module's serial items, warranty claims, repair jobs, trade-ins and print
 * templates in local tables and exchanges them with the backend. A save stamps its record
 * "pending", writes it locally and then tries to send it without waiting for the answer, so the
 * local row is what counts while offline. An exchange round first pulls the five collections, then
 * seeds the default templates if there are still none, then pushes every row not marked "synced".
 * In that status lies the agreement between the two directions: a pull leaves unsynced rows alone,
 * and the push is what sends them. Requests of a round run one after another, and their
 * continuations are bound to context_, which lives as long as the repository. Loading starts a
 * round but reads the local tables at once; deps_.changed tells when a round has altered them.
 */
#include "repositories/electronics_repository.h"

#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QUuid>
#include <cmath>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "repositories/electronics_backend.h"
#include "repositories/permission_checker.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/money.h"
#include "utils/service_support.h"

namespace qpos {

namespace {

const QString kSerialTable = QStringLiteral("electronics_serial_items");
const QString kClaimTable = QStringLiteral("electronics_warranty_claims");
const QString kRepairTable = QStringLiteral("electronics_repair_jobs");
const QString kTradeInTable = QStringLiteral("electronics_trade_ins");
const QString kTemplateTable = QStringLiteral("electronics_print_templates");
// The two states of sync_status the exchange goes by: a save sets "pending", and a pulled or
// accepted row is "synced". The push takes whatever is not "synced", so any other value, NULL
// included, counts as unsent.
const QString kPending = QStringLiteral("pending");
const QString kSynced = QStringLiteral("synced");

// For the table and column names of this code only: a quote inside the name is not doubled.
QString quoted(const QString& identifier) { return QLatin1Char('"') + identifier + QLatin1Char('"'); }

// Two column values the same as stored: NULL only equals NULL, the rest
// compares as text (SQLite hands back 1 for true, 12.5 for 12.5).
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}

// A column absent from either map reads as a null value and so compares like a stored NULL. Only
// the listed columns are compared; other entries of the maps are ignored.
bool sameRow(const QVariantMap& stored, const QVariantMap& row, const QStringList& columns) {
    for (const QString& c : columns)
        if (!sameValue(stored.value(c), row.value(c))) return false;
    return true;
}

// Runs the steps one after another, each started once the one before has
// answered. Steps still waiting when `context` is gone are dropped.
QFuture<void> inSequence(QObject* context, QList<std::function<QFuture<bool>()>> steps) {
    // What the calls of the step function share. The step function owns it, so it lives until the
    // last continuation lets go of that function.
    struct Run {
        QPromise<void> promise;
        QList<std::function<QFuture<bool>()>> steps;
        qsizetype next = 0;
    };
    // Shared, because the first call returns to the caller long before later steps run.
    auto run = std::make_shared<Run>();
    run->steps = std::move(steps);
    run->promise.start();
    QFuture<void> done = run->promise.future();
    // Each waiting continuation holds the step function; it holds itself
    // only weakly, so nothing is kept once the chain ends.
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakStep = step;
    *step = [context, run, weakStep] {
        // Reached after the last step, and on the very first call when the list is empty, so the
        // returned future finishes in both cases.
        if (run->next >= run->steps.size()) {
            run->promise.finish();
            return;
        }
        QFuture<bool> answer;
        try {
            // The index moves on before the step is called, so a step that throws is not tried
            // again: if the second of three throws, next is already 2 and the third step follows.
            answer = run->steps.at(run->next++)();
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << "Electronics exchange step failed:" << errorText(e);
            // A step that could not even start is turned into an answer of false, so it takes the
            // same way on as one that was refused.
            answer = QtFuture::makeReadyFuture(false);
        }
        // One continuation that takes the answer whatever it is: a failed
        // step goes on like a refused one.
        auto again = weakStep.lock();
        answer.then(context, [again](const QFuture<bool>&) {
            if (again) (*again)();
        });
    };
    (*step)();
    return done;
}

}  // namespace

// One backend collection and its table.
struct ElectronicsRepository::Resource {
    // The four texts and functions that differ between collections; pull and push are written once
    // against them.
    QString table;
    QString path;
    // The name of the array that holds the records in the backend's answer.
    QString collection;
    // Borrowed, not owned: the column list has to outlive the resource.
    const QStringList* columns = nullptr;
    // A backend object as the local row of a pulled record ("synced").
    std::function<QVariantMap(const QVariantMap&)> pulledRow;
    // A stored row as the JSON text of its backend object.
    std::function<QByteArray(const QVariantMap&)> body;
    bool keyed = false;  // templates: also unique by template_key
};

// The order of this list is the order in which collections are pulled and pushed.
const QList<ElectronicsRepository::Resource>& ElectronicsRepository::resources() {
    auto resourceOf = [](auto tag, const QString& table, const QString& path, const char* collection,
                         const QStringList& columns, bool keyed) {
        using R = decltype(tag);
        // The tag passed in is used for its type alone; it picks the record class whose fromMap
        // and toMap the functions below go through.
        Resource r;
        r.table = table;
        r.path = path;
        r.collection = QString::fromLatin1(collection);
        // Both this pointer and the body function refer to the caller's list itself, so the
        // electronics_columns functions must return references to lists that stay alive, not
        // temporaries.
        r.columns = &columns;
        // Going through the record class brings a backend object into the same form as a row this
        // repository stores, which is what lets sameRow compare the two. The "synced" status keeps
        // the push from sending it straight back.
        r.pulledRow = [](const QVariantMap& object) { return R::fromMap(object).copyWithSyncStatus(kSynced).toMap(); };
        r.body = [&columns](const QVariantMap& row) {
            return orderedJsonText(R::fromMap(row).toBackendMap(), columns);
        };
        r.keyed = keyed;
        return r;
    };
    // Static for more than speed: the steps of pushPending and pullFromBackend hold references to
    // these entries and run after the loops that made them have returned.
    static const QList<Resource> list = {
        resourceOf(ElectronicsSerialItem{}, kSerialTable, kSerialItemsPath, "serial_items",
                   electronics_columns::serialItems(), false),
        resourceOf(ElectronicsWarrantyClaim{}, kClaimTable, kWarrantyClaimsPath, "warranty_claims",
                   electronics_columns::warrantyClaims(), false),
        resourceOf(ElectronicsRepairJob{}, kRepairTable, kRepairJobsPath, "repair_jobs",
                   electronics_columns::repairJobs(), false),
        resourceOf(ElectronicsTradeIn{}, kTradeInTable, kTradeInsPath, "trade_ins", electronics_columns::tradeIns(),
                   false),
        resourceOf(ElectronicsPrintTemplate{}, kTemplateTable, kPrintTemplatesPath, "print_templates",
                   electronics_columns::printTemplates(), true),
    };
    return list;
}

// context_ receives the continuations of backend answers: they run in the thread it was created
// in, and those still waiting when it is destroyed with the repository are not run.
ElectronicsRepository::ElectronicsRepository(Dependencies deps)
    : deps_(std::move(deps)), context_(std::make_unique<QObject>()) {
    // Already finished, so a caller that waits on exchange() before the first round does not wait
    // for ever.
    exchange_ = QtFuture::makeReadyFuture();
}

ElectronicsRepository::~ElectronicsRepository() = default;

void ElectronicsRepository::ensureSchema() {
    if (schemaReady_) return;
    schema::ensureElectronicsSchema(deps_.db.instance());
    // Set only after the schema call returned; when that throws, the next call tries again.
    schemaReady_ = true;
}

// Refuses by throwing, also when no user or no module switch was supplied. Each save calls it
// before it stamps or writes anything, so a refused save leaves no trace in its table.
void ElectronicsRepository::requireAccess() const {
    const bool signedIn = deps_.user && deps_.user->isSignedIn();
    if (!signedIn || !deps_.moduleEnabled || !deps_.moduleEnabled()) throw AppError::state(kAccessRefused);
}

QString ElectronicsRepository::newId() const {
    // A supplied generator takes precedence, which makes ids predictable where that is wanted.
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const Clock& ElectronicsRepository::clock() const { return deps_.clock ? *deps_.clock : Clock::system(); }

// False without a backend and when the question itself throws. A true answer therefore also means
// deps_.backend is set, which post and pullFromBackend rely on when they use it.
bool ElectronicsRepository::online() const {
    if (!deps_.backend) return false;
    try {
        return deps_.backend->isOnline();
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "Electronics sync skipped:" << errorText(e);
        return false;
    }
}

// INSERT ... ON CONFLICT(id) DO UPDATE of the given columns; a template on
// its key, after the row that held its id under another key gave way (the
// same template renamed).
void ElectronicsRepository::upsert(const QString& table, const QStringList& columns, const QVariantMap& row) {
    const bool keyed = table == kTemplateTable;
    const QString target = keyed ? QStringLiteral("template_key") : QStringLiteral("id");
    QStringList names, marks, updates;
    QVariantList args;
    for (const QString& c : columns) {
        names << quoted(c);
        marks << QStringLiteral("?");
        // The conflict column is left out since it is equal already. For a template this means the
        // id is overwritten: saving key K under id B over a stored row K with id A leaves one row,
        // K with id B.
        if (c != target) updates << quoted(c) + QStringLiteral(" = excluded.") + quoted(c);
        args << bindable(row.value(c));
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(%4) DO UPDATE SET %5")
                            .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                 target, updates.join(QStringLiteral(", ")));
    if (!keyed) {
        deps_.db.execute(sql, args);
        return;
    }
    // Delete and insert belong together: if the insert failed alone, the renamed template would be
    // lost. Seeding and applyPulled call this inside a transaction of their own, so transaction()
    // has to allow nesting.
    deps_.db.transaction([&] {
        // The insert handles a conflict on template_key only; a row still holding this id under
        // another key would make it fail.
        deps_.db.execute(QStringLiteral("DELETE FROM electronics_print_templates WHERE id = ? AND template_key <> ?"),
                         {row.value(QStringLiteral("id")), row.value(QStringLiteral("template_key"))});
        deps_.db.execute(sql, args);
    });
}

// The number, or the first of number-2, number-3, ... not on file in the
// column.
QString ElectronicsRepository::uniqueNumber(const QString& table, const QString& column, const QString& base) {
    // Reads the base and everything that begins with base and "-", in one query. For
    // "WC-20260310091500", 17 characters, the first 18 are compared with "WC-20260310091500-".
    // Comparing with substr instead of LIKE keeps "%" and "_" in a base from acting as wildcards.
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT %1 AS n FROM %2 WHERE %1 = ? OR substr(%1, 1, ?) = ?")
                                            .arg(quoted(column), quoted(table)),
                                        {base, base.size() + 1, base + QLatin1Char('-')});
    QSet<QString> taken;
    for (const auto& r : rows) taken.insert(r.value(QStringLiteral("n")).toString());
    if (!taken.contains(base)) return base;
    // Takes the lowest free suffix, gaps included: with the base and base-3 on file the result is
    // base-2. It ends because the set of taken numbers is finite.
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n);
        if (!taken.contains(candidate)) return candidate;
    }
}

// ---------------------------------------------------------------- load

ElectronicsSnapshot ElectronicsRepository::load() {
    // The round started here is not waited for; the snapshot shows the rows as they are now, and
    // what the backend brings later is announced through deps_.changed.
    prepareLoad();
    return readSnapshot(deps_.db);
}

void ElectronicsRepository::prepareLoad() {
    ensureSchema();
    // Asked before the round starts. Offline, the round may seed the templates as well; both
    // places look for an empty table first, so whichever comes second finds rows and leaves them.
    const bool isOnline = online();
    runExchangeRound();
    // Online, the pull may bring the store's own templates: the defaults
    // wait for it (the exchange seeds them when it brought none).
    if (!isOnline &&
        deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM electronics_print_templates LIMIT 1")).isEmpty())
        seedDefaultTemplates();
}

// Uses only the database passed in and sets up no schema, so prepareLoad must have run before it
// on the same data.
ElectronicsSnapshot ElectronicsRepository::readSnapshot(AppDatabase& db) {
    // The limit cuts off the rows with the oldest updated_at; they stay in the table and are still
    // pushed when unsynced.
    auto newest = [&](const QString& table) {
        return db.rawQuery(
            QStringLiteral("SELECT * FROM %1 ORDER BY updated_at DESC LIMIT %2").arg(quoted(table)).arg(kListLimit));
    };
    ElectronicsSnapshot out;
    for (const auto& r : newest(kSerialTable)) out.serialItems << ElectronicsSerialItem::fromMap(r);
    for (const auto& r : newest(kClaimTable)) out.warrantyClaims << ElectronicsWarrantyClaim::fromMap(r);
    for (const auto& r : newest(kRepairTable)) out.repairJobs << ElectronicsRepairJob::fromMap(r);
    for (const auto& r : newest(kTradeInTable)) out.tradeIns << ElectronicsTradeIn::fromMap(r);
    for (const auto& r :
         db.rawQuery(QStringLiteral("SELECT * FROM electronics_print_templates ORDER BY template_key ASC LIMIT %1")
                         .arg(kTemplateLimit)))
        out.printTemplates << ElectronicsPrintTemplate::fromMap(r);
    return out;
}

QFuture<void> ElectronicsRepository::exchange() const { return exchange_; }

void ElectronicsRepository::runExchangeRound() {
    // One round at a time. A call during a round only asks for another, and however many calls
    // come, one further round answers them all. The future handed out by exchange() finishes after
    // that further round, as both share the promise.
    if (exchanging_) {
        again_ = true;
        return;
    }
    exchanging_ = true;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    exchange_ = promise->future();
    // The round is kept by the repository until it has finished.
    round_ = std::make_shared<std::function<void()>>();
    *round_ = [this, promise] {
        // Cleared at the start, so a request made during this round is seen by finish and not
        // lost.
        again_ = false;
        auto finish = [this, promise] {
            if (again_ && round_) {
                // Held in a local pointer because the round being started may end, and reset
                // round_, before the call returns.
                const auto next = round_;
                return (*next)();
            }
            exchanging_ = false;
            promise->finish();
            round_.reset();
        };
        QFuture<void> pulled;
        try {
            // Pulling comes first so that rows the backend changed are in place before the
            // defaults are considered and local changes are sent.
            pulled = pullFromBackend();
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << "Electronics pull failed:" << errorText(e);
            // A pull that could not start still leads on to the seeding and the push.
            pulled = QtFuture::makeReadyFuture();
        }
        // Takes no future and so would be skipped if the pull's future carried a failure; the
        // pull's steps turn failed requests into false, so one failed collection does not stop the
        // round here.
        pulled.then(context_.get(), [this, finish] {
            try {
                ensureSchema();
                const bool none =
                    deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM electronics_print_templates LIMIT 1")).isEmpty();
                // Also true after an offline or failed pull, so the module has templates to print
                // with in any case.
                if (none) {
                    seedDefaultTemplates();
                    if (deps_.changed) deps_.changed();
                }
                pushPending().then(context_.get(), finish);
            } catch (const std::exception& e) {
                qCDebug(lcSync).noquote() << "Electronics sync failed:" << errorText(e);
                // The round must be closed on failure too: with exchanging_ left set, every later
                // call would only raise again_ and no round would start.
                finish();
            }
        });
    };
    // A second owner for the duration of the call: finish resets round_, which would otherwise
    // destroy the function while it is still running.
    const auto first = round_;
    (*first)();
}

// ---------------------------------------------------------------- saves

namespace {
// 10 March 2026, 09:15:00 gives "20260310091500". Two records numbered within the same second get
// the same stamp; uniqueNumber then tells them apart with a suffix.
QString compactStamp(const QDateTime& now) { return now.toString(QStringLiteral("yyyyMMddHHmmss")); }
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }
// The status that hands a claim or a repaired device back to the customer;
// its first save stamps releasedAt, which the documents print.
const QString kReleased = QStringLiteral("released");
}  // namespace

// Id and creation time are filled in once and kept on later saves, while status and updatedAt are
// set anew each time. updatedAt doubles as the version of the row: post compares it before marking
// the row "synced".
template <typename R>
static void stampSave(R& record, const QString& now, const std::function<QString()>& newId) {
    if (isBlank(record.id)) record.id = newId();
    record.syncStatus = kPending;
    if (isBlank(record.createdAt)) record.createdAt = now;
    record.updatedAt = now;
}

// The pattern of all the saves: schema, access, stamps, local write, send. The record is taken by
// value and returned as stored, with the id and times filled in.
ElectronicsSerialItem ElectronicsRepository::saveSerialItem(ElectronicsSerialItem item) {
    ensureSchema();
    requireAccess();
    const QString now = clock().now().toIso();
    stampSave(item, now, [this] { return newId(); });
    upsert(kSerialTable, electronics_columns::serialItems(), item.toMap());
    // Sent only after the row is stored, and the answer is not waited for: offline or refused, the
    // row is still there for pushPending.
    post(kSerialItemsPath, orderedJsonText(item.toBackendMap(), electronics_columns::serialItems()));
    return item;
}

ElectronicsWarrantyClaim ElectronicsRepository::saveWarrantyClaim(ElectronicsWarrantyClaim claim) {
    ensureSchema();
    requireAccess();
    // One reading of the clock serves both the time stamps and the number, so they cannot
    // disagree.
    const LocalTimestamp at = clock().now();
    const QString now = at.toIso();
    stampSave(claim, now, [this] { return newId(); });
    // Only a claim without a number gets one; saving it again keeps the number already printed on
    // its documents.
    if (isBlank(claim.claimNumber))
        claim.claimNumber = uniqueNumber(kClaimTable, QStringLiteral("claim_number"),
                                         QStringLiteral("WC-") + compactStamp(at.toDateTime()));
    if (isBlank(claim.receivedAt)) claim.receivedAt = now;
    if (claim.status == kReleased && isBlank(claim.releasedAt)) claim.releasedAt = now;
    upsert(kClaimTable, electronics_columns::warrantyClaims(), claim.toMap());
    post(kWarrantyClaimsPath, orderedJsonText(claim.toBackendMap(), electronics_columns::warrantyClaims()));
    return claim;
}

// A positive balance given with the job wins over the fees. A caller that wants it worked out
// again after a payment has to pass 0 or less.
double ElectronicsRepository::repairBalance(const ElectronicsRepairJob& job) {
    // NaN fails the first test and infinity the second; both fall through to the calculation.
    if (job.balance > 0 && std::isfinite(job.balance)) return job.balance;
    // Summed in whole centavos so that no binary fractions build up. Fees of 300.00, 500.50 and
    // 1200.00 less 1000.00 paid are 30000 + 50050 + 120000 - 100000 = 100050, a balance of
    // 1000.50. An overpaid job owes 0, not a negative amount.
    const qint64 owed = toCentavos(job.diagnosticFee) + toCentavos(job.laborFee) + toCentavos(job.partsTotal) -
                        toCentavos(job.paidAmount);
    return owed > 0 ? fromCentavos(owed) : 0.0;
}

ElectronicsRepairJob ElectronicsRepository::saveRepairJob(ElectronicsRepairJob job) {
    ensureSchema();
    requireAccess();
    const LocalTimestamp at = clock().now();
    const QString now = at.toIso();
    stampSave(job, now, [this] { return newId(); });
    if (isBlank(job.jobNumber))
        job.jobNumber = uniqueNumber(kRepairTable, QStringLiteral("job_number"),
                                     QStringLiteral("RJ-") + compactStamp(at.toDateTime()));
    if (isBlank(job.receivedAt)) job.receivedAt = now;
    if (job.status == kReleased && isBlank(job.releasedAt)) job.releasedAt = now;
    // Set before the write, so the table, the backend and the returned job all carry the same
    // balance.
    job.balance = repairBalance(job);
    upsert(kRepairTable, electronics_columns::repairJobs(), job.toMap());
    post(kRepairJobsPath, orderedJsonText(job.toBackendMap(), electronics_columns::repairJobs()));
    return job;
}

ElectronicsTradeIn ElectronicsRepository::saveTradeIn(ElectronicsTradeIn tradeIn) {
    ensureSchema();
    requireAccess();
    const LocalTimestamp at = clock().now();
    const QString now = at.toIso();
    stampSave(tradeIn, now, [this] { return newId(); });
    if (isBlank(tradeIn.tradeNumber))
        tradeIn.tradeNumber = uniqueNumber(kTradeInTable, QStringLiteral("trade_number"),
                                           QStringLiteral("TI-") + compactStamp(at.toDateTime()));
    if (isBlank(tradeIn.receivedAt)) tradeIn.receivedAt = now;
    // Each status stamps its own time only: a trade-in saved as "sold" without having been
    // "listed" gets soldAt, and listedAt stays blank.
    if (tradeIn.status == QLatin1String("listed") && isBlank(tradeIn.listedAt)) tradeIn.listedAt = now;
    if (tradeIn.status == QLatin1String("sold") && isBlank(tradeIn.soldAt)) tradeIn.soldAt = now;
    upsert(kTradeInTable, electronics_columns::tradeIns(), tradeIn.toMap());
    post(kTradeInsPath, orderedJsonText(tradeIn.toBackendMap(), electronics_columns::tradeIns()));
    return tradeIn;
}

ElectronicsPrintTemplate ElectronicsRepository::savePrintTemplate(ElectronicsPrintTemplate printTemplate) {
    ensureSchema();
    requireAccess();
    const QString now = clock().now().toIso();
    stampSave(printTemplate, now, [this] { return newId(); });
    upsert(kTemplateTable, electronics_columns::printTemplates(), printTemplate.toMap());
    // Table, id and updatedAt go along so that post can mark exactly this version of the row
    // "synced" once the backend has accepted it.
    post(kPrintTemplatesPath, orderedJsonText(printTemplate.toBackendMap(), electronics_columns::printTemplates()),
         kTemplateTable, printTemplate.id, printTemplate.updatedAt);
    return printTemplate;
}

// Writes without checking for existing templates: a stored one with the same key would be
// overwritten. The callers therefore look for an empty table first.
void ElectronicsRepository::seedDefaultTemplates() {
    struct Default {
        const QString& key;
        const char* name;
        const char* terms;
        const char* exclusions;
        const char* signature;
    };
    const Default defaults[] = {
        {ElectronicsPrintTemplate::kWarrantyCertificate, "A4 Warranty Certificate",
         "Warranty covers manufacturer defects within the stated warranty period.",
         "Physical damage, liquid damage, tampering, software issues, and unauthorized repair are not covered unless "
         "stated by the store.",
         "Authorized Staff"},
        {ElectronicsPrintTemplate::kRepairJobOrder, "A4 Repair Job Order",
         "Customer authorizes the store to inspect and repair the listed device.",
         "The store is not liable for undeclared pre-existing faults, data loss, or unclaimed items beyond store "
         "policy.",
         "Technician / Staff"},
        {ElectronicsPrintTemplate::kClaimReleaseForm, "A4 Claim Release Form",
         "Customer confirms the claim resolution and released item were reviewed.",
         "Future claims require a new assessment and valid proof of purchase.", "Authorized Staff"},
    };
    const QString now = clock().now().toIso();
    // All three or none. Were only one stored, the table would no longer be empty and the callers
    // would not seed the others.
    deps_.db.transaction([&] {
        for (const Default& d : defaults) {
            ElectronicsPrintTemplate t;
            t.id = newId();
            t.templateKey = d.key;
            t.name = QString::fromUtf8(d.name);
            t.termsText = QString::fromUtf8(d.terms);
            t.exclusionsText = QString::fromUtf8(d.exclusions);
            t.signatureName = QString::fromUtf8(d.signature);
            t.createdAt = now;
            t.updatedAt = now;
            upsert(kTemplateTable, electronics_columns::printTemplates(), t.toMap());
        }
    });
}

// Looks in the local table only and seeds nothing; a key not on file gives no value.
std::optional<ElectronicsPrintTemplate> ElectronicsRepository::printTemplate(const QString& key) {
    ensureSchema();
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM electronics_print_templates WHERE template_key = ? LIMIT 1"), {key});
    if (rows.isEmpty()) return std::nullopt;
    return ElectronicsPrintTemplate::fromMap(rows.first());
}

// ---------------------------------------------------------------- backend

QFuture<bool> ElectronicsRepository::post(const QString& path, const QByteArray& body, const QString& table,
                                          const QString& id, const QString& updatedAt) {
    // Not being online is an ordinary answer of false, not an error; the row keeps its status.
    if (!online()) return QtFuture::makeReadyFuture(false);
    QFuture<QJsonObject> sent;
    try {
        sent = deps_.backend->post(path, body);
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << QStringLiteral("Electronics sync failed for %1: %2")
                                         .arg(path, AppConstants::safeBackendErrorMessage(errorText(e)));
        return QtFuture::makeReadyFuture(false);
    }
    // Takes the future instead of its value, so a failed request reaches the handler below and
    // becomes false.
    return sent.then(context_.get(), [this, path, table, id, updatedAt](QFuture<QJsonObject> answer) {
        try {
            // Called for its exception alone: it rethrows a failed request, and what a successful
            // answer contains is not looked at.
            answer.result();
            // Only the version that was sent: a save in between keeps its
            // row "pending" for the next push.
            if (!table.isEmpty() && !id.isEmpty())
                deps_.db.execute(QStringLiteral("UPDATE %1 SET sync_status = 'synced' WHERE id = ? AND updated_at = ?")
                                     .arg(quoted(table)),
                                 {id, updatedAt});
            return true;
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << QStringLiteral("Electronics sync failed for %1: %2")
                                             .arg(path, AppConstants::safeBackendErrorMessage(errorText(e)));
            return false;
        }
    });
}

QFuture<void> ElectronicsRepository::pushPending() {
    ensureSchema();
    if (!online()) return QtFuture::makeReadyFuture();
    QList<std::function<QFuture<bool>()>> steps;
    for (const Resource& r : resources()) {
        // IS NOT also matches a NULL status, which <> would leave out.
        const auto rows = deps_.db.rawQuery(
            QStringLiteral("SELECT * FROM %1 WHERE sync_status IS NOT 'synced' ORDER BY rowid").arg(quoted(r.table)));
        for (const QVariantMap& row : rows) {
            const QString id = row.value(QStringLiteral("id")).toString();
            const QString updatedAt = row.value(QStringLiteral("updated_at")).toString();
            // Body and updatedAt are taken from the same reading of the row, though the step may
            // run much later. If the row is saved meanwhile, the old body still goes out, but its
            // updatedAt no longer matches and the newer version stays pending.
            const QByteArray body = r.body(row);
            steps << [this, &r, body, id, updatedAt] { return post(r.path, body, r.table, id, updatedAt); };
        }
    }
    return inSequence(context_.get(), std::move(steps));
}

int ElectronicsRepository::applyPulled(const Resource& r, const QJsonObject& answer) {
    const QJsonValue data = answer.value(QStringLiteral("data"));
    // Accepts {"data": {"repair_jobs": [...]}} as well as {"repair_jobs": [...]}. Once "data" is
    // an object, the top level is not searched.
    const QJsonValue rows = data.isObject() ? data.toObject().value(r.collection) : answer.value(r.collection);
    if (!rows.isArray()) return 0;
    ensureSchema();
    // A collection is applied whole: an exception on one record undoes those written before it.
    // The count returned covers rows actually written.
    return deps_.db.transaction([&] {
        int written = 0;
        for (const QJsonValue& value : rows.toArray()) {
            if (!value.isObject()) continue;
            const QVariantMap row = r.pulledRow(value.toObject().toVariantMap());
            const QString id = row.value(QStringLiteral("id")).toString();
            if (id.trimmed().isEmpty()) continue;  // nothing to keep it apart from other rows
            // A template may match two local rows, one by id and another by key; an unsynced
            // change in either keeps the pulled one out.
            const QString sql = r.keyed ? QStringLiteral("SELECT * FROM %1 WHERE id = ? OR template_key = ?")
                                        : QStringLiteral("SELECT * FROM %1 WHERE id = ?");
            QVariantList args{id};
            if (r.keyed) args << row.value(QStringLiteral("template_key"));
            const auto local = deps_.db.rawQuery(sql.arg(quoted(r.table)), args);
            bool keepLocal = false;
            for (const auto& l : local)
                if (l.value(QStringLiteral("sync_status")).toString() != kSynced) keepLocal = true;
            // A local change the backend has not taken yet stays; the push sends it.
            if (keepLocal) continue;
            // Skipping an identical row keeps it out of the count, so a pull that brings nothing
            // new does not raise deps_.changed. Two matches go on to upsert, which merges them
            // into one.
            if (local.size() == 1 && sameRow(local.first(), row, *r.columns)) continue;
            upsert(r.table, *r.columns, row);
            ++written;
        }
        return written;
    });
}

QFuture<void> ElectronicsRepository::pullFromBackend() {
    if (!online()) return QtFuture::makeReadyFuture();
    // Shared by the steps and the final continuation, all of which run after this method has
    // returned.
    auto written = std::make_shared<int>(0);
    QList<std::function<QFuture<bool>()>> steps;
    for (const Resource& r : resources()) {
        steps << [this, &r, written] {
            return deps_.backend->get(r.path).then(context_.get(), [this, &r, written](QFuture<QJsonObject> answer) {
                try {
                    *written += applyPulled(r, answer.result());
                    return true;
                } catch (const std::exception& e) {
                    // Logged and answered with false, so the remaining collections are still
                    // pulled.
                    qCDebug(lcSync).noquote() << QStringLiteral("Electronics pull failed for %1: %2")
                                                     .arg(r.path, AppConstants::safeBackendErrorMessage(errorText(e)));
                    return false;
                }
            });
        };
    }
    return inSequence(context_.get(), std::move(steps)).then(context_.get(), [this, written] {
        // Called once after all collections, not per collection, and only when at least one row
        // was written.
        if (*written > 0 && deps_.changed) deps_.changed();
    });
}

}  // namespace qpos
