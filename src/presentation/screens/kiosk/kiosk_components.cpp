/*
 * Builds the widgets and the product grid of the self-service kiosk. Free functions assemble
 * panels from shared helpers and mostly return them without a parent, so the caller has to place
 * them in a layout; user input comes back through the std::function callbacks passed in. The bars
 * and the totals and customer panels are classes instead, since they keep pointers to the labels
 * or fields they read or update later. In the grid, KioskProductModel maps rows to products
 * through a list of indexes, and KioskProductDelegate paints a card per row. Painting, clicks and
 * tooltips share the same rectangle functions, so what is drawn and what reacts stay aligned.
 */
#include "presentation/screens/kiosk/kiosk_components.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QChildEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>

#include "utils/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_text_field.h"
#include "widgets/chip_row.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

using namespace kiosk;

namespace {

// Hands back two things: the bare widget as the result and its layout through out, which must not
// be null. The widget has no parent and no margins, so nested boxes add no padding of their own.
QWidget* kioskBox(QBoxLayout::Direction direction, int spacing, QBoxLayout** out) {
    auto* w = new QWidget;
    auto* l = new QBoxLayout(direction, w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    *out = l;
    return w;
}

}  // namespace

QLabel* kioskLabel(const QString& text, TextStyle style, int weight, TextTone tone, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Wrapping is the default here; callers that need one line, such as the amounts and the top
    // bar title, switch it off afterwards.
    label->setWordWrap(true);
    setTextStyle(label, style, weight, tone);
    return label;
}

IconTile* kioskCircle(const char* icon, int diameter, int iconSize, StatusTone tone, qreal fillOpacity) {
    // A corner radius of half the side turns the square tile into a circle: a diameter of 52 gives
    // a radius of 26.
    auto* tile = new IconTile(icon, diameter, diameter / 2.0, iconSize);
    tile->setTone(tone, fillOpacity);
    return tile;
}

IconTile* kioskSolidCircle(const char* icon, int diameter, int iconSize, StatusTone tone) {
    auto* tile = new IconTile(icon, diameter, diameter / 2.0, iconSize);
    // Both colours are set by hand from one theme's tokens, so they have to be set again when the
    // theme changes. The same function therefore serves the first colouring and the later ones.
    auto apply = [tile, tone](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        tile->setFill(AppTheme::statusColor(t, tone));
        tile->setIconColor(t.onPrimary);
    };
    apply(isDarkTheme());
    onThemeChanged(tile, apply);
    return tile;
}

AppCard* kioskPanel(const QString& objectName, const QString& title, QWidget* content) {
    QBoxLayout* v = nullptr;
    auto* body = kioskBox(QBoxLayout::TopToBottom, 12, &v);
    // An empty title leaves the heading out altogether, so no blank line or spacing stays above
    // the content.
    if (!title.isEmpty()) {
        auto* heading = kioskLabel(title, TextStyle::titleLarge, 800);
        // The heading's name derives from the panel's: "kioskPaymentPanel" gives
        // "kioskPaymentPanelTitle". Renaming a panel renames its heading too.
        heading->setObjectName(objectName + QStringLiteral("Title"));
        v->addWidget(heading);
    }
    v->addWidget(content);
    auto* card = new AppCard(body);
    card->setObjectName(objectName);
    return card;
}

// ---- tiles ------------------------------------------------------------------

KioskTile::KioskTile(const QString& objectName, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(objectName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // paintEvent looks the colours up each time it runs, so a repaint is all a theme change needs.
    onThemeChanged(this, [this](bool) { update(); });
}

void KioskTile::setPlain() {
    // The tone and opacity of an earlier setMarked stay stored; paintEvent leaves them unused
    // while marked_ is false.
    marked_ = false;
    update();
}

void KioskTile::setMarked(StatusTone tone, qreal fillOpacity) {
    marked_ = true;
    tone_ = tone;
    fillOpacity_ = fillOpacity;
    update();
}

// The labels laid out inside decide the size; 150 by 80 applies just to a tile that has no layout.
QSize KioskTile::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(150, 80); }

void KioskTile::childEvent(QChildEvent* event) {
    // Icons and labels inside the tile would otherwise take the mouse events themselves. Making
    // them transparent lets a tap anywhere on the tile reach the button. The layout is a child
    // object as well, and the cast to QWidget skips it.
    if (event->added())
        if (auto* w = qobject_cast<QWidget*>(event->child())) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    QAbstractButton::childEvent(event);
}

void KioskTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorTokens& t = currentTokens();
    const QColor tone = AppTheme::statusColor(t, tone_);
    // Focus wins over the mark: a focused tile gets a 2 px outline in the primary colour even when
    // marked, while the marked fill below stays visible.
    const qreal width = hasFocus() ? 2 : marked_ ? 1.4 : 1;
    // The pen is centred on the path, so the rectangle shrinks by half its width to keep the
    // stroke inside the widget. A 2 px pen moves each side in by 1.
    const QRectF r = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setPen(QPen(hasFocus() ? t.primary : marked_ ? tone : cardOutline(t), width));
    p.setBrush(marked_ ? withOpacity(tone, fillOpacity_) : t.surface);
    p.drawRoundedRect(r, Radius::lg, Radius::lg);
}

