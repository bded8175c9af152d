/*
 * Keeps the signed-in cashier's active shift and the list of stored shifts in step with the
 * repository. A load goes through beginLoad, the reader and finishLoad; an operation checks its
 * input, writes through the repository, then reloads the list and notifies. Separately, shifts
 * read on a worker are patched in, with refreshAll as the fallback when that read cannot be used
 * as it is. Built from a reader alone, the view model has no repository, and the operations answer
 * with a message instead of writing.
 */
#include "viewmodels/cashier_shift_viewmodel.h"

#include <QDebug>
#include <algorithm>
#include <exception>

#include "models/user.h"
#include "local_db/app_database.h"
#include "repositories/cashier_shift_repository.h"
#include "services/role_permission_service.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "utils/money.h"

namespace qpos {

namespace {
QString text(const char* s) { return QString::fromLatin1(s); }
}  // namespace

CashierShiftViewModel::CashierShiftViewModel(CashierShiftRepository& repository, QObject* parent)
    : QObject(parent), repository_(&repository) {
    // Only the address of the repository is kept, so it must outlive this view model.
    reader_ = [this](const QString& userId) { return repository_->getActiveShiftForCashier(userId); };
}

CashierShiftViewModel::CashierShiftViewModel(ActiveShiftReader reader, QObject* parent)
    : QObject(parent), reader_(std::move(reader)) {}

void CashierShiftViewModel::notify() {
    if (!disposed_) emit changed();
}

void CashierShiftViewModel::reloadShifts() {
    if (repository_) shifts_ = repository_->getShifts();
}

void CashierShiftViewModel::setCurrentUser(const QString& userId) {
    if (userId == userId_) return;
    userId_ = userId;
    // Cleared before refresh, whose beginLoad notifies at once: listeners must not see the
    // previous cashier's shift under the new user.
    active_.reset();
    loaded_ = false;
    loading_ = false;
    if (userId_.isEmpty()) {
        shifts_.clear();
        notify();
        return;
    }
    refresh();
}

void CashierShiftViewModel::loadForUser(const std::optional<User>& user) {
    const QString id = user ? user->id : QString();
    // Unlike setCurrentUser, this tries the same user again when the last load failed, since a
    // failed load leaves loaded_ false.
    if (id == userId_ && loaded_ && !loading_) return;
    if (id.isEmpty()) {
        userId_.clear();
        active_.reset();
        shifts_.clear();
        loading_ = false;
        // Signed out counts as loaded here: there is nothing to wait for. setCurrentUser with an
        // empty id leaves the flag false.
        loaded_ = true;
        notify();
        return;
    }
    userId_ = id;
    loaded_ = false;
    refresh();
}

void CashierShiftViewModel::refresh() {
    if (userId_.isEmpty()) return;
    beginLoad();
    // A copy, because finishLoad compares it with userId_ to notice a change of user during the
    // read; passing userId_ itself would compare it with itself.
    const QString user = userId_;
    std::optional<CashierShift> active;
    try {
        if (reader_) active = reader_(user);
        if (!disposed_) reloadShifts();
    } catch (const std::exception& e) {
        // A failed read leaves the shifts unloaded, so nobody is asked to
        // open a shift over a shift the database could not show.
        qCDebug(lcSales) << "cashier shift load failed:" << e.what();
        loading_ = false;
        notify();
        return;
    }
    if (disposed_) return;
    finishLoad(user, active);
}

void CashierShiftViewModel::beginLoad() {
    loading_ = true;
    notify();
}

void CashierShiftViewModel::finishLoad(const QString& userId, const std::optional<CashierShift>& active) {
    // An answer for an earlier user changes nothing, flags included; those belong to the load of
    // the current user.
    if (userId != userId_) return;
    active_ = active;
    loaded_ = true;
    loading_ = false;
    notify();
}

std::optional<QString> CashierShiftViewModel::openShift(const QString& notes, const User& user, double openingCash,
                                                        std::optional<double> expectedHours) {
    if (!isMoneyAmount(openingCash)) return text(kInvalidOpeningCash);
    if (openingCash < 0) return text(kNegativeOpeningCash);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (expectedHours && !(*expectedHours > 0)) return text(kBadExpectedHours);
    if (!repository_) return text(kNoOpenShift);
    // The stored shifts decide, not what this view model happens to hold.
    if (repository_->getActiveShiftOnOtherDevice(user.id)) return text(kOtherDevice);
    // The opening is refused, yet the stored shift is adopted when it belongs to the signed-in
    // user, so the held state catches up with the database.
    if (const auto here = repository_->getActiveShiftForCashier(user.id)) {
        if (user.id == userId_) active_ = here;
        notify();
        return text(kAlreadyOpenHere);
    }
    const CashierShift opened = repository_->openShift(user.name, user.id, expectedHours, notes, openingCash);
    // A shift opened for someone other than the signed-in user must not replace the held one; with
    // nobody signed in, it is taken.
    if (user.id == userId_ || userId_.isEmpty()) active_ = opened;
    reloadShifts();
    notify();
    return std::nullopt;
}

std::optional<QString> CashierShiftViewModel::closeShift(const QString& notes, double closingCash) {
    if (!active_) return text(kNoOpenShift);
    if (!isMoneyAmount(closingCash)) return text(kInvalidClosingCash);
    if (closingCash < 0) return text(kNegativeClosingCash);
    if (!repository_) return text(kNoOpenShift);
    CashierShift closed;
    try {
        closed = repository_->closeShift(notes, *active_, closingCash);
    } catch (const AppError& e) {
        // Only State errors become a message for the cashier; other kinds go on to the caller.
        // Either way the held shift stays, because it is dropped only after the repository has
        // answered.
        if (e.kind() != AppError::Kind::State) throw;
        return e.message();
    }
    lastClosed_ = closed;
    active_.reset();
    reloadShifts();
    notify();
    return std::nullopt;
}

bool CashierShiftViewModel::mayClose(const CashierShift& shift, const User& by) const {
    // The device is tested before the role, so fixed grants never reach a shift of another
    // terminal.
    if (!repository_ || !shift.isOpen() || shift.deviceId != repository_->thisDeviceId()) return false;
    return shift.cashierUserId == by.id || RolePermissionService::hasFixedGrants(by.role);
}

std::optional<QString> CashierShiftViewModel::closeShiftOf(const CashierShift& shift, const QString& notes,
                                                           double closingCash, const User& by) {
    // Tested ahead of mayClose, which also answers false for a closed shift: the user then reads
    // that no shift is open, not that it belongs to somebody else.
    if (!repository_ || !shift.isOpen()) return text(kNoOpenShift);
    if (!mayClose(shift, by)) return text(kNotYours);
    if (!isMoneyAmount(closingCash)) return text(kInvalidClosingCash);
    if (closingCash < 0) return text(kNegativeClosingCash);
    CashierShift closed;
    try {
        closed = repository_->closeShift(notes, shift, closingCash, CashierShiftRepository::ClosedBy{by.id, by.name});
    } catch (const AppError& e) {
        if (e.kind() != AppError::Kind::State) throw;
        return e.message();
    }
    lastClosed_ = closed;
    // The closed shift may be another cashier's, so the held one is dropped only when the ids
    // match.
    if (active_ && active_->id == closed.id) active_.reset();
    reloadShifts();
    notify();
    return std::nullopt;
}

std::optional<QString> CashierShiftViewModel::addCashMovement(const QString& note, const QString& type,
                                                              const User& user, double amount) {
    if (!(amount > 0)) return text(kBadAmount);
    if (!repository_) return text(kNoOpenShift);
    // The repository finds the shift by the user's id, not from active_. An empty answer means no
    // open shift, and the held state is left as it was.
    const auto shift = repository_->addCashMovement(user.id, note, type, amount);
    if (!shift) return text(kNoOpenShift);
    active_ = shift;
    reloadShifts();
    notify();
    return std::nullopt;
}

void CashierShiftViewModel::readRevisionsOnWorker(const QString& databasePath, NowFn now) {
    if (!repository_) return;
    // Read here and captured by value, so the function given to the worker uses neither this
    // object nor its repository. The clock is called inside it, giving the time of the read rather
    // than of this setup.
    const QString device = repository_->thisDeviceId();
    revisions_.readOnWorker(
        databasePath,
        [device, now = std::move(now)](AppDatabase& db) { return readStoredShifts(db, device, isoLocal(now())); },
        [this](const StoredShifts& read) { patch(read); });
}

CashierShiftViewModel::StoredShifts CashierShiftViewModel::readStoredShifts(AppDatabase& db, const QString& deviceId,
                                                                            const QString& now) {
    StoredShifts out;
    const auto rows = db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts ORDER BY opened_at DESC"));
    out.shifts.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        CashierShift s = CashierShift::fromMap(row);
        // The first open shift of this terminal with stale totals settles the flag, and later ones
        // are not tested: patch then discards the whole read and recounts.
        if (s.isOpen() && s.deviceId == deviceId && out.totalsCurrent)
            out.totalsCurrent = CashierShiftRepository::keptTotalsCurrent(db, s.id, now);
        out.shifts << std::move(s);
    }
    return out;
}

