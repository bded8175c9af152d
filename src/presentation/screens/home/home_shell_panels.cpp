#include "presentation/screens/home/home_shell_panels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/icons.h"
#include "widgets/theme_context.h"

namespace qpos {

ShellNoticePanel::ShellNoticePanel(const char* icon, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent), dark_(isDarkTheme()) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(this);
    column->setMaximumWidth(420);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addStretch(1);
    icon_ = new IconLabel(icon, 48, column);
    icon_->setObjectName(QStringLiteral("noticeIcon"));
    icon_->setAlignment(Qt::AlignCenter);
    v->addWidget(icon_, 0, Qt::AlignHCenter);
    title_ = new QLabel(title, column);
    title_->setObjectName(QStringLiteral("noticeTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    v->addWidget(title_);
    message_ = new QLabel(message, column);
    message_->setObjectName(QStringLiteral("noticeMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    v->addWidget(message_);
    // Wrapped labels may narrow to any width (their own minimum would widen a phone window).
    title_->setMinimumWidth(1);
    message_->setMinimumWidth(1);
    v->addStretch(1);
    // As wide as it may be (up to 420), centred by the stretches either side.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    applyColors();
}

QString ShellNoticePanel::title() const { return title_->text(); }
QString ShellNoticePanel::message() const { return message_->text(); }

void ShellNoticePanel::applyColors() {
    const ColorTokens& t = AppTheme::tokens(dark_);
    icon_->setColor(t.primary);
    title_->setStyleSheet(textCss(TextStyle::titleMedium, 800, t.onSurface));
    message_->setStyleSheet(textCss(TextStyle::bodyMedium, 400, mutedText(t)));
}

void ShellNoticePanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (themeSwitched(event, dark_)) applyColors();
}

ShellNoticePanel* makeModuleUnavailablePanel(QWidget* parent) {
    auto* panel = new ShellNoticePanel(
        "lock-outline", QStringLiteral("Module not available"),
        QStringLiteral("This module is not enabled for this store. It can be enabled in Settings."), parent);
    panel->setObjectName(QStringLiteral("moduleUnavailablePanel"));
    return panel;
}

ShellNoticePanel* makeNotAvailableYetPanel(const QString& label, QWidget* parent) {
    auto* panel = new ShellNoticePanel("inbox", label, QStringLiteral("%1 is not available yet.").arg(label), parent);
    panel->setObjectName(QStringLiteral("bodyNotAvailablePanel"));
    return panel;
}

}  // namespace qpos