// ---- home -------------------------------------------------------------------

QWidget* kioskHeroPanel(const QString& language, std::function<void(const QString&)> languageChanged) {
    // The brand's gradient, its texts and chips in the band's text colour
    // (the sheet draws chips on the brand surface so).
    auto* hero = new QWidget;
    hero->setObjectName(QStringLiteral("kioskHeroPanel"));
    setSurface(hero, Surface::brand);
    auto* v = new QVBoxLayout(hero);
    v->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    v->setSpacing(Spacing::md);
    auto* store = new IconTile("store", 56, 28, 30);
    const ColorTokens& t = currentTokens();
    store->setFill(t.onBand);  // the same white and blue in both themes
    store->setIconColor(t.primary);
    v->addWidget(store, 0, Qt::AlignLeft);
    auto* headline =
        kioskLabel(QStringLiteral("Welcome. Start your order."), TextStyle::headlineMedium, 800, TextTone::onBand);
    headline->setObjectName(QStringLiteral("kioskHeroHeadline"));
    v->addWidget(headline);
    v->addWidget(kioskLabel(
        QStringLiteral("Self-service kiosk, QR menu, table ordering, pickup, and future online payment ready."),
        TextStyle::bodyLarge, 500, TextTone::onBand));
    auto* chips = new ChipRow(ChipRow::fromLabels(languages()), QStringLiteral("kioskLanguageChip"));
    chips->setObjectName(QStringLiteral("kioskLanguageChips"));
    // A language that is not in the list gives -1 here, not the first chip.
    chips->setSelectedIndex(int(languages().indexOf(language)));
    // The chip reports its position, which is turned back into the language text through the same
    // list that made the chips. The callback is called unchecked, so it must be set.
    QObject::connect(chips, &ChipRow::chipClicked, chips,
                     [languageChanged](int i) { languageChanged(languages().value(i)); });
    v->addWidget(chips);
    return hero;
}

KioskTile* kioskOrderOptionCard(const OrderOption& option, bool selected, std::function<void()> tapped) {
    auto* card = new KioskTile(QStringLiteral("kioskOrderOption"));
    card->setAccessibleName(option.title);
    // The tile's paintEvent does not draw this text; the title the customer sees is the label
    // added below.
    card->setText(option.title);
    if (selected)
        card->setMarked(StatusTone::primary, 0.14);
    else
        card->setPlain();
    // Widgets added to this layout become children of the card, which runs KioskTile::childEvent
    // and makes them transparent to the mouse. The selection is applied once at build time, so a
    // later change needs setMarked or setPlain, or a new card.
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(14);
    h->addWidget(kioskCircle(option.icon, 52, 26, StatusTone::primary));
    QBoxLayout* lines = nullptr;
    auto* text = kioskBox(QBoxLayout::TopToBottom, 2, &lines);
    lines->addWidget(kioskLabel(option.title, TextStyle::titleLarge, 800));
    lines->addWidget(kioskLabel(option.subtitle, TextStyle::bodyMedium, 400, TextTone::muted));
    h->addWidget(text, 1);
    auto* chevron = new IconLabel("chevron-right", 24);
    setTextTone(chevron, TextTone::muted);
    h->addWidget(chevron);
    card->setMinimumHeight(84);
    // The callback is called without a check, so the caller must pass one that is set.
    QObject::connect(card, &QAbstractButton::clicked, card, [tapped] { tapped(); });
    return card;
}

