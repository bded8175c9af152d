/*
 * Keeps the rules for the order display's promotion settings: the on switch, layout and fit mode
 * in the settings form, and the list of media items. Functions that edit the form or the list in
 * place return true only when they changed something, so a caller can tell whether there is
 * anything to save. Adding, moving, removing and replacing items leave the list sorted, with each
 * sortOrder equal to its index, and the move checks depend on that numbering. Layout and fit keys
 * are plain strings that must match between the option lists and the comparisons.
 */
#include "viewmodels/settings_promotion_rules.h"

#include <algorithm>

#include "utils/typed_number.h"

namespace qpos::settings_promotions {

namespace {

// Returns the first match or -1, which callers must test before indexing.
int indexOf(const Media& media, const QString& id) {
    for (int i = 0; i < media.size(); ++i)
        if (media[i].id == id) return i;
    return -1;
}

}  // namespace

const QList<LayoutOption>& layoutOptions() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The first string of each option is the key the other functions compare with.
    static const QList<LayoutOption> kOptions = {
        {QStringLiteral("orders_only"), QStringLiteral("Orders Only"),
         QStringLiteral("Show preparing and ready order numbers only."), "view-agenda"},
        {QStringLiteral("split"), QStringLiteral("Orders + Promotion"),
         QStringLiteral("Use a balanced customer display with promo media."), "view-dashboard"},
        {QStringLiteral("fullscreen_ticker"), QStringLiteral("Promotion + Ticker"),
         QStringLiteral("Fullscreen media with an order ticker at the bottom."), "fullscreen"},
        {QStringLiteral("auto"), QStringLiteral("Auto Mode"),
         QStringLiteral("Automatically adapt between orders and promotions."), "auto-fix"},
    };
    return kOptions;
}

Guide layoutGuide(const QString& layoutMode) {
    if (layoutMode == QLatin1String("split"))
        return {QStringLiteral("Split View: Orders + Promotion"),
                QStringLiteral("Landscape: 16:9, recommended 1920x1080 for TV/wide monitor. Portrait: 9:16, "
                               "recommended 1080x1920 for vertical screens. Box/card media: use 1080x1080 or "
                               "responsive square artwork. MP4 should follow the same ratio as the selected display "
                               "orientation.")};
    if (layoutMode == QLatin1String("fullscreen_ticker"))
        return {QStringLiteral("Fullscreen Promotion + Order Ticker"),
                QStringLiteral("Best for landscape TV: 16:9 MP4/image, recommended 1920x1080. Portrait screens should "
                               "use 9:16, recommended 1080x1920. Box/square MP4 can use 1:1 if your layout supports "
                               "product/order boxes. Keep important text away from the bottom ticker.")};
    if (layoutMode == QLatin1String("auto"))
        return {QStringLiteral("Auto Mode"),
                QStringLiteral("Use 16:9 landscape media for wide display, 9:16 for portrait display, or 1:1 "
                               "1080x1080 for box/card style content. MP4 files should match the selected screen "
                               "orientation so they do not crop badly.")};
    // An unknown layout key also ends up here.
    return {QStringLiteral("Orders Only"),
            QStringLiteral("No promotion media is required. This mode only shows order numbers and status; uploaded "
                           "media will not display until another layout is selected.")};
}

QString defaultFitMode(const QString& layoutMode) {
    return layoutMode == QLatin1String("fullscreen_ticker") ? QStringLiteral("cover") : QStringLiteral("contain");
}

bool fitModeEnabled(const QString& layoutMode) { return layoutMode != QLatin1String("orders_only"); }

const QList<FitOption>& fitOptions() {
    static const QList<FitOption> kOptions = {
        {QStringLiteral("contain"), QStringLiteral("Fit Inside / Contain")},
        {QStringLiteral("cover"), QStringLiteral("Fill Area / Cover")},
        {QStringLiteral("fill"), QStringLiteral("Stretch / Fill")},
    };
    return kOptions;
}

