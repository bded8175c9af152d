/*
 * Imports product records on a worker thread while the job object stays on its own thread. The
 * constructor copies what the worker needs into a shared block, and start runs the import in steps
 * against a database and repository that the worker opens for itself. Progress and the final
 * result come back as queued calls, so the job's fields and signals are touched on its own thread.
 * Saved products and their ids are collected during the run and handed to the application's hooks
 * at the end, also after a cancel or a failure.
 */
#include "viewmodels/product_import_job.h"

#include <QMetaObject>
#include <QPointer>

#include "local_db/app_database.h"
#include "repositories/catalog_sync_hook.h"
#include "repositories/permission_checker.h"
#include "repositories/permission_snapshot.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "services/audit_trail_service.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/shown_text.h"
#include "utils/worker.h"

namespace qpos {

namespace {

// Records handled between two progress reports (and cancel checks), each
// step one transaction.
constexpr int kRecordsPerStep = AppDatabase::kImportRecordsPerCommit;

// What the worker's saves would push, kept to be handed to the application's
// hook on its own thread when the run ends.
class SavedProducts : public CatalogSyncHook {
public:
    // Stands in for the application's hook during the run. The branch assignments are not kept,
    // since finish passes on products alone.
    void productSaved(const Product& product, const QList<QVariantMap>&) override { products << product; }
    QList<Product> products;
};

}  // namespace

// Shared between the job and the worker's function. The clock is a plain pointer that the worker
// goes on using, so it has to outlive the run. The constructor fills the fields by position, so
// their order matters.
struct ProductImportJob::Work {
    QString databasePath;
    QString imagesFolder;
    QString deviceId;
    const Clock* clock = nullptr;
    PermissionSnapshot user;
    QList<QStringList> records;
    QList<Product> catalogue;
    ProductImportRun::Options options;
};

ProductImportJob::ProductImportJob(ProductRepository& repository, const PermissionChecker* user,
                                   QList<QStringList> records, QList<Product> catalogue,
                                   ProductImportRun::Options options, QObject* parent)
    : QObject(parent), repository_(repository), cancel_(std::make_shared<std::atomic_bool>(false)) {
    // Checked before anything is copied; a missing user is refused like one without the
    // permission.
    if (!user || !user->can(permission_keys::kImportProducts))
        throw AppError::plain(QStringLiteral("You do not have permission to import products."));
    const ProductRepository::Dependencies& deps = repository.dependencies();
    // The device id and the permission answers are taken here, on the constructing thread, so the
    // worker reads fixed copies instead of calling the live objects.
    work_ = std::make_shared<Work>(
        Work{deps.db.databasePath(), deps.images.folder(), deps.deviceId ? deps.deviceId() : QString(), deps.clock,
             PermissionSnapshot(user, {permission_keys::kImportProducts, permission_keys::kAddProduct,
                                       permission_keys::kEditProduct, permission_keys::kViewCost}),
             std::move(records), std::move(catalogue), std::move(options)});
    // The first record is not counted: 251 records give a total of 250, and an empty list gives 0
    // rather than -1. It is worked out now because the worker later moves the records away.
    total_ = qMax(0, int(work_->records.size()) - 1);
}

// Cancels first so that the wait lasts no longer than the step in progress, then blocks until the
// worker's function has returned.
ProductImportJob::~ProductImportJob() {
    cancel();
    waitForWorker();
}

void ProductImportJob::cancel() { cancel_->store(true); }

void ProductImportJob::waitForWorker() {
    if (future_.isValid()) future_.waitForFinished();
}

void ProductImportJob::start() {
    // The future stays valid once set, so a job runs once and a second call does nothing, even
    // after the end.
    if (future_.isValid()) return;
    QPointer<ProductImportJob> self(this);
    auto work = work_;
    auto cancel = cancel_;
    future_ = futureOnWorker([self, work, cancel] {
        ProductImportRun::Summary summary;
        QString failure;
        QStringList savedIds;
        SavedProducts saved;
        try {
            AppDatabase db(work->databasePath);
            db.openForWorker();
            AuditTrailService audit(db);
            ProductImageStore images(work->imagesFolder);
            ProductRepository::Dependencies deps{.db = db, .audit = audit, .images = images};
            deps.user = &work->user;
            deps.sync = &saved;
            const QString deviceId = work->deviceId;
            if (!deviceId.isEmpty()) deps.deviceId = [deviceId] { return deviceId; };
            deps.clock = work->clock;
            // Gathers the ids instead of checking alerts from the worker; finish makes one call
            // with all of them.
            deps.stockAlertCheck = [&savedIds](const QStringList& ids, const QString&) { savedIds << ids; };
            ProductRepository repository(deps);
            // Both sizes are read before the records are moved into the run below.
            saved.products.reserve(work->records.size());
            savedIds.reserve(work->records.size());
            ProductImportRun run(repository, &work->user, std::move(work->records), std::move(work->catalogue),
                                 std::move(work->options));
            auto report = [&] {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, done = run.doneRows()] {
                        // The count was copied on the worker when the call was queued, so it
                        // matches the step just finished even if the run has moved on since.
                        if (!self) return;
                        self->done_ = done;
                        emit self->progressChanged(done, self->total_);
                    },
                    Qt::QueuedConnection);
            };
            try {
                while (!run.isDone()) {
                    // The flag is looked at between steps only, so a cancel lets the current step
                    // finish and keeps the steps already committed.
                    if (cancel->load()) {
                        run.cancel();
                        break;
                    }
                    // A step whose commit fails stores none of its saves and the
                    // run stops counting them: the hooks keep only the stored ones.
                    const qsizetype heard = saved.products.size();
                    const int counted = run.summary().created + run.summary().updated;
                    try {
                        run.step(kRecordsPerStep);
                    } catch (...) {
                        // Keeps as many new entries as the run still counts. With 100 heard and
                        // 100 counted before the step, 40 more heard and a failed commit that
                        // leaves the count at 100, stored is 100 and the 40 are cut. This relies
                        // on both lists gaining one entry for each created or updated record.
                        const qsizetype stored = heard + run.summary().created + run.summary().updated - counted;
                        saved.products.resize(stored);
                        savedIds.resize(stored);
                        throw;
                    }
                    report();
                    // A sale waiting at the counter goes before the next step.
                    db.letWaitingWritersIn();
                }
            } catch (const std::exception& e) {
                // The run stops at the failing record; the ones before stay saved.
                failure = QStringLiteral("Product import failed: ") + shownErrorText(e);
            }
            // Read after the inner catch, so a run that stopped at a failure still reports what it
            // had done. If the setup fails instead, the summary keeps its defaults.
            summary = run.summary();
        } catch (const std::exception& e) {
            failure = QStringLiteral("Product import failed: ") + shownErrorText(e);
        }
        // Queued to the same object after the progress calls, so it arrives behind the last of
        // them.
        QMetaObject::invokeMethod(
            self.data(),
            [self, summary, failure, savedIds, products = saved.products] {
                if (self) self->finish(summary, failure, savedIds, products);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the job's thread. The results are stored before the signal so that its listeners can
// read them, and the hooks used are those of the repository given to the constructor.
void ProductImportJob::finish(const ProductImportRun::Summary& summary, const QString& failure,
                              const QStringList& savedIds, const QList<Product>& savedProducts) {
    summary_ = summary;
    failure_ = failure;
    ended_ = true;
    const ProductRepository::Dependencies& deps = repository_.dependencies();
    if (deps.stockAlertCheck && !savedIds.isEmpty()) deps.stockAlertCheck(savedIds, QStringLiteral("product_save"));
    // Unlike the alert check, this is called even when nothing was saved, so the hook must accept
    // an empty list.
    if (deps.sync) deps.sync->productsSaved(savedProducts);
    emit ended();
}

}  // namespace qpos
