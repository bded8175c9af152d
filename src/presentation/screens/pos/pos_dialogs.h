#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "viewmodels/pos_layout_rules.h"

class QWidget;

namespace qpos {

class ModalPanel;
class SettingsViewModel;

// The small dialogs of the cashier screen, drawn inside the window. Each
// calls `done` once when it closes; a dismissed dialog answers nothing or no.
namespace pos_dialogs {

enum class QuantityLayout {
    // "Cancel" right-aligned, then a full-width primary button (a tile tap,
    // a cart line).
    stacked,
    // "Cancel" and the primary button in one row (a long press).
    row,
};

// Asks for a quantity. "Add"/"Apply" answers the trimmed text as a number
// (nothing when it is not one); Enter and Escape act while keyboard
// shortcuts are on, and the labels then carry their keys.
ModalPanel* askQuantity(QWidget* host, const pos_rules::QuantityPrompt& prompt, const QString& primaryText,
                        QuantityLayout layout, SettingsViewModel* settings,
                        std::function<void(std::optional<double>)> done);

// "Clear current cart?": `done` gets true only for "Clear Cart".
ModalPanel* confirmClearCart(QWidget* host, SettingsViewModel* settings, std::function<void(bool)> done);

}  // namespace pos_dialogs
}  // namespace qpos