const QList<BehaviorOption>& behaviorOptions() {
    static const QList<BehaviorOption> kOptions = {
        {QStringLiteral("play_once_next"), QStringLiteral("Play once then next")},
        {QStringLiteral("loop_until_duration"), QStringLiteral("Loop until duration")},
        {QStringLiteral("loop_continuously"), QStringLiteral("Loop continuously if only one video")},
    };
    return kOptions;
}

bool setPromotionsEnabled(settings_form::SettingsForm& form, bool on) {
    // Switching on what is already on stops here, so it cannot replace a layout chosen since.
    if (form.orderDisplayPromotionsEnabled == on) return false;
    form.orderDisplayPromotionsEnabled = on;
    // The orders-only layout shows no media, so switching promotions on would have no visible
    // effect without a change of layout. Other layouts are kept, and switching off leaves layout
    // and fit alone.
    if (on && form.orderDisplayLayoutMode == QLatin1String("orders_only")) {
        form.orderDisplayLayoutMode = QStringLiteral("auto");
        form.orderDisplayMediaFitMode = QStringLiteral("contain");
    }
    return true;
}

bool chooseLayout(settings_form::SettingsForm& form, const QString& layoutMode) {
    // Picking the current layout again returns early and so keeps a fit mode the user chose. A
    // real change resets it: "split" with "fill" becomes "fullscreen_ticker" with "cover".
    if (layoutMode == form.orderDisplayLayoutMode) return false;
    form.orderDisplayLayoutMode = layoutMode;
    form.orderDisplayMediaFitMode = defaultFitMode(layoutMode);
    return true;
}

bool chooseFitMode(settings_form::SettingsForm& form, const QString& fitMode) {
    // The default is filled in before the comparison, so an empty choice while the form holds
    // "contain" counts as no change.
    const QString fit = fitMode.isEmpty() ? QStringLiteral("contain") : fitMode;
    if (fit == form.orderDisplayMediaFitMode) return false;
    form.orderDisplayMediaFitMode = fit;
    return true;
}

Media normalizedSort(Media media) {
    // The sort is stable, so items with equal sortOrder keep their list order. Orders 0, 5, 5, 9
    // then become 0, 1, 2, 3.
    std::stable_sort(media.begin(), media.end(), [](const OrderDisplayMediaItem& a, const OrderDisplayMediaItem& b) {
        return a.sortOrder < b.sortOrder;
    });
    for (int i = 0; i < media.size(); ++i) media[i].sortOrder = i;
    return media;
}

bool move(Media& media, const QString& id, int step) {
    // The work is done on a sorted copy, so the caller's list stays as it was when the function
    // returns false.
    Media sorted = normalizedSort(media);
    const int from = indexOf(sorted, id);
    if (from < 0) return false;
    // A step past either end stops at the end: in a list of three, index 1 with step 5 goes to 2.
    // The id was found, so the list has at least one item and the upper bound is not below 0.
    const int to = std::clamp(from + step, 0, int(sorted.size()) - 1);
    if (to == from) return false;
    sorted.move(from, to);
    // Renumber by position here rather than through normalizedSort: the items still carry their
    // old sortOrder, and sorting by it would undo the move.
    for (int i = 0; i < sorted.size(); ++i) sorted[i].sortOrder = i;
    media = sorted;
    return true;
}

bool remove(Media& media, const QString& id) {
    const int at = indexOf(media, id);
    if (at < 0) return false;
    media.removeAt(at);
    // Closes the gap left behind: removing the middle of 0, 1, 2 leaves 0, 2, which becomes 0, 1.
    media = normalizedSort(media);
    return true;
}

bool replace(Media& media, const OrderDisplayMediaItem& item) {
    const int at = indexOf(media, item.id);
    if (at < 0 || media[at] == item) return false;
    media[at] = item;
    // The new item brings its own sortOrder, so replacing an item can also change its place.
    media = normalizedSort(media);
    return true;
}

