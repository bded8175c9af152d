#include "widgets/field_input_policy.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <typeinfo>

#include "widgets/modal_panel.h"

namespace qpos {

namespace {

QPointer<FieldInputPolicy>& policy() {
    static QPointer<FieldInputPolicy> instance;
    return instance;
}

bool isWheelField(const QObject* o) { return qobject_cast<const QComboBox*>(o) || qobject_cast<const QAbstractSpinBox*>(o); }

// A turn sent to a field by the program (not by the window system) is not
// passed up by the toolkit: pass it up as a spontaneous one would be, until
// something takes it.
void passWheelUp(QWidget* field, const QWheelEvent* wheel) {
    QPointF at = wheel->position();
    for (QWidget* w = field; w && !w->isWindow() && !w->testAttribute(Qt::WA_NoMousePropagation);) {
        at += w->pos();
        w = w->parentWidget();
        if (!w) break;
        QWheelEvent up(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                       wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        up.setAccepted(true);  // as the toolkit delivers it: a handler that does not want it ignores it
        QCoreApplication::sendEvent(w, &up);
        if (up.isAccepted()) return;
    }
}

// The drop-down's own style option (QComboBox keeps the filling protected).
struct ComboOption : QComboBox {
    using QComboBox::initStyleOption;
};

QStyleOptionComboBox comboOption(QComboBox* box) {
    QStyleOptionComboBox opt;
    (box->*(&ComboOption::initStyleOption))(&opt);
    return opt;
}

// The width the current text may take, or -1 when the toolkit's own drawing
// is kept (an editable box draws its text in its line edit; a placeholder).
int textRoom(QComboBox* box, const QStyleOptionComboBox& opt) {
    if (box->isEditable() || box->currentIndex() < 0) return -1;
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    return field.width() - (opt.currentIcon.isNull() ? 0 : opt.iconSize.width() + 4) - 2;
}

void fitPopup(QWidget* popup, QComboBox* box) {
    if (!ModalPanel::enclosing(box)) return;
    const int width = box->width();
    QRect frame = popup->geometry();
    if (frame.width() <= width) return;
    if (box->view()) box->view()->setTextElideMode(Qt::ElideRight);
    frame.setLeft(box->mapToGlobal(QPoint(0, 0)).x());
    frame.setWidth(width);
    popup->setGeometry(frame);
    // Rows cut to the width show whole as their tooltip.
    const QFontMetrics metrics = box->view() ? box->view()->fontMetrics() : box->fontMetrics();
    for (int i = 0; i < box->count(); ++i) {
        const QString text = box->itemText(i);
        if (box->itemData(i, Qt::ToolTipRole).isValid() || metrics.horizontalAdvance(text) + 24 <= width) continue;
        box->setItemData(i, text, Qt::ToolTipRole);
    }
}

}  // namespace

void FieldInputPolicy::install(QApplication* app) {
    if (policy() || !app) return;
    policy() = new FieldInputPolicy(app);
    app->installEventFilter(policy());
}

bool FieldInputPolicy::installed() { return !policy().isNull(); }

bool FieldInputPolicy::takesWheel(const QWidget* field) {
    if (field->hasFocus()) return true;
    const QWidget* focus = QApplication::focusWidget();
    return focus && field->isAncestorOf(focus);
}

bool FieldInputPolicy::textIsCut(QComboBox* box) {
    const QStyleOptionComboBox opt = comboOption(box);
    const int room = textRoom(box, opt);
    return room >= 0 && box->fontMetrics().horizontalAdvance(opt.currentText) > room;
}

bool FieldInputPolicy::paintCutText(QComboBox* box) {
    QStyleOptionComboBox opt = comboOption(box);
    const int room = textRoom(box, opt);
    if (room < 0 || box->fontMetrics().horizontalAdvance(opt.currentText) <= room) return false;
    // As QComboBox paints itself, with the text cut to the room.
    QStylePainter painter(box);
    painter.setPen(box->palette().color(QPalette::Text));
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    opt.currentText = box->fontMetrics().elidedText(opt.currentText, Qt::ElideRight, std::max(0, room));
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    return true;
}

bool FieldInputPolicy::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Polish:
        if (isWheelField(watched)) {
            auto* field = static_cast<QWidget*>(watched);
            // Reached by a click or Tab, never by a turn of the wheel.
            if (field->focusPolicy() == Qt::WheelFocus) field->setFocusPolicy(Qt::StrongFocus);
            auto* box = qobject_cast<QComboBox*>(field);
            // The toolkit's own list delegate draws rows as menu entries the
            // style sheet cannot reach; the plain one follows its item rules.
            if (box && box->itemDelegate() &&
                qstrcmp(box->itemDelegate()->metaObject()->className(), "QComboMenuDelegate") == 0)
                box->setItemDelegate(new QStyledItemDelegate(box));
        }
        break;
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // The toolkit hands a window system's turn on up the parents as a
        // copy that no longer counts as spontaneous; its time and place tell it
        // from a turn a program sends.
        const bool fromWindowSystem =
            event->spontaneous() ||
            (wheel->timestamp() == lastTurn_.timestamp && wheel->globalPosition() == lastTurn_.at);
        if (event->spontaneous()) lastTurn_ = {wheel->timestamp(), wheel->globalPosition()};
        if (isWheelField(watched)) {
            auto* field = static_cast<QWidget*>(watched);
            if (takesWheel(field)) break;
            event->ignore();
            if (!fromWindowSystem) passWheelUp(field, wheel);
            return true;  // ignored: the toolkit passes a window system's turn to the parent
        }
        break;
    }
    case QEvent::Paint:
        // A subclass paints on its own (and calls paintCutText itself).
        if (auto* box = qobject_cast<QComboBox*>(watched); box && typeid(*box) == typeid(QComboBox))
            return paintCutText(box);
        break;
    case QEvent::ToolTip:
        if (auto* box = qobject_cast<QComboBox*>(watched); box && box->toolTip().isEmpty() && textIsCut(box)) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), box->currentText(), box);
            return true;
        }
        break;
    case QEvent::Show:
        if (auto* popup = qobject_cast<QWidget*>(watched); popup && popup->isWindow())
            // The drop-down's list, not another window it owns (its tooltip).
            if (auto* box = qobject_cast<QComboBox*>(popup->parentWidget()); box && box->view() &&
                box->view()->window() == popup)
                fitPopup(popup, box);
        break;
    default: break;
    }
    return false;
}

}  // namespace qpos