QWidget* kioskPromotionPanel(bool compact) {
    QBoxLayout* h = nullptr;
    auto* row = kioskBox(QBoxLayout::LeftToRight, 14, &h);
    // The icon takes half the circle: 20 in 40 when compact, 26 in 52 otherwise.
    const int side = compact ? 40 : 52;
    h->addWidget(kioskCircle("tag", side, side / 2, StatusTone::pending, 0.16), 0, Qt::AlignTop);
    QBoxLayout* lines = nullptr;
    auto* text = kioskBox(QBoxLayout::TopToBottom, 4, &lines);
    lines->addWidget(kioskLabel(QStringLiteral("Promotions & Announcements"), TextStyle::bodyLarge, 800));
    lines->addWidget(
        kioskLabel(QStringLiteral("Combos, bundles, store announcements, and video banner support are UI-ready."),
                   TextStyle::bodyMedium, 400, TextTone::muted));
    h->addWidget(text, 1);
    return kioskPanel(QStringLiteral("kioskPromotionPanel"), {}, row);
}

QWidget* kioskDemoMenuBanner() {
    auto* banner = new QFrame;
    banner->setObjectName(QStringLiteral("kioskDemoBanner"));
    setSurface(banner, Surface::tinted(StatusTone::pending));
    auto* h = new QHBoxLayout(banner);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(10);
    auto* icon = new IconLabel("information-outline", 22);
    setTextTone(icon, TextTone::pending);
    h->addWidget(icon);
    auto* text = kioskLabel(QStringLiteral("Demo menu is showing because no active products were found."),
                            TextStyle::bodyMedium, 700);
    text->setObjectName(QStringLiteral("kioskDemoBannerText"));
    h->addWidget(text, 1);
    return banner;
}

QWidget* kioskEmptyState() {
    QBoxLayout* v = nullptr;
    auto* box = kioskBox(QBoxLayout::TopToBottom, 8, &v);
    // This stretch and the one after the last line share the spare height equally, which centres
    // the icon and texts in the panel's fixed 220 px.
    v->addStretch();
    auto* icon = new IconLabel("cart-outline", 44);
    setTextTone(icon, TextTone::muted);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = kioskLabel(QStringLiteral("Your cart is empty"), TextStyle::titleLarge, 800);
    // The label fills the width of the box, so its text needs centring of its own; the icon is
    // centred by its layout alignment instead.
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* line =
        kioskLabel(QStringLiteral("Add items from the menu to continue."), TextStyle::bodyMedium, 400, TextTone::muted);
    line->setAlignment(Qt::AlignCenter);
    v->addWidget(line);
    v->addStretch();
    AppCard* panel = kioskPanel(QStringLiteral("kioskEmptyState"), {}, box);
    panel->setFixedHeight(220);
    return panel;
}

// ---- top bar and bottom summary -------------------------------------------------

KioskTopBar::KioskTopBar(const QString& title, const QString& subtitle, int cartCount, std::function<void()> back,
                         std::function<void()> cart, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("kioskTopBar"));
    setSurface(this, Surface::card);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(8, 8, 12, 8);
    h->setSpacing(8);
    auto* backButton = new AppButton(AppButton::Role::icon, QStringLiteral("kioskBackButton"), QStringLiteral("Back"),
                                     "arrow-left", this);
    // An empty back callback is allowed: the button is still shown and a press does nothing.
    connect(backButton, &QPushButton::clicked, this, [back] {
        if (back) back();
    });
    h->addWidget(backButton);
    QBoxLayout* lines = nullptr;
    auto* text = kioskBox(QBoxLayout::TopToBottom, 0, &lines);
    title_ = kioskLabel(title, TextStyle::titleXLarge, 800);
    // The title stays on one line so the bar keeps its height; the subtitle is limited to one line
    // by its ElidedLabel.
    title_->setWordWrap(false);
    title_->setObjectName(QStringLiteral("kioskTopBarTitle"));
    lines->addWidget(title_);
    subtitle_ = new ElidedLabel(subtitle, 1);
    subtitle_->setObjectName(QStringLiteral("kioskTopBarSubtitle"));
    setTextTone(subtitle_, TextTone::muted);
    lines->addWidget(subtitle_);
    h->addWidget(text, 1);
    // Without a cart callback neither the button nor its badge is created, which is why
    // setCartCount has to test badge_ first.
    if (cart) {
        cart_ = new AppButton(AppButton::Role::icon, QStringLiteral("kioskCartButton"), QStringLiteral("Cart"), "cart",
                              this);
        connect(cart_, &QPushButton::clicked, this, [cart] { cart(); });
        // The badge is a child of the button and belongs to no layout, so setCartCount has to size
        // and place it itself.
        badge_ = new QLabel(cart_);
        badge_->setObjectName(QStringLiteral("kioskCartBadge"));
        // The badge covers part of the button; without this a tap on the number would not reach
        // the button directly.
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCountBadge(badge_);
        h->addWidget(cart_);
        // Called last because it needs both cart_ and badge_, and it gives the badge its first
        // text, size and place.
        setCartCount(cartCount);
    }
}

