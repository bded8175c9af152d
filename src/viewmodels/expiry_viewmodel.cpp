/*
 * Sorts product batches into the expiry screen's filters and chips, and runs disposals and returns
 * against the repository. The free functions keep no state and take the day and the warning days
 * as arguments, so a caller passes today() and warningDays() to them. In the view model, both
 * write actions go through run(), which writes, bumps the revision and then calls load() to
 * replace the batches and the summary. load() turns a failed read into a stored message and false,
 * while run() lets a failed write reach its caller.
 */
#include "viewmodels/expiry_viewmodel.h"

#include <limits>

#include <cmath>

#include "services/app_refresh_controller.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/number_text.h"
#include "utils/shown_text.h"
#include "utils/typed_number.h"

namespace qpos {

namespace expiry_view {

// The list order must match the order of the Filter enum, because filterLabel() and
// filterFromLabel() convert by casting between index and enum value.
const QStringList& filterLabels() {
    static const QStringList labels{QStringLiteral("Active"), QStringLiteral("Expiring Soon"),
                                    QStringLiteral("Expired"), QStringLiteral("Disposed"), QStringLiteral("Returned")};
    return labels;
}

QString filterLabel(Filter filter) { return filterLabels().at(static_cast<int>(filter)); }

// The match is exact and case-sensitive: "Expired" is at index 2 and gives Filter::expired, while
// "expired" is not found (-1) and gives nullopt.
std::optional<Filter> filterFromLabel(const QString& label) {
    const int i = static_cast<int>(filterLabels().indexOf(label));
    if (i < 0) return std::nullopt;
    return static_cast<Filter>(i);
}

// The filters are not exclusive: a batch whose status is "active" and which is not yet expired
// passes `active` even when it also passes `expiringSoon`. Disposed and returned batches are told
// by their status alone, whatever their dates.
bool passes(const ProductExpiryBatch& batch, Filter filter, int warningDays, const QDate& today) {
    const QString status = batch.status.toLower();
    switch (filter) {
    case Filter::active: return !batch.isExpired(today) && status == QLatin1String("active");
    case Filter::expiringSoon: return batch.isExpiringWithin(warningDays, today);
    case Filter::expired: return batch.isExpired(today);
    case Filter::disposed: return status == QLatin1String("disposed");
    case Filter::returned: return status == QLatin1String("returned");
    }
    return false;
}

QList<ProductExpiryBatch> filtered(const QList<ProductExpiryBatch>& batches, Filter filter, int warningDays,
                                   const QDate& today) {
    QList<ProductExpiryBatch> out;
    for (const ProductExpiryBatch& b : batches)
        if (passes(b, filter, warningDays, today)) out.append(b);
    return out;
}

QString displayDate(const QString& expiryText) {
    const auto date = ProductExpiryBatch::tryParseDate(expiryText);
    return date ? date->toString(QStringLiteral("yyyy-MM-dd")) : expiryText;
}

// Expired is tested first, so it wins over the warning period. Anything that meets neither test
// falls through to the green chip.
Chip statusChip(const ProductExpiryBatch& batch, int warningDays, const QDate& today) {
    if (batch.isExpired(today)) return {QStringLiteral("Expired"), Tone::red};
    if (batch.isExpiringWithin(warningDays, today)) return {QStringLiteral("Expiring"), Tone::orange};
    return {QStringLiteral("Active"), Tone::green};
}

QString dialogTitle(Action action) {
    return action == Action::dispose ? QStringLiteral("Dispose Batch") : QStringLiteral("Return to Supplier");
}

QString successMessage(Action action) {
    return action == Action::dispose ? QStringLiteral("Expired stock disposed.")
                                     : QStringLiteral("Supplier return saved.");
}

// NaN is false in every ordered comparison, so a check such as `quantity <= 0` does not catch it;
// code that takes this value has to test for NaN itself.
double quantityFromText(const QString& text) {
    return readTypedNumber(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

// Trimming serves the blank test only; a name with outer spaces is returned as it was given.
QString createdByName(const QString& signedInName) {
    return signedInName.trimmed().isEmpty() ? QStringLiteral("System") : signedInName;
}

}  // namespace expiry_view

ExpiryViewModel::ExpiryViewModel(ExpiryRepository& repository, const Clock* clock, QObject* parent)
    : QObject(parent), repository_(repository), clock_(clock) {
    // A view model that never loaded stays empty until its screen loads it.
    revisions_.setWantsReload([this] { return !batches_.isEmpty(); });
}

QDate ExpiryViewModel::today() const { return (clock_ ? *clock_ : Clock::system()).nowDateTime().date(); }

bool ExpiryViewModel::load(std::optional<int> warningDays) {
    isLoading_ = true;
    // Null, 0 or a negative number keeps the stored days, so the plain load() after a write reuses
    // the period chosen last.
    if (warningDays && *warningDays > 0) warningDays_ = *warningDays;
    emit changed();
    bool ok = true;
    try {
        batches_ = repository_.getAllBatches();
        summary_ = repository_.getDashboardSummary(warningDays_);
        // Cleared only after both reads went through, so an earlier message stays until a load
        // succeeds.
        error_.clear();
    } catch (const std::exception& e) {
        error_ = shownErrorText(e);
        qCWarning(lcDb).noquote() << "Expiry load failed:" << error_;
        ok = false;
    }
    isLoading_ = false;
    emit changed();
    return ok;
}

void ExpiryViewModel::run(expiry_view::Action action, const QString& batchId, const QString& reason,
                          const QString& createdBy, double quantity) {
    // Thrown before the flag is touched, so a refused call does not clear the flag of the action
    // still running.
    if (isSaving_) throw AppError::state(QStringLiteral("Expiry action already in progress."));
    isSaving_ = true;
    emit changed();
    try {
        if (action == expiry_view::Action::dispose)
            repository_.disposeBatch(batchId, reason, createdBy, quantity);
        else
            repository_.returnBatchToSupplier(batchId, reason, createdBy, quantity);
        revisions_.bumpOwn();
        // A failed reload does not throw here: the write is already done, so run() returns
        // normally and the read's message is left in errorMessage().
        load();
    } catch (...) {
        isSaving_ = false;
        emit changed();
        throw;
    }
    isSaving_ = false;
    emit changed();
}

void ExpiryViewModel::disposeBatch(const QString& batchId, const QString& reason, const QString& createdBy,
                                   double quantity) {
    run(expiry_view::Action::dispose, batchId, reason, createdBy, quantity);
}

void ExpiryViewModel::returnBatchToSupplier(const QString& batchId, const QString& reason, const QString& createdBy,
                                            double quantity) {
    run(expiry_view::Action::returnToSupplier, batchId, reason, createdBy, quantity);
}

}  // namespace qpos
