/*
 * Builds the navigation menu, either as a full column of searchable, foldable groups with profile
 * and logout, or as a narrow rail of group buttons. refresh() turns the shell's inputs into
 * groups_ and profile text, then rebuild() discards the old cards or buttons and makes new ones
 * from the stored state. A click on an entry ends in activateItem(), which clears the search and
 * passes the route to the caller's callback. The scaffold has to exist before refresh() runs,
 * because rebuild() writes straight into its widgets. CollapsibleAppSidebar wraps a drawer, hands
 * it the collapse callback and animates its own width around it.
 */
#include "presentation/shell/app_drawer.h"

#include <QAbstractButton>
#include <QAction>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "presentation/shell/sign_out_guard.h"
#include "presentation/shell/window_width_watch.h"
#include "services/customer_ux_preferences.h"
#include "utils/responsive.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/clear_layout.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/search_field.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// The drawer sits beside the top bar in the bar's colour.
QColor drawerBackground(const ColorTokens& t) { return t.appBarBackground; }

// The Latin-1 bytes are a temporary that lives until the end of this expression, so the pointer is
// good for the call to iconText and no longer.
QString glyph(const QString& name) { return iconText(name.toLatin1().constData()); }

// Starts from the widget's own font and replaces families, pixel size and weight; whatever else
// the widget font carries, such as italics, is kept.
QFont textFont(const QWidget* w, int pixelSize, int weight) {
    QFont f = w->font();
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// One entry tile.
class DrawerTile : public QAbstractButton {
public:
    // The look is fixed here: active, roomy and dark have no setters, so a change of route, window
    // class or theme needs a new tile, which AppDrawer::rebuild() makes.
    DrawerTile(const DrawerItemData& item, bool active, bool roomy, bool dark, QWidget* parent)
        : QAbstractButton(parent), item_(item), active_(active), roomy_(roomy), dark_(dark) {
        setObjectName(QStringLiteral("drawerItem:") + item.route);
        setProperty("route", item.route);
        // A disabled entry is marked by this property and its tooltip alone. The button itself
        // stays enabled so that a click still reaches activateItem(), which then explains that the
        // entry is not available.
        setProperty("itemEnabled", item.enabled);
        setProperty("active", active);
        setText(item.label);
        setToolTip(item.enabled ? QString() : drawerNotAvailableMessage());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint the tile when the pointer enters or leaves; paintEvent reads
        // underMouse() and would otherwise show a stale hover fill.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The same two heights are in sizeHint(); change them together.
        setFixedHeight(roomy ? 48 : 40);
    }
    const DrawerItemData& item() const { return item_; }
    QSize sizeHint() const override { return {180, roomy_ ? 48 : 40}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorTokens& t = AppTheme::tokens(dark_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(r, 12, 12);
        if (active_) {
            p.fillPath(shape, t.selectedFill);
            p.save();
            // The clip gives the 4 pixel bar at the left edge the tile's rounded corners; without
            // it the bar would stick out at top and bottom. restore() lifts the clip before icon
            // and label are drawn.
            p.setClipPath(shape);
            p.fillRect(QRectF(0, 0, 4, r.height()), t.primary);
            p.restore();
        } else if (underMouse() || hasFocus()) {
            // Keyboard focus gets the stronger tint and wins over hover, so a focused tile under
            // the pointer is drawn at 0.13. An active tile shows neither, since its own fill comes
            // first.
            p.fillPath(shape, withOpacity(t.primary, hasFocus() ? 0.13 : 0.06));
        }
        const int iconSize = roomy_ ? 23 : 21;
        const QColor iconColor = active_ ? t.accentText : t.primary;
        p.setFont(iconFont(iconSize));
        p.setPen(iconColor);
        const int iconX = 16;
        p.drawText(QRect(iconX, 0, iconSize, height()), Qt::AlignCenter, glyph(item_.icon));

        const int trailingSize = 18;
        // The trailing icon ends 12 pixels before the right edge: in a tile 240 wide it starts at
        // 240 - 12 - 18 = 210.
        const int trailingX = width() - 12 - trailingSize;
        p.setFont(iconFont(trailingSize));
        p.setPen(mutedText(t));
        p.drawText(QRect(trailingX, 0, trailingSize, height()), Qt::AlignCenter,
                   iconText(item_.enabled ? "chevron-right" : "lock-outline"));

        const int labelX = iconX + iconSize + 12;
        const int weight = active_ ? 800 : 600;
        // What is left between the icon and the trailing icon, with 8 pixels of air. A roomy tile
        // 240 wide has labelX = 16 + 23 + 12 = 51 and trailingX = 210, so room = 210 - 8 - 51 =
        // 151. qMax keeps a very narrow tile from giving a negative width.
        const int room = qMax(0, trailingX - 8 - labelX);
        // A long label ("Roles & Permissions" in a narrow drawer) is set a
        // little smaller, then on two lines, before anything is cut.
        QFont f = textFont(this, roomy_ ? 15 : 14, weight);
        QString label = item_.label;
        int flags = Qt::AlignVCenter | Qt::AlignLeft;
        // Measured with the font of the actual weight, so the heavier active label may shrink
        // where the same label fits when inactive.
        if (QFontMetrics(f).horizontalAdvance(label) > room) {
            f = textFont(this, roomy_ ? 13 : 12, weight);
            const QFontMetrics fm(f);
            if (fm.horizontalAdvance(label) > room) {
                flags |= Qt::TextWordWrap;
                // The height of 1000 leaves the wrapped text free to grow, so the result tells how
                // many lines it needs. Two lines are accepted; a label that needs more is cut to a
                // single line with an ellipsis.
                if (fm.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, label).height() > 2 * fm.lineSpacing())
                    label = fm.elidedText(label, Qt::ElideRight, room);
            }
        }
        p.setFont(f);
        p.setPen(active_ ? t.onPrimaryContainer : t.onSurface);
        p.drawText(QRect(labelX, 0, room, height()), flags, label);
    }

private:
    DrawerItemData item_;
    bool active_, roomy_, dark_;
};

// The chevron of a group header; turns half a turn while the group is open.
class Chevron : public QWidget {
public:
    // The starting angle is set without animation, so a chevron made by a rebuild stands at once
    // as its group does: 180 degrees open, 0 closed.
    Chevron(bool open, const QColor& color, QWidget* parent) : QWidget(parent), angle_(open ? 180 : 0), color_(color) {
        setFixedSize(24, 24);
        // Lets clicks fall through to the header button beneath; otherwise a press on the chevron
        // would not toggle the group.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        anim_ = new QVariantAnimation(this);
        anim_->setDuration(AppDrawer::kGroupAnimationMs);
        anim_->setEasingCurve(QEasingCurve::InOutCubic);
        QObject::connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toReal();
            update();
        });
    }
    void turn(bool open, bool animate) {
        anim_->stop();
        const qreal target = open ? 180 : 0;
        if (!animate) {
            angle_ = target;
            update();
            return;
        }
        // Starts from the angle on screen rather than from 0 or 180, so a turn reversed halfway,
        // say at 90 degrees, goes back from 90 without a jump.
        anim_->setStartValue(angle_);
        anim_->setEndValue(target);
        anim_->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin is moved to the centre before rotating, so the glyph spins in place; the text
        // rectangle below is therefore centred on (0, 0).
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(angle_);
        p.setFont(iconFont(22));
        p.setPen(color_);
        p.drawText(QRectF(-12, -12, 24, 24), Qt::AlignCenter, iconText("chevron-down"));
    }

