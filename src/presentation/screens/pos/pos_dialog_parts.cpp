/*
 * Builds the widgets that the POS dialogs have in common and runs the two-button question. ask()
 * lays out title, text and buttons in a content widget, wraps it in a KeyboardActionScope and
 * hands that to openPanel(), which picks the panel class and opens it. Buttons and keys end in the
 * same accept or reject call on the panel, and the caller hears the result through the panel's
 * finished signal. The rest are stateless helpers for labels, messages, the search field and focus
 * checks.
 */
#include "presentation/screens/pos/pos_dialog_parts.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "utils/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/literal_text.h"

namespace qpos::pos_ui {

namespace {

// A dialog that a tap on the dimmed barrier leaves open.
class StickyPanel : public ModalPanel {
public:
    using ModalPanel::ModalPanel;

protected:
    // The press beside the panel is accepted and ends here, so neither ModalPanel's own handler
    // nor a parent widget gets to act on it.
    void mousePressEvent(QMouseEvent* event) override {
        if (!panelRect().contains(event->position().toPoint())) {
            event->accept();
            return;
        }
        ModalPanel::mousePressEvent(event);
    }
};

}  // namespace

QLabel* label(const QString& text, TextStyle style, int weight, TextTone tone, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    setTextStyle(l, style, weight, tone);
    return l;
}

QLabel* text(const QString& value, TextStyle style, int weight, bool muted, QWidget* parent) {
    return label(value, style, weight, muted ? TextTone::muted : TextTone::onSurface, parent);
}

// The name takes the spare width, which pushes the amount to the right edge. Both labels are
// children of the row, so the pointers handed back are valid only as long as the row lives.
QWidget* amountRow(const QString& name, QLabel*& nameLabel, QLabel*& amount, bool emphasised, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    nameLabel = label(name, TextStyle::bodyMedium, emphasised ? 800 : 500,
                      emphasised ? TextTone::accent : TextTone::muted, row);
    h->addWidget(nameLabel, 1);
    amount = label({}, emphasised ? TextStyle::titleMedium : TextStyle::bodyMedium, emphasised ? 800 : 600,
                   emphasised ? TextTone::accent : TextTone::onSurface, row);
    // label() switches word wrap on; an amount has to stay on one line.
    amount->setWordWrap(false);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(amount);
    return row;
}

// With a null icon, or a button that is not an AppButton, only the text changes and the glyph
// stays as it was.
void setButtonText(QPushButton* button, const QString& text, const char* icon) {
    setLiteralText(button, text);
    if (auto* b = qobject_cast<AppButton*>(button); b && icon) b->setGlyph(icon);
}

ModalPanel* openPanel(QWidget* host, QWidget* content, const QString& objectName, int width, bool dismissOnBarrier,
                      ModalPanel::Placement placement) {
    ModalPanel* panel =
        dismissOnBarrier ? new ModalPanel(host, content, placement) : new StickyPanel(host, content, placement);
    panel->setObjectName(objectName);
    // The same width means different things: a centred dialog gets it as its content width, any
    // other placement only as an upper limit.
    if (placement == ModalPanel::Placement::centredDialog)
        panel->setContentWidth(width);
    else
        panel->setSheetMaxWidth(width);
    panel->open();
    return panel;
}

ModalPanel* ask(QWidget* host, SettingsViewModel* settings, const Question& q,
                std::function<void(bool confirmed)> answered) {
    auto* content = new QWidget;
    content->setObjectName(q.objectName + QStringLiteral("Content"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(text(q.title, TextStyle::titleLarge, 800, false, content));
    if (!q.text.isEmpty()) v->addWidget(text(q.text, TextStyle::bodyMedium, 400, false, content));
    auto* cancel =
        new AppButton(AppButton::Role::text, q.objectName + QStringLiteral("Cancel"), q.cancelText, nullptr, content);
    auto* confirm = new AppButton(AppButton::Role::filled, q.objectName + QStringLiteral("Confirm"), q.confirmText,
                                  q.confirmIcon, content);
    // Without key labels the buttons keep the plain texts they were built with; the scope below is
    // still created, so the key actions do not depend on this flag.
    if (q.keyLabels) {
        KeyboardActionScope::bindLabel(cancel, settings, q.cancelText, QStringLiteral("Esc"));
        KeyboardActionScope::bindLabel(confirm, settings, q.confirmText, q.confirmKey);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    v->addLayout(row);

    // The scope needs its callbacks before the panel exists, so they share a holder that is empty
    // now and filled once openPanel() returns. The QPointer in it turns null when the panel is
    // destroyed, and a late click or key then does nothing.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    auto yes = [guard] {
        if (*guard) (*guard)->accept();
    };
    auto no = [guard] {
        if (*guard) (*guard)->reject();
    };
    // The third action is filled only for a confirmKey of exactly "S"; with the default "Enter" it
    // stays empty and only the first action confirms.
    const bool saveKey = q.confirmKey == QLatin1String("S");
    auto* scope = new KeyboardActionScope(content, settings, yes, no,
                                          saveKey ? KeyboardActionScope::Action(yes) : KeyboardActionScope::Action());
    QObject::connect(confirm, &QPushButton::clicked, content, yes);
    QObject::connect(cancel, &QPushButton::clicked, content, no);
    *guard = openPanel(host, scope, q.objectName, 420);
    // The answer is taken from the panel's result, not from the buttons, so a close that never
    // touched them still reports, as false.
    QObject::connect(*guard, &ModalPanel::finished, *guard, [answered](int result) {
        if (answered) answered(result == ModalPanel::Accepted);
    });
    return *guard;
}

void showMessage(const QString& message) { AppMessenger::showSnackBar(message, SnackBarStyle::Normal, 4000); }

void showMessage(const std::function<void(const QString&)>& sink, const QString& text) {
    if (sink)
        sink(text);
    else
        showMessage(text);
}

// The exact name wins over a loose match anywhere in the tree. Otherwise the first line edit with
// "search" in its name in any letter case is taken, for example "customerSearch".
QLineEdit* searchFieldOf(QWidget* screen) {
    if (!screen) return nullptr;
    if (auto* named = screen->findChild<QLineEdit*>(QStringLiteral("posSearchField"))) return named;
    for (QLineEdit* edit : screen->findChildren<QLineEdit*>())
        if (edit->objectName().contains(QStringLiteral("search"), Qt::CaseInsensitive)) return edit;
    return nullptr;
}

// A read-only field, a combo box that cannot be edited and a null widget all count as no text
// input.
bool isTextInput(const QWidget* w) {
    if (!w) return false;
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* edit = qobject_cast<const QTextEdit*>(w)) return !edit->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return false;
}

}  // namespace qpos::pos_ui
