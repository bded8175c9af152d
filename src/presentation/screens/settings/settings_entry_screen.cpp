/*
 * Lists the given routes as clickable rows and passes a route's name to `open` when its row is
 * clicked. The constructor reads the list once, so a change in the pages a user may open needs a
 * new screen. The rows sit in a centred column at most 720 wide.
 */
#include "presentation/screens/settings/settings_entry_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "utils/app_theme.h"
#include "viewmodels/route_catalog.h"
#include "widgets/icons.h"

namespace qpos {

SettingsEntryScreen::SettingsEntryScreen(const QList<const RouteDefinition*>& pages,
                                         std::function<void(const QString&)> open, QWidget* parent)
    : PageScaffold(QStringLiteral("Settings"), true, parent) {
    setObjectName(QStringLiteral("settingsEntryScreen"));
    auto* column = new QWidget(this);
    column->setMaximumWidth(720);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(10);
    for (const RouteDefinition* page : pages) {
        auto* row = new QPushButton(column);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setObjectName(QStringLiteral("settingsEntry") + page->name);
        row->setProperty("variant", QStringLiteral("outlined"));
        row->setMinimumHeight(56);
        row->setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 0, 16, 0);
        line->setSpacing(12);
        auto* icon = new QLabel(iconText(page->icon), row);
        icon->setFont(iconFont(22));
        // The labels lie on top of the button; letting the mouse through them keeps the whole row
        // clickable.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* label = new QLabel(page->label, row);
        label->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; background: transparent;"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* chevron = new QLabel(iconText("chevron-right"), row);
        chevron->setFont(iconFont(20));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
        line->addWidget(label, 1);
        line->addWidget(chevron);
        // The handler keeps its own string, so a later click does not need the RouteDefinition
        // pointer.
        const QString route = page->name;
        connect(row, &QPushButton::clicked, this, [open, route] {
            // Calling an empty std::function would throw, so a screen made without `open` ignores
            // clicks.
            if (open) open(route);
        });
        rows->addWidget(row);
    }
    if (pages.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No settings pages are available to you."), column);
        none->setObjectName(QStringLiteral("settingsEntryEmpty"));
        rows->addWidget(none, 0, Qt::AlignHCenter);
    }
    rows->addStretch(1);
    auto* centred = new QHBoxLayout();
    // The column has the only stretch and grows first, up to its 720; the two sides then share
    // what is left. In a space 1000 wide, each side gets 140.
    centred->addStretch(0);
    centred->addWidget(column, 1);
    centred->addStretch(0);
    body()->addLayout(centred, 1);
}

}  // namespace qpos
