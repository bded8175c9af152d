// The settings screen's overview (hub of cards, phone header) and the link
// sections that lead to the settings pages of other screens.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/icons.h"
#include "widgets/search_field.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace nav = settings_nav;

// Builds the overview page top to bottom: the phone header, a slot for the search field, the grid
// of category cards, and a label that takes the grid's place when it has nothing to show. The
// parts that change later are kept in members, while the returned page has no parent yet. A click
// on a card clears the search, selects the card's category and then reveals the control the card
// names.
QWidget* SettingsScreen::buildOverview() {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The phone's header: a blue card with the connectivity chips.
    overviewHeader_ = new QWidget(box);
    overviewHeader_->setObjectName(QStringLiteral("settingsOverviewHeader"));
    setSurface(overviewHeader_, Surface::brand);
    auto* header = new QVBoxLayout(overviewHeader_);
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Settings & Connectivity"), overviewHeader_);
    setTextStyle(title, TextStyle::titleLarge, 800, TextTone::onBand);
    auto* line = new QLabel(QStringLiteral("Store, printer, sync, modules, and app behavior."), overviewHeader_);
    line->setWordWrap(true);
    setTextStyle(line, TextStyle::bodySmall, 400, TextTone::onBand);
    auto* chips = new QWidget(overviewHeader_);
    chips->setObjectName(QStringLiteral("settingsOverviewChips"));
    chips->setAttribute(Qt::WA_StyledBackground);
    // The chip row is left empty here; its layout is kept in a member so chips can be added later.
    overviewChips_ = new QHBoxLayout(chips);
    overviewChips_->setContentsMargins(0, 0, 0, 0);
    overviewChips_->setSpacing(6);
    header->addWidget(title);
    header->addWidget(line);
    header->addSpacing(4);
    header->addWidget(chips);
    column->addWidget(overviewHeader_);
    phoneOnly_ << overviewHeader_;
    // Appending to phoneOnly_ changes nothing on screen, so the first visibility is set here from
    // phone_.
    overviewHeader_->setVisible(phone_);

    overviewSearchSlot_ = new QVBoxLayout();
    overviewSearchSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(overviewSearchSlot_);
    // The slot is assigned and already part of the column when this runs, so the search field has
    // a place to go.
    placeSearch();

    hub_ = new SettingsHubGrid(box);
    for (const nav::HubCard& c : nav::hubCards(viewer().adminView)) {
        auto* card = new SettingsHubCard(c);
        const QString key = c.category;
        const QString focus = c.focus;
        // The handler outlives the loop, so it captures copies of the strings and not the card
        // reference. The check on selected_ comes after the selection: if the category did not
        // become the current one, no control is looked for on the wrong page.
        connect(card, &SettingsHubCard::activated, this, [this, key, focus] {
            search_->clear();
            selectCategory(key);
            if (selected_ == key) revealControl(focus);
        });
        hub_->addCard(card);
    }
    hubEmpty_ = new QLabel(box);
    hubEmpty_->setObjectName(QStringLiteral("settingsHubEmpty"));
    hubEmpty_->setAlignment(Qt::AlignCenter);
    hubEmpty_->setMinimumHeight(120);
    setTextStyle(hubEmpty_, TextStyle::bodyMedium, 500, TextTone::muted);
    // Starts hidden with no text. A hidden widget takes no room in the column, so the grid sits
    // alone until this is shown.
    hubEmpty_->hide();
    column->addWidget(hub_);
    column->addWidget(hubEmpty_);
    return box;
}

}  // namespace qpos
