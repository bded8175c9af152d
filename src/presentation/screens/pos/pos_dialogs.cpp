/*
 * Builds the cashier's quantity prompt and the clear-cart question and turns each into a single
 * callback. Both lay out their content and pass it to openAnswering(), which wires buttons and
 * keys, opens the panel and reports its closing. A shared Answer sits between the two paths:
 * confirming gives the real value first, and closing then offers a fallback that counts only if
 * nothing was given before. The order of those two steps is what keeps a confirmed value from
 * being lost.
 */
#include "presentation/screens/pos/pos_dialogs.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "widgets/app_button.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos::pos_dialogs {

namespace {

QLabel* text(const QString& s, TextStyle style, int weight, bool muted, QWidget* parent) {
    auto* l = new QLabel(s, parent);
    l->setWordWrap(true);
    const ColorTokens& t = currentTokens();
    setTextStyle(l, style, weight, muted ? TextTone::muted : TextTone::onSurface);
    return l;
}

// One answer per dialog, however it closes.
template <typename T>
struct Answer {
    // The callback may be empty; the answer is then dropped.
    std::function<void(T)> done;
    bool given = false;
    // The first value wins. Confirming a quantity of 3 gives 3, and the closing that follows gives
    // nullopt, which is ignored. The flag is set before the callback runs, so a callback that
    // itself closes the dialog cannot cause a second answer.
    void give(T value) {
        if (given) return;
        given = true;
        if (done) done(std::move(value));
    }
};

// Opens the content in the key scope: the primary button (Enter) runs
// `yes` and accepts, the cancel button (Escape) rejects; `closed` runs once
// the dialog closes, however it closes.
ModalPanel* openAnswering(QWidget* host, QWidget* content, const QString& name, int width, SettingsViewModel* settings,
                          QAbstractButton* primary, QAbstractButton* cancel, std::function<void()> yes,
                          std::function<void()> closed) {
    // Filled only after the panel is open, because the scope that goes into the panel already
    // needs the callbacks. Once the panel is gone the pointer reads null and the callbacks leave
    // it alone.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    // yes has to run before the panel is accepted: accepting leads to finished and so to closed,
    // whose fallback would otherwise be given first and win.
    auto accept = [guard, yes] {
        if (yes) yes();
        if (*guard) (*guard)->accept();
    };
    auto reject = [guard] {
        if (*guard) (*guard)->reject();
    };
    auto* scope = new KeyboardActionScope(content, settings, accept, reject);
    QObject::connect(primary, &QAbstractButton::clicked, content, accept);
    QObject::connect(cancel, &QAbstractButton::clicked, content, reject);
    // Return pressed inside the first line edit confirms too, whatever the key scope does. Should
    // both react to one key press, yes runs twice, which Answer tolerates. Content without a line
    // edit skips this.
    if (auto* field = content->findChild<QLineEdit*>())
        QObject::connect(field, &QLineEdit::returnPressed, content, accept);
    *guard = ModalPanel::openCentred(host, scope, name, width);
    // Runs after confirming as well as after cancelling, so closed must be harmless when an answer
    // was already given.
    QObject::connect(*guard, &ModalPanel::finished, *guard, [closed] {
        if (closed) closed();
    });
    return *guard;
}

}  // namespace