void CashierShiftViewModel::patch(const StoredShifts& read) {
    if (loading_ || !read.totalsCurrent) {
        refreshAll();
        return;
    }
    // Compared before the list is replaced; afterwards the difference would be lost and listeners
    // would not be told.
    bool changed = shifts_ != read.shifts;
    shifts_ = read.shifts;
    if (active_) {
        const auto listed = std::find_if(shifts_.cbegin(), shifts_.cend(),
                                         [this](const CashierShift& s) { return s.id == active_->id; });
        if (listed == shifts_.cend() || !listed->isOpen()) {
            // Closed or gone elsewhere meanwhile: read it as a load does.
            refreshAll();
            return;
        }
        // The held shift is a separate copy, so it is compared and replaced as well; otherwise its
        // totals could lag behind the same shift in the list.
        changed = changed || *listed != *active_;
        active_ = *listed;
    }
    if (changed) notify();  // as shown: nothing to redraw
}

void CashierShiftViewModel::refreshAll() {
    // The reload must come first, since the search below takes the held shift from the fresh list.
    reloadShifts();
    if (active_ && repository_) {
        // The list has just recounted the open shifts of this terminal: the
        // held one is taken from it rather than recounted a second time.
        const auto listed = std::find_if(shifts_.cbegin(), shifts_.cend(), [this](const CashierShift& s) {
            return s.id == active_->id && s.isOpen() && s.deviceId == repository_->thisDeviceId();
        });
        // A held shift that is missing from the list, closed or of another device is not covered
        // by that recount, so the repository refreshes it on its own.
        active_ = listed != shifts_.cend() ? *listed : repository_->refreshShiftTotals(*active_);
    }
    notify();
}

}  // namespace qpos
