/*
 * Decides what the home shell's menus, bottom navigation, search and admin header offer, and
 * builds the widgets that show it. The functions of the first half turn a ShellInputs snapshot
 * into plain data: sections, entries, tap effects. The second half turns that data into buttons,
 * sheets and a search dialog, and a choice travels back through selectMenuEntry or runBottomNavTap
 * to the HomeShellContext. Callbacks hold a plain pointer to that context, so it has to outlive
 * the widgets built here. An open sheet or search keeps the entries it was built from, while the
 * bottom bar takes a new snapshot at a tap.
 */
#include "presentation/screens/home/home_shell_menus.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "presentation/screens/home/home_shell_context.h"
#include "presentation/shell/drawer_groups.h"
#include "presentation/shell/screen_search.h"
#include "utils/app_theme.h"
#include "utils/role_groups.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/search_field.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

// ===========================================================================
// Rules
// ===========================================================================

namespace {

// Null when the snapshot carries no settings, so callers test it before they read a switch. The
// pointer is borrowed from the snapshot and must not be kept beyond it.
const StoreSettings* settingsOf(const ShellInputs& in) { return in.settings ? &*in.settings : nullptr; }

// Keeps the visible entries of each section and drops the sections left empty.
std::vector<MoreMenuSection> visibleOnly(std::vector<MoreMenuSection> sections) {
    // Order is kept, and the test is on visibility alone: an entry that is visible but not enabled
    // stays, to be drawn with a lock. A section with two entries of which one is hidden comes out
    // with one; a section with both hidden disappears along with its title.
    std::vector<MoreMenuSection> out;
    for (MoreMenuSection& section : sections) {
        std::vector<MoreMenuAction> kept;
        // Entries are moved out of the by-value parameter, which leaves the section's own list in
        // a moved-from state until it is replaced below.
        for (MoreMenuAction& action : section.actions)
            if (action.visible) kept.push_back(std::move(action));
        if (kept.empty()) continue;
        section.actions = std::move(kept);
        out.push_back(std::move(section));
    }
    return out;
}

// The one route that selectMenuEntry does not pass on: choosing it just closes the panel, which
// uncovers the home shell underneath.
const QString kHomeRoute = routes::home;

}  // namespace

// A null icon becomes an empty string, so the painting code gets a readable pointer. The buttons
// later keep the bare icon pointer, so it has to refer to text that lives as long as they do, such
// as a literal or a catalogue entry.
MoreMenuAction moreAction(const char* icon, const QString& label, MoreActionOptions options) {
    MoreMenuAction action;
    action.icon = icon ? icon : "";
    action.label = label;
    action.route = std::move(options.route);
    action.onTap = std::move(options.onTap);
    action.enabled = options.enabled;
    action.visible = options.visible;
    return action;
}

// The route, the icon and the default label come from the catalogue, so a route in the options is
// overwritten. An empty label means the catalogue's label; a caller passes its own where the menu
// needs another wording, as with "Queueing" or "Owner".
MoreMenuAction routeAction(const QString& route, MoreActionOptions options, const QString& label) {
    const RouteDefinition& r = catalogRoute(route);
    options.route = r.name;
    return moreAction(r.icon, label.isEmpty() ? r.label : label, std::move(options));
}

// Used both as the tooltip of a locked entry and as the message shown when one is chosen, so that
// the two keep the same wording.
QString moduleUnavailableNotice() {
    return QStringLiteral("This module is not enabled for this store. It can be enabled in Settings.");
}

QString openBillsDisabledToast() { return QStringLiteral("Open Bills is not enabled."); }

// Decides what a tap on "Bills" does for both kinds of bottom navigation. The search list goes by
// the pay-later setting for showing its entry and uses the module just for the lock.
bool openBillsVisible(const ShellInputs& in) { return routeModuleOn(in, routes::openBills); }

// Two different switches shape an entry. One that is not visible is dropped by visibleOnly at the
// end, while one that is visible but not enabled stays with a lock and answers a choice with the
// notice. With its module off, Customers therefore remains as a locked entry, whereas the coffee
// shop entry goes away.
std::vector<MoreMenuSection> moreMenuSections(const ShellInputs& in, const ShellMenuEffects& effects) {
    const StoreSettings* s = settingsOf(in);
    // Cashier-like roles get no Inventory or Compliance section and no reports centre entry.
    const bool counter = isCashierLikeRole(in.roleText);
    const bool advanced = in.advancedMode;
    const QString& type = in.businessType;
    // Two separate questions: m asks for a module by its key, on asks whether the module behind a
    // route is on.
    auto m = [&](const char* key) { return in.module(QString::fromLatin1(key)); };
    auto on = [&](QLatin1String route) { return routeModuleOn(in, QString(route)); };
    auto route = [](QLatin1String name, MoreActionOptions options = {}, const char* label = nullptr) {
        return routeAction(QString(name), std::move(options), label ? QString::fromUtf8(label) : QString());
    };
    // A substring test on the lower-cased role, so "Front-Kiosk" counts as well as "kiosk".
    // Without settings the device is not taken for a kiosk.
    const bool kioskDevice = s && s->syncDeviceRole.toLower().contains(QLatin1String("kiosk"));
    const RecordScreensListed records = recordScreensListed(in);

    std::vector<MoreMenuSection> sections;
    sections.push_back({QStringLiteral("Core"),
                        {route(routes::home), route(routes::settings, {.enabled = on(routes::settings)}),
                         moreAction("help-circle", QStringLiteral("Help"), {.onTap = effects.showGeneralHelp})}});
    sections.push_back({QStringLiteral("Customers"), {route(routes::customers, {.enabled = on(routes::customers)})}});
    // The three trade screens need their module and, besides that, either advanced mode or the
    // matching business type. For type "laundry" without advanced mode the laundry entry can
    // appear, while coffee shop and electronics stay hidden even with their modules on. The order
    // display is the one entry here that sets visibility and lock separately: the store's switches
    // show it, and the route's module unlocks it.
    sections.push_back(
        {QStringLiteral("Operations"),
         {route(routes::salesHistory, {.visible = records.salesHistory}),
          route(routes::coffeeShop, {.visible = on(routes::coffeeShop) && (advanced || type == QLatin1String("coffee_shop"))}),
          route(routes::laundryShop, {.visible = on(routes::laundryShop) && (advanced || type == QLatin1String("laundry"))}),
          route(routes::electronics,
                {.visible = on(routes::electronics) && (advanced || type == QLatin1String("computer_shop"))}),
          route(routes::orderDisplay, {.enabled = on(routes::orderDisplay),
                                   .visible = m("order_display") && s && s->enableOrderDisplay &&
                                              s->enableRestaurantFeatures}),
          route(routes::queueingSystem,
                {.visible = in.complianceStoreType && *in.complianceStoreType == QLatin1String("queueing_system") &&
                            on(routes::queueingSystem)},
                "Queueing"),
          route(routes::selfServiceKiosk, {.visible = m("self_service_kiosk") && (advanced || kioskDevice)}, "Kiosk")}});
    // Nothing here is hidden by a switch, so outside the counter the section shows in full, with a
    // lock on the entries whose module is off.
    if (!counter) {
        sections.push_back(
            {QStringLiteral("Inventory"),
             {route(routes::products, {.enabled = on(routes::products)}), route(routes::inventory, {.enabled = on(routes::inventory)}),
              route(routes::stockTransfers, {.enabled = on(routes::stockTransfers)}),
              route(routes::purchaseOrders, {.enabled = on(routes::purchaseOrders)}),
              route(routes::receiving, {.enabled = on(routes::receiving)}),
              route(routes::supplierLedger, {.enabled = on(routes::supplierLedger)}, "Suppliers")}});
    }
    // The reports entry asks the route's permission as well as its module and
    // is not the counter's; the cash drawer log is listed as the drawer lists it.
    sections.push_back(
        {QStringLiteral("Reports"),
         {route(routes::reportsCenter, {.enabled = on(routes::reportsCenter) &&
                                                   routePermissionsHeld(in, routes::reportsCenter),
                                        .visible = !counter}),
          route(routes::cashDrawerLogs, {.visible = records.cashDrawerLogs})}});
    // Both entries depend on a permission for being seen. A user with neither permission gets an
    // empty section, which visibleOnly then removes, title included. Reprint history can also be
    // seen but locked when its module is off.
    if (!counter) {
        sections.push_back(
            {QStringLiteral("Compliance"),
             {route(routes::complianceCommandCenter,
                    {.visible = routePermissionsHeld(in, routes::complianceCommandCenter)}),
              route(routes::reprintHistory, {.enabled = on(routes::reprintHistory),
                                         .visible = routePermissionsHeld(in, routes::reprintHistory)})}});
    }
    // The filter has to come last, because the sections above are added whether or not something
    // in them is visible.
    return visibleOnly(std::move(sections));
}

