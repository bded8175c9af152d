/*
 * Catches key presses through an application-wide event filter and turns them into search focus,
 * scans, cart edits or assigned actions. A press that belongs to the screen passes from the filter
 * to the key handler, where the first stage that accepts it consumes it and later stages never see
 * it. Function keys go one step further: their action id is queued, then resolved into an outcome
 * that opens a route, calls the flows or asks for confirmation. Cart changes go through the POS
 * view model, and the screen is held by a guarded pointer because answers and queued actions can
 * arrive after it is gone.
 */
#include "presentation/screens/pos/pos_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "presentation/screens/pos/pos_dialog_parts.h"
#include "presentation/screens/pos/pos_screen_flows.h"
#include "viewmodels/pos_shortcut_rules.h"
#include "viewmodels/pos_viewmodel.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/status_pill.h"
#include "widgets/wrap_layout.h"

namespace qpos {

// The screen becomes the QObject parent, so it deletes this object along with itself.
PosShortcuts::PosShortcuts(QWidget* screen, Dependencies deps)
    : QObject(screen), screen_(screen), deps_(std::move(deps)) {
    Q_ASSERT(deps_.pos);
    assignments_ = ShortcutService(deps_.preferences).loadAssignments();
    PosBarcodeScanner::Callbacks callbacks;
    callbacks.productFound = [this](const Product& p) { addProduct(p); };
    callbacks.showMessage = deps_.showMessage;
    callbacks.resetInput = [this] { resetSearch(); };
    // The scanner must exist before the filter goes in, since the key handler uses it without a
    // null check.
    scanner_ = new PosBarcodeScanner(*deps_.pos, screen, callbacks, deps_.clock, this);
    qApp->installEventFilter(this);
}

PosShortcuts::~PosShortcuts() = default;

void PosShortcuts::message(const QString& text) const { pos_ui::showMessage(deps_.showMessage, text); }

// A supplied callback has the last word: if it returns null, the screen is not searched for a
// field, so callers must check the result.
QLineEdit* PosShortcuts::searchField() const {
    if (deps_.searchField) return deps_.searchField();
    return pos_ui::searchFieldOf(screen_);
}

void PosShortcuts::focusSearch(bool selectAll) {
    QLineEdit* field = searchField();
    if (!field) return;
    field->setFocus(Qt::ShortcutFocusReason);
    if (selectAll)
        field->selectAll();
    else
        field->deselect();
}

void PosShortcuts::resetSearch() {
    if (QLineEdit* field = searchField()) field->clear();
    // The view model's search is cleared directly as well, so the filter goes away even when no
    // field was found.
    deps_.pos->setSearch(QString());
    focusSearch(false);
}

void PosShortcuts::submitSearch(const QString& text) { scanner_->submit(text); }

void PosShortcuts::addProduct(const Product& product) {
    if (deps_.addProduct) {
        deps_.addProduct(product);
        return;
    }
    if (product.hasVariants && deps_.flows && screen_) {
        deps_.flows->chooseVariant(screen_, product);
        return;
    }
    deps_.pos->addToCartWithQuantity(product, 1);
}

bool PosShortcuts::textFieldFocused() const { return pos_ui::isTextInput(QApplication::focusWidget()); }

// Returning false lets the event travel on to its receiver; returning true stops it there. The
// filter sees the events of the whole application, so presses outside the screen are let through
// first.
bool PosShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !screen_ || !screen_->isVisible()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != screen_ && !screen_->isAncestorOf(widget))) return false;
    if (ModalPanel::enclosing(widget)) return false;  // a dialog above the screen has the keys
    // Qt offers an ignored key press to the parent widgets as the same event object. If the search
    // field lets a key pass, its parent gets the same address with the field as previous receiver,
    // so the key is not decided twice. The stored event pointer is only compared, never
    // dereferenced, as the event may no longer exist.
    if (event == lastEvent_ && lastReceiver_) {
        auto* previous = qobject_cast<QWidget*>(lastReceiver_.data());
        if (previous && previous != widget && widget->isAncestorOf(previous)) return false;  // the same press, climbing
    }
    lastEvent_ = event;
    lastReceiver_ = watched;
    return handleKeyPress(static_cast<QKeyEvent*>(event));
}

bool PosShortcuts::handleKeyPress(const QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
    const bool inText = textFieldFocused();
    if (isSearchFocusKey(event->key(), event->modifiers(), inText)) {
        focusSearch(true);
        return true;
    }
    // A scanner is no shortcut: its codes are read whatever the setting says.
    if (scanner_->handleKey(event, inText)) return true;
    if (!KeyboardActionScope::shortcutsEnabled(deps_.settings)) return false;
    if (handleNumpad(event)) return true;
    const QString name = functionKeyName(event->key());
    if (name.isEmpty()) return false;
    const QString id = assignments_.value(name, QStringLiteral("none"));
    if (id == QLatin1String("none")) return false;
    // The action runs from the event loop after this press has been delivered, so a dialog it
    // opens does not start inside the event filter. The key counts as handled at once, whatever
    // the action then does.
    QPointer<PosShortcuts> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (self) self->runAction(id);
    });
    return true;
}

