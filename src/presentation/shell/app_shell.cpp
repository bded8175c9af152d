/*
 * Builds the frame around a screen: a top bar with status chips, a body and a bottom navigation
 * stacked in one column, and a drawer that slides over them above a dimming layer. Status setters
 * write into `status_`, applyStatus() pushes that to the chips, and fitChips() then decides which
 * chips shrink to their icon. Changes of window width reach the bar through its watch and switch
 * heights, margins and visible parts in updateForWidth(). The shell links the bar's menu button to
 * the drawer, and a single value from 0 (closed) to 1 (open) determines both the panel's position
 * and the strength of the dimming. Widgets that are replaced leave the frame at once but are
 * deleted later from the event loop.
 */
#include "presentation/shell/app_shell.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "presentation/shell/window_width_watch.h"
#include "utils/responsive.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// An icon button of the icon font, styled by the theme's icon-button rule.
void makeIconButton(QToolButton* b, const char* glyph, const QString& tooltip) {
    b->setProperty("iconFont", true);
    b->setText(iconText(glyph));
    b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    // The button can be reached with Tab, but a mouse click leaves the keyboard focus where it
    // was.
    b->setFocusPolicy(Qt::TabFocus);
    // The same square as the shell's other header buttons.
    b->setFixedSize(42, 42);
}

// Takes a replaced part out of the frame at once and deletes it later, so a
// part whose own signal led to its replacement finishes safely.
void retire(QWidget* w) {
    if (!w) return;
    w->hide();
    // Without a parent nothing else will delete the widget, so the deleteLater() that follows is
    // what frees it.
    w->setParent(nullptr);
    w->deleteLater();
}

// The dimmed layer behind an open drawer; a press on it closes the drawer.
class Scrim : public QWidget {
public:
    explicit Scrim(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("appShellScrim"));
        // Qt must not fill the background first, or the content under the translucent colour would
        // not show through.
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // A fraction from 0 to 1 that AppShell::placeOverlay() sets from the slide. It scales the
    // theme's own alpha: a scrim colour with alpha 0.5 is painted at 0.25 when the drawer is half
    // open.
    qreal opacity = 0;
    std::function<void()> onPress;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor scrim = currentTokens().scrim;
        p.fillRect(rect(), withOpacity(scrim, scrim.alphaF() * opacity));
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (onPress) onPress();
    }
};

}  // namespace

// Gives the icon and tone of a connection state to both the top bar's chip and the SyncIndicator,
// so the two agree.
ConnectionLook connectionLook(ShellConnectionState state) {
    switch (state) {
    case ShellConnectionState::online: return {"cloud-check", StatusTone::ready};
    case ShellConnectionState::syncing: return {"sync", StatusTone::info};
    case ShellConnectionState::offline: return {"cloud-outline-off", StatusTone::pending};
    }
    // The switch has no default, so a value outside the three enumerators ends here and looks like
    // offline.
    return {"cloud-outline-off", StatusTone::pending};
}

// ---------------------------------------------------------------- StatusBadge

namespace {
// Measuring and painting share these numbers. If one of the width formulas below changes, the
// others must follow, or the label is cut at a different place from where it is drawn.
constexpr int kBadgeHeight = 30;
constexpr int kBadgePadding = 10;
constexpr int kBadgeIcon = 16;
constexpr int kBadgeGap = 6;
}  // namespace

