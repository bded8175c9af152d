// The settings screen's "Business Module Bundles" section: one tile per
// module with its switch; the restaurant's own switches show only while
// restaurant features are on.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "utils/responsive.h"
#include "viewmodels/settings_modules.h"
#include "viewmodels/settings_navigation.h"
#include "widgets/app_card.h"
#include "widgets/elided_label.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace sm = settings_modules;

namespace {

// The tile grid: columns from the width the section gives it and the
// window's width, tile heights from the fixed width-to-height ratio.
class ModuleGrid : public QWidget {
public:
    explicit ModuleGrid(QWidget* parent = nullptr) : QWidget(parent), grid_(new QGridLayout(this)) {
        setObjectName(QStringLiteral("settingsModulesGrid"));
        grid_->setContentsMargins(0, 0, 0, 0);
    }
    void setTiles(const QList<QWidget*>& tiles) {
        tiles_ = tiles;
        place(true);
    }
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place(false);
    }

private:
    void place(bool force) {
        const int windowWidth = window() ? window()->width() : width();
        const bool tablet = Responsive::isCompactTablet(windowWidth);
        const int columns = settings_nav::moduleColumns(width(), windowWidth);
        const int gap = tablet ? 10 : 12;
        const int tileWidth = (width() - (columns - 1) * gap) / std::max(columns, 1);
        // The ratio, within what one row of icon, two lines and a switch needs.
        const int height = std::clamp(int(tileWidth / sm::tileAspect(columns, tablet)), 72, 92);
        if (!force && columns == columns_ && height == height_) return;
        columns_ = columns;
        height_ = height;
        while (QLayoutItem* item = grid_->takeAt(0)) delete item;
        for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
        grid_->setSpacing(gap);
        for (int i = 0; i < tiles_.size(); ++i) {
            tiles_[i]->setFixedHeight(height);
            grid_->addWidget(tiles_[i], i / columns, i % columns);
        }
    }
    QGridLayout* grid_;
    QList<QWidget*> tiles_;
    int columns_ = 0;
    int height_ = 0;
};

class ModuleTile : public SurfaceFrame {
public:
    ModuleTile(const sm::Tile& tile, bool on, QWidget* parent) : SurfaceFrame(parent) {
        setObjectName(QStringLiteral("settingsModuleTile_") + tile.key);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        const ColorTokens& t = currentTokens();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        auto* icon = new IconTile(tile.icon, 44, 12, 22, this);
        // An account feature cannot be switched here: its tile stays plain.
        const QColor accent = tile.readOnly ? mutedText(t) : t.primary;
        icon->setFill(withOpacity(accent, 0.12));
        icon->setIconColor(accent);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title = new ElidedLabel(tile.title, 1, this);
        setTextStyle(title, TextStyle::bodyLarge, 700);
        auto* description = new ElidedLabel(tile.description, 2, this);
        setTextStyle(description, TextStyle::bodySmall, 400, TextTone::muted);
        texts->addStretch(1);
        texts->addWidget(title);
        texts->addWidget(description);
        texts->addStretch(1);
        switch_ = new SwitchButton(this);
        switch_->setObjectName(QStringLiteral("settingsModuleSwitch_") + tile.key);
        switch_->setAccessibleName(tile.title);
        switch_->setChecked(on);
        switch_->setEnabled(!tile.readOnly);
        row->addWidget(icon);
        row->addLayout(texts, 1);
        row->addWidget(switch_);
        setSelected(sm::highlighted(tile, on));
        refreshDecoration();
    }
    SwitchButton* switchButton() const { return switch_; }

private:
    SwitchButton* switch_;
};

}  // namespace

QWidget* SettingsScreen::buildModules() {
    modulesGrid_ = new ModuleGrid();
    refreshModules();
    return sectionCard("puzzle", QStringLiteral("Business Module Bundles"), modulesGrid_);
}

// The tiles for the working values: built again only when the restaurant
// switch adds or removes its three tiles.
void SettingsScreen::refreshModules() {
    auto* grid = static_cast<ModuleGrid*>(modulesGrid_);
    // Detached at once, deleted later: the change comes from a switch inside one.
    for (QWidget* tile : moduleTiles_) {
        tile->hide();
        tile->setParent(nullptr);
        tile->deleteLater();
    }
    moduleTiles_.clear();
    moduleSwitches_.clear();
    QList<QWidget*> tiles;
    for (const sm::Tile& t : sm::tiles(form_.enableRestaurantFeatures)) {
        auto* tile = new ModuleTile(t, sm::value(form_, t.key), grid);
        const QString key = t.key;
        connect(tile->switchButton(), &QAbstractButton::toggled, this, [this, t, tile](bool on) {
            const QString& key = t.key;
            const bool before = form_.enableRestaurantFeatures;
            sm::setValue(form_, key, on);
            tile->setSelected(sm::highlighted(t, sm::value(form_, key)));
            if (form_.enableRestaurantFeatures != before) refreshModules();
            if (hub_) refreshHub();
        });
        moduleTiles_.insert(key, tile);
        moduleSwitches_.insert(key, tile->switchButton());
        tiles << tile;
    }
    grid->setTiles(tiles);
}

}  // namespace qpos
