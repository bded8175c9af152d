/*
 * Builds a centred column of icon, title and message and lets a caller add widgets beneath them.
 * The constructor creates the labels, styles them once all exist and keeps the column's layout in
 * column_, which addAction() uses later to insert in front of the closing stretch. That stretch
 * must therefore stay the layout's last item.
 */
#include "widgets/notice_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/icons.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

NoticePanel::NoticePanel(const char* icon, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(this);
    column->setMaximumWidth(420);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addStretch(1);
    if (icon) {
        icon_ = new IconLabel(icon, kIconSize, column);
        icon_->setObjectName(QStringLiteral("messageIcon"));
        icon_->setAlignment(Qt::AlignCenter);
        v->addWidget(icon_, 0, Qt::AlignHCenter);
    }
    title_ = new QLabel(title, column);
    title_->setObjectName(QStringLiteral("messageTitle"));
    title_->setProperty("role", QStringLiteral("title"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    // An empty title stays in the column as a hidden label: it takes no room, and title() can
    // still read it.
    title_->setVisible(!title.isEmpty());
    v->addWidget(title_);
    message_ = new QLabel(message, column);
    message_->setObjectName(QStringLiteral("messageText"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    v->addWidget(message_);
    // Wrapped labels may narrow to any width (their own minimum would widen a phone window).
    title_->setMinimumWidth(1);
    message_->setMinimumWidth(1);
    v->addStretch(1);
    column_ = v;
    // As wide as it may be (up to 420), centred by the stretches either side.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    applyTextStyles();
}

QString NoticePanel::title() const { return title_->text(); }
QString NoticePanel::message() const { return message_->text(); }

// Each call adds its own gap and widget, so several actions stack in call order. With an icon the
// column holds 5 items: the gap goes in at index 4, the count becomes 6, and the action goes in at
// index 5, still ahead of the stretch.
void NoticePanel::addAction(QWidget* action) {
    action->setParent(column_->parentWidget());
    // Before the closing stretch, with a little room above it.
    column_->insertSpacing(column_->count() - 1, 8);
    column_->insertWidget(column_->count() - 1, action, 0, Qt::AlignHCenter);
}

void NoticePanel::applyTextStyles() {
    // icon_ stays null when the constructor was given no icon.
    if (icon_) setTextTone(icon_, TextTone::primary);
    setTextStyle(message_, TextStyle::bodyMedium, 400, TextTone::muted);
}


}  // namespace qpos