StatusBadge::StatusBadge(const char* icon, const QString& label, StatusTone tone, QWidget* parent)
    : QWidget(parent), icon_(QString::fromLatin1(icon)), label_(label), tone_(tone) {
    setObjectName(QStringLiteral("statusBadge"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(kMaxWidth);
    setToolTip(label);
}

// Needs no new layout, unlike setLabel(), because the icon's slot has a fixed width whatever the
// glyph.
void StatusBadge::setIcon(const char* icon) {
    icon_ = QString::fromLatin1(icon);
    update();
}

void StatusBadge::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    setToolTip(label);
    // Tells the surrounding layout that the preferred width changed. Inside the top bar this sends
    // a layout request to the chip box, which AppTopbar::eventFilter() answers by fitting the
    // chips again.
    updateGeometry();
    update();
}

void StatusBadge::setTone(StatusTone tone) {
    if (tone == tone_) return;
    tone_ = tone;
    update();
}

QColor StatusBadge::color() const { return AppTheme::statusColor(currentTokens(), tone_); }

QColor StatusBadge::textColor() const { return AppTheme::statusTextColor(currentTokens(), tone_); }

// Used for measuring as well as painting; a different font in either place would make the computed
// widths wrong.
QFont StatusBadge::labelFont() const {
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QString StatusBadge::shownLabel() const {
    if (compact_) return {};
    // What is left after both paddings, the icon and the gap: a badge 100 wide has 100 - 20 - 16 -
    // 6 = 58 for text. At the compact width of 36 the result is -6, hence the clamp to 0 below.
    const int room = width() - 2 * kBadgePadding - kBadgeIcon - kBadgeGap;
    return QFontMetrics(labelFont()).elidedText(label_, Qt::ElideRight, qMax(0, room));
}

void StatusBadge::setCompact(bool compact) {
    // This check also ends a loop: fitChips() runs on layout requests, and updateGeometry() below
    // causes another one. Once the compact states settle, no further request is made.
    if (compact == compact_) return;
    compact_ = compact;
    updateGeometry();
    update();
}

// The width the badge wants with its label, whether or not it is compact now. A text 50 wide gives
// 20 + 16 + 6 + 50 + 1 = 93; the extra pixel keeps shownLabel() from eliding a label that just
// fits. Labels beyond the maximum width are elided.
int StatusBadge::fullWidth() const {
    const int text = QFontMetrics(labelFont()).horizontalAdvance(label_);
    return qMin(kMaxWidth, 2 * kBadgePadding + kBadgeIcon + kBadgeGap + text + 1);
}

int StatusBadge::compactWidth() { return 2 * kBadgePadding + kBadgeIcon; }

QSize StatusBadge::sizeHint() const { return {compact_ ? compactWidth() : fullWidth(), kBadgeHeight}; }

// Stays at the icon-only width even while the label is shown, so a layout may squeeze the badge
// and elide its text instead of forcing its parent wider.
QSize StatusBadge::minimumSizeHint() const { return {compactWidth(), kBadgeHeight}; }

// Picks the chips that drop their label, working from the last towards the first, so that the
// store chip at index 0 gives way last. With 300 available, full widths 120, 100, 90 and 110,
// compact width 36 and spacing 8, the total falls from 444 to 370, 316 and then 252 as chips 3, 2
// and 1 shrink, and the store chip keeps its label.
QList<bool> compactTopbarChips(int available, const QList<int>& fullWidths, int compactWidth, int spacing,
                               int storeMinimum) {
    const int n = int(fullWidths.size());
    QList<bool> compact(n, false);
    if (n == 0) return compact;
    // Sums the row with the current choices, including the gaps. With `storeAtMinimum`, an
    // uncompacted store chip counts as `storeMinimum` or as its full width if that is less, since
    // its text can be elided down to that size.
    auto needed = [&](bool storeAtMinimum) {
        int total = spacing * (n - 1);
        for (int i = 0; i < n; ++i) {
            if (compact[i])
                total += compactWidth;
            else if (i == 0 && storeAtMinimum)
                total += qMin(storeMinimum, fullWidths[0]);
            else
                total += fullWidths[i];
        }
        return total;
    };
    // The total is taken again before each step, so shrinking stops as soon as the row fits.
    for (int i = n - 1; i >= 1 && needed(false) > available; --i) compact[i] = true;
    // Must come after the loop. If the loop stopped early the row already fits and this cannot be
    // true, so with several chips the store chip loses its label only once the rest have lost
    // theirs.
    if (needed(true) > available) compact[0] = true;
    return compact;
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    // Moves the outline half a pixel inwards so the one-pixel pen lies on whole pixels and is not
    // clipped at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(c, 0.26), 1));
    p.setBrush(withOpacity(c, 0.10));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(textColor());
    p.setFont(iconFont(kBadgeIcon));
    // A compact badge centres the icon over its whole area; otherwise the icon has a fixed slot on
    // the left and the label starts after the gap.
    const QRect iconRect = compact_ ? rect() : QRect(kBadgePadding, 0, kBadgeIcon, height());
    p.drawText(iconRect, Qt::AlignCenter, iconText(icon_.toLatin1().constData()));
    if (compact_) return;
    p.setFont(labelFont());
    const QRect textRect(kBadgePadding + kBadgeIcon + kBadgeGap, 0,
                         width() - 2 * kBadgePadding - kBadgeIcon - kBadgeGap, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
}

// -------------------------------------------------------------- SyncIndicator

SyncIndicator::SyncIndicator(ShellConnectionState state, const QString& label, std::function<void()> onPressed,
                             QWidget* parent)
    : QToolButton(parent), state_(state) {
    setObjectName(QStringLiteral("syncIndicator"));
    makeIconButton(this, connectionLook(state).icon, label);
    setState(state, label);
    // The callback is copied into the connection, which ends with the button. With an empty
    // function no connection is made, and a click merely emits clicked().
    if (onPressed) connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

void SyncIndicator::setState(ShellConnectionState state, const QString& label) {
    state_ = state;
    const ConnectionLook look = connectionLook(state);
    setText(iconText(look.icon));
    setToolTip(label);
    setTextTone(this, textTone(look.tone));
}

// ----------------------------------------------------------- NotificationBell

NotificationBell::NotificationBell(std::function<void()> onPressed, QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("notificationBell"));
    makeIconButton(this, "bell-outline", QStringLiteral("Notifications"));
    if (onPressed) connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

// ------------------------------------------------------------------ AppTopbar

AppTopbar::AppTopbar(const QString& title, QWidget* parent) : QFrame(parent), title_(title), dark_(isDarkTheme()) {
    setObjectName(QStringLiteral("appTopbar"));
    // The chips look up the theme's colours while painting, so a repaint is enough for them; the
    // bar keeps its own `dark_` for paintEvent().
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        applyColors();
        for (StatusBadge* chip : std::as_const(chips_)) chip->update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 0, 12, 0);
    row_->setSpacing(8);

    menu_ = new QToolButton(this);
    menu_->setObjectName(QStringLiteral("topbarMenuButton"));
    makeIconButton(menu_, "menu", QStringLiteral("Open navigation menu"));
    menu_->setVisible(false);
    connect(menu_, &QToolButton::clicked, this, &AppTopbar::menuRequested);
    row_->addWidget(menu_);

    titleLabel_ = new ElidedLabel(title, 1, this);
    titleLabel_->setObjectName(QStringLiteral("topbarTitle"));
    titleLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row_->addWidget(titleLabel_, 0, Qt::AlignVCenter);

    chipBox_ = new QWidget(this);
    chipBox_->setObjectName(QStringLiteral("topbarStatusChips"));
    auto* chips = new QHBoxLayout(chipBox_);
    chips->setContentsMargins(8, 0, 0, 0);
    chips->setSpacing(8);
    // The order matters: applyStatus() addresses the chips by index, and compactTopbarChips()
    // treats the first one as the store.
    const char* names[] = {"topbarStoreChip", "topbarTerminalChip", "topbarConnectionChip", "topbarPrinterChip"};
    for (const char* name : names) {
        auto* chip = new StatusBadge("store", QString(), StatusTone::primary, chipBox_);
        chip->setObjectName(QString::fromLatin1(name));
        chips->addWidget(chip);
        chips_.append(chip);
    }
    // Takes up the spare width, so the chips stay together at the left.
    chips->addStretch(1);
    // The chips take the room the title and the buttons leave (fitChips decides
    // which of them show their labels); the buttons never give way to them.
    chipBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chipBox_->installEventFilter(this);
    row_->addWidget(chipBox_, 1, Qt::AlignVCenter);

    search_ = new QToolButton(this);
    search_->setObjectName(QStringLiteral("topbarSearchButton"));
    makeIconButton(search_, "magnify", QStringLiteral("Search"));
    connect(search_, &QToolButton::clicked, this, [this] {
        // A click does both, the signal first. The callback is looked up at the time of the click,
        // so setOnSearch() can replace it at any later point.
        emit searchRequested();
        if (onSearch_) onSearch_();
    });
    row_->addWidget(search_, 0, Qt::AlignVCenter);

    actionsRow_ = new QHBoxLayout();
    actionsRow_->setContentsMargins(0, 0, 0, 0);
    actionsRow_->setSpacing(8);
    row_->addLayout(actionsRow_);

    // Has to be created before updateForWidth() runs, which reads the watch without checking it.
    watch_ = new WindowWidthWatch(this, [this] { updateForWidth(); });
    applyStatus();
    applyColors();
    updateForWidth();
}

// A blank name still gives the chip a readable label: both "" and "  " become "Store".
QString AppTopbar::storeChipText(const QString& storeName) {
    const QString t = storeName.trimmed();
    return t.isEmpty() ? QStringLiteral("Store") : t;
}

QString AppTopbar::terminalChipText(const QString& terminalLabel) {
    const QString t = terminalLabel.trimmed();
    return t.isEmpty() ? QStringLiteral("Terminal") : t;
}

void AppTopbar::setTitle(const QString& title) {
    title_ = title;
    // The label needs its new text before updateTitleWidth(), which takes the minimum width from
    // the label's size hint.
    titleLabel_->setText(title);
    updateTitleWidth();
}

void AppTopbar::updateTitleWidth() {
    // On wider screens the title keeps its whole text and the chips give way;
    // on a phone the title is all there is, cut with a tooltip when it must be.
    const bool mobile = Responsive::isMobile(watch_ ? watch_->width() : width());
    titleLabel_->setMinimumWidth(mobile ? 0 : titleLabel_->sizeHint().width());
}

bool AppTopbar::eventFilter(QObject* watched, QEvent* event) {
    // A resize changes the room for the chips, a layout request signals that a chip wants a
    // different width. The event is passed on afterwards, so the box still lays itself out.
    if (watched == chipBox_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) fitChips();
    return QFrame::eventFilter(watched, event);
}

void AppTopbar::fitChips() {
    // The room for chips excludes the margins of both the box and its layout, such as the 8 pixels
    // set on the left in the constructor.
    const QMargins m = chipBox_->contentsMargins() + chipBox_->layout()->contentsMargins();
    const int available = chipBox_->width() - m.left() - m.right();
    QList<int> widths;
    // Full widths are used even for chips that are compact now, so labels come back when the bar
    // grows.
    for (StatusBadge* chip : std::as_const(chips_)) widths << chip->fullWidth();
    const QList<bool> compact = compactTopbarChips(available, widths, StatusBadge::compactWidth(),
                                                   chipBox_->layout()->spacing(), kStoreChipMinimum);
    for (int i = 0; i < chips_.size(); ++i) {
        chips_[i]->setCompact(compact[i]);
        chips_[i]->setVisible(true);
    }
}

void AppTopbar::setStatus(const TopbarStatus& status) {
    status_ = status;
    applyStatus();
}

void AppTopbar::setStoreName(const QString& name) {
    status_.storeName = name;
    applyStatus();
}

void AppTopbar::setTerminalLabel(const QString& label) {
    status_.terminalLabel = label;
    applyStatus();
}

void AppTopbar::setConnection(ShellConnectionState state, const QString& label) {
    status_.connection = state;
    status_.connectionLabel = label;
    applyStatus();
}

void AppTopbar::setPrinterReady(bool ready) {
    status_.printerReady = ready;
    applyStatus();
}

// Writes the whole status to the chips after each change, however small; the badges ignore a label
// or tone that is the same as before.
void AppTopbar::applyStatus() {
    chips_[0]->setIcon("store");
    chips_[0]->setLabel(storeChipText(status_.storeName));
    chips_[0]->setTone(StatusTone::primary);
    chips_[1]->setIcon("monitor");
    chips_[1]->setLabel(terminalChipText(status_.terminalLabel));
    chips_[1]->setTone(StatusTone::primary);
    const ConnectionLook look = connectionLook(status_.connection);
    chips_[2]->setIcon(look.icon);
    // Shown as given, without the fallback text that the store and terminal chips have.
    chips_[2]->setLabel(status_.connectionLabel);
    chips_[2]->setTone(look.tone);
    chips_[3]->setIcon(status_.printerReady ? "printer" : "printer-alert");
    chips_[3]->setLabel(status_.printerReady ? QStringLiteral("Printer Ready") : QStringLiteral("Printer Missing"));
    chips_[3]->setTone(status_.printerReady ? StatusTone::ready : StatusTone::pending);
    // Runs last, because new labels change the widths on which the choice of compact chips
    // depends.
    fitChips();
}

void AppTopbar::setOnSearch(std::function<void()> onSearch) { onSearch_ = std::move(onSearch); }

// Replaces the action widgets. Those that are also in the new list survive, the others are
// retired, and the row then follows the order of the new list.
void AppTopbar::setActions(const QList<QWidget*>& actions) {
    for (QWidget* a : std::as_const(actions_)) {
        if (actions.contains(a)) continue;
        actionsRow_->removeWidget(a);
        retire(a);
    }
    actions_.clear();
    for (QWidget* a : actions) addActionWidget(a);
}

// The bar becomes the widget's parent and so its owner. A null is skipped, which lets setActions()
// accept lists that contain one.
void AppTopbar::addActionWidget(QWidget* action) {
    if (!action) return;
    action->setParent(this);
    actionsRow_->addWidget(action, 0, Qt::AlignVCenter);
    action->show();
    actions_.append(action);
}

void AppTopbar::setMenuButtonVisible(bool visible) {
    menuVisible_ = visible;
    menu_->setVisible(visible);
}

// isHidden() tells whether the part itself was hidden, so the answer is right even while the bar
// or its window is not on screen.
bool AppTopbar::chipsShown() const { return !chipBox_->isHidden(); }
bool AppTopbar::searchShown() const { return !search_->isHidden(); }

QSize AppTopbar::sizeHint() const {
    const QSize base = QFrame::sizeHint();
    return {base.width(), Responsive::isMobile(watch_->width()) ? kMobileHeight : kHeight};
}

void AppTopbar::updateForWidth() {
    const int w = watch_->width();
    // Repeated reports of the same width stop here, before any restyling or new layout.
    if (w == windowWidth_) return;
    windowWidth_ = w;
    const bool mobile = Responsive::isMobile(w);
    // Chips need a desktop width, while the search button appears on everything wider than a
    // phone.
    chipBox_->setVisible(Responsive::isDesktop(w));
    search_->setVisible(!mobile);
    setFixedHeight(mobile ? kMobileHeight : kHeight);
    updateTitleWidth();
    row_->setContentsMargins(mobile ? 12 : 16, 0, mobile ? 8 : 12, 0);
    applyColors();
}

void AppTopbar::applyColors() {
    const bool mobile = Responsive::isMobile(watch_ ? watch_->width() : width());
    setTextStyle(titleLabel_, mobile ? TextStyle::titleMedium : TextStyle::titleLargePlus, 900, TextTone::onAppBar);
    update();
}

void AppTopbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ColorTokens& t = AppTheme::tokens(dark_);
    p.fillRect(rect(), t.appBarBackground);
    // The divider takes the bar's own bottom row of pixels, so it adds nothing to the height.
    p.fillRect(QRect(0, height() - 1, width(), 1), t.divider);
}


// ------------------------------------------------------------------- AppShell

AppShell::AppShell(QWidget* body, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appShell"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    // The scrim and the panel are children of the shell but not part of its layout. They float
    // over the content, and placeOverlay() has to position them by hand.
    auto* scrim = new Scrim(this);
    scrim->onPress = [this] { closeDrawer(); };
    scrim->hide();
    scrim_ = scrim;
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("appShellDrawerPanel"));
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panel_->hide();
    panel_->installEventFilter(this);

    slide_ = new QVariantAnimation(this);
    slide_->setDuration(kDrawerAnimationMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        slideValue_ = v.toReal();
        placeOverlay();
    });
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        // The animation finishes after opening as well as after closing, so the flag decides.
        // Hiding waits until this point to let the panel slide out in view; a stop() halfway does
        // not emit this signal.
        if (!drawerOpen_) {
            scrim_->hide();
            panel_->hide();
        }
    });

    // Comes last because setBody() raises the scrim and the panel, which must exist by then.
    if (body) setBody(body);
}