// Resizes the badge to its new text and then moves it, in that order, because the position depends
// on the width. A count of 0 is shown as "0"; the badge is not hidden.
void KioskTopBar::setCartCount(int count) {
    if (!badge_) return;
    badge_->setText(QString::number(count));
    badge_->adjustSize();
    badge_->setMinimumWidth(18);
    // The width never drops below the height of 18, so a single digit does not get a badge
    // narrower than it is tall, while longer numbers widen it.
    badge_->resize(std::max(18, badge_->width()), 18);
    // Uses the size hint because the button has no final geometry yet when the constructor calls
    // this. The badge's right edge lands 2 px past the hinted width: a hint of 48 and a badge of
    // 18 give x = 32.
    badge_->move(cart_->sizeHint().width() - badge_->width() + 2, 0);
}

void KioskTopBar::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

QString KioskTopBar::title() const { return title_->text(); }
QString KioskTopBar::subtitle() const { return subtitle_->text(); }

KioskBottomSummary::KioskBottomSummary(double amount, const QString& label, std::function<void()> press,
                                       QWidget* parent)
    : QWidget(parent), press_(std::move(press)) {
    setObjectName(QStringLiteral("kioskBottomSummary"));
    setSurface(this, Surface::bar);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(18, 10, 18, 10);
    amount_ = kioskLabel(money(amount), TextStyle::titleXLarge, 800);
    amount_->setWordWrap(false);
    amount_->setObjectName(QStringLiteral("kioskSummaryAmount"));
    h->addWidget(amount_, 1);
    button_ = new AppButton(AppButton::Role::filled, QStringLiteral("kioskSummaryButton"), label, nullptr, this);
    button_->setMinimumWidth(180);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (press_) press_();
    });
    // Without a press callback the button starts disabled, and setPressEnabled keeps it so.
    button_->setEnabled(bool(press_));
    h->addWidget(button_);
}

void KioskBottomSummary::setAmount(double amount) { amount_->setText(money(amount)); }
void KioskBottomSummary::setLabel(const QString& label) { button_->setLabel(label); }
// Enabling takes effect just when there is a callback to run; setPressEnabled(true) on a summary
// built without one leaves the button disabled.
void KioskBottomSummary::setPressEnabled(bool enabled) { button_->setEnabled(enabled && press_); }
QString KioskBottomSummary::amountText() const { return amount_->text(); }

// ---- cart panels --------------------------------------------------------------

QWidget* kioskPaymentPanel(const QString& selected, std::function<void(const QString&)> changed) {
    auto* chips = new ChipRow(ChipRow::fromLabels(paymentMethods()), QStringLiteral("kioskPaymentChip"));
    chips->setObjectName(QStringLiteral("kioskPaymentChips"));
    // The index is -1 when the selected text matches no payment method.
    chips->setSelectedIndex(int(paymentMethods().indexOf(selected)));
    // Looks the method up again by chip position, so paymentMethods() must return the same order
    // as when the chips were built. The callback must be set.
    QObject::connect(chips, &ChipRow::chipClicked, chips, [changed](int i) { changed(paymentMethods().value(i)); });
    return kioskPanel(QStringLiteral("kioskPaymentPanel"), QStringLiteral("Payment"), chips);
}