private:
    qreal angle_;
    QColor color_;
    QVariantAnimation* anim_;
};

// The header of a group card: icon, title and entry count, chevron.
class GroupHeader : public QAbstractButton {
public:
    // The button has child widgets for its contents, and its size comes from their layout. The
    // icon, title, count and chevron are transparent to the mouse so that the whole header acts as
    // one button.
    GroupHeader(const DrawerGroupData& group, bool open, bool dark, QWidget* parent) : QAbstractButton(parent) {
        const ColorTokens& t = AppTheme::tokens(dark);
        setObjectName(QStringLiteral("drawerGroupHeader:") + group.key);
        setText(group.title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 10, 10);
        row->setSpacing(12);
        auto* icon = new IconLabel(group.icon.toLatin1().constData(), 22, this);
        icon->setTone(TextTone::primary);
        icon->setFixedSize(26, 26);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout();
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        auto* title = new ElidedLabel(group.title, 1, this);
        title->setObjectName(QStringLiteral("drawerGroupTitle:") + group.key);
        setTextStyle(title, TextStyle::titleSmall, 800);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(title);
        auto* count = new QLabel(drawerItemCountText(int(group.items.size())), this);
        count->setObjectName(QStringLiteral("drawerGroupCount:") + group.key);
        setTextStyle(count, TextStyle::bodySmall, 500, TextTone::muted);
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(count);
        row->addLayout(column, 1);
        // The colour is taken once from the tokens of the given theme and is not looked up again;
        // a theme change reaches it because the drawer rebuilds its cards.
        chevron_ = new Chevron(open, mutedText(t), this);
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
    }
    Chevron* chevron() const { return chevron_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // The children draw themselves, so at rest there is nothing to paint and the card's fill
        // shows through.
        if (!underMouse() && !hasFocus()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 14, 14);
        p.fillPath(shape, withOpacity(currentTokens().primary, hasFocus() ? 0.13 : 0.06));
    }

private:
    Chevron* chevron_;
};