// The positions are a contract with bottomNavTap, which receives just the index. Reordering or
// inserting a destination here needs the same change in the switch for that role there.
std::vector<BottomNavDestination> bottomNavDestinations(bool cashierLike) {
    auto icon = [](QLatin1String route) { return catalogRoute(QString(route)).icon; };
    if (cashierLike)
        return {{icon(routes::pos), QStringLiteral("POS")},
                {icon(routes::openBills), QStringLiteral("Bills")},
                {icon(routes::customers), QStringLiteral("Customers")},
                {"clock", QStringLiteral("Shift")},
                {"dots-horizontal", QStringLiteral("More")}};
    return {{"home", QStringLiteral("Home")},
            {icon(routes::pos), QStringLiteral("POS")},
            {icon(routes::openBills), QStringLiteral("Bills")},
            {icon(routes::reportsCenter), QStringLiteral("Reports")},
            {"dots-horizontal", QStringLiteral("More")}};
}

// Translates a position in bottomNavDestinations into an effect without carrying it out. Index 0,
// which the bar draws as selected, and an index outside the list fall to the default and give an
// empty tap. For a cashier, index 3 yields the close-shift dialog while a shift is active and the
// open-shift dialog otherwise.
BottomNavTap bottomNavTap(bool cashierLike, int index, const ShellInputs& in, bool hasActiveShift) {
    auto route = [](QLatin1String r) { return BottomNavTap{BottomNavEffect::openRoute, QString(r)}; };
    if (cashierLike) {
        switch (index) {
        case 1:
            // The cashier's "Bills" destination stays in the bar when the module is off, so the
            // tap explains itself with a toast instead of doing nothing.
            if (openBillsVisible(in)) return route(routes::openBills);
            return {BottomNavEffect::toast, openBillsDisabledToast()};
        case 2: return route(routes::customers);
        case 3: return {hasActiveShift ? BottomNavEffect::closeShiftDialog : BottomNavEffect::openShiftDialog, {}};
        case 4: return {BottomNavEffect::moreMenu, {}};
        default: return {};
        }
    }
    switch (index) {
    case 1: return route(routes::pos);
    // For the other roles the same situation leads to sales history rather than to a toast.
    case 2: return route(openBillsVisible(in) ? routes::openBills : routes::salesHistory);
    case 3: return route(routes::reportsCenter);
    case 4: return {BottomNavEffect::moreMenu, {}};
    default: return {};
    }
}

// The short list the search starts with. Its entries may come out locked when their module is off,
// and open bills is the one that can be left out altogether.
std::vector<MoreMenuAction> searchEntries(const ShellInputs& in) {
    const StoreSettings* s = settingsOf(in);
    // Search asks only each route's module; the same list serves every role.
    auto route = [&in](QLatin1String name, MoreActionOptions options = {}) {
        const QString r(name);
        // Combined with the option passed in, so that an entry a caller has already disabled is
        // not unlocked again by its module.
        options.enabled = options.enabled && routeModuleOn(in, r);
        return routeAction(r, std::move(options));
    };
    // Visibility and lock of open bills come from different places. With pay later on and the
    // module off the entry is listed with a lock; with pay later off, or without settings, it is
    // not listed.
    std::vector<MoreMenuAction> all = {
        route(routes::home),           route(routes::pos),      route(routes::openBills, {.visible = s && s->enablePayLater}),
        route(routes::customers),      route(routes::products), route(routes::inventory),
        route(routes::reportsCenter), route(routes::settings),
    };
    std::vector<MoreMenuAction> out;
    for (MoreMenuAction& a : all)
        if (a.visible) out.push_back(std::move(a));
    return out;
}

// The second list of the search: the screens open to the user now, less those in the short list.
// Locked entries of the short list count as listed too, so a route does not turn up in both lists.
std::vector<MoreMenuAction> moreSearchEntries(const ShellInputs& in) {
    QStringList listed;
    for (const MoreMenuAction& a : searchEntries(in)) listed << a.route;
    std::vector<MoreMenuAction> out;
    for (const QString& route : screensOpenNow(in))
        if (!listed.contains(route)) out.push_back(routeAction(route));
    return out;
}