bool PosShortcuts::handleNumpad(const QKeyEvent* event) {
    PosViewModel& pos = *deps_.pos;
    const NumpadAction action =
        numpadActionFor(event->key(), event->modifiers(), textFieldFocused(), pos.cart().isEmpty());
    if (action == NumpadAction::none) return false;
    const int index =
        numpadLineIndex(deps_.selectedCartIndex ? deps_.selectedCartIndex() : -1, static_cast<int>(pos.cart().size()));
    // The line is copied, so the updates and the later dialog answers do not depend on a reference
    // into a cart that may change. For example, a line of 3 is sent on as 4 for increase and 2 for
    // decrease.
    const CartItem line = pos.cart().at(index);
    switch (action) {
    case NumpadAction::increase: pos.updateQuantity(line.product, line.variantName, line.quantity + 1); break;
    case NumpadAction::decrease: pos.updateQuantity(line.product, line.variantName, line.quantity - 1); break;
    case NumpadAction::editQuantity:
        if (deps_.editQuantity) deps_.editQuantity(line);
        break;
    case NumpadAction::remove: {
        QPointer<QWidget> shown(screen_);
        PosViewModel* vm = deps_.pos;
        pos_ui::ask(screen_, deps_.settings,
                    {.objectName = QStringLiteral("removeCartItemDialog"),
                     .title = QStringLiteral("Remove Item"),
                     .text = QStringLiteral("Remove ") + line.product.name + QStringLiteral(" from cart?"),
                     .confirmText = QStringLiteral("Remove")},
                    [shown, vm, line](bool confirmed) {
                        // Removal goes by product id and variant name instead of the index, which
                        // could point at another line if the cart changed while the question was
                        // open.
                        if (confirmed && shown) vm->removeFromCart(line.product.id, line.variantName);
                    });
        break;
    }
    case NumpadAction::none: break;
    }
    return true;
}

void PosShortcuts::runAction(const QString& actionId) {
    if (!screen_) return;
    PosViewModel& pos = *deps_.pos;
    const ShortcutOutcome o = shortcutOutcomeFor(actionId, pos.cart().isEmpty(), pos.lastTransactionId().has_value());
    QPointer<PosShortcuts> self(this);
    // The search field takes the focus back unless a dialog is open above
    // the screen (it gives the focus back itself when it closes).
    auto focusAfter = [self, o] {
        if (!self || !o.focusAfter || !self->screen_) return;
        for (const ModalPanel* panel : self->screen_->window()->findChildren<ModalPanel*>())
            if (!panel->isClosed()) return;
        self->focusSearch(false);
    };
    using Kind = ShortcutOutcome::Kind;
    // Cases that break reach the focus return at the end; cases that return skip it, because the
    // focus belongs elsewhere or is handled later.
    switch (o.kind) {
    case Kind::notHandled: return;
    case Kind::focusSearch: focusSearch(true); return;
    case Kind::message: message(o.text); break;
    case Kind::openRoute:
        if (deps_.openRoute) deps_.openRoute(o.route, {});
        return;
    case Kind::holdOrder:
        if (deps_.flows) deps_.flows->payLater(screen_);
        break;
    case Kind::payment:
        if (deps_.flows) deps_.flows->checkout(screen_, true);
        break;
    case Kind::printReceipt:
        // The dereference relies on this outcome being chosen only when a last transaction exists,
        // which was passed in above.
        if (deps_.openRoute) deps_.openRoute(o.route, *pos.lastTransactionId());
        return;
    case Kind::toggleFullScreen:
        if (deps_.toggleFullScreen) deps_.toggleFullScreen();
        break;
    case Kind::confirmClear:
    case Kind::logout: {
        const bool logout = o.kind == Kind::logout;
        pos_ui::ask(screen_, deps_.settings,
                    {.objectName = QStringLiteral("confirmShortcutDialog"),
                     .title = QStringLiteral("Confirm Shortcut"),
                     .text = o.text,
                     .keyLabels = false},
                    [self, logout, focusAfter](bool confirmed) {
                        if (confirmed && self && self->screen_) {
                            if (logout) {
                                if (self->deps_.logout) self->deps_.logout();
                            } else {
                                self->deps_.pos->clearCart();
                            }
                        }
                        // Runs on yes and on no, so cancelling also gives the search field its
                        // focus back.
                        focusAfter();
                    });
        return;
    }
    }
    focusAfter();
}

QWidget* buildShortcutLegend(const ShortcutAssignments& assignments, QWidget* parent) {
    auto* legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("posShortcutLegend"));
    auto* wrap = new WrapLayout(6, 6, legend);
    wrap->setContentsMargins(0, 0, 0, 0);
    // Each pair holds a key and its label: F9 with Payment gives the chip text "F9 Payment" and
    // the object name posShortcutChip_F9.
    for (const auto& [key, label] : shortcutLegend(assignments)) {
        QLabel* chip = statusPill(key + QLatin1Char(' ') + label, StatusTone::primary, legend, PillSize::small);
        chip->setObjectName(QStringLiteral("posShortcutChip_") + key);
        chip->setToolTip(label);
        wrap->addWidget(chip);
    }
    return legend;
}

// The caller may keep the returned pointer but must not outlive the screen with it, since the
// screen owns the object.
PosShortcuts* installPosScanner(QWidget* screen, PosShortcuts::Dependencies deps) {
    return new PosShortcuts(screen, std::move(deps));
}

}  // namespace qpos