// One group: the header, then the entry tiles while open. An open group gets
// a light fill and an outline.
class GroupCard : public QWidget {
public:
    // Makes an empty card: the caller fills itemsLayout() with tiles and connects header() to the
    // toggle.
    GroupCard(const DrawerGroupData& group, bool open, bool dark, QWidget* parent)
        : QWidget(parent), open_(open), dark_(dark) {
        setObjectName(QStringLiteral("drawerGroup:") + group.key);
        setProperty("groupKey", group.key);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        header_ = new GroupHeader(group, open, dark, this);
        v->addWidget(header_);
        items_ = new QWidget(this);
        items_->setObjectName(QStringLiteral("drawerGroupItems:") + group.key);
        itemsLayout_ = new QVBoxLayout(items_);
        itemsLayout_->setContentsMargins(8, 0, 8, 10);
        itemsLayout_->setSpacing(4);
        v->addWidget(items_);
        // Hides the box explicitly when closed, so that showing the card later does not bring the
        // entries up with it.
        items_->setVisible(open);
        anim_ = new QVariantAnimation(this);
        anim_->setDuration(AppDrawer::kGroupAnimationMs);
        anim_->setEasingCurve(QEasingCurve::InOutCubic);
        QObject::connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const qreal t = value.toReal();
            // The value runs between 0 and 1 and scales the height cap: with a natural height of
            // 140, a value of 0.5 lets the box be 70 pixels high while it is half transparent.
            items_->setMaximumHeight(int(naturalHeight_ * t));
            if (effect_) effect_->setOpacity(t);
        });
        // Runs when an animation reaches its end. The cap and the effect are removed so that an
        // open box can again take whatever height its layout asks for, and a closed box is hidden
        // so that it takes no room.
        QObject::connect(anim_, &QVariantAnimation::finished, this, [this] {
            items_->setMaximumHeight(QWIDGETSIZE_MAX);
            items_->setGraphicsEffect(nullptr);
            effect_ = nullptr;
            items_->setVisible(open_);
        });
    }
    GroupHeader* header() const { return header_; }
    QVBoxLayout* itemsLayout() const { return itemsLayout_; }
    QWidget* itemsBox() const { return items_; }

    void setOpen(bool open, bool animate) {
        // Also protects a running animation: a repeated request for the same state does not
        // restart it.
        if (open == open_) return;
        open_ = open;
        header_->chevron()->turn(open, animate);
        update();
        // stop() does not emit finished, so the clean-up connected to that signal does not run for
        // an interrupted animation; the branch without animation does the same steps itself.
        anim_->stop();
        if (!animate) {
            items_->setMaximumHeight(QWIDGETSIZE_MAX);
            items_->setGraphicsEffect(nullptr);
            effect_ = nullptr;
            items_->setVisible(open);
            return;
        }
        // Lifts a cap left by an interrupted run before the natural height is taken.
        items_->setMaximumHeight(QWIDGETSIZE_MAX);
        // The scale for the height steps of the coming run, at least 1. It is measured on each
        // animated change, as the handler of valueChanged multiplies by it.
        naturalHeight_ = qMax(1, items_->sizeHint().height());
        // Installing an effect makes the widget delete the one it had, so effect_ has to be
        // replaced or cleared together with it, as the other places here do.
        effect_ = new QGraphicsOpacityEffect(items_);
        items_->setGraphicsEffect(effect_);
        // Needed for opening, where the box was hidden and a hidden widget has no place in the
        // layout.
        items_->show();
        anim_->setStartValue(open ? 0.0 : 1.0);
        anim_->setEndValue(open ? 1.0 : 0.0);
        // Sets the first frame by hand before the start: an opening box begins with height 0 and
        // opacity 0, so it does not flash at full size after show().
        items_->setMaximumHeight(open ? 0 : naturalHeight_);
        effect_->setOpacity(open ? 0.0 : 1.0);
        anim_->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!open_) return;
        const ColorTokens& t = AppTheme::tokens(dark_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved inwards by half a pixel so that the 1 pixel outline falls on whole pixels and is
        // not cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Light: the lowest surface container (white); dark: the highest at 24 %.
        p.setBrush(t.dark ? withOpacity(surfaceContainerHighest(t), 0.24) : t.card);
        p.setPen(QPen(t.outlineVariant, 1));
        p.drawRoundedRect(r, 16, 16);
    }

private:
    bool open_;
    bool dark_;
    GroupHeader* header_;
    QWidget* items_;
    QVBoxLayout* itemsLayout_;
    QVariantAnimation* anim_;
    // Belongs to items_, which deletes it when another effect or null is set; null while no
    // animation has one installed.
    QGraphicsOpacityEffect* effect_ = nullptr;
    int naturalHeight_ = 1;
};

