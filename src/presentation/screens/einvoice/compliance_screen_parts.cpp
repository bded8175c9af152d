/*
 * Assembles the cards, rows, panels and dialogs that the compliance screens are made of. The
 * functions keep no state between calls. The builders return one new widget, and widgets handed to
 * them (cards, a panel's action and content, a row's trailing buttons) are adopted through its
 * layouts, so callers can create those without a parent. The two dialogs pass a finished widget
 * tree to ModalPanel and return before the user has answered; the outcome arrives through the
 * button connections.
 */
#include "presentation/screens/einvoice/compliance_screen_parts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "utils/app_theme.h"
#include "widgets/app_card.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos::compliance_parts {

// The value label's object name is the card's plus "Value": "eInvoiceCard0" gives
// "eInvoiceCard0Value". On a phone `width` is ignored.
QWidget* statusCard(const QString& caption, const QString& value, int width, bool phone, const QString& objectName,
                    QWidget* parent) {
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(themedLabel(caption, TextStyle::bodySmall, 500, true, inner));
    auto* valueLabel = themedLabel(value, TextStyle::titleMedium, 700, false, inner);
    valueLabel->setObjectName(objectName + QStringLiteral("Value"));
    // Two text lines plus 12 pixels of slack: a line spacing of 20 allows 2 * 20 + 12 = 52 pixels,
    // so a long value can't stretch the card further.
    valueLabel->setMaximumHeight(QFontMetrics(valueLabel->font()).lineSpacing() * 2 + 12);
    v->addWidget(valueLabel);
    auto* card = new AppCard(inner, parent);
    card->setObjectName(objectName);
    if (phone)
        card->setMinimumWidth(0);
    else
        card->setFixedWidth(width);
    card->setSizePolicy(phone ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Preferred);
    return card;
}

// The strip becomes the parent of each card, so deleting the strip deletes the cards too.
QWidget* cardStrip(const QList<QWidget*>& cards, bool phone, QWidget* parent) {
    auto* strip = new QWidget(parent);
    // The two layout classes are unrelated pointer types to the conditional operator; casting one
    // branch to QLayout* gives it a common type.
    QLayout* wrap = phone ? static_cast<QLayout*>(new QVBoxLayout(strip)) : new WrapLayout(12, 12, strip);
    wrap->setSpacing(12);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (QWidget* c : cards) {
        c->setParent(strip);
        wrap->addWidget(c);
    }
    return strip;
}

// An empty subtitle, a null action and a null content are each left out, so they leave no gap. The
// title column takes the spare width, which pushes the action to the right edge.
QWidget* panelCard(const QString& title, const QString& subtitle, QWidget* action, QWidget* content, QWidget* parent) {
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(themedLabel(title, TextStyle::titleMedium, 700, false, inner));
    if (!subtitle.isEmpty()) titles->addWidget(themedLabel(subtitle, TextStyle::bodySmall, 400, true, inner));
    head->addLayout(titles, 1);
    if (action) head->addWidget(action, 0, Qt::AlignTop);
    // The head layout has no parent widget until this call, which is also what makes `inner` the
    // parent of the action.
    v->addLayout(head);
    if (content) v->addWidget(content);
    return new AppCard(inner, parent);
}

// An empty detail adds no label. The icon stays level with the title, while the trailing widgets
// are centred on the whole row in list order.
QWidget* rowTile(const char* icon, const QString& title, const QString& detail, const QList<QWidget*>& trailing,
                 QWidget* parent) {
    auto* tile = new QWidget(parent);
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(12);
    auto* glyph = new QLabel(iconText(icon), tile);
    glyph->setFont(iconFont(22));
    setTextTone(glyph, TextTone::primary);
    h->addWidget(glyph, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(title, TextStyle::bodyMedium, 700, false, tile));
    if (!detail.isEmpty()) {
        auto* d = themedLabel(detail, TextStyle::bodySmall, 400, true, tile);
        // With a line spacing of 16 the cap is 2 * 16 + 4 = 36 pixels.
        d->setMaximumHeight(QFontMetrics(d->font()).lineSpacing() * 2 + 4);
        texts->addWidget(d);
    }
    h->addLayout(texts, 1);
    for (QWidget* w : trailing) {
        w->setParent(tile);
        h->addWidget(w, 0, Qt::AlignVCenter);
    }
    return tile;
}

QWidget* emptyText(const QString& text, QWidget* parent) {
    auto* l = themedLabel(text, TextStyle::bodyMedium, 400, true, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(48);
    return l;
}

void showTextDialog(QWidget* host, const QString& title, const QString& text, const QString& objectName) {
    auto* root = new QWidget;
    root->setObjectName(objectName);
    auto* v = new QVBoxLayout(root);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(themedLabel(title, TextStyle::titleMedium, 700, false, root));
    auto* body = new QPlainTextEdit(text, root);
    body->setObjectName(objectName + QStringLiteral("Text"));
    body->setReadOnly(true);
    // Must follow setReadOnly(), which resets these flags to mouse selection alone; in the other
    // order keyboard selection would be lost.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono(QStringLiteral("monospace"));
    // The hint lets Qt pick another fixed-width font where no family is called "monospace".
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    body->setFont(mono);
    body->setMinimumHeight(360);
    v->addWidget(body, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), root);
    close->setObjectName(objectName + QStringLiteral("Close"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    v->addLayout(row);
    ModalPanel* panel = ModalPanel::openCentred(host, root, objectName + QStringLiteral("Panel"), 560);
    QObject::connect(close, &QPushButton::clicked, panel, &ModalPanel::reject);
}

// `yes` may be empty; the confirm button then just closes the dialog. The "no" button rejects the
// panel and runs nothing.
void confirm(QWidget* host, const QString& title, const QString& text, const QString& noText, const QString& yesText,
             const QString& objectName, std::function<void()> yes) {
    auto* root = new QWidget;
    root->setObjectName(objectName);
    auto* v = new QVBoxLayout(root);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(themedLabel(title, TextStyle::titleMedium, 700, false, root));
    v->addWidget(themedLabel(text, TextStyle::bodyMedium, 400, false, root));
    auto* no = new QPushButton(noText, root);
    no->setObjectName(objectName + QStringLiteral("No"));
    no->setProperty("variant", QStringLiteral("text"));
    auto* ok = new QPushButton(yesText, root);
    ok->setObjectName(objectName + QStringLiteral("Yes"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(no);
    row->addWidget(ok);
    v->addLayout(row);
    ModalPanel* panel = ModalPanel::openCentred(host, root, objectName + QStringLiteral("Panel"), 420);
    QObject::connect(no, &QPushButton::clicked, panel, &ModalPanel::reject);
    // The panel is accepted before `yes` runs, so the callback starts with the question already
    // answered. The lambda owns the callback, since this function has returned by the time of the
    // click.
    QObject::connect(ok, &QPushButton::clicked, panel, [panel, yes = std::move(yes)] {
        panel->accept();
        if (yes) yes();
    });
}

}  // namespace qpos::compliance_parts