// Swaps the widget in a slot and puts the new one at `index` in the column. The shell takes
// ownership of the new widget and retires the old one. The slot is a QPointer, so it reads as null
// if its widget was destroyed elsewhere.
void AppShell::replace(QPointer<QWidget>& slot, QWidget* widget, int index) {
    if (slot == widget) return;
    if (slot) {
        layout_->removeWidget(slot);
        retire(slot);
    }
    slot = widget;
    if (widget) {
        widget->setParent(this);
        layout_->insertWidget(index, widget, widget == body_ ? 1 : 0);
        widget->show();
    }
    // A newly added child lies on top of its siblings, so the overlay is raised again, the panel
    // after the scrim to stay above it.
    if (scrim_) {
        scrim_->raise();
        panel_->raise();
    }
}

void AppShell::setTopBar(QWidget* topBar) {
    replace(topBar_, topBar, 0);
    // A new bar knows nothing of the drawer yet, so its menu button is set up here.
    connectMenuButton();
}

void AppShell::setBody(QWidget* body) {
    if (body_ == body) return;
    if (body_) {
        layout_->removeWidget(body_);
        retire(body_);
    }
    body_ = body;
    if (body) {
        body->setParent(this);
        // The body goes below the top bar if there is one, and its stretch of 1 gives it the
        // height that the bars leave.
        layout_->insertWidget(topBar_ ? 1 : 0, body, 1);
        body->show();
    }
    scrim_->raise();
    panel_->raise();
}