// The logout tile: icon and label in the error colour on a pale error fill.
class LogoutTile : public QAbstractButton {
public:
    explicit LogoutTile(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("drawerLogoutTile"));
        setText(QStringLiteral("Logout"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The height repeats the fixed height of the constructor.
    QSize sizeHint() const override { return {180, 48}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(shape, withOpacity(t.errorContainer, underMouse() || hasFocus() ? 0.45 : 0.28));
        p.setPen(t.error);
        p.setFont(iconFont(21));
        p.drawText(QRect(16, 0, 21, height()), Qt::AlignCenter, iconText("logout"));
        p.setFont(textFont(this, 14, 700));
        // The label starts at 16 + 21 + 14 = 51: left margin, icon, gap. The width subtracts the
        // same 51, so the three numbers and this one change together.
        p.drawText(QRect(16 + 21 + 14, 0, width() - 51, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

}  // namespace

// ------------------------------------------------------------------ AppDrawer

struct AppDrawer::Parts {
    // The full form and the rail are both built once and stay in root_; rebuild() shows one and
    // hides the other. These are plain pointers into the widget tree, whose parents own the
    // widgets.
    QWidget* full = nullptr;
    QScrollArea* fullScroll = nullptr;
    QWidget* toolbar = nullptr;
    IconLabel* toolbarIcon = nullptr;
    QLabel* toolbarTitle = nullptr;
    QToolButton* collapseButton = nullptr;
    SearchField* search = nullptr;
    QWidget* groupsBox = nullptr;
    QVBoxLayout* groupsLayout = nullptr;
    IconTile* avatar = nullptr;
    ElidedLabel* name = nullptr;
    QLabel* role = nullptr;
    QFrame* divider = nullptr;
    LogoutTile* logout = nullptr;
    QWidget* rail = nullptr;
    QToolButton* expandButton = nullptr;
    QScrollArea* railScroll = nullptr;
    QWidget* railList = nullptr;
    QVBoxLayout* railLayout = nullptr;
    // Cards by group key, filled in the full form and empty in the rail. The guarded pointers turn
    // null when a card is deleted, so toggleGroup() cannot reach a dead one.
    QHash<QString, QPointer<GroupCard>> cards;
};

AppDrawer::AppDrawer(const ShellEnvironment& environment, const QString& currentRoute, RouteCallback onRouteSelected,
                     QWidget* parent)
    : QFrame(parent),
      env_(environment),
      currentRoute_(currentRoute),
      onRouteSelected_(std::move(onRouteSelected)),
      dark_(isDarkTheme()),
      parts_(std::make_unique<Parts>()) {
    setObjectName(QStringLiteral("appDrawer"));
    // The stored theme flag is changed first, since both calls read it: applyColors() restyles the
    // lasting widgets, and refresh() replaces the cards and tiles, which keep the theme they were
    // made with.
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        applyColors();
        refresh();
    });
    setFocusPolicy(Qt::StrongFocus);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    buildScaffold();

    // Each source is optional and may be null. Any change in one of them leads to a complete
    // refresh() rather than a partial update.
    if (env_.auth) connect(env_.auth, &AuthViewModel::changed, this, &AppDrawer::refresh);
    if (env_.settings) connect(env_.settings, &SettingsViewModel::changed, this, &AppDrawer::refresh);
    if (env_.compliance)
        connect(env_.compliance, &ComplianceConfigurationViewModel::changed, this, &AppDrawer::refresh);
    if (env_.ux) connect(env_.ux, &CustomerUxPreferences::changed, this, &AppDrawer::refresh);

    watch_ = new WindowWidthWatch(this, [this] { onWindowResized(); });
    // Set before refresh(), because the tiles made there take their height and font size from
    // roomy_.
    roomy_ = watch_->width() >= Responsive::kDesktopWidth;
    refresh();
}

// Defined here, where Parts is a complete type; the unique_ptr to it could not be destroyed from a
// place that sees just the forward declaration.
AppDrawer::~AppDrawer() = default;

// A provider set by the caller takes the place of the snapshot of the environment entirely; the
// two are not merged.
ShellInputs AppDrawer::inputs() const { return provider_ ? provider_() : snapshotShellInputs(env_); }

void AppDrawer::setInputsProvider(std::function<ShellInputs()> provider) {
    provider_ = std::move(provider);
    refresh();
}

void AppDrawer::setCurrentRoute(const QString& route) {
    if (route == currentRoute_) return;
    currentRoute_ = route;
    refresh();
}

void AppDrawer::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    rebuild();
    // sizeHint() depends on collapsed_, so a surrounding layout has to be told to ask again.
    updateGeometry();
}

void AppDrawer::setOnToggleCollapsed(std::function<void()> onToggle) {
    onToggle_ = std::move(onToggle);
    // The toolbar's visibility and the expand button's enabled state follow from whether a
    // callback is set, so they are brought up to date at once.
    rebuild();
}

void AppDrawer::setOnLoggedOut(std::function<void()> onLoggedOut) { onLoggedOut_ = std::move(onLoggedOut); }

void AppDrawer::setSearchQuery(const QString& query) {
    if (parts_->search->text() != query) {
        parts_->search->setText(query);  // stores the query and redraws through textChanged
        return;
    }
    // Reached when the field already shows the query; rebuilds just when the stored query differs
    // from it.
    if (query == searchQuery_) return;
    searchQuery_ = query;
    rebuild();
}

QList<DrawerGroupData> AppDrawer::visibleGroups() const {
    return filterDrawerGroups(groups_, searchQuery_, beyond_);
}

void AppDrawer::toggleGroup(const QString& key) {
    // The new state comes from expanded_, the lasting record, and not from the card, which is
    // replaced at the next rebuild.
    const bool open = !expanded_.contains(key);
    if (open)
        expanded_.insert(key);
    else
        expanded_.remove(key);
    // In the rail there are no cards, so the lookup gives null and just the record changes. A
    // hidden card switches without animation.
    if (GroupCard* card = parts_->cards.value(key)) card->setOpen(open, card->isVisible());
}

void AppDrawer::selectRoute(const QString& route) {
    if (onRouteSelected_) onRouteSelected_(route);
}

void AppDrawer::activateItem(const DrawerItemData& item) {
    // A disabled entry stops here with a message: the search text stays and no route is sent.
    if (!item.enabled) {
        AppMessenger::showSnackBar(drawerNotAvailableMessage(), SnackBarStyle::Normal, kDrawerNotAvailableMsecs);
        return;
    }
    // The search served its turn: the menu opens next time whole.
    setSearchQuery(QString());
    selectRoute(item.route);
}

void AppDrawer::activateRailGroup(const QString& key) {
    // The list returned by visibleGroups() lives as long as the loop, so the target pointer into
    // it stays valid while activateItem() clears the search and rebuilds the widgets.
    for (const DrawerGroupData& g : visibleGroups()) {
        if (g.key != key) continue;
        if (const DrawerItemData* target = drawerRailTarget(g, currentRoute_)) activateItem(*target);
        return;
    }
}

void AppDrawer::logout() {
    // The drawer may be gone by the time the confirmation is answered, and signing out can itself
    // lead to its removal, so the pointer is tested before and again after logout().
    QPointer<AppDrawer> self(this);
    confirmSignOut(window(), env_, [self] {
        if (!self) return;
        if (self->env_.auth) self->env_.auth->logout();
        if (!self) return;
        if (self->onLoggedOut_) {
            // Works on a copy, so that the function being run stays alive if it destroys the
            // drawer that holds the original.
            const auto callback = self->onLoggedOut_;
            callback();
        }
    });
}

void AppDrawer::refresh() {
    const ShellInputs in = inputs();
    groups_ = buildDrawerGroups(in);
    beyond_ = drawerScreensBeyond(groups_, in);
    // unite() adds and does not remove: groups the user opened stay open through a refresh, and
    // those reported for the current route are opened as well.
    expanded_.unite(activeGroupIds(groups_, currentRoute_));
    signedIn_ = in.signedIn;
    userName_ = in.userName;
    roleText_ = in.signedIn ? in.roleText : QString();
    rebuild();
}

void AppDrawer::onWindowResized() {
    const bool roomy = watch_->width() >= Responsive::kDesktopWidth;
    const QSet<QString> before = expanded_;
    expanded_.unite(activeGroupIds(groups_, currentRoute_));
    // Resizing sends many events, so the cards are rebuilt just when the width crosses the desktop
    // limit or the set of open groups has grown.
    if (roomy != roomy_ || before != expanded_) {
        roomy_ = roomy;
        rebuild();
    }
}

QSize AppDrawer::sizeHint() const { return {collapsed_ ? kRailWidth : kFullWidth, 600}; }

void AppDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), drawerBackground(AppTheme::tokens(dark_)));
}

