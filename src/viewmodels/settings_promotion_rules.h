#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/order_display_media_item.h"
#include "utils/iso_time.h"
#include "viewmodels/settings_form.h"

namespace qpos::settings_promotions {

using Media = QList<OrderDisplayMediaItem>;

// The four layouts of the customer order display, in the order offered.
struct LayoutOption {
    QString value;
    QString title;
    QString description;
    const char* icon;
};
const QList<LayoutOption>& layoutOptions();
// The guide box of a layout (any unknown value reads as "orders_only").
struct Guide {
    QString title;
    QString text;
};
Guide layoutGuide(const QString& layoutMode);
// "cover" for the fullscreen promotion with its ticker, else "contain".
QString defaultFitMode(const QString& layoutMode);
// The fit mode is chosen for every layout that shows media.
bool fitModeEnabled(const QString& layoutMode);

struct FitOption {
    QString value;
    QString title;
};
const QList<FitOption>& fitOptions();
struct BehaviorOption {
    QString value;
    QString title;
};
const QList<BehaviorOption>& behaviorOptions();

// ---- changes of the working values; each answers whether it changed
// anything, so that the section saves once per real change.
// Turning promotions on while the display shows orders only also picks the
// automatic layout and fits media inside.
bool setPromotionsEnabled(settings_form::SettingsForm& form, bool on);
// A layout other than the current one takes its default fit mode with it.
bool chooseLayout(settings_form::SettingsForm& form, const QString& layoutMode);
// An empty choice is "contain".
bool chooseFitMode(settings_form::SettingsForm& form, const QString& fitMode);

// The list in slideshow order, positions renumbered 0, 1, 2 … without gaps.
Media normalizedSort(Media media);
// One place up (-1) or down (+1), held inside the list; false when the item
// is not there or is already at that end.
bool move(Media& media, const QString& id, int step);
bool remove(Media& media, const QString& id);
bool replace(Media& media, const OrderDisplayMediaItem& item);
bool setActive(Media& media, const QString& id, bool active);
// "Move Up" and "Move Down" of the item at a position of `count` items.
bool mayMoveUp(int sortOrder);
bool mayMoveDown(int sortOrder, int count);

// A copied file ready to join the list.
struct Added {
    QString filePath;
    QString mediaType;  // "image" or "video"
};
// Appends the copies in the order picked: ids are the pick's time in
// microseconds since the epoch, "_" and the item's position; 5 seconds for
// an image, 15 for a video; active, played once then next, stamped with the
// pick's time.
Media appendAdded(Media media, const QList<Added>& added, const LocalTimestamp& pickedAt);

// The "Edit Media" dialog's save: the trimmed title, the duration typed
// (a whole number, held from 1 to 3600; anything else is refused with the
// field's message), the behaviour for a video, the change time.
inline const QString kDurationError = QStringLiteral("Enter the display duration as a whole number of seconds.");
struct Edit {
    std::optional<OrderDisplayMediaItem> item;
    QString error;
};
Edit applyEdit(const OrderDisplayMediaItem& item, const QString& title, const QString& durationText,
               const QString& behavior, const QString& now);

// The file name part of a path (after its last slash or backslash).
QString fileName(const QString& path);
// The tile's second line: "Video" or "Image", the duration and the path.
QString tileLine(const OrderDisplayMediaItem& item);
// The summary box under the add buttons.
QString summaryText(const Media& media);

inline const QString kDisabledHint = QStringLiteral("Enable Kitchen Display to use Order Display Promotions.");
inline const QString kSaveFailed = QStringLiteral("Promotion settings save failed: ");

}  // namespace qpos::settings_promotions