void AppShell::setBottomNavigation(QWidget* bottomNavigation) {
    // The index counts the parts above: 2 with a bar and a body, 1 with just one of them. Since
    // the bar goes in at 0 and the body right after it, the three parts can be set in any order.
    replace(bottom_, bottomNavigation, (topBar_ ? 1 : 0) + (body_ ? 1 : 0));
}

void AppShell::setDrawer(QWidget* drawer) {
    if (drawer_ == drawer) return;
    if (drawer_) {
        panel_->layout()->removeWidget(drawer_);
        retire(drawer_);
    }
    drawer_ = drawer;
    if (drawer) {
        drawer->setParent(panel_);
        panel_->layout()->addWidget(drawer);
        drawer->show();
    } else if (drawerOpen_) {
        // Removing the drawer while it is open closes the overlay too, so no empty panel stays
        // over the content. Replacing it with another drawer leaves the panel open.
        closeDrawer();
    }
    connectMenuButton();
}

// Depends on both the bar and the drawer, so it runs whenever either is set. A top bar of another
// class is left alone.
void AppShell::connectMenuButton() {
    auto* bar = qobject_cast<AppTopbar*>(topBar_.data());
    if (!bar) return;
    bar->setMenuButtonVisible(bool(drawer_));
    // Dropping the earlier connection first keeps repeated calls from stacking up several.
    disconnect(bar, &AppTopbar::menuRequested, this, nullptr);
    if (drawer_) connect(bar, &AppTopbar::menuRequested, this, &AppShell::openDrawer);
}