void AppDrawer::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Queued: a hide comes in the middle of the parent's own hiding (or of the
    // window's closing), where no widget may be built; gone with the drawer.
    if (!event->spontaneous() && !searchQuery_.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again when the call arrives: a drawer shown once more in the meantime
                // keeps its search. Hides that come from the window system, such as minimising,
                // were already left out above.
                if (!isVisible()) setSearchQuery(QString());
            },
            Qt::QueuedConnection);
}


// Runs once, from the constructor. What is made here outlives each rebuild(), so the search field
// keeps its focus and cursor while the groups under it are replaced at every keystroke.
void AppDrawer::buildScaffold() {
    Parts& s = *parts_;
    // The full drawer: one scrolling column.
    s.full = new QWidget(this);
    s.full->setObjectName(QStringLiteral("drawerFull"));
    auto* fullLayout = new QVBoxLayout(s.full);
    fullLayout->setContentsMargins(0, 0, 0, 0);
    s.fullScroll = new QScrollArea(s.full);
    s.fullScroll->setObjectName(QStringLiteral("drawerScroll"));
    s.fullScroll->setWidgetResizable(true);
    s.fullScroll->setFrameShape(QFrame::NoFrame);
    s.fullScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setThinScrollBars(s.fullScroll);
    fullLayout->addWidget(s.fullScroll);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("drawerColumn"));
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(10);

    s.toolbar = new QWidget(column);
    s.toolbar->setObjectName(QStringLiteral("drawerToolbar"));
    auto* tb = new QHBoxLayout(s.toolbar);
    tb->setContentsMargins(6, 0, 0, 0);
    tb->setSpacing(10);
    s.toolbarIcon = new IconLabel("menu", 22, s.toolbar);
    tb->addWidget(s.toolbarIcon);
    s.toolbarTitle = new QLabel(QStringLiteral("Navigation"), s.toolbar);
    s.toolbarTitle->setObjectName(QStringLiteral("drawerToolbarTitle"));
    tb->addWidget(s.toolbarTitle, 1);
    s.collapseButton = new QToolButton(s.toolbar);
    s.collapseButton->setObjectName(QStringLiteral("drawerCollapseButton"));
    s.collapseButton->setProperty("iconFont", true);
    s.collapseButton->setText(iconText("chevron-double-left"));
    s.collapseButton->setToolTip(QStringLiteral("Collapse navigation"));
    s.collapseButton->setCursor(Qt::PointingHandCursor);
    connect(s.collapseButton, &QToolButton::clicked, this, [this] {
        if (!onToggle_) return;
        // The callback is copied because it may replace onToggle_ while it runs: the sidebar's
        // callback goes through apply(), which calls setOnToggleCollapsed() again.
        const auto toggle = onToggle_;
        toggle();
        emit collapseToggled();
    });
    tb->addWidget(s.collapseButton);
    v->addWidget(s.toolbar);

    // A dense search field.
    s.search = new SearchField(QStringLiteral("Search navigation"), column);
    s.search->setObjectName(QStringLiteral("drawerSearchField"));
    s.search->setDense(true);
    // The one place where typing and setSearchQuery() meet: the query is stored first, then
    // rebuild() filters by it. Text equal to the stored query causes no rebuild.
    connect(s.search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text == searchQuery_) return;
        searchQuery_ = text;
        rebuild();
    });
    v->addWidget(s.search);

    s.groupsBox = new QWidget(column);
    s.groupsBox->setObjectName(QStringLiteral("drawerGroups"));
    s.groupsLayout = new QVBoxLayout(s.groupsBox);
    s.groupsLayout->setContentsMargins(0, 0, 0, 0);
    s.groupsLayout->setSpacing(6);
    v->addWidget(s.groupsBox);
    // Takes up spare height, so a short menu has profile and logout at the bottom; in a long one
    // they scroll along with the groups.
    v->addStretch(1);

    auto* profile = new QWidget(column);
    profile->setObjectName(QStringLiteral("drawerProfile"));
    auto* pr = new QHBoxLayout(profile);
    pr->setContentsMargins(8, 8, 8, 4);
    pr->setSpacing(12);
    s.avatar = new IconTile("account", 40, 20, 22, profile);
    pr->addWidget(s.avatar, 0, Qt::AlignVCenter);
    auto* who = new QVBoxLayout();
    who->setContentsMargins(0, 0, 0, 0);
    who->setSpacing(1);
    s.name = new ElidedLabel(QString(), 1, profile);
    s.name->setObjectName(QStringLiteral("drawerProfileName"));
    who->addWidget(s.name);
    s.role = new QLabel(profile);
    s.role->setObjectName(QStringLiteral("drawerProfileRole"));
    who->addWidget(s.role);
    pr->addLayout(who, 1);
    v->addWidget(profile);

    s.divider = new QFrame(column);
    s.divider->setProperty("divider", true);
    s.divider->setFixedHeight(1);
    v->addWidget(s.divider);

    s.logout = new LogoutTile(column);
    connect(s.logout, &QAbstractButton::clicked, this, &AppDrawer::logout);
    v->addWidget(s.logout);
    // The column was made without a parent; the scroll area becomes its owner here, after its
    // layout is in place as QScrollArea requires.
    s.fullScroll->setWidget(column);
    root_->addWidget(s.full);

    // The rail: the expand button over a scrolling list of group buttons.
    s.rail = new QWidget(this);
    s.rail->setObjectName(QStringLiteral("drawerRail"));
    auto* rv = new QVBoxLayout(s.rail);
    rv->setContentsMargins(0, 12, 0, 12);
    rv->setSpacing(8);
    s.expandButton = new QToolButton(s.rail);
    s.expandButton->setObjectName(QStringLiteral("drawerRailExpand"));
    s.expandButton->setProperty("iconFont", true);
    s.expandButton->setText(iconText("chevron-double-right"));
    s.expandButton->setToolTip(QStringLiteral("Expand navigation"));
    s.expandButton->setCursor(Qt::PointingHandCursor);
    connect(s.expandButton, &QToolButton::clicked, this, [this] {
        if (!onToggle_) return;
        // Copied for the same reason as in the collapse button's handler: the running callback may
        // be replaced.
        const auto toggle = onToggle_;
        toggle();
        emit collapseToggled();
    });
    rv->addWidget(s.expandButton, 0, Qt::AlignHCenter);
    auto* railScroll = s.railScroll = new QScrollArea(s.rail);
    railScroll->setObjectName(QStringLiteral("drawerRailScroll"));
    railScroll->setWidgetResizable(true);
    railScroll->setFrameShape(QFrame::NoFrame);
    railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    railScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setThinScrollBars(railScroll);
    s.railList = new QWidget;
    s.railList->setObjectName(QStringLiteral("drawerRailList"));
    s.railLayout = new QVBoxLayout(s.railList);
    s.railLayout->setContentsMargins(0, 0, 0, 0);
    s.railLayout->setSpacing(8);
    railScroll->setWidget(s.railList);
    rv->addWidget(railScroll, 1);
    root_->addWidget(s.rail);
    s.rail->hide();

    applyColors();
}

