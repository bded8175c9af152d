#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "presentation/screens/pos/pos_barcode_scanner.h"
#include "services/shortcut_service.h"

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace qpos {

struct CartItem;
class PosScreenFlows;
class PosViewModel;
class PreferenceStore;
class SettingsViewModel;

// The keyboard of the POS screen. Every key press that reaches the screen
// (its own focus or any control inside it, but not a dialog above it) runs
// through, in this order:
//   1. the search keys F2 and Control+F (always), "/" and the numpad divide
//      key (outside text fields): the search field takes the focus, its
//      text selected;
//   2. the barcode scanner's key buffer (outside text fields), whatever the
//      settings say: a scan is never lost to the focus being elsewhere;
//   3. nothing more while enable_keyboard_shortcuts is off or the settings
//      are not loaded;
//   4. the numpad keys on the highlighted cart line (outside text fields);
//   5. the function keys F1-F12 as this device assigns them (loaded once,
//      when installed), also while a text field has the focus.
// The keys are seen before the focused control, so a scan typed while the
// product grid has the focus still reaches the cart. Only first key presses
// count; repeats and releases pass on.
class PosShortcuts : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        PosViewModel* pos = nullptr;  // required
        SettingsViewModel* settings = nullptr;
        PosScreenFlows* flows = nullptr;         // payment and hold order
        PreferenceStore* preferences = nullptr;  // the device's function-key map (none: the defaults)
        const Clock* clock = nullptr;
        std::function<void(const QString& route, const QVariant& argument)> openRoute;
        std::function<void()> logout;                          // signs out; the application then shows "/login"
        std::function<void(const QString& text)> showMessage;  // default: the message bar for 4 s

        // What the screen offers (each may be left empty):
        // the product search field (default: a QLineEdit of the screen named
        // "posSearchField", else the first whose name contains "search");
        std::function<QLineEdit*()> searchField;
        // the highlighted cart line, -1 for none;
        std::function<int()> selectedCartIndex;
        // the quantity dialog for a line;
        std::function<void(const CartItem& line)> editQuantity;
        std::function<void()> toggleFullScreen;
        // a scanned product, handled like a tap on its tile (variants and
        // quantity input). Default: the variant dialog of the flows for a
        // product with variants, else one unit into the cart.
        std::function<void(const Product&)> addProduct;
    };

    PosShortcuts(QWidget* screen, Dependencies deps);
    ~PosShortcuts() override;

    // One key press of the screen; true when it was handled.
    bool handleKeyPress(const QKeyEvent* event);
    // Runs an assigned action as its function key would.
    void runAction(const QString& actionId);
    // The search field's submit: the text is looked up like a scan.
    void submitSearch(const QString& text);

    PosBarcodeScanner& scanner() { return *scanner_; }
    const ShortcutAssignments& assignments() const { return assignments_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* searchField() const;
    void focusSearch(bool selectAll);
    void resetSearch();
    bool textFieldFocused() const;
    bool handleNumpad(const QKeyEvent* event);
    void message(const QString& text) const;
    void addProduct(const Product& product);

    QPointer<QWidget> screen_;
    Dependencies deps_;
    ShortcutAssignments assignments_;
    PosBarcodeScanner* scanner_;
    // The event and receiver last decided: the same event climbing to the
    // receiver's parents is not decided again.
    const QEvent* lastEvent_ = nullptr;
    QPointer<QObject> lastReceiver_;
};

// The legend under the search field while keyboard shortcuts are on: a chip
// "F9 Payment" for each of F2, F6, F9, F10 and F11 that has an action, with
// the label as its tooltip, wrapping 6 pixels apart.
QWidget* buildShortcutLegend(const ShortcutAssignments& assignments, QWidget* parent = nullptr);

// Attaches the scanner and the keys to a POS screen (they live as long as
// the screen) and answers them; the screen's search field submit should call
// submitSearch.
PosShortcuts* installPosScanner(QWidget* screen, PosShortcuts::Dependencies deps);

}  // namespace qpos