// "  Sales " becomes "sales". A field holding nothing but spaces gives an empty query, which the
// callers treat as no filter.
QString normalizedSearchQuery(const QString& fieldText) { return fieldText.trimmed().toLower(); }

// An empty query lets the whole list through in its order. Otherwise the lower-cased label must
// contain the query at some position, so "ent" finds "Inventory".
std::vector<MoreMenuAction> matchSearchEntries(const std::vector<MoreMenuAction>& entries, const QString& fieldText) {
    const QString query = normalizedSearchQuery(fieldText);
    std::vector<MoreMenuAction> out;
    for (const MoreMenuAction& a : entries)
        if (query.isEmpty() || a.label.toLower().contains(query)) out.push_back(a);
    return out;
}

// Searches in two stages. A hit among the labels of the short list ends the search there, so the
// wider lookup runs just for a text those labels do not contain. In that second stage the short
// list is asked first and keeps its place ahead of the further screens.
std::vector<MoreMenuAction> searchResults(const std::vector<MoreMenuAction>& entries,
                                          const std::vector<MoreMenuAction>& more, const QString& fieldText) {
    std::vector<MoreMenuAction> out = matchSearchEntries(entries, fieldText);
    const QString query = normalizedSearchQuery(fieldText);
    if (!out.empty() || query.isEmpty()) return out;
    // None of the search's own entries holds the text: every screen the user
    // may open is looked up by its titles, however the text is written.
    for (const std::vector<MoreMenuAction>* list : {&entries, &more})
        for (const MoreMenuAction& a : *list)
            if (screenMatches(a.route, a.label, query)) out.push_back(a);
    return out;
}

// A topic other than "pos" gets the general help, including the "dashboard" that shellMenuEffects
// passes.
HelpTopic helpTopic(const QString& topic) {
    if (topic == QLatin1String("pos"))
        return {QStringLiteral("POS Quick Help"),
                {QStringLiteral("Search or scan a product."), QStringLiteral("Choose variants or add-ons when shown."),
                 QStringLiteral("Review cart quantity and total before checkout."),
                 QStringLiteral("Tap Checkout, choose payment method, then confirm."),
                 QStringLiteral("Receipts can be previewed or reprinted from Sales History.")}};
    return {QStringLiteral("Quorvel POS Help"),
            {QStringLiteral("Use POS for new sales."),
             QStringLiteral("Use Products to add items, prices, barcodes, and variants."),
             QStringLiteral("Use Inventory for stock-in, stock-out, and low stock review."),
             QStringLiteral("Use Sales History as the reference for completed sales.")}};
}

// The width limit is inclusive, and a mobile layout gets the short form at whatever width.
// adminHeaderActions and buildAdminHeaderActions both ask this function, so that the choice of
// entries and the shape of their buttons cannot drift apart.
bool showsLabelledAdminActions(int windowWidth, bool mobile) {
    return !mobile && windowWidth >= kWideAdminActionsWidth;
}

// Entries made by routeAction carry a route but no onTap; buildAdminHeaderActions supplies the
// callback that opens it. No module is asked here, so these entries get no lock, and opening them
// rests on the context's guarded route call.
std::vector<MoreMenuAction> adminHeaderActions(int windowWidth, bool mobile, const ShellMenuEffects& effects) {
    if (showsLabelledAdminActions(windowWidth, mobile))
        return {
            moreAction("help-circle", QStringLiteral("Help"), {.onTap = effects.showGeneralHelp}),
            moreAction("account-settings-variant", QStringLiteral("Shifts"), {.onTap = effects.showAdminShiftReport}),
            routeAction(routes::mobileOwner, {}, QStringLiteral("Owner")),
            moreAction("receipt", QStringLiteral("Closing"), {.onTap = effects.showDrawerClosing}),
            routeAction(routes::inventory),
            routeAction(routes::customers)};
    return {moreAction("help-circle", QStringLiteral("Help"), {.onTap = effects.showGeneralHelp}),
            moreAction("dots-horizontal", QStringLiteral("Admin tools"), {.onTap = effects.showAdminTools})};
}

// Unlike the More menu nothing is filtered out: a module that is off puts a lock on its entry. The
// owner screen is added through routeAction directly and so skips the module question.
std::vector<MoreMenuSection> adminToolsSections(const ShellInputs& in, const ShellMenuEffects& effects) {
    auto route = [&in](QLatin1String name) {
        const QString r(name);
        return routeAction(r, {.enabled = routeModuleOn(in, r)});
    };
    return {
        {QStringLiteral("Operations"),
         {moreAction("help-circle", QStringLiteral("Help"), {.onTap = effects.showGeneralHelp}),
          moreAction("account-settings-variant", QStringLiteral("Cashier Shifts"),
                     {.onTap = effects.showAdminShiftReport}),
          moreAction("receipt", QStringLiteral("Daily Drawer Closing"), {.onTap = effects.showDrawerClosing})}},
        {QStringLiteral("Business"),
         {routeAction(routes::mobileOwner), route(routes::inventory), route(routes::stockTransfers),
          route(routes::purchaseOrders), route(routes::receiving), route(routes::supplierLedger), route(routes::customers)}},
    };
}

// An invalid time gives an empty string instead of a made-up hour.
QString formatShortTime(const QTime& time) {
    if (!time.isValid()) return {};
    const int hour = time.hour();
    // Holds the hour on the twelve-hour clock, where 0 is written as 12. 00:05 gives 0 and so
    // "12:05 AM", 12:00 gives "12:00 PM", and 13:07 gives 1 and so "01:07 PM".
    const int period = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(period, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(hour >= 12 ? QStringLiteral("PM") : QStringLiteral("AM"));
}

// ===========================================================================
// Widgets
// ===========================================================================

QString menuObjectName(const QString& prefix, const QString& label) {
    // Compiled once and reused, since names are built for many buttons. A whole run of other
    // characters turns into a single dash, so "Daily Drawer Closing" with the prefix "moreEntry"
    // becomes "moreEntry-daily-drawer-closing".
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString slug = label.toLower().replace(others, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-'))) slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-'))) slug.chop(1);
    // The name follows the label, so rewording a label renames its widget, and equal labels under
    // one prefix share a name. A label without a Latin letter or digit leaves the prefix and its
    // dash.
    return prefix + QLatin1Char('-') + slug;
}