// Restyles the widgets of the scaffold. Cards, tiles and rail buttons are not touched, so after a
// theme change a rebuild has to follow.
void AppDrawer::applyColors() {
    Parts& s = *parts_;
    const ColorTokens& t = AppTheme::tokens(dark_);
    s.toolbarIcon->setTone(TextTone::primary);
    setTextStyle(s.toolbarTitle, TextStyle::titleSmall, 800);
    s.avatar->setFill(t.primaryContainer);
    s.avatar->setIconColor(t.dark ? t.onPrimaryContainer : t.primary);
    setTextStyle(s.name, TextStyle::bodyMedium, 800);
    setTextStyle(s.role, TextStyle::bodySmall, 400, TextTone::muted);
    s.logout->update();
    update();
}

// Brings every changeable part in line with the stored state. Both lists are emptied, then the one
// that is visible is filled, so a hidden form holds no group widgets.
void AppDrawer::rebuild() {
    Parts& s = *parts_;
    const QList<DrawerGroupData> shown = visibleGroups();

    s.full->setVisible(!collapsed_);
    s.rail->setVisible(collapsed_);
    s.toolbar->setVisible(bool(onToggle_));
    s.expandButton->setEnabled(bool(onToggle_));
    s.name->setText(signedIn_ ? userName_ : QStringLiteral("Guest"));
    s.role->setText(roleText_);

    // Group cards.
    clearLayout(s.groupsLayout);
    s.cards.clear();
    if (!collapsed_) {
        for (const DrawerGroupData& g : shown) {
            // The search text has a say in this as well as expanded_, so a card can be drawn open
            // during a search without its key being recorded as open.
            const bool open = drawerGroupShownOpen(expanded_.contains(g.key), searchQuery_);
            auto* card = new GroupCard(g, open, dark_, s.groupsBox);
            const QString key = g.key;
            connect(card->header(), &QAbstractButton::clicked, this, [this, key] { toggleGroup(key); });
            for (const DrawerItemData& item : g.items) {
                const bool active = item.route == currentRoute_;
                auto* tile = new DrawerTile(item, active, roomy_, dark_, card->itemsBox());
                // The entry is captured by value, since the loop variable refers into a local list
                // that is gone when the click comes.
                connect(tile, &QAbstractButton::clicked, this, [this, item] { activateItem(item); });
                card->itemsLayout()->addWidget(tile);
                if (active) applyShadow(tile, AppColors::softShadow(), 12);
            }
            s.groupsLayout->addWidget(card);
            // A child made under a parent that is already visible starts hidden, so it is shown
            // explicitly.
            card->show();
            s.cards.insert(g.key, card);
        }
    }

    // Rail buttons.
    clearLayout(s.railLayout);
    if (collapsed_) {
        for (const DrawerGroupData& g : shown) {
            auto* b = new QToolButton(s.railList);
            b->setObjectName(QStringLiteral("drawerRailGroup:") + g.key);
            b->setProperty("iconFont", true);
            b->setText(glyph(g.icon));
            b->setToolTip(g.title);
            b->setCursor(Qt::PointingHandCursor);
            b->setFixedSize(48, 48);
            // A group is marked when it contains the current route, as the rail has no entries of
            // its own to mark.
            setRailButton(b, g.find(currentRoute_) != nullptr);
            const QString key = g.key;
            connect(b, &QToolButton::clicked, this, [this, key] { activateRailGroup(key); });
            s.railLayout->addWidget(b, 0, Qt::AlignHCenter);
            b->show();
        }
        // Keeps the buttons together at the top when the rail is taller than they need.
        s.railLayout->addStretch(1);
    }
    update();
}