// The field starts with the prompt's text, and its content is read only at the moment of
// confirming. Confirming closes the dialog even when the text is not a number; the caller then
// gets nullopt, the same as for a cancel.
ModalPanel* askQuantity(QWidget* host, const pos_rules::QuantityPrompt& prompt, const QString& primaryText,
                        QuantityLayout layout, SettingsViewModel* settings,
                        std::function<void(std::optional<double>)> done) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("posQuantityContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* title = text(prompt.title, TextStyle::titleLarge, 800, false, content);
    title->setObjectName(QStringLiteral("posQuantityTitle"));
    v->addWidget(title);
    auto* caption = text(prompt.fieldLabel, TextStyle::bodySmall, 600, true, content);
    caption->setObjectName(QStringLiteral("posQuantityLabel"));
    v->addWidget(caption);
    auto* field = new QLineEdit(prompt.startText, content);
    field->setObjectName(QStringLiteral("posQuantityField"));
    field->setAccessibleName(prompt.fieldLabel);
    field->setInputMethodHints(prompt.decimals ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
    // The C locale fixes the point as decimal separator on every system, so "1.25" is valid and
    // typed the same everywhere. Standard notation refuses "1e3", and a seventh decimal place
    // cannot be typed.
    if (prompt.decimals) {
        auto* validator = new QDoubleValidator(0, 1e12, 6, field);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        field->setValidator(validator);
    }
    v->addWidget(field);
    if (!prompt.help.isEmpty()) {
        auto* help = text(prompt.help, TextStyle::bodySmall, 400, true, content);
        help->setObjectName(QStringLiteral("posQuantityHelp"));
        v->addWidget(help);
    }
    // Both buttons start without text; bindLabel() below supplies it.
    auto* cancel =
        new AppButton(AppButton::Role::text, QStringLiteral("posQuantityCancel"), QString(), nullptr, content);
    auto* primary =
        new AppButton(AppButton::Role::filled, QStringLiteral("posQuantityConfirm"), QString(), nullptr, content);
    KeyboardActionScope::bindLabel(cancel, settings, QStringLiteral("Cancel"), QStringLiteral("Esc"));
    KeyboardActionScope::bindLabel(primary, settings, primaryText, QStringLiteral("Enter"));
    if (layout == QuantityLayout::stacked) {
        auto* h = new QHBoxLayout;
        h->addStretch(1);
        h->addWidget(cancel);
        v->addLayout(h);
        v->addWidget(primary);
    } else {
        auto* h = new QHBoxLayout;
        h->setSpacing(8);
        h->addWidget(cancel);
        h->addWidget(primary, 1);
        v->addLayout(h);
    }
    // Shared by the two callbacks below, so that they see the same given flag and it outlives this
    // function.
    auto answer = std::make_shared<Answer<std::optional<double>>>();
    answer->done = std::move(done);
    QPointer<QLineEdit> fieldGuard(field);
    ModalPanel* panel = openAnswering(
        host, content, QStringLiteral("posQuantityDialog"), 360, settings, primary, cancel,
        [answer, fieldGuard] {
            answer->give(fieldGuard ? pos_rules::typedQuantity(fieldGuard->text()) : std::nullopt);
        },
        [answer] { answer->give(std::nullopt); });
    // Deferred to the next turn of the event loop, when the panel is already open and the field
    // can take the focus. Selecting the text lets typing replace it: with "1" in the field,
    // pressing 3 gives "3" and not "13". The timer is bound to the field and does not fire once
    // that is destroyed.
    QTimer::singleShot(0, field, [fieldGuard] {
        if (!fieldGuard) return;
        fieldGuard->setFocus(Qt::PopupFocusReason);
        fieldGuard->selectAll();
    });
    return panel;
}

// Clear Cart gives true before the panel closes, and the false that follows is ignored; Cancel,
// Escape or any other closing leaves false as the first and only answer.
ModalPanel* confirmClearCart(QWidget* host, SettingsViewModel* settings, std::function<void(bool)> done) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(text(QStringLiteral("Clear current cart?"), TextStyle::titleLarge, 800, false, content));
    v->addWidget(text(QStringLiteral("This will remove all items from the current sale."), TextStyle::bodyMedium, 400,
                      false, content));
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("clearCartCancel"), QString(), nullptr, content);
    auto* confirm =
        new AppButton(AppButton::Role::filled, QStringLiteral("clearCartConfirm"), QString(), nullptr, content);
    KeyboardActionScope::bindLabel(cancel, settings, QStringLiteral("Cancel"), QStringLiteral("Esc"));
    KeyboardActionScope::bindLabel(confirm, settings, QStringLiteral("Clear Cart"), QStringLiteral("Enter"));
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(cancel);
    h->addWidget(confirm);
    v->addLayout(h);
    auto answer = std::make_shared<Answer<bool>>();
    answer->done = std::move(done);
    return openAnswering(
        host, content, QStringLiteral("clearCartDialog"), 380, settings, confirm, cancel,
        [answer] { answer->give(true); }, [answer] { answer->give(false); });
}

}  // namespace qpos::pos_dialogs
