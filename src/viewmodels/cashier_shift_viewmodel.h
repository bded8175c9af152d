#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "models/cashier_shift.h"

namespace qpos {

class AppDatabase;

// The signed-in cashier's shift on this device, as the shell and its menus
// read it: the active (open) shift, whether the current user's shifts have
// been loaded, and whether a load is running. Changing the user clears what
// was loaded and loads again; a signed-out state holds nothing.
class CashierShiftViewModel : public QObject {
    Q_OBJECT
public:
    // The open shift of a user on this device (none when there is none).
    using ActiveShiftReader = std::function<std::optional<CashierShift>(const QString& userId)>;

    // Reads `cashier_shifts` of the database for the device that deviceId names.
    CashierShiftViewModel(AppDatabase& database, std::function<QString()> deviceId, QObject* parent = nullptr);
    explicit CashierShiftViewModel(ActiveShiftReader reader, QObject* parent = nullptr);

    const std::optional<CashierShift>& activeShift() const { return active_; }
    bool hasActiveShift() const { return active_.has_value(); }
    bool isLoaded() const { return loaded_; }
    bool isLoading() const { return loading_; }
    const QString& userId() const { return userId_; }

    // Follows the signed-in user ("" when signed out): a new user is loaded
    // at once, the same user is left alone.
    void setCurrentUser(const QString& userId);
    // Loads the current user's shifts again (nothing while signed out).
    void refresh();

    // The two halves of a load, for loads that finish later: the first sets
    // the loading flag, the second stores the answer for that user (dropped
    // when the user changed meanwhile) and sets the loaded flag.
    void beginLoad();
    void finishLoad(const QString& userId, const std::optional<CashierShift>& active);

signals:
    void changed();

private:
    ActiveShiftReader reader_;
    QString userId_;
    std::optional<CashierShift> active_;
    bool loaded_ = false;
    bool loading_ = false;
};

}  // namespace qpos