// ------------------------------------------------------ CollapsibleAppSidebar

CollapsibleAppSidebar::CollapsibleAppSidebar(const ShellEnvironment& environment, const QString& currentRoute,
                                             AppDrawer::RouteCallback onRouteSelected, bool collapsible,
                                             QWidget* parent)
    : QFrame(parent), collapsible_(collapsible) {
    setObjectName(QStringLiteral("collapsibleAppSidebar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    drawer_ = new AppDrawer(environment, currentRoute, std::move(onRouteSelected), this);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kAnimationMs);
    // Ease-out: a cubic curve through (0, 0), (0.58, 1) and (1, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // The end point (1, 1) doubles as second control point, which lets the movement slow down
    // towards the end.
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation_->setEasingCurve(easeOut);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setFixedWidth(v.toInt()); });
    // The width is set before the first apply(), which runs without animation, so the sidebar
    // starts at its final size.
    setFixedWidth(targetWidth());
    apply(false);
}

bool CollapsibleAppSidebar::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

void CollapsibleAppSidebar::setCollapsible(bool collapsible) {
    if (collapsible == collapsible_) return;
    // Taken before the flag changes: collapsedChanged tells of a change in what isCollapsed()
    // answers, and a changed flag alone does not emit it.
    const bool before = isCollapsed();
    collapsible_ = collapsible;
    apply(isVisible());
    if (before != isCollapsed()) emit collapsedChanged(isCollapsed());
}