namespace {

// Saving and restoring the painter keeps the icon font and its pen from leaking into the text the
// caller draws next.
void drawGlyph(QPainter& p, const QRectF& rect, const char* glyph, int size, const QColor& color) {
    p.save();
    p.setFont(iconFont(size));
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, iconText(glyph));
    p.restore();
}

// Starts from the widget's own font so that the family is kept. Size hints and painting both go
// through here, which makes the measured text match the drawn one.
QFont textFont(const QWidget* w, int pixelSize, int weight) {
    QFont f = w->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// With no parent given the label belongs to nobody until a layout or a caller adopts it.
QLabel* makeLabel(const QString& text, TextStyle style, int weight, bool muted, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, style, weight, muted ? TextTone::muted : TextTone::onSurface);
    return label;
}

// Buttons that draw a focus ring only when the focus came from the keyboard.
class RingButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Both conditions are needed: ring_ remembers how the focus arrived, and hasFocus says whether
    // it is still here when the button is painted.
    bool showsFocusRing() const { return ring_ && hasFocus(); }
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        const Qt::FocusReason r = event->reason();
        // A mouse click brings another reason and so no ring. SearchResultKeys passes the tab
        // reasons on purpose when it moves the focus with the arrow keys, which makes the ring
        // appear there too. Returning to the window by activating it also clears the ring.
        ring_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractButton::focusOutEvent(event);
        ring_ = false;
        update();
    }

private:
    bool ring_ = false;
};

// ---------------------------------------------------------------------------
// A menu entry: a 150 wide button (More sheet, admin tools) or a full-width
// row (search list). Enabled: primary colour and a chevron; locked: fainter
// background, muted icon and text, a lock.
// ---------------------------------------------------------------------------
class MenuEntryButton : public RingButton {
public:
    enum class Form { button, tile };
    static constexpr int kButtonWidth = 150;

