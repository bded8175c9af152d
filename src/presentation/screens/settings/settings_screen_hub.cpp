// The settings screen's overview (hub of cards, phone header) and the link
// sections that lead to the settings pages of other screens.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_button.h"
#include "widgets/icons.h"
#include "widgets/search_field.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace nav = settings_nav;

QWidget* SettingsScreen::buildOverview() {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The phone's header: a blue card with the connectivity chips.
    overviewHeader_ = new QWidget(box);
    overviewHeader_->setObjectName(QStringLiteral("settingsOverviewHeader"));
    overviewHeader_->setAttribute(Qt::WA_StyledBackground);
    overviewHeader_->setStyleSheet(
        QStringLiteral("#settingsOverviewHeader { border-radius: 18px; background: qlineargradient(x1:0, y1:0, x2:1, "
                       "y2:1, stop:0 #1D4ED8, stop:1 #0EA5E9); }"));
    auto* header = new QVBoxLayout(overviewHeader_);
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Settings & Connectivity"), overviewHeader_);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 19px; font-weight: 800; background: transparent;"));
    auto* line = new QLabel(QStringLiteral("Store, printer, sync, modules, and app behavior."), overviewHeader_);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.85); font-size: 13px; background: transparent;"));
    auto* chips = new QWidget(overviewHeader_);
    chips->setObjectName(QStringLiteral("settingsOverviewChips"));
    chips->setAttribute(Qt::WA_StyledBackground);
    overviewChips_ = new QHBoxLayout(chips);
    overviewChips_->setContentsMargins(0, 0, 0, 0);
    overviewChips_->setSpacing(6);
    header->addWidget(title);
    header->addWidget(line);
    header->addSpacing(4);
    header->addWidget(chips);
    column->addWidget(overviewHeader_);
    phoneOnly_ << overviewHeader_;
    overviewHeader_->setVisible(phone_);

    overviewSearchSlot_ = new QVBoxLayout();
    overviewSearchSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(overviewSearchSlot_);
    placeSearch();

    hub_ = new SettingsHubGrid(box);
    for (const nav::HubCard& c : nav::hubCards(viewer().adminView)) {
        auto* card = new SettingsHubCard(c);
        const QString key = c.category;
        connect(card, &SettingsHubCard::activated, this, [this, key] {
            search_->clear();
            selectCategory(key);
        });
        hub_->addCard(card);
    }
    hubEmpty_ = new QLabel(box);
    hubEmpty_->setObjectName(QStringLiteral("settingsHubEmpty"));
    hubEmpty_->setAlignment(Qt::AlignCenter);
    hubEmpty_->setMinimumHeight(120);
    setTextStyle(hubEmpty_, TextStyle::bodyMedium, 500, TextTone::muted);
    hubEmpty_->hide();
    column->addWidget(hub_);
    column->addWidget(hubEmpty_);
    return box;
}

}  // namespace qpos
