#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "models/user.h"

namespace qpos {

class AppTextField;
class CashierShiftViewModel;
class Clock;
class ModalPanel;
class SettingsViewModel;

// "Open Cashier Shift": the signed-in cashier's opening cash, expected hours
// and notes. "Start Shift" refuses a missing or negative opening cash and
// keeps the dialog (with what was typed) on every refusal, a message from
// the shift view model included; the dialog closes once the shift is open.
class OpenShiftDialog : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        CashierShiftViewModel* shifts = nullptr;
        SettingsViewModel* settings = nullptr;
        std::function<bool(const QString& permission)> can;  // none: every right is held
        std::function<std::optional<User>()> currentUser;
        const Clock* clock = nullptr;                     // default: the system clock
        std::function<void(const QString&)> showMessage;  // default: the message bar
    };

    static constexpr const char* kNoRight = "You do not have permission to open a shift.";
    static constexpr const char* kBadOpeningCash = "Enter a valid opening cash amount.";
    static constexpr const char* kOpened = "Shift opened successfully.";

    OpenShiftDialog(Dependencies deps, User user, QWidget* parent = nullptr);

    // Without "shift.open" shows kNoRight and answers false; with nobody
    // signed in answers false; otherwise opens the dialog over the host's
    // window (a tap beside it does not close it). `done` is called once with
    // whether a shift was opened.
    static ModalPanel* open(QWidget* host, Dependencies deps, std::function<void(bool opened)> done);

    AppTextField* openingCashField() const { return openingCash_; }
    AppTextField* hoursField() const { return hours_; }
    AppTextField* notesField() const { return notes_; }
    // "Start Shift": true when the shift was opened.
    bool start();

signals:
    void opened();
    void cancelled();

private:
    void message(const QString& text) const;

    Dependencies deps_;
    User user_;
    AppTextField* openingCash_;
    AppTextField* hours_;
    AppTextField* notes_;
};

}  // namespace qpos
