#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "models/product.h"
#include "services/product_csv_service.h"

namespace qpos {

class PermissionChecker;
class ProductRepository;

// One product import run off the interface thread. The worker opens a
// database connection of its own and saves through a repository of its own
// (same audit trail table, image folder and clock); the user's rights and
// this device's id are taken when the job is made. Progress arrives as
// signals on the thread that made the job; cancel stops the run between
// records, and what was saved before stays saved. When the run ends, the
// saved products' low-stock check and catalogue push go through the given
// repository's hooks, on this thread.
class ProductImportJob : public QObject {
    Q_OBJECT
public:
    // Throws AppError when the user may not import.
    ProductImportJob(ProductRepository& repository, const PermissionChecker* user, QList<QStringList> records,
                     QList<Product> catalogue, ProductImportRun::Options options, QObject* parent = nullptr);
    // Cancels a run still going and waits for it.
    ~ProductImportJob() override;

    void start();
    void cancel();
    // Blocks until the worker has stopped (shutdown and tests); the ended
    // signal still arrives through the event loop.
    void waitForWorker();

    int totalRows() const { return total_; }
    int doneRows() const { return done_; }
    bool hasEnded() const { return ended_; }
    // After ended(): the run's counters, and its failure text ("" when none).
    const ProductImportRun::Summary& summary() const { return summary_; }
    const QString& failure() const { return failure_; }

signals:
    void progressChanged(int done, int total);
    void ended();

private:
    struct Work;
    void finish(const ProductImportRun::Summary& summary, const QString& failure, const QStringList& savedIds,
                const QList<Product>& savedProducts);

    ProductRepository& repository_;
    std::shared_ptr<Work> work_;
    std::shared_ptr<std::atomic_bool> cancel_;
    QFuture<void> future_;
    int total_ = 0;
    int done_ = 0;
    bool ended_ = false;
    ProductImportRun::Summary summary_;
    QString failure_;
};

}  // namespace qpos
