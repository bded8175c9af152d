/*
 * Assembles the frame of a page: an optional bar of fixed height on top and a body layout that
 * takes the rest. Callers fill the page through body() and the bar through actions(), and the back
 * button merely emits backRequested(), leaving the navigation to whoever connects to it.
 * makeMessagePage() uses the same parts to wrap a NoticePanel.
 */
#include "widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/icons.h"
#include "widgets/notice_panel.h"

namespace qpos {

AppBar::AppBar(const QString& title, bool showBack, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("appBar"));
    setProperty("appBar", true);
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    if (showBack) {
        auto* back = new QToolButton(this);
        back->setObjectName(QStringLiteral("appBarBack"));
        back->setProperty("iconFont", true);
        back->setText(iconText("chevron-left"));
        back->setToolTip(QStringLiteral("Back"));
        connect(back, &QToolButton::clicked, this, &AppBar::backRequested);
        row->addWidget(back);
    }
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("appBarTitle"));
    title_->setProperty("role", QStringLiteral("title"));
    // The title's stretch takes the free width and so keeps the actions at the right edge.
    row->addWidget(title_, 1);
    actions_ = new QHBoxLayout();
    actions_->setSpacing(8);
    row->addLayout(actions_);
}

void AppBar::setTitle(const QString& title) { title_->setText(title); }

PageScaffold::PageScaffold(const QString& title, bool withAppBar, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Without a bar appBar_ stays null, so callers of appBar() must check it, and the title is not
    // used.
    if (withAppBar) {
        appBar_ = new AppBar(title, true, this);
        outer->addWidget(appBar_);
    }
    body_ = new QVBoxLayout();
    body_->setContentsMargins(24, 24, 24, 24);
    outer->addLayout(body_, 1);
}

QWidget* makeMessagePage(const QString& objectName, const QString& appBarTitle, const char* icon, const QString& title,
                         const QString& message, QWidget* parent) {
    // Null and empty differ here: a null string gives no bar, while an empty one gives a bar with
    // a blank title and a back button.
    auto* page = new PageScaffold(appBarTitle, !appBarTitle.isNull(), parent);
    page->setObjectName(objectName);
    // The notice keeps its own margins, so pages and the home shell's body match.
    page->body()->setContentsMargins(0, 0, 0, 0);
    page->body()->addWidget(new NoticePanel(icon, title, message, page), 1);
    return page;
}

}  // namespace qpos