    // The locked state is taken once from the entry and does not follow later changes. A locked
    // button is not disabled in Qt's sense: it keeps focus and clicks, because the click has to
    // reach selectMenuEntry, which shows the notice.
    MenuEntryButton(const MoreMenuAction& action, Form form, QWidget* parent)
        : RingButton(parent), icon_(action.icon), locked_(!action.enabled), form_(form) {
        setText(action.label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint when the pointer enters or leaves; the hover colour in paintEvent
        // depends on that.
        setAttribute(Qt::WA_Hover);
        setProperty("locked", locked_);
        setToolTip(locked_ ? moduleUnavailableNotice() : QString());
        setSizePolicy(form_ == Form::button ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    bool isLocked() const { return locked_; }

    QSize sizeHint() const override {
        if (form_ == Form::tile) return {240, 48};
        // Icon, label (up to two lines) and trailing mark inside the padding.
        const Metrics m = metrics();
        const QFontMetrics fm(labelFont());
        const QRect r = fm.boundingRect(QRect(0, 0, textWidth(kButtonWidth), 1000), Qt::TextWordWrap, text());
        // The label counts for at most two lines, and the height does not go below 52. With a line
        // spacing of 16, one line gives 16 + 24 = 40 and is raised to 52, two lines give 32 + 24 =
        // 56, and a third line adds nothing.
        return {kButtonWidth, qMax(52, qMin(r.height(), fm.lineSpacing() * 2) + 2 * m.vpad)};
    }
    // Equal to the preferred size, so a layout does not squeeze the button until its label is cut.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    struct Metrics {
        int pad, vpad, icon, iconGap, markGap, mark;
    };
    // The values follow the field order of Metrics. The vertical padding has no effect on a tile,
    // whose height is fixed at 48.
    Metrics metrics() const {
        return form_ == Form::button ? Metrics{10, 12, 18, 8, 4, 14} : Metrics{12, 12, 22, 16, 8, 20};
    }
    QFont labelFont() const { return form_ == Form::button ? textFont(this, 13, 600) : textFont(this, 15, 500); }
    // What is left for the label after padding, icon, gaps and trailing mark. A button of 150
    // leaves 150 - 20 - 18 - 8 - 4 - 14 = 86. The size hint and the painting share this, so the
    // text wraps where it was measured.
    int textWidth(int width) const {
        const Metrics m = metrics();
        return width - 2 * m.pad - m.icon - m.iconGap - m.markGap - m.mark;
    }

    void paintEvent(QPaintEvent*) override {
        const ColorTokens& t = currentTokens();
        const Metrics m = metrics();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The half-pixel inset puts a border of width 1 onto whole pixels; on the bare edge
        // antialiasing would spread it over two and clip half of it.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = t.primary;
        const QColor fg = locked_ ? withOpacity(mutedText(t), 0.7) : accent;
        const QColor labelColor = locked_ ? withOpacity(mutedText(t), 0.85) : t.onSurface;
        // A locked entry shows no hover or pressed colour, although it still takes the click.
        const bool hot = !locked_ && (underMouse() || isDown());
        if (form_ == Form::button) {
            const QColor fill = locked_ ? withOpacity(mutedText(t), t.dark ? 0.08 : 0.05)
                                        : withOpacity(accent, hot ? 0.18 : (t.dark ? 0.16 : 0.08));
            p.setPen(QPen(locked_ ? withOpacity(t.outlineVariant, 0.7) : withOpacity(accent, 0.24), 1));
            p.setBrush(fill);
            p.drawRoundedRect(r, 14, 14);
            // Drawn one pixel inside the border, with the radius reduced by one to keep the
            // corners parallel.
            if (showsFocusRing()) {
                p.setPen(QPen(accent, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 13, 13);
            }
        } else if (hot || showsFocusRing()) {
            // A tile has no background at rest. Hover and keyboard focus share this tint, and a
            // locked tile gets it from the focus alone.
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(accent, 0.08));
            p.drawRoundedRect(r, 12, 12);
        }
        const QRectF iconRect(m.pad, (height() - m.icon) / 2.0, m.icon, m.icon);
        drawGlyph(p, iconRect, icon_, m.icon, fg);
        const QRectF markRect(width() - m.pad - m.mark, (height() - m.mark) / 2.0, m.mark, m.mark);
        drawGlyph(p, markRect, locked_ ? "lock" : "chevron-right", m.mark,
                  locked_ ? withOpacity(mutedText(t), 0.8) : (form_ == Form::button ? fg : mutedText(t)));
        const QRectF textRect(iconRect.right() + m.iconGap, 0, textWidth(width()), height());
        p.setPen(labelColor);
        p.setFont(labelFont());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
    }

private:
    // Not owned: the characters must outlive the button.
    const char* icon_;
    bool locked_;
    Form form_;
};

// The keys of the navigation search: Down and Up walk from the field through
// the matches (the focused one shows its ring), Enter opens the focused match,
// or the first one while the field has the focus.
class SearchResultKeys : public QObject {
public:
    // One filter object serves the field and the result tiles. The three widgets are held through
    // QPointer, so a key that arrives while the dialog is being torn down finds null instead of a
    // dangling pointer.
    SearchResultKeys(QLineEdit* field, QWidget* list, QScrollArea* scroll, QObject* parent)
        : QObject(parent), field_(field), list_(list), scroll_(scroll) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !field_ || !list_) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Other keys pass on untouched, so typing in the field works as usual.
        if (key != Qt::Key_Down && key != Qt::Key_Up && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        QList<QAbstractButton*> matches;
        // The tiles are direct children of the list and are found in the order they were created,
        // which is the order of the matches. Tiles of the previous search may still exist until
        // their deferred deletion, but refill has hidden them, and the test skips those.
        for (QAbstractButton* b : list_->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (!b->isHidden()) matches.append(b);
        // With no match, Enter is swallowed so that it triggers nothing else in the dialog, while
        // the arrow keys go on to the watched widget.
        if (matches.isEmpty()) return key == Qt::Key_Return || key == Qt::Key_Enter;
        // The field is not a button, so the cast gives null and the index is -1. The steps below
        // build on that: Down from the field goes to -1 + 1 = 0, the first match.
        const qsizetype at = matches.indexOf(qobject_cast<QAbstractButton*>(watched));
        auto focus = [this](QAbstractButton* b, Qt::FocusReason reason) {
            b->setFocus(reason);
            if (scroll_) scroll_->ensureWidgetVisible(b, 0, 0);
        };
        // Down stops at the last match instead of wrapping round. With three matches, Down at
        // index 2 gives min(3, 2) = 2.
        if (key == Qt::Key_Down) {
            focus(matches.at(std::min<qsizetype>(at + 1, matches.size() - 1)), Qt::TabFocusReason);
        } else if (key == Qt::Key_Up) {
            // Covers the first match, from which Up returns to the field, and the field itself,
            // where the focus stays.
            if (at <= 0)
                field_->setFocus(Qt::BacktabFocusReason);
            else
                focus(matches.at(at - 1), Qt::BacktabFocusReason);
        } else {
            // Goes through the tile's clicked signal, so Enter and the mouse take the same path.
            // The choice may close the panel, which is why no member is read afterwards.
            matches.at(at < 0 ? 0 : at)->click();
        }
        return true;
    }

private:
    QPointer<QLineEdit> field_;
    QPointer<QWidget> list_;
    QPointer<QScrollArea> scroll_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Entry buttons and section cards
// ---------------------------------------------------------------------------

QWidget* buildMoreActionButton(const MoreMenuAction& action,
                               const std::function<void(const MoreMenuAction&)>& onSelected, QWidget* parent) {
    // The connection keeps its own copies of the entry and the callback, so the button does not
    // depend on the section it was built from. A locked entry is passed on like the others;
    // judging it is left to the callback.
    auto* button = new MenuEntryButton(action, MenuEntryButton::Form::button, parent);
    button->setObjectName(menuObjectName(QStringLiteral("moreEntry"), action.label));
    QObject::connect(button, &QAbstractButton::clicked, button, [action, onSelected] {
        if (onSelected) onSelected(action);
    });
    return button;
}

// Draws whatever it is given and filters nothing; a section without entries would come out as a
// title above an empty area.
QWidget* buildMoreSectionCard(const MoreMenuSection& section,
                              const std::function<void(const MoreMenuAction&)>& onSelected, QWidget* parent) {
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    QLabel* title = makeLabel(section.title, TextStyle::titleSmall, 800, false);
    title->setObjectName(QStringLiteral("moreSectionTitle"));
    v->addWidget(title);
    auto* entries = new QWidget;
    auto* wrap = new WrapLayout(10, 10, entries);
    for (const MoreMenuAction& action : section.actions) wrap->addWidget(buildMoreActionButton(action, onSelected));
    v->addWidget(entries);
    auto* card = new AppCard(body, parent);
    card->setObjectName(menuObjectName(QStringLiteral("moreSection"), section.title));
    return card;
}

// The common end of a choice in the sheets and in the search. A locked entry shows the notice and
// leaves the panel open, so another entry can be picked. Otherwise the panel is closed first, so
// that what the choice opens does not appear while it is still up.
void selectMenuEntry(HomeShellContext& context, ModalPanel* panel, const MoreMenuAction& action) {
    if (!action.enabled) {
        AppMessenger::showSnackBar(moduleUnavailableNotice());
        return;
    }
    const MoreMenuAction chosen = action;  // the panel and its buttons go away
    if (panel) panel->accept();
    // A callback takes precedence over a route. An entry with neither just closes the panel, as
    // the home route does.
    if (chosen.onTap)
        chosen.onTap();
    else if (!chosen.route.isEmpty() && chosen.route != kHomeRoute)
        context.openGuardedRoute(chosen.route);
}

namespace {

// The common body of the More and admin tools sheets.
ModalPanel* showSectionSheet(HomeShellContext& context, const QString& objectName, const QString& title,
                             const QString& subtitle, const std::vector<MoreMenuSection>& sections) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 4);
    v->setSpacing(0);
    QLabel* heading = makeLabel(title, TextStyle::titleLarge, 800, false);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    v->addWidget(heading);
    v->addSpacing(4);
    QLabel* line = makeLabel(subtitle, TextStyle::bodyMedium, 400, true);
    line->setObjectName(QStringLiteral("sheetSubtitle"));
    v->addWidget(line);
    v->addSpacing(16);
    // The panel is created before the section cards because their callback needs it. The cards are
    // then added to the content it already holds, and it is opened when they are in place.
    auto* panel = new ModalPanel(context.hostWidget(), content, ModalPanel::Placement::bottomSheet);
    panel->setSheetMaxWidth(kShellSheetMaxWidth);
    panel->setObjectName(objectName);
    QPointer<ModalPanel> guard(panel);
    HomeShellContext* ctx = &context;
    // Copied into the buttons and run long after this function has returned, hence the pointer to
    // the context instead of the reference parameter. The guard turns null if the panel is
    // destroyed, and selectMenuEntry accepts a null panel.
    auto onSelected = [ctx, guard](const MoreMenuAction& action) { selectMenuEntry(*ctx, guard.data(), action); };
    bool first = true;
    for (const MoreMenuSection& section : sections) {
        // The gap goes between cards, not above the first, which already has the spacing under the
        // subtitle.
        if (!first) v->addSpacing(12);
        first = false;
        v->addWidget(buildMoreSectionCard(section, onSelected));
    }
    // Takes up spare height, so the cards stay at the top with their own height.
    v->addStretch(1);
    panel->open();
    return panel;
}

}  // namespace

// Binds the menu callbacks to the context. They capture a pointer and can be copied into entries
// and buttons that outlast this call. The admin tools callback takes its snapshot when it runs, so
// that menu reflects the state at the tap and not at the time the header was built.
ShellMenuEffects shellMenuEffects(HomeShellContext& context) {
    HomeShellContext* ctx = &context;
    ShellMenuEffects e;
    e.showGeneralHelp = [ctx] { showScreenHelp(*ctx, QStringLiteral("dashboard")); };
    e.showAdminShiftReport = [ctx] { ctx->showAdminShiftReport(); };
    e.showDrawerClosing = [ctx] { ctx->showDrawerClosingDialog(); };
    e.showAdminTools = [ctx] { showAdminToolsMenu(*ctx); };
    return e;
}

ModalPanel* showMoreMenu(HomeShellContext& context) {
    return showMoreMenu(context, snapshotShellInputs(context.environment()));
}

// For a caller that already has a snapshot. Sections and locks are worked out once, before the
// sheet opens, and do not change while it is up.
ModalPanel* showMoreMenu(HomeShellContext& context, const ShellInputs& in) {
    return showSectionSheet(context, QStringLiteral("moreMenuSheet"), QStringLiteral("More"),
                            QStringLiteral("Grouped shortcuts keep mobile navigation cleaner and easier to scan."),
                            moreMenuSections(in, shellMenuEffects(context)));
}

ModalPanel* showAdminToolsMenu(HomeShellContext& context) {
    return showAdminToolsMenu(context, snapshotShellInputs(context.environment()));
}

// Works like the More sheet with given inputs, except that adminToolsSections decides the content.
ModalPanel* showAdminToolsMenu(HomeShellContext& context, const ShellInputs& in) {
    return showSectionSheet(context, QStringLiteral("adminToolsSheet"), QStringLiteral("Admin Tools"),
                            QStringLiteral("Quick actions are grouped here to keep the dashboard clean."),
                            adminToolsSections(in, shellMenuEffects(context)));
}

// ---------------------------------------------------------------------------
// Global search
// ---------------------------------------------------------------------------

ModalPanel* showGlobalSearch(HomeShellContext& context) {
    return showGlobalSearch(context, snapshotShellInputs(context.environment()));
}

// Builds the dialog around a single refill step that replaces the tiles whenever the text changes.
// The order matters: the key filter must exist before the first fill, the first fill sets the
// height of the list, and the dialog opens after that.
ModalPanel* showGlobalSearch(HomeShellContext& context, const ShellInputs& in) {
    constexpr int kContentWidth = 480;
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QLabel* title = makeLabel(QStringLiteral("Search navigation"), TextStyle::titleLarge, 800, false);
    title->setObjectName(QStringLiteral("dialogTitle"));
    v->addWidget(title);
    v->addSpacing(16);
    auto* field = new SearchField(QStringLiteral("Search screens"));
    field->setObjectName(QStringLiteral("globalSearchField"));
    v->addWidget(field);
    v->addSpacing(8);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("globalSearchList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->setAlignment(Qt::AlignTop);  // the matches stay at the top of the list's kept height
    // More matches than the full list holds scroll inside its height, the field in view above them.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("globalSearchScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area itself takes no focus, so Tab and the arrow keys lead to the tiles without
    // an extra stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(list);
    v->addWidget(scroll);
    v->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("globalSearchClose"));
    close->setProperty("variant", QStringLiteral("text"));
    // An auto-default push button can be pressed by Enter in a dialog. Switching that off leaves
    // Enter to SearchResultKeys, which opens a match.
    close->setAutoDefault(false);
    buttons->addWidget(close);
    v->addLayout(buttons);
    v->addStretch(1);

    auto* panel = new ModalPanel(context.hostWidget(), content, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("globalSearchDialog"));
    panel->setContentWidth(kContentWidth);
    panel->setWindowTitle(QStringLiteral("Search navigation"));
    QObject::connect(close, &QPushButton::clicked, panel, &ModalPanel::reject);

    // Shared and constant, because refill is copied into the connection and both copies can read
    // the same lists. They are worked out at opening; typing filters them but does not ask the
    // modules again.
    const auto entries = std::make_shared<const std::vector<MoreMenuAction>>(searchEntries(in));
    const auto more = std::make_shared<const std::vector<MoreMenuAction>>(moreSearchEntries(in));
    QPointer<ModalPanel> guard(panel);
    HomeShellContext* ctx = &context;
    // Made before refill, which installs it on new tiles, and owned by the panel so that it goes
    // away with the dialog.
    auto* keys = new SearchResultKeys(field, list, scroll, panel);
    field->installEventFilter(keys);
    auto refill = [entries, more, rows, list, guard, ctx, keys](const QString& text) {
        // takeAt hands the layout item to the caller, which has to delete it; that does not delete
        // the widget inside. The widget is hidden at once, because deleteLater takes effect back
        // in the event loop and until then the old tile would still count as a match for the keys.
        while (QLayoutItem* item = rows->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        // The text goes in as typed; searchResults does the trimming and the lower-casing.
        const auto matches = searchResults(*entries, *more, text);
        for (const MoreMenuAction& action : matches) {
            auto* tile = new MenuEntryButton(action, MenuEntryButton::Form::tile, list);
            tile->setObjectName(menuObjectName(QStringLiteral("searchEntry"), action.label));
            tile->installEventFilter(keys);
            QObject::connect(tile, &QAbstractButton::clicked, tile,
                             [ctx, guard, action] { selectMenuEntry(*ctx, guard.data(), action); });
            rows->addWidget(tile);
            tile->show();  // at once, so that the fit below counts it
        }
        // Reached with a real query only, since an empty one returns the short list, which has
        // entries for every user. The message quotes the text trimmed but in the case it was
        // typed.
        if (matches.empty()) {
            QLabel* none = makeLabel(QStringLiteral("No screen matches \"") + text.trimmed() + QStringLiteral("\"."),
                                     TextStyle::bodyMedium, 400, true);
            none->setObjectName(QStringLiteral("globalSearchEmpty"));
            // Changing the parent hides a widget in Qt, so the label has to be shown explicitly
            // further down.
            none->setParent(list);
            none->setWordWrap(true);
            none->setContentsMargins(4, 12, 4, 12);
            rows->addWidget(none);
            none->show();
        }
        // The list's size changed: drop the cached size hints before fitting.
        rows->invalidate();
        list->updateGeometry();
        // The first fill runs before the dialog is open, when there is nothing on screen to lay
        // out again.
        if (guard && guard->isVisible()) guard->relayout();
    };
    // Fills the list with the full short list, from which the height below is taken. Eight tiles
    // of 48 without spacing give 384; with open bills left out, seven give 336. A longer result
    // from the wider lookup scrolls within that height.
    refill(QString());
    // The dialog keeps the height of the full list while the list filters.
    scroll->setFixedHeight(list->sizeHint().height());
    // Connected after the first fill, with the panel as the receiver, so the connection ends when
    // the panel is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, panel, refill);
    panel->open();
    field->setFocus(Qt::PopupFocusReason);
    return panel;
}

// ---------------------------------------------------------------------------
// Screen help
// ---------------------------------------------------------------------------

ModalPanel* showScreenHelp(HomeShellContext& context, const QString& topic) {
    // The topic picks the text, and unknown topics fall back to the general help. The sheet has no
    // entries to choose, so it needs neither a guard nor callbacks.
    const HelpTopic help = helpTopic(topic);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 4);
    v->setSpacing(10);
    QLabel* title = makeLabel(help.title, TextStyle::titleLarge, 800, false);
    title->setObjectName(QStringLiteral("sheetTitle"));
    v->addWidget(title);
    v->addSpacing(4);
    for (const QString& text : help.lines) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* icon = new IconLabel("check-circle", 20);
        icon->setTone(TextTone::primary);
        icon->setFixedSize(22, 22);
        // Aligned to the top, so the tick stays beside the first line when the text wraps.
        row->addWidget(icon, 0, Qt::AlignTop);
        QLabel* label = makeLabel(text, TextStyle::bodyMedium, 400, false);
        label->setObjectName(QStringLiteral("helpLine"));
        // The stretch gives the label the rest of the row, the width within which it wraps.
        row->addWidget(label, 1);
        v->addLayout(row);
    }
    v->addStretch(1);
    auto* panel = new ModalPanel(context.hostWidget(), content, ModalPanel::Placement::bottomSheet);
    panel->setSheetMaxWidth(kShellSheetMaxWidth);
    panel->setObjectName(QStringLiteral("screenHelpSheet"));
    panel->open();
    return panel;
}

