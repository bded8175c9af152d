#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QKeyEvent;

namespace qpos {

class SettingsViewModel;
struct StoreSettings;

// Lets a dialog or a small screen be driven from the keyboard. Enter and
// Escape are no shortcuts: Enter runs the primary action and Escape the
// cancel action whatever the store's enable_keyboard_shortcuts says. The
// bare letters (C cancels, S saves) and the key hints of label() work only
// while that setting is on (no settings loaded counts as off).
//
// The scope takes the keyboard focus once shown (unless a text field inside
// was given it) and sees the key presses of its descendants:
//   1. Enter / numpad Enter: the primary action, also while a text field has
//      the focus (the field then does not see the key); without a primary
//      action the key passes on;
//   2. Escape: the cancel action; while the setting is on the key is handled
//      in every case, while it is off it passes on when there is no cancel;
//   3. while a text input has the focus every other key stays the field's;
//   4. S: the save action (setting on only);
//   5. C: the cancel action when there is one; handled in every case
//      (setting on only).
// Only first key presses count: repeats and releases pass on, and modifiers
// are not looked at (Ctrl+S is S). A key the scope does not handle (no
// action for it, or another key) goes on to the enclosing widgets. Apart from
// Enter and Escape in a text field, the scope only sees keys that the focused
// descendant leaves unhandled (a focused push button keeps its own Enter).
//
// To wrap a dialog, make the scope the dialog's only child with the dialog's
// content as `child`: keys the scope passes on then reach the dialog (its
// default button, Escape to reject) as before.
class KeyboardActionScope : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // Takes over `child`. `settings` may be null (then the scope stays off);
    // the scope follows its changed().
    KeyboardActionScope(QWidget* child, SettingsViewModel* settings, Action primary = {}, Action cancel = {},
                        Action save = {}, QWidget* parent = nullptr);
    ~KeyboardActionScope() override;

    QWidget* child() const { return child_; }
    // The letter keys are handled now (the setting is on in the loaded settings).
    bool isActive() const { return active_; }

    // Whether enable_keyboard_shortcuts is on; no settings count as off.
    static bool shortcutsEnabled(const SettingsViewModel* settings);
    static bool shortcutsEnabled(const StoreSettings* settings);
    // "text (key)" while enable_keyboard_shortcuts is on, else the text:
    // label(s, "Cancel", "Esc") is "Cancel (Esc)".
    static QString label(const SettingsViewModel* settings, const QString& text, const QString& key);
    static QString label(const StoreSettings* settings, const QString& text, const QString& key);
    // Keeps the button's text at label(settings, text, key) as the settings change.
    static void bindLabel(QAbstractButton* button, SettingsViewModel* settings, const QString& text,
                          const QString& key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateActive();
    void takeFocusIfFree();
    // Runs the action and reports the key as handled; none leaves it unhandled.
    bool run(const Action& action);
    // The scope's answer to one key press: true when handled.
    bool handleKey(const QKeyEvent* event, bool textInputFocused);
    bool textInputFocused() const;

    QWidget* child_;
    QPointer<SettingsViewModel> settings_;
    Action primary_, cancel_, save_;
    bool active_ = false;
};

}  // namespace qpos