bool setActive(Media& media, const QString& id, bool active) {
    const int at = indexOf(media, id);
    if (at < 0 || media[at].isActive == active) return false;
    media[at].isActive = active;
    return true;
}

// Takes a sortOrder from a normalised list, where 0 is the first item.
bool mayMoveUp(int sortOrder) { return sortOrder > 0; }

// With three items, 0 and 1 may move down and 2 may not.
bool mayMoveDown(int sortOrder, int count) { return sortOrder < count - 1; }

Media appendAdded(Media media, const QList<Added>& added, const LocalTimestamp& pickedAt) {
    // After this the list size is the next free sortOrder, which the loop relies on for each new
    // item.
    media = normalizedSort(media);
    const QString stamp = QString::number(pickedAt.microsSinceEpoch());
    const QString at = pickedAt.toIso();
    for (const Added& a : added) {
        // A skipped entry uses up no number, so the order stays without gaps.
        if (a.filePath.trimmed().isEmpty()) continue;
        OrderDisplayMediaItem item;
        // All items of one pick share the time stamp, and the growing list size tells them apart:
        // added to a list of two, they end in _2 and _3.
        item.id = stamp + QLatin1Char('_') + QString::number(media.size());
        item.filePath = a.filePath;
        // Any type other than "video" is stored as an image, and the duration below follows the
        // stored type: 15 seconds for a video, 5 for an image.
        item.mediaType = a.mediaType == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("image");
        item.durationSeconds = item.mediaType == QLatin1String("video") ? 15 : 5;
        item.videoBehavior = QStringLiteral("play_once_next");
        item.sortOrder = int(media.size());
        item.isActive = true;
        item.createdAt = at;
        item.updatedAt = at;
        media << item;
    }
    return media;
}

Edit applyEdit(const OrderDisplayMediaItem& item, const QString& title, const QString& durationText,
               const QString& behavior, const QString& now) {
    const std::optional<qint64> typed = readTypedWholeNumber(durationText);
    if (!typed) return {std::nullopt, kDurationError};
    OrderDisplayMediaItem::Changes c;
    c.title = title.trimmed();
    // The value is clamped as a 64-bit number before it is narrowed, so 5000000000 gives 3600
    // instead of overflowing an int. A typed 0 becomes 1.
    c.durationSeconds = int(std::clamp<qint64>(*typed, 1, 3600));
    // The behaviour is set for videos only; for an image the argument is ignored.
    if (item.mediaType == QLatin1String("video"))
        c.videoBehavior = behavior.isEmpty() ? QStringLiteral("play_once_next") : behavior;
    c.updatedAt = now;
    return {item.copyWith(c), {}};
}

QString fileName(const QString& path) {
    // Takes whichever separator comes last, so paths of either style or a mix work:
    // "/promos/a.mp4" is cut at 7 and gives "a.mp4". With neither present both searches give -1
    // and the whole text is returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString tileLine(const OrderDisplayMediaItem& item) {
    return (item.mediaType == QLatin1String("video") ? QStringLiteral("Video") : QStringLiteral("Image")) +
           QStringLiteral(" - ") + QString::number(item.durationSeconds) + QStringLiteral("s - ") + item.filePath;
}

QString summaryText(const Media& media) {
    if (media.isEmpty())
        return QStringLiteral(
            "No promotional media selected. If promotions are enabled, Order Display will show the fallback message.");
    // Counts the active items only; the total beside it includes inactive ones.
    const auto active = std::count_if(media.begin(), media.end(), [](const auto& m) { return m.isActive; });
    return QString::number(active) + QStringLiteral(" active of ") + QString::number(media.size()) +
           QStringLiteral(" media items. Backup includes media file paths only; keep the files on this device.");
}

}  // namespace qpos::settings_promotions