// Leaves at least 56 pixels of the scrim free to press: a shell 320 wide allows a panel of at most
// 264. Shells narrower than 56 give 0, not a negative width.
int AppShell::drawerPanelWidth() const { return qMax(0, qMin(kDrawerWidth, width() - 56)); }

void AppShell::openDrawer() {
    if (!drawer_ || drawerOpen_) return;
    drawerOpen_ = true;
    // The open drawer holds the keyboard: Tab stays among its entries.
    panel_->setProperty("focusTrap", true);
    scrim_->show();
    panel_->show();
    scrim_->raise();
    panel_->raise();
    slide_->stop();
    // A shell that is not on screen jumps straight to the end state instead of animating.
    if (isVisible()) {
        // Starts from the current position, so a drawer reopened while sliding out at 0.4 turns
        // round there without a jump.
        slide_->setStartValue(slideValue_);
        slide_->setEndValue(1.0);
        slide_->start();
    } else {
        slideValue_ = 1;
    }
    placeOverlay();
    // Focus moves after the panel is shown; key presses that the drawer does not use then travel
    // up to the panel, where eventFilter() looks for Escape.
    drawer_->setFocus(Qt::PopupFocusReason);
    emit drawerOpenChanged(true);
}

void AppShell::closeDrawer() {
    if (!drawerOpen_) return;
    // Cleared before the animation starts, since the handler for its end reads this flag to decide
    // whether to hide the overlay.
    drawerOpen_ = false;
    panel_->setProperty("focusTrap", false);
    slide_->stop();
    if (isVisible()) {
        slide_->setStartValue(slideValue_);
        slide_->setEndValue(0.0);
        slide_->start();
    } else {
        slideValue_ = 0;
        scrim_->hide();
        panel_->hide();
    }
    placeOverlay();
    emit drawerOpenChanged(false);
}

// Turns `slideValue_` into geometry. For a panel 280 wide, 0 puts its left edge at -280, just out
// of view, 0.25 at -210 and 1 at 0.
void AppShell::placeOverlay() {
    scrim_->setGeometry(rect());
    static_cast<Scrim*>(scrim_)->opacity = slideValue_;
    scrim_->update();
    const int w = drawerPanelWidth();
    panel_->setGeometry(int(-w + w * slideValue_), 0, w, height());
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the overlay, so it has to follow each new size here, including the panel
    // width that depends on it.
    placeOverlay();
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeDrawer();
        // Consumes the key, so Escape closes the drawer and does nothing further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qpos
