#pragma once

#include <QList>
#include <QString>

#include "viewmodels/settings_form.h"

namespace qpos::settings_modules {

// One tile of the business modules grid.
struct Tile {
    QString key;
    QString title;
    QString description;
    const char* icon;
    bool readOnly;  // an account feature: shown on, cannot be switched
};
// The tiles in display order; Open Bills, Kitchen Display and Order Display
// only while restaurant features are on.
QList<Tile> tiles(bool restaurantOn);

// The switch of a tile as the form holds it (read-only tiles: on).
bool value(const settings_form::SettingsForm& form, const QString& key);
// Whether a tile is drawn as a chosen (switched-on) tile: only a tile the
// user can switch and that is on; an account feature reads as information.
bool highlighted(const Tile& tile, bool on);
// Switches a tile in the form. Restaurant Features follows its own rule
// (SettingsForm::setRestaurantFeatures); a read-only or unknown tile
// changes nothing.
void setValue(settings_form::SettingsForm& form, const QString& key, bool on);

// The width-to-height ratio of a tile for the grid's column count.
double tileAspect(int columns, bool tabletWindow);

}  // namespace qpos::settings_modules
