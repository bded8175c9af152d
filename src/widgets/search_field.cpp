/*
 * Lays an icon over a line edit as a child widget and keeps the typed text clear of it with a left
 * text margin. Resizes, palette changes and style changes place the icon anew, while focus changes
 * and the same palette and style changes set its tone again.
 */
#include "widgets/search_field.h"

#include <QAction>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include "widgets/icons.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {
constexpr int kIconBox = 22;
}  // namespace

SearchField::SearchField(const QString& hint, QWidget* parent)
    : QLineEdit(parent), icon_(new IconLabel("magnify", 20, this)) {
    setPlaceholderText(hint);
    icon_->setObjectName(QStringLiteral("searchFieldIcon"));
    // Clicks on the icon fall through to the field, so they focus it and place the cursor.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setFixedSize(kIconBox, kIconBox);
    // 22 for the icon box and 4 of gap, so the margin is 26.
    setTextMargins(kIconBox + 4, 0, 0, 0);
    applyColors();
}

void SearchField::setDense(bool dense) {
    if (dense)
        setFixedHeight(40);
    else {
        // setFixedHeight() sets both the minimum and the maximum, so both have to be released.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void SearchField::setClearButton(const QString& tooltip) {
    setClearButtonEnabled(true);
    if (QAction* clear = clearAction()) clear->setToolTip(tooltip);
}

// The lookup uses Qt's internal object name and gives null when no such action exists, so callers
// check the result.
QAction* SearchField::clearAction() const {
    // The action QLineEdit adds for its clear button.
    return findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
}

void SearchField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeIcon();
}

void SearchField::placeIcon() {
    // At the start of the contents (inside the frame and the style's
    // padding); the text margin keeps the typing after it.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // Centred vertically: in a field 40 high the icon's top is at (40 - 22) / 2 = 9.
    icon_->move(contents.left(), (height() - icon_->height()) / 2);
}

void SearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    applyColors();
}

void SearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    applyColors();
}

void SearchField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyColors();
        // A new style can have other padding without any resize that would move the icon.
        placeIcon();
    }
}

void SearchField::applyColors() {
    icon_->setTone(hasFocus() ? TextTone::focus : TextTone::muted);
}

}  // namespace qpos