// ---------------------------------------------------------------------------
// Bottom navigation
// ---------------------------------------------------------------------------

namespace {

// One destination of the bottom bar. Whether it is selected is fixed when it is built, and a tap
// does not move the mark. Unlike the header buttons it does not draw a focus ring.
class BottomNavButton : public QAbstractButton {
public:
    BottomNavButton(const BottomNavDestination& d, bool selected, QWidget* parent)
        : QAbstractButton(parent), icon_(d.icon), selected_(selected) {
        setText(d.label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(d.label);
    }
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override { return {72, kBottomNavigationHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const qreal cx = width() / 2.0;
        // The pill is 64 by 32 around the centre, with the icon centred in it and the label
        // starting below it at 48. At the preferred width of 72 it runs from 4 to 68.
        const QRectF pill(cx - 32, 12, 64, 32);
        if (selected_ || underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            // The selected colour wins over hover, so the pointer does not change the marked
            // destination.
            p.setBrush(selected_ ? (t.dark ? withOpacity(t.primary, 0.28) : t.primaryContainer)
                                 : withOpacity(t.primary, 0.06));
            p.drawRoundedRect(pill, 16, 16);
        }
        const QColor fg = selected_ ? (t.dark ? t.onSurface : t.primary) : mutedText(t);
        drawGlyph(p, pill, icon_, 24, fg);
        p.setPen(selected_ ? t.onSurface : mutedText(t));
        p.setFont(textFont(this, 12, selected_ ? 700 : 500));
        p.drawText(QRectF(0, 48, width(), 18), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    const char* icon_;
    bool selected_;
};

// Paints the bar's background and a divider one pixel high along its top edge; the destinations
// are added by buildBottomNavigation.
class BottomNavigationBar : public QWidget {
public:
    explicit BottomNavigationBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("bottomNavigation"));
        setFixedHeight(kBottomNavigationHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorTokens& t = currentTokens();
        QPainter p(this);
        p.fillRect(rect(), t.surface);
        p.fillRect(QRect(0, 0, width(), 1), t.divider);
    }
};

}  // namespace

// Carries out what bottomNavTap decided. The meaning of the value depends on the effect: a route
// for openRoute, the message for toast, unused for the rest. The switch has no default, so a
// compiler can warn when an effect is added but not handled.
void runBottomNavTap(HomeShellContext& context, const BottomNavTap& tap) {
    switch (tap.effect) {
    case BottomNavEffect::none: return;
    case BottomNavEffect::openRoute: context.openGuardedRoute(tap.value); return;
    case BottomNavEffect::toast: AppMessenger::showToast(tap.value); return;
    case BottomNavEffect::openShiftDialog: context.showOpenShiftDialog(); return;
    case BottomNavEffect::closeShiftDialog: context.showCloseShiftDialog(); return;
    case BottomNavEffect::moreMenu: showMoreMenu(context); return;
    }
}

QWidget* buildBottomNavigation(HomeShellContext& context, bool cashierLike, QWidget* parent) {
    auto* bar = new BottomNavigationBar(parent);
    auto* row = new QHBoxLayout(bar);
    // The top margin of 1 keeps the buttons off the divider that the bar paints there.
    row->setContentsMargins(4, 1, 4, 0);
    row->setSpacing(0);
    const auto destinations = bottomNavDestinations(cashierLike);
    HomeShellContext* ctx = &context;
    for (int i = 0; i < int(destinations.size()); ++i) {
        // The first destination, Home or POS, is marked as selected; it is also the one for which
        // bottomNavTap has no effect.
        auto* button = new BottomNavButton(destinations[size_t(i)], i == 0, bar);
        button->setObjectName(menuObjectName(QStringLiteral("bottomNav"), destinations[size_t(i)].label));
        // Inputs and shift state are read at the tap, not when the bar is built. A shift opened in
        // the meantime turns the same "Shift" button from opening to closing without a rebuild.
        // The captured index is the position that bottomNavTap expects.
        QObject::connect(button, &QAbstractButton::clicked, bar, [ctx, cashierLike, i] {
            runBottomNavTap(
                *ctx, bottomNavTap(cashierLike, i, snapshotShellInputs(ctx->environment()), ctx->hasActiveShift()));
        });
        row->addWidget(button, 1);
    }
    return bar;
}

// ---------------------------------------------------------------------------
// Header actions
// ---------------------------------------------------------------------------

namespace {

// Has two forms, chosen by its text: without one, a filled square with an icon; with one, an
// outlined button with icon and label. The icon form has nothing to read out, so its creator sets
// the accessible name.
class HeaderButton : public RingButton {
public:
    HeaderButton(const char* icon, const QString& label, int iconSize, int side, QWidget* parent)
        : RingButton(parent), icon_(icon), iconSize_(iconSize), side_(side) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        if (text().isEmpty()) return {side_, side_};
        const QFontMetrics fm(textFont(this, 14, 600));
        // Padding, icon, gap, label and padding: an icon of 18 and a label 60 wide give 16 + 18 +
        // 8 + 60 + 16 = 118. The height does not go below 42.
        return {16 + iconSize_ + 8 + fm.horizontalAdvance(text()) + 16, qMax(side_, 42)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = isEnabled();
        // Unlike the menu entries, a button without an action is really disabled here, so hover is
        // ruled out by isEnabled.
        const bool hot = on && (underMouse() || isDown());
        const QColor fg = on ? t.accentText : t.buttonDisabledText;
        if (text().isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(on ? (hot ? withOpacity(t.primary, 0.13) : t.iconButtonBackground) : t.buttonDisabled);
            p.drawRoundedRect(r, 12, 12);
            drawGlyph(p, QRectF(rect()), icon_, iconSize_, fg);
        } else {
            p.setPen(QPen(on ? t.outline : t.buttonDisabled, 1));
            p.setBrush(hot ? withOpacity(t.primary, 0.08) : QColor(Qt::transparent));
            p.drawRoundedRect(r, 12, 12);
            const QRectF iconRect(16, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
            drawGlyph(p, iconRect, icon_, iconSize_, fg);
            p.setPen(fg);
            p.setFont(textFont(this, 14, 600));
            // In the same example the text starts at 16 + 18 + 8 = 42 and has 118 - 42 - 12 = 64
            // to itself, 4 more than was measured, so rounding in the text width does not cut the
            // label.
            p.drawText(QRectF(iconRect.right() + 8, 0, width() - iconRect.right() - 8 - 12, height()),
                       Qt::AlignVCenter | Qt::AlignLeft, text());
        }
        if (showsFocusRing()) {
            p.setPen(QPen(t.primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 11, 11);
        }
    }

private:
    const char* icon_;
    int iconSize_;
    int side_;
};

}  // namespace

// An empty callback gives a disabled button instead of one that does nothing when clicked. The
// connection keeps its own copy of the callback.
QWidget* wideHeaderAction(const char* icon, const QString& label, const std::function<void()>& callback,
                          QWidget* parent) {
    auto* button = new HeaderButton(icon, label, 18, 42, parent);
    button->setObjectName(menuObjectName(QStringLiteral("adminAction"), label));
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setEnabled(bool(callback));
    if (callback) QObject::connect(button, &QAbstractButton::clicked, button, [callback] { callback(); });
    return button;
}

// The holder carries the gap to the left of the button, so a caller can line the results up
// without spacing. In total it is 4 + 38 = 42 wide on mobile and 6 + 42 = 48 otherwise. The button
// shows no text, so the tooltip also serves as its accessible name and as the source of the object
// names.
QWidget* headerActionButton(const char* icon, const std::function<void()>& callback, const QString& tooltip,
                            bool mobile, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(menuObjectName(QStringLiteral("headerActionHolder"), tooltip));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(mobile ? 4 : 6, 0, 0, 0);
    row->setSpacing(0);
    const int side = mobile ? 38 : 42;
    auto* button = new HeaderButton(icon, QString(), mobile ? 19 : 21, side, holder);
    button->setObjectName(menuObjectName(QStringLiteral("headerAction"), tooltip));
    button->setFixedSize(side, side);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setEnabled(bool(callback));
    if (callback) QObject::connect(button, &QAbstractButton::clicked, button, [callback] { callback(); });
    row->addWidget(button);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return holder;
}

// Returns the widgets from left to right in the order of adminHeaderActions, and the caller places
// them. They are children of the given parent; with a null parent the caller has to adopt them.
QList<QWidget*> buildAdminHeaderActions(HomeShellContext& context, int windowWidth, bool mobile, QWidget* parent) {
    HomeShellContext* ctx = &context;
    const bool labelled = showsLabelledAdminActions(windowWidth, mobile);
    QList<QWidget*> out;
    for (const MoreMenuAction& action : adminHeaderActions(windowWidth, mobile, shellMenuEffects(context))) {
        std::function<void()> run = action.onTap;
        // An entry with its own callback keeps it, and one with just a route gets a callback that
        // opens it. The route is copied into the lambda because the entry ends with the loop. With
        // neither, the callback stays empty and the button comes out disabled.
        if (!run && !action.route.isEmpty()) run = [ctx, route = action.route] { ctx->openGuardedRoute(route); };
        // The labelled button is created without a parent because it goes into a holder below,
        // while the icon button already arrives inside its own.
        QWidget* w = labelled ? wideHeaderAction(action.icon, action.label, run)
                              : headerActionButton(action.icon, run, action.label, mobile, parent);
        if (labelled) {
            // Each labelled button comes with the gap of 8 before it.
            auto* holder = new QWidget(parent);
            holder->setObjectName(menuObjectName(QStringLiteral("adminActionHolder"), action.label));
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(8, 0, 0, 0);
            row->setSpacing(0);
            w->setParent(holder);
            row->addWidget(w);
            holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // From here on the holder stands for the action, so that the gap travels with the
            // button into the list.
            w = holder;
        }
        out.append(w);
    }
    return out;
}

}  // namespace qpos
