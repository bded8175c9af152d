#pragma once
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/product_expiry_batch.h"
#include "repositories/expiry_repository.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class AppRefreshController;
class Clock;

// The rules of the expiry tracking screen, free of widgets.
namespace expiry_view {

enum class Filter { active, expiringSoon, expired, disposed, returned };
// "Active", "Expiring Soon", "Expired", "Disposed", "Returned", in this order.
const QStringList& filterLabels();
QString filterLabel(Filter filter);
std::optional<Filter> filterFromLabel(const QString& label);
bool passes(const ProductExpiryBatch& batch, Filter filter, int warningDays, const QDate& today);
QList<ProductExpiryBatch> filtered(const QList<ProductExpiryBatch>& batches, Filter filter, int warningDays,
                                   const QDate& today);

// The warning-day choices of the drop-down.
inline const QList<int> kWarningDayOptions{30, 60, 90};

// YYYY-MM-DD of a readable date; the text unchanged otherwise.
QString displayDate(const QString& expiryText);

// The tile's status chip: by the dates and the "expired" status only.
enum class Tone { red, orange, green };
struct Chip {
    QString label;
    Tone tone;
};
Chip statusChip(const ProductExpiryBatch& batch, int warningDays, const QDate& today);

// The two actions of a batch tile and their texts.
enum class Action { dispose, returnToSupplier };
QString dialogTitle(Action action);     // "Dispose Batch" / "Return to Supplier"
QString successMessage(Action action);  // "Expired stock disposed." / "Supplier return saved."
// The dialog's quantity (utils/typed_number.h); NaN when blank or it does not
// read, which the disposal or return refuses with its own message.
double quantityFromText(const QString& text);
// The created-by name: the signed-in user's name, or "System".
QString createdByName(const QString& signedInName);

}  // namespace expiry_view

// Behind the expiry tracking screen: every batch, the summary for the
// warning days, and one disposal or return at a time. A failed load clears
// the busy flag and keeps its message for the screen to show with a retry.
class ExpiryViewModel : public QObject {
    Q_OBJECT
public:
    explicit ExpiryViewModel(ExpiryRepository& repository, const Clock* clock = nullptr, QObject* parent = nullptr);

    const QList<ProductExpiryBatch>& batches() const { return batches_; }
    const ExpiryDashboardSummary& summary() const { return summary_; }
    bool isLoading() const { return isLoading_; }
    bool isSaving() const { return isSaving_; }
    int warningDays() const { return warningDays_; }
    const QString& errorMessage() const { return error_; }
    QDate today() const;

    // Days above 0 replace the stored warning days. False when the read failed.
    bool load(std::optional<int> warningDays = std::nullopt);
    // The repository's operations, one at a time ("Expiry action already in
    // progress." otherwise), followed by a bump and a reload. Failures reach
    // the caller after the busy flag is cleared.
    void disposeBatch(const QString& batchId, const QString& reason, const QString& createdBy, double quantity);
    void returnBatchToSupplier(const QString& batchId, const QString& reason, const QString& createdBy,
                               double quantity);
    void run(expiry_view::Action action, const QString& batchId, const QString& reason, const QString& createdBy,
             double quantity);

    // The refresh revision this view model follows (RevisionFollower's
    // rules); one that never loaded stays empty until its screen loads it.
    RevisionFollower& revisions() { return revisions_; }

signals:
    void changed();

private:
    ExpiryRepository& repository_;
    const Clock* clock_;
    QList<ProductExpiryBatch> batches_;
    ExpiryDashboardSummary summary_;
    bool isLoading_ = false;
    bool isSaving_ = false;
    int warningDays_ = 30;
    QString error_;
    RevisionFollower revisions_{[this] {
        if (!isLoading_) load();
    }};
};

}  // namespace qpos