KioskTotalsPanel::KioskTotalsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kioskTotalsPanel"));
    QBoxLayout* v = nullptr;
    auto* rows = kioskBox(QBoxLayout::TopToBottom, 8, &v);
    // Appends one row to v and returns its amount label for setAmounts to fill. Rows appear in the
    // order of the calls, so the divider is added between the tax and total calls. Amounts show
    // money(0) until setAmounts runs.
    auto totalRow = [&](const QString& label, const QString& name, bool large) {
        QBoxLayout* h = nullptr;
        auto* row = kioskBox(QBoxLayout::LeftToRight, 8, &h);
        const TextStyle style = large ? TextStyle::titleLarge : TextStyle::bodyMedium;
        h->addWidget(kioskLabel(label, style, large ? 800 : 500, large ? TextTone::onSurface : TextTone::muted), 1);
        auto* amount = kioskLabel(money(0), style, 800);
        amount->setWordWrap(false);
        amount->setObjectName(name);
        h->addWidget(amount);
        v->addWidget(row);
        return amount;
    };
    subtotal_ = totalRow(QStringLiteral("Subtotal"), QStringLiteral("kioskTotalsSubtotal"), false);
    discount_ = totalRow(QStringLiteral("Discount"), QStringLiteral("kioskTotalsDiscount"), false);
    tax_ = totalRow(QStringLiteral("Tax"), QStringLiteral("kioskTotalsTax"), false);
    auto* divider = new QFrame;
    setDivider(divider, Qt::Horizontal);
    v->addWidget(divider);
    total_ = totalRow(QStringLiteral("Total"), QStringLiteral("kioskTotalsTotal"), true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(kioskPanel(QStringLiteral("kioskSummaryPanel"), QStringLiteral("Summary"), rows));
}

// Shows the four values as given. The total is not worked out from the others, so the caller has
// to pass figures that agree.
void KioskTotalsPanel::setAmounts(double subtotal, double discount, double tax, double total) {
    subtotal_->setText(money(subtotal));
    discount_->setText(money(discount));
    tax_->setText(money(tax));
    total_->setText(money(total));
}

QString KioskTotalsPanel::totalText() const { return total_->text(); }

KioskCustomerInfoPanel::KioskCustomerInfoPanel(const QString& orderType, const QString& name, const QString& phone,
                                               const QString& table, const QString& notes, Changed changed,
                                               QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)) {
    setObjectName(QStringLiteral("kioskCustomerInfoPanel"));
    QBoxLayout* v = nullptr;
    auto* fields = kioskBox(QBoxLayout::TopToBottom, 10, &v);
    auto field = [&](const QString& label, const QString& objectName, KeyboardType keyboard, int lines,
                     const QString& text) {
        auto* f = new AppTextField(label, {.keyboard = keyboard, .maxLines = lines, .name = objectName});
        // The text is set before the signal is connected, so filling in the starting values does
        // not report a change. It also keeps emitTexts from running while the later field pointers
        // are still unassigned.
        f->setText(text);
        v->addWidget(f);
        connect(f, &AppTextField::textChanged, this, [this] { emitTexts(); });
        return f;
    };
    name_ =
        field(QStringLiteral("Name optional"), QStringLiteral("kioskCustomerNameField"), KeyboardType::text, 1, name);
    phone_ = field(QStringLiteral("Phone optional"), QStringLiteral("kioskCustomerPhoneField"), KeyboardType::phone, 1,
                   phone);
    table_ =
        field(QStringLiteral("Table Number"), QStringLiteral("kioskTableNumberField"), KeyboardType::text, 1, table);
    // Visibility is decided once from the order type given at construction. A hidden table field
    // keeps its text, and emitTexts still passes it on. The field is already in the layout here,
    // so showing it does not open it as a window.
    table_->setVisible(showsTableField(orderType));
    notes_ = field(QStringLiteral("Notes"), QStringLiteral("kioskOrderNotesField"), KeyboardType::multiline, 2, notes);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(kioskPanel(QStringLiteral("kioskCustomerPanel"), QStringLiteral("Customer Information"), fields));
}

void KioskCustomerInfoPanel::emitTexts() {
    // An edit to one field reports all four texts, so the receiver can replace its whole set
    // without tracking which one changed.
    if (changed_) changed_(name_->text(), phone_->text(), table_->text(), notes_->text());
}

// ---- product grid ---------------------------------------------------------------

void KioskProductModel::setProducts(const QList<kiosk::Product>* all, const QList<int>* shown) {
    // Keeps pointers, not copies: both lists must outlive their use here, and the caller has to
    // call this again when their contents change so that views drop their old rows. shown holds
    // positions in all, so with shown = {4, 0} row 0 is all[4] and row 1 is all[0].
    beginResetModel();
    all_ = all;
    shown_ = shown;
    endResetModel();
}