void CollapsibleAppSidebar::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) return;
    const bool before = isCollapsed();
    collapsed_ = collapsed;
    // Animates just when visible; a hidden sidebar takes its new width at once.
    apply(isVisible());
    if (before != isCollapsed()) emit collapsedChanged(isCollapsed());
}

void CollapsibleAppSidebar::toggleCollapsed() { setCollapsed(!collapsed_); }

void CollapsibleAppSidebar::setOnLoggedOut(std::function<void()> onLoggedOut) {
    drawer_->setOnLoggedOut(std::move(onLoggedOut));
}

// Switches the drawer to its new form first and then moves the sidebar's width, so the new content
// is uncovered or cut off while the old one is already gone.
void CollapsibleAppSidebar::apply(bool animate) {
    drawer_->setCollapsed(isCollapsed());
    if (collapsible_)
        drawer_->setOnToggleCollapsed([this] { toggleCollapsed(); });
    else
        drawer_->setOnToggleCollapsed({});
    placeDrawer();
    animation_->stop();
    const int target = targetWidth();
    if (!animate || width() == target) {
        setFixedWidth(target);
        return;
    }
    // Starts from the present width, so a toggle in mid-movement turns round where it is: stopped
    // at 150 pixels, it runs from 150 to the new target.
    animation_->setStartValue(width());
    animation_->setEndValue(target);
    animation_->start();
}

void CollapsibleAppSidebar::placeDrawer() {
    // The drawer keeps the width it is heading to; the sidebar clips it while
    // its own width moves.
    drawer_->setGeometry(0, 0, targetWidth() - 1, height());
}

void CollapsibleAppSidebar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placeDrawer();
}

void CollapsibleAppSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ColorTokens& t = currentTokens();
    // While the sidebar narrows, the drawer already has its smaller width, so this fill in the
    // same colour covers the strip beside it.
    p.fillRect(rect(), drawerBackground(t));
    p.fillRect(QRect(width() - 1, 0, 1, height()), t.divider);
}

// ------------------------------------------------------------ named variants

DrawerMenu::DrawerMenu(const ShellEnvironment& environment, const QString& currentRoute, RouteCallback onRouteSelected,
                       QWidget* parent)
    : AppDrawer(environment, currentRoute, std::move(onRouteSelected), parent) {
    // Replaces the name the base constructor set, so a lookup or style rule for "appDrawer" does
    // not match this object.
    setObjectName(QStringLiteral("drawerMenu"));
}

SidebarMenu::SidebarMenu(const ShellEnvironment& environment, const QString& currentRoute,
                         AppDrawer::RouteCallback onRouteSelected, bool collapsible, QWidget* parent)
    : CollapsibleAppSidebar(environment, currentRoute, std::move(onRouteSelected), collapsible, parent) {
    // The sidebar's own name is replaced, while the drawer inside it is still called "appDrawer".
    setObjectName(QStringLiteral("sidebarMenu"));
}

}  // namespace qpos
