#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "models/cashier_shift.h"
#include "utils/service_support.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class AppDatabase;
class CashierShiftRepository;
struct User;

// The signed-in cashier's shift on this device, as the shell and the shift
// dialogs read and change it: the active (open) shift, every stored shift,
// the last shift closed here, and the loaded and loading flags. Changing the
// user clears what was loaded and loads again; a signed-out state holds
// nothing. The operations validate what the user typed and answer a short
// message on refusal, none on success.
class CashierShiftViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNegativeOpeningCash = "Opening cash cannot be negative.";
    static constexpr const char* kBadExpectedHours = "Expected shift hours must be greater than zero.";
    static constexpr const char* kOtherDevice = "This cashier already has an active shift on another device.";
    static constexpr const char* kAlreadyOpenHere = "This cashier already has an open shift on this device.";
    static constexpr const char* kNoOpenShift = "No open shift.";
    static constexpr const char* kNegativeClosingCash = "Closing cash cannot be negative.";
    static constexpr const char* kBadAmount = "Amount must be greater than zero.";
    static constexpr const char* kNotYours = "Only an owner or administrator can close another cashier's shift.";
    static constexpr const char* kInvalidOpeningCash = "Opening cash must be a valid amount.";
    static constexpr const char* kInvalidClosingCash = "Closing cash must be a valid amount.";

    // The open shift of a user on this device (none when there is none).
    using ActiveShiftReader = std::function<std::optional<CashierShift>(const QString& userId)>;

    explicit CashierShiftViewModel(CashierShiftRepository& repository, QObject* parent = nullptr);
    // Reads only the active shift; the operations that change shifts refuse.
    explicit CashierShiftViewModel(ActiveShiftReader reader, QObject* parent = nullptr);

    const std::optional<CashierShift>& activeShift() const { return active_; }
    const std::optional<CashierShift>& lastClosedShift() const { return lastClosed_; }
    const QList<CashierShift>& shifts() const { return shifts_; }
    bool hasActiveShift() const { return active_.has_value(); }
    bool isLoaded() const { return loaded_; }
    bool isLoading() const { return loading_; }
    const QString& userId() const { return userId_; }

    // Follows the signed-in user ("" when signed out): a new user is loaded
    // at once, the same user is left alone.
    void setCurrentUser(const QString& userId);
    void loadForUser(const std::optional<User>& user);
    // Loads the current user's shifts again (nothing while signed out).
    void refresh();

    std::optional<QString> openShift(const QString& notes, const User& user, double openingCash,
                                     std::optional<double> expectedHours = std::nullopt);
    std::optional<QString> closeShift(const QString& notes, double closingCash);
    // Whether `by` may close the shift: an open shift of this device, their
    // own or, for an owner or administrator, any cashier's.
    bool mayClose(const CashierShift& shift, const User& by) const;
    // Closes that shift with the counted cash and its closing report; the
    // audit names `by`. A short message on refusal, none on success.
    std::optional<QString> closeShiftOf(const CashierShift& shift, const QString& notes, double closingCash,
                                        const User& by);
    std::optional<QString> addCashMovement(const QString& note, const QString& type, const User& user, double amount);

    // Reloads the list and recomputes the held shift's totals.
    void refreshAll();
    // From now on a reload after a new refresh revision reads the shifts on a
    // worker's own connection to this file and patches them in: the stored
    // totals of this terminal's open shifts are taken as they are while they
    // are kept current (every sale adds its share); when they are not, the
    // reload recounts them here as refreshAll does. `now` is the clock the
    // repository counts by (a sale dated after it is not counted yet).
    void readRevisionsOnWorker(const QString& databasePath, NowFn now = systemNow);
    // The refresh revision this view model follows (RevisionFollower's
    // rules); its reload is refreshAll.
    RevisionFollower& revisions() { return revisions_; }
    // From now on nothing is notified.
    void dispose() { disposed_ = true; }

    // The two halves of a load, for loads that finish later: the first sets
    // the loading flag, the second stores the answer for that user (dropped
    // when the user changed meanwhile) and sets the loaded flag.
    void beginLoad();
    void finishLoad(const QString& userId, const std::optional<CashierShift>& active);

signals:
    void changed();

private:
    struct StoredShifts {
        QList<CashierShift> shifts;
        bool totalsCurrent = true;  // every open shift of this terminal holds its kept totals
    };
    static StoredShifts readStoredShifts(AppDatabase& db, const QString& deviceId, const QString& now);
    void patch(const StoredShifts& read);
    void notify();
    void reloadShifts();

    CashierShiftRepository* repository_ = nullptr;
    ActiveShiftReader reader_;
    QString userId_;
    std::optional<CashierShift> active_;
    std::optional<CashierShift> lastClosed_;
    QList<CashierShift> shifts_;
    bool loaded_ = false;
    bool loading_ = false;
    bool disposed_ = false;
    RevisionFollower revisions_{[this] {
        if (!loading_) refreshAll();
    }};
};

}  // namespace qpos