int KioskProductModel::rowCount(const QModelIndex& parent) const {
    // Zero before setProducts has supplied a list, and zero below a valid parent, as a flat list
    // has no children.
    return parent.isValid() || !shown_ ? 0 : int(shown_->size());
}

QVariant KioskProductModel::data(const QModelIndex& index, int role) const {
    // product() does no range check of its own, so an index beyond the current rows must be
    // stopped here.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const kiosk::Product& p = product(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return p.name;
    // The description becomes the card's tooltip wherever KioskProductDelegate::helpEvent does not
    // show one for a button.
    if (role == Qt::ToolTipRole) return p.description;
    return {};
}

// Needs both lists set and a row below rowCount(); the position stored in shown_ must also be
// valid in all_.
const kiosk::Product& KioskProductModel::product(int row) const { return all_->at(shown_->at(row)); }

void KioskProductDelegate::setCardSize(QSize size, bool large) {
    card_ = size;
    large_ = large;
}

QSize KioskProductDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The cell is the card plus a 12 px gap to the right and below, which cardRect takes off
    // again. The two numbers must change together: a 240 by 300 card has a 252 by 312 cell.
    return card_ + QSize(12, 12);
}

QRect KioskProductDelegate::cardRect(const QRect& item) { return item.adjusted(0, 0, -12, -12); }

QRect KioskProductDelegate::addRect(const QRect& item) {
    const QRect c = cardRect(item);
    // The button is 44 px square and 16 px from the card's right and bottom edges. QRect::right()
    // is the last pixel inside, hence the + 1: a 240 px card starting at 0 has right() 239, so x
    // is 180 and the button ends 16 px before the edge.
    return {c.right() - 16 - 44 + 1, c.bottom() - 16 - 44 + 1, 44, 44};
}

// A shift of 52 is the 44 px button plus an 8 px gap. Both keep the same size and row.
QRect KioskProductDelegate::detailsRect(const QRect& item) { return addRect(item).translated(-52, 0); }

const QPixmap& KioskProductDelegate::iconPixmap(const char* icon, const QColor& color, int size) const {
    // Colour and size are part of the key, so a theme change makes new entries instead of reusing
    // pixmaps in the old colours. Callers here draw the result before asking for another icon, so
    // the reference need not survive a later insertion.
    const QString key = QStringLiteral("%1|%2|%3").arg(QLatin1String(icon)).arg(color.rgba()).arg(size);
    auto it = icons_.find(key);
    if (it == icons_.end()) it = icons_.insert(key, glyphPixmap(icon, size, color));
    return *it;
}

void KioskProductDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const KioskProductModel*>(index.model());
    // Products are read straight from the model rather than through roles, so a view on another
    // model type, such as a proxy, gets nothing painted.
    if (!model) return;
    const kiosk::Product& product = model->product(index.row());
    const ColorTokens& t = currentTokens();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    CardDecoration d = AppCardStyle::surface(t, bool(option.state & QStyle::State_HasFocus));
    AppCardStyle::paint(*p, QRectF(card), d);

    const QColor color = AppTheme::statusColor(currentTokens(), categoryLook(product.category).tone);
    const int radius = large_ ? 42 : 32;
    const int iconSize = large_ ? 38 : 28;
    // The circle sits 16 px below the card's top edge. With the large radius of 42 its centre is
    // 58 px down, and the text below starts at 58 + 42 + 12 = 112 px.
    const QPoint centre(card.center().x(), card.top() + 16 + radius);
    p->setPen(Qt::NoPen);
    p->setBrush(withOpacity(color, 0.14));
    p->drawEllipse(centre, radius, radius);
    const QPixmap& glyph = iconPixmap(product.icon, color, iconSize);
    p->drawPixmap(QRect(centre.x() - iconSize / 2, centre.y() - iconSize / 2, iconSize, iconSize), glyph);

    const int x = card.left() + 16;
    const int w = card.width() - 32;
    int y = centre.y() + radius + 12;
    QFont name = option.font;
    name.setPixelSize(16);
    name.setWeight(QFont::ExtraBold);
    p->setFont(name);
    p->setPen(t.onSurface);
    const QFontMetrics nm(name);
    p->drawText(QRect(x, y, w, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nm.elidedText(product.name, Qt::ElideRight, w));
    y += nm.height() + 4;
    QFont small = option.font;
    small.setPixelSize(13);
    p->setFont(small);
    p->setPen(mutedText(t));
    const QFontMetrics sm(small);
    // Two lines at most, the second cut with an ellipsis.
    QString rest = product.description;
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
        QString shown = rest;
        // The last permitted line, or a rest that fits, is drawn through elidedText, which leaves
        // fitting text unchanged. Clearing rest then ends the loop.
        if (line == 1 || sm.horizontalAdvance(rest) <= w) {
            shown = sm.elidedText(rest, Qt::ElideRight, w);
            rest.clear();
        } else {
            // Drops characters from the end until the line fits, but keeps at least one so that
            // the loop moves on even in a very narrow card.
            int cut = int(rest.size());
            while (cut > 1 && sm.horizontalAdvance(rest.left(cut)) > w) --cut;
            // Goes back to a space to avoid splitting a word. If 12 characters of "Grilled chicken
            // wrap" fit, the last space is at 7, so the line is "Grilled" and "chicken wrap"
            // remains. With no space, or one at position 0, the word is split where the width
            // ends.
            const int space = int(rest.lastIndexOf(QLatin1Char(' '), cut - 1));
            if (space > 0) cut = space;
            shown = rest.left(cut);
            rest = rest.mid(cut).trimmed();
        }
        p->drawText(QRect(x, y, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += sm.height();
    }

    const QRect add = addRect(option.rect);
    const QRect details = detailsRect(option.rect);
    const bool soldOut = kiosk::outOfStock(product);
    // Decides the look of the add button; editorEvent asks canAdd again at the click, so look and
    // behaviour follow one rule.
    const bool addable = canAdd(product);
    QFont price = option.font;
    price.setPixelSize(soldOut ? 14 : 17);
    price.setWeight(QFont::ExtraBold);
    p->setFont(price);
    p->setPen(soldOut ? AppTheme::statusColor(t, StatusTone::error) : t.onSurface);
    // The text shares the buttons' row and stops 8 px before the details button. In a 240 px card
    // starting at 0 it has 128 - 16 - 8 = 104 px.
    p->drawText(QRect(x, add.top(), details.left() - x - 8, add.height()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(price).elidedText(soldOut ? kiosk::kOutOfStock : money(product.price), Qt::ElideRight,
                                               details.left() - x - 8));
    p->setPen(Qt::NoPen);
    p->setBrush(t.iconButtonBackground);
    p->drawRoundedRect(QRectF(details), 12, 12);
    // Taking 11 px off each side of the 44 px button leaves 22 px, the size the icon is requested
    // in; the plus below uses 10 px and 24 in the same way.
    p->drawPixmap(details.adjusted(11, 11, -11, -11), iconPixmap("tune", t.icon, 22));
    // An "Add" that takes nothing looks inert: the plain button face, a muted plus.
    p->setBrush(addable ? t.primary : t.iconButtonBackground);
    p->drawRoundedRect(QRectF(add), 12, 12);
    p->drawPixmap(add.adjusted(10, 10, -10, -10), iconPixmap("plus", addable ? t.onPrimary : mutedText(t), 24));
    p->restore();
}

bool KioskProductDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // Acts on the release of the left button alone; other events return false and stay unhandled
    // here.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint at = mouse->position().toPoint();
    if (addRect(option.rect).contains(at)) {
        const auto* products = qobject_cast<const KioskProductModel*>(index.model());
        // A product that cannot be added emits nothing, yet the click still counts as handled,
        // because it did hit the button.
        if (!products || canAdd(products->product(index.row()))) emit addRequested(index.row());
        return true;
    }
    if (detailsRect(option.rect).contains(at)) {
        emit detailsRequested(index.row());
        return true;
    }
    return false;
}

bool KioskProductDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip) {
        if (addRect(option.rect).contains(event->pos())) {
            const auto* products = qobject_cast<const KioskProductModel*>(index.model());
            // A sold-out product explains its inert button in the tooltip, with the same text the
            // card shows in place of the price.
            const bool soldOut = products && kiosk::outOfStock(products->product(index.row()));
            QToolTip::showText(event->globalPos(), soldOut ? kiosk::kOutOfStock : QStringLiteral("Add"), view);
            return true;
        }
        if (detailsRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Details"), view);
            return true;
        }
    }
    // Away from the two buttons the base class shows the model's ToolTipRole, which is the full
    // description that the card may have cut short.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace qpos
