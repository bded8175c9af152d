#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "presentation/screens/home/home_shell_hooks.h"

class QVBoxLayout;

namespace qpos {

class CashierShiftViewModel;
class PosViewModel;

// The body of cashier-like users: the cashier screen while POS is on, else
// the laundry board while laundry is on, else the module-unavailable panel.
// When the store sells at wholesale it asks once, after the open-shift
// dialog has closed and no shift load runs, whether to price at retail or
// at wholesale, and sets the cashier's pricing mode from the answer.
class CashierOperationalShell : public QWidget {
    Q_OBJECT
public:
    struct Flags {
        bool posOn = false;
        bool laundryOn = false;
        bool wholesaleOn = false;
        bool operator==(const Flags&) const = default;
    };

    CashierOperationalShell(Flags flags, PosViewModel* pos, CashierShiftViewModel* shifts, HomeShellBodies bodies,
                            QWidget* parent = nullptr);

    const Flags& flags() const { return flags_; }
    // New switches from the shell: the body follows; the price mode is
    // evaluated again but never asked twice.
    void setFlags(Flags flags);
    bool priceModeHandled() const { return handled_; }
    QWidget* body() const { return body_; }

    // Shows the prompt; `done` gets true for wholesale, false for retail, and
    // nothing when it was closed without a choice.
    static void showPriceModePicker(QWidget* context, std::function<void(std::optional<bool>)> done);

    static constexpr int kDialogWidth = 420;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildBody();
    void maybeHandlePriceModePrompt();
    void runWhenPriceModeDue();

    Flags flags_;
    QPointer<PosViewModel> pos_;
    QPointer<CashierShiftViewModel> shifts_;
    HomeShellBodies bodies_;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
    enum class BodyKind { none, pos, laundry, unavailable } kind_ = BodyKind::none;
    bool handled_ = false;
    bool shownOnce_ = false;
};

}  // namespace qpos
