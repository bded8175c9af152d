/*
 * Wraps a child widget so that Enter runs a primary action, Escape a cancel action and, with
 * shortcuts switched on in the settings, S and C save and cancel. Keys arrive by two ways: the
 * event filter on the application catches Enter and Escape bound for a text field inside, and
 * keyPressEvent gets what the focused widget left unhandled. Both end in handleKey, whose result
 * says whether the key was used up. The scope draws the focus to itself when shown, unless a text
 * field inside has it.
 */
#include "widgets/keyboard_action_scope.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "models/store_settings.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

namespace {

// A widget the user types text into.
bool isTextInput(const QWidget* w) {
    if (!w) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return false;
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

KeyboardActionScope::KeyboardActionScope(QWidget* child, SettingsViewModel* settings, Action primary, Action cancel,
                                         Action save, QWidget* parent)
    : QWidget(parent),
      child_(child),
      settings_(settings),
      primary_(std::move(primary)),
      cancel_(std::move(cancel)),
      save_(std::move(save)) {
    setObjectName(QStringLiteral("keyboardActionScope"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) layout->addWidget(child_);
    setFocusPolicy(Qt::StrongFocus);
    // Enter and Escape reach the scope before a text field inside takes them.
    qApp->installEventFilter(this);
    if (settings_) connect(settings_, &SettingsViewModel::changed, this, &KeyboardActionScope::updateActive);
    updateActive();
}

KeyboardActionScope::~KeyboardActionScope() {
    // The application object may already be gone when a scope is destroyed late.
    if (qApp) qApp->removeEventFilter(this);
}

bool KeyboardActionScope::shortcutsEnabled(const StoreSettings* settings) {
    return settings && settings->enableKeyboardShortcuts;
}

bool KeyboardActionScope::shortcutsEnabled(const SettingsViewModel* settings) {
    return settings && settings->settings() && shortcutsEnabled(&*settings->settings());
}

QString KeyboardActionScope::label(const StoreSettings* settings, const QString& text, const QString& key) {
    return shortcutsEnabled(settings) ? QStringLiteral("%1 (%2)").arg(text, key) : text;
}

QString KeyboardActionScope::label(const SettingsViewModel* settings, const QString& text, const QString& key) {
    return shortcutsEnabled(settings) ? QStringLiteral("%1 (%2)").arg(text, key) : text;
}

void KeyboardActionScope::bindLabel(QAbstractButton* button, SettingsViewModel* settings, const QString& text,
                                    const QString& key) {
    if (!button) return;
    button->setText(label(settings, text, key));
    if (!settings) return;
    // The button is the connection's context, so the connection ends with it; a settings object
    // that is gone reads as null and gives the plain text.
    QPointer<SettingsViewModel> source(settings);
    connect(settings, &SettingsViewModel::changed, button,
            [button, source, text, key] { button->setText(label(source.data(), text, key)); });
}

void KeyboardActionScope::updateActive() {
    const bool on = shortcutsEnabled(settings_.data());
    if (on == active_) return;
    active_ = on;
    // During construction the scope is not visible yet and showEvent takes the focus later; this
    // covers shortcuts switched on while it is shown.
    if (on && isVisible()) takeFocusIfFree();
}

void KeyboardActionScope::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the window is activated, so that its first focus goes here
    // rather than to the first widget of the tab chain.
    takeFocusIfFree();
}

void KeyboardActionScope::takeFocusIfFree() {
    if (!isVisible()) return;
    // A text field inside that was given the focus keeps it; any other focus
    // moves to the scope so that Enter confirms.
    const QWidget* focused = window()->focusWidget();
    if (focused && focused != this && isAncestorOf(focused) && isTextInput(focused)) return;
    setFocus(Qt::OtherFocusReason);
}

bool KeyboardActionScope::textInputFocused() const {
    const QWidget* focused = window()->focusWidget();
    return focused && focused != this && isAncestorOf(focused) && isTextInput(focused);
}

bool KeyboardActionScope::run(const Action& action) {
    if (!action) return false;
    // A copy: the action may close the dialog and delete this scope.
    const Action call = action;
    call();
    return true;
}

// Returns true when the key is used up. Enter and Escape work with shortcuts off too; S and C need
// them on and no text field focused, so that typing them still enters letters.
bool KeyboardActionScope::handleKey(const QKeyEvent* event, bool textFocused) {
    // Holding a key down runs its action once, not at each repeat.
    if (event->isAutoRepeat()) return false;
    const int key = event->key();
    if (isEnter(key)) return run(primary_);
    if (key == Qt::Key_Escape) {
        const bool ran = run(cancel_);
        // When ran is true active_ is not read, which matters because the action may have deleted
        // this scope. Without a cancel action, Escape is still used up while shortcuts are on, and
        // is passed on otherwise.
        return ran || active_;
    }
    if (!active_ || textFocused) return false;
    if (key == Qt::Key_S) return run(save_);
    if (key == Qt::Key_C) {
        // C is used up even without a cancel action, unlike S without a save action.
        run(cancel_);
        return true;
    }
    return false;
}

bool KeyboardActionScope::eventFilter(QObject* watched, QEvent* event) {
    // Enter and Escape reach the scope before a text field inside takes them.
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys for other widgets take their normal way and come to keyPressEvent if the widget ignores
    // them.
    if (!widget || !isTextInput(widget) || !isAncestorOf(widget)) return false;
    // Of nested scopes the innermost one answers.
    for (QWidget* w = widget->parentWidget(); w && w != this; w = w->parentWidget()) {
        if (qobject_cast<KeyboardActionScope*>(w)) return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Other keys go on to the field. With a primary action set, Enter in a multi-line field runs
    // it instead of adding a line.
    if (!isEnter(key->key()) && key->key() != Qt::Key_Escape) return false;
    return handleKey(key, true);
}

void KeyboardActionScope::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event, textInputFocused()))
        event->accept();
    else
        event->ignore();
}

}  // namespace qpos
