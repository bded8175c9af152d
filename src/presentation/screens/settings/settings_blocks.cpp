/*
 * Builds the reusable widgets of the settings screens: folding cards, grids that reflow, chips,
 * badges, hub cards and a box that can be refilled. The folding widgets keep their content built
 * and only change its visibility, so whatever state it holds survives closing. The grids take a
 * width from their resize event, or a flag from their owner, and move the same child widgets to
 * new cells instead of making new ones. Presses come in through button signals, an event filter or
 * overridden event handlers, and end in a state change, a signal or a callback given by the
 * caller.
 */
#include "presentation/screens/settings/settings_blocks.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "widgets/elided_label.h"
#include "widgets/banner.h"
#include "widgets/surface.h"
#include "widgets/icons.h"
#include "widgets/status_pill.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// Shared by SettingsPanelGrid and SettingsHubGrid; SettingsFieldRow gets its gap from the caller
// instead.
constexpr int kGap = 12;

// A label laid over a button would be the first to receive the mouse. Making it transparent lets
// hover and clicks reach the button beneath.
QLabel* transparentLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

}  // namespace

// ---- section card ---------------------------------------------------------

SettingsSectionCard::SettingsSectionCard(const char* icon, const QString& title, QWidget* content, QWidget* trailing,
                                         QWidget* parent)
    : AppCard(nullptr, parent), title_(title), content_(content) {
    // The header and content are built once. Since phone_ starts false, the apply() at the end
    // leaves a new card open, without an arrow, until setPhone(true) is called.
    contentLayout()->setSpacing(12);
    header_ = new QPushButton(this);
    header_->setObjectName(QStringLiteral("settingsSectionHeader"));
    setBareButton(header_);
    header_->setMinimumHeight(40);
    header_->setAccessibleName(title);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    iconTile_ = new IconTile(icon, 34, 10, 18, header_);
    iconTile_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* name = new ElidedLabel(title, 1, header_);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextStyle(name, TextStyle::titleMedium, 700);
    row->addWidget(iconTile_);
    row->addWidget(name, 1);
    // Unlike the icon, title and arrow, the trailing control is not made transparent for the
    // mouse, so it can be operated without folding the card.
    if (trailing) row->addWidget(trailing);
    arrow_ = new IconLabel("chevron-down", 22, header_);
    arrow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow_);
    contentLayout()->addWidget(header_);
    if (content_) {
        // Qt hides a widget when its parent changes; apply() at the end of the constructor sets
        // its visibility again.
        content_->setParent(this);
        contentLayout()->addWidget(content_);
    }
    // On a wide window the header is still a button but a click must do nothing. The signal is
    // emitted after the state has changed, so a listener receives the new value.
    connect(header_, &QPushButton::clicked, this, [this] {
        if (!phone_) return;
        setExpanded(!expanded_);
        emit toggled(title_, expanded_);
    });
    applyColors();
    apply();
}

// Leaves expanded_ alone: a card opened on a phone is open on a wide window too, and still open
// when the layout goes back to phone.
void SettingsSectionCard::setPhone(bool phone) {
    if (phone_ == phone) return;
    phone_ = phone;
    apply();
}

// Does not emit toggled(), which is kept for header clicks, so an owner can restore a saved state
// without hearing its own change. On a wide window the value is stored but has no visible effect
// until phone mode.
void SettingsSectionCard::setExpanded(bool expanded) {
    expanded_ = expanded;
    apply();
}

// Derives everything visible from phone_ and expanded_. Any code that changes either one must call
// this afterwards.
void SettingsSectionCard::apply() {
    arrow_->setVisible(phone_);
    arrow_->setIcon(expanded_ ? "chevron-up" : "chevron-down");
    header_->setCursor(phone_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Without the phone layout the header has no action, so the Tab key should pass over it.
    header_->setFocusPolicy(phone_ ? Qt::StrongFocus : Qt::NoFocus);
    if (content_) content_->setVisible(isOpen());
}

void SettingsSectionCard::applyColors() {
    iconTile_->setTone(StatusTone::primary, 0.12);
    setTextTone(arrow_, TextTone::muted);
}

// ---- panel grid -------------------------------------------------------------

SettingsPanelGrid::SettingsPanelGrid(const QList<QWidget*>& panels, QWidget* parent)
    : QWidget(parent), panels_(panels), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kGap);
    for (QWidget* p : panels_) p->setParent(this);
    place(false);
}

// Uses the width carried by the event; the rule for when panels fit side by side lives in
// settings_nav, not here.
void SettingsPanelGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(settings_nav::panelsSideBySide(event->size().width()));
}

// Does nothing when the arrangement stays the same, which keeps a window drag cheap. The placed_
// flag lets the constructor's first call through, as sideBySide_ already equals false at that
// point.
void SettingsPanelGrid::place(bool sideBySide) {
    if (placed_ && sideBySide == sideBySide_) return;
    placed_ = true;
    sideBySide_ = sideBySide;
    // Removes just the layout items. The panels stay children of this widget and keep their state
    // while they move.
    for (QWidget* p : panels_) grid_->removeWidget(p);
    // A QGridLayout never forgets a column it has used. Going from two panels side by side to
    // stacked, column 1 would otherwise keep stretch 1 and hold half of the width empty.
    for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
    for (int i = 0; i < panels_.size(); ++i) {
        if (sideBySide) {
            grid_->addWidget(panels_[i], 0, i, Qt::AlignTop);
            grid_->setColumnStretch(i, 1);
        } else {
            grid_->addWidget(panels_[i], i, 0);
        }
    }
    if (!sideBySide) grid_->setColumnStretch(0, 1);
}

// ---- field row --------------------------------------------------------------

SettingsFieldRow::SettingsFieldRow(const QList<QWidget*>& fields, int gap, QWidget* parent)
    : QWidget(parent), fields_(fields), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(gap);
    for (QWidget* f : fields_) f->setParent(this);
    setTwoColumns(false);
}

// A single field is stacked whatever is asked for: with one field and on = true, side is false and
// a row already placed returns at once. Call this whenever the owner's width class changes, as the
// row does not watch its own size.
void SettingsFieldRow::setTwoColumns(bool on) {
    const bool side = on && fields_.size() > 1;
    if (placed_ && side == twoColumns_) return;
    placed_ = true;
    twoColumns_ = side;
    for (QWidget* f : fields_) grid_->removeWidget(f);
    // Clears the stretch of columns used before, so that a stacked row gets the full width.
    for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
    for (int i = 0; i < fields_.size(); ++i) {
        if (side) {
            grid_->addWidget(fields_[i], 0, i, Qt::AlignTop);
            grid_->setColumnStretch(i, 1);
        } else {
            grid_->addWidget(fields_[i], i, 0);
        }
    }
    if (!side) grid_->setColumnStretch(0, 1);
}

// ---- chips, tiles, badges ---------------------------------------------------

AppButton* settingsActionChip(const QString& objectName, const char* icon, const QString& label,
                              std::function<void()> action, QWidget* parent) {
    // Passing an empty function is allowed and gives a disabled chip with nothing connected, which
    // suits an action that is not available now.
    auto* chip = new AppButton(AppButton::Role::tonal, objectName, label, icon, parent);
    chip->setMinimumHeight(36);
    // Maximum keeps the chip from growing past its size hint when a layout has room to spare.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    QFont f = chip->font();
    f.setBold(true);
    chip->setFont(f);
    chip->setEnabled(static_cast<bool>(action));
    if (action) QObject::connect(chip, &QPushButton::clicked, chip, [action] { action(); });
    return chip;
}

// The content is moved into a holder widget, and opening or closing acts on the holder. The
// content's own visibility is therefore never touched by the gate.
AdvancedSettingsGate::AdvancedSettingsGate(QWidget* content, QWidget* parent) : AppCard(nullptr, parent) {
    setObjectName(QStringLiteral("advancedSettingsGate"));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new QWidget(body);
    header_->setObjectName(QStringLiteral("advancedSettingsGateHeader"));
    header_->setCursor(Qt::PointingHandCursor);
    // The header is a plain widget without a clicked signal, so its mouse releases are caught in
    // eventFilter().
    header_->installEventFilter(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* warning = new IconLabel("alert", 24, header_);
    warning->setObjectName(QStringLiteral("advancedSettingsGateIcon"));
    warning->setTone(TextTone::error);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* title = new QLabel(settings_nav::kAdvancedGateTitle, header_);
    title->setObjectName(QStringLiteral("advancedSettingsGateTitle"));
    setTextStyle(title, TextStyle::titleSmall, 700);
    auto* subtitle = new QLabel(settings_nav::kAdvancedGateSubtitle, header_);
    subtitle->setObjectName(QStringLiteral("advancedSettingsGateSubtitle"));
    subtitle->setWordWrap(true);
    setTextStyle(subtitle, TextStyle::bodySmall, 400, TextTone::muted);
    words->addWidget(title);
    words->addWidget(subtitle);
    toggle_ = new AppButton(AppButton::Role::icon, QStringLiteral("advancedSettingsGateToggle"),
                            QStringLiteral("Show advanced settings"), "chevron-down", header_);
    // The button accepts its own left click, so that click does not travel up to the header and
    // toggle the gate a second time.
    connect(toggle_, &QPushButton::clicked, this, [this] { setExpanded(!expanded_); });
    row->addWidget(warning, 0, Qt::AlignVCenter);
    row->addLayout(words, 1);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    column->addWidget(header_);
    holder_ = new QWidget(body);
    holder_->setObjectName(QStringLiteral("advancedSettingsGateContent"));
    auto* inner = new QVBoxLayout(holder_);
    inner->setContentsMargins(12, 12, 12, 12);
    content_ = content;
    inner->addWidget(content_);
    holder_->hide();
    column->addWidget(holder_);
    setChild(body);
}

// The single place where the state changes; the row, the arrow button and outside callers come
// through here, which keeps the glyph, tooltip and holder in step.
void AdvancedSettingsGate::setExpanded(bool expanded) {
    expanded_ = expanded;
    holder_->setVisible(expanded);
    toggle_->setGlyph(expanded ? "chevron-up" : "chevron-down");
    toggle_->setToolTip(expanded ? QStringLiteral("Hide advanced settings") : QStringLiteral("Show advanced settings"));
}

// Labels and icons in the row leave mouse events unhandled, so Qt passes them up to the header and
// they arrive here too. Returning true ends the handling; other events go on to the base class.
bool AdvancedSettingsGate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setExpanded(!expanded_);
        return true;
    }
    return AppCard::eventFilter(watched, event);
}

SettingsInfoTile::SettingsInfoTile(const char* icon, const QString& title, const QString& body, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settingsInfoTile"));
    setSurface(this, Surface::tinted(StatusTone::primary));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(4);
    // The open state is the button's checked flag and is not stored a second time. It starts
    // unchecked, matching the hidden body.
    header_ = new QPushButton(this);
    header_->setObjectName(QStringLiteral("settingsInfoTileHeader"));
    header_->setCheckable(true);
    setBareButton(header_);
    header_->setMinimumHeight(36);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* glyph = new IconLabel(icon, 18, header_);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextTone(glyph, TextTone::primary);
    auto* name = transparentLabel(title, header_);
    setTextStyle(name, TextStyle::bodyMedium, 700);
    auto* arrow = new IconLabel("chevron-down", 18, header_);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    row->addWidget(name, 1);
    row->addWidget(arrow);
    body_ = new QLabel(body, this);
    body_->setWordWrap(true);
    setTextStyle(body_, TextStyle::bodySmall, 400, TextTone::muted);
    body_->hide();
    column->addWidget(header_);
    column->addWidget(body_);
    // Listens to toggled rather than clicked, so a change of the checked state from code updates
    // the body and arrow as well.
    connect(header_, &QPushButton::toggled, this, [this, arrow](bool on) {
        body_->setVisible(on);
        arrow->setIcon(on ? "chevron-up" : "chevron-down");
    });
}

bool SettingsInfoTile::isExpanded() const { return header_->isChecked(); }

QLabel* settingsScopeBadge(settings_nav::Scope scope, QWidget* parent) {
    auto* badge = statusPill(settings_nav::scopeBadge(scope),
                             scope == settings_nav::Scope::localDevice ? StatusTone::neutral : StatusTone::primary,
                             parent, PillSize::small);
    badge->setObjectName(QStringLiteral("settingsScopeBadge"));
    return badge;
}

QWidget* settingsStatusChip(const QString& objectName, const char* icon, const QString& label, StatusTone tone,
                            QWidget* parent) {
    auto* chip = new QWidget(parent);
    chip->setObjectName(objectName);
    setSurface(chip, Surface::tinted(tone));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    auto* glyph = new IconLabel(icon, 16, chip);
    setTextTone(glyph, textTone(tone));
    auto* text = new QLabel(label, chip);
    // The label's name is derived from the chip's: "printerChip" gives "printerChipText".
    text->setObjectName(objectName + QStringLiteral("Text"));
    setTextStyle(text, TextStyle::bodySmall, 700, textTone(tone));
    row->addWidget(glyph);
    row->addWidget(text);
    return chip;
}

// ---- hub --------------------------------------------------------------------

SettingsHubCard::SettingsHubCard(const settings_nav::HubCard& card, QWidget* parent)
    : SurfaceFrame(parent), card_(card) {
    setObjectName(QStringLiteral("settingsHubCard") + card.title);
    setAccessibleName(card.title);
    setMinimumHeight(176);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Ignoring the width hint lets the grid's equal stretches decide the card's width, so a long
    // title cannot widen its column.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* top = new QHBoxLayout();
    auto* tile = new IconTile(card.icon, 40, 12, 22, this);
    tile->setTone(StatusTone::primary, 0.12);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("settingsHubCardStatus"));
    status_->hide();
    top->addWidget(tile);
    top->addStretch(1);
    top->addWidget(status_, 0, Qt::AlignTop);
    auto* title = new ElidedLabel(card.title, 1, this);
    setTextStyle(title, TextStyle::titleMedium, 700);
    auto* description = new ElidedLabel(card.description, 3, this);
    setTextStyle(description, TextStyle::bodySmall, 400, TextTone::muted);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(settingsScopeBadge(card.scope, this));
    bottom->addStretch(1);
    auto* arrow = new IconLabel("arrow-right", 20, this);
    arrow->setTone(TextTone::primary);
    bottom->addWidget(arrow);
    column->addLayout(top);
    column->addWidget(title);
    column->addWidget(description);
    column->addStretch(1);
    column->addLayout(bottom);
    // Has to come after the last child is created, as it covers just the children present now.
    // With them transparent, a press anywhere on the card reaches the card itself.
    for (QWidget* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshDecoration();
}

// Blank text, including text of spaces alone, hides the badge.
void SettingsHubCard::setStatus(const settings_nav::HubStatus& status) {
    status_->setText(status.text);
    status_->setVisible(!status.text.trimmed().isEmpty());
    setPillTone(status_, status.attention ? StatusTone::warning : StatusTone::success, PillSize::small);
}

// isVisibleTo() asks whether the badge would show if the card were shown, so the answer is right
// even while the card or the screen is hidden.
QString SettingsHubCard::statusText() const { return status_->isVisibleTo(this) ? status_->text() : QString(); }

void SettingsHubCard::mouseReleaseEvent(QMouseEvent* event) {
    // Sliding off the card before letting go cancels the press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit activated();
    SurfaceFrame::mouseReleaseEvent(event);
}

// Gives keyboard users the same action as a click; other keys go to the base class so that focus
// movement keeps working.
void SettingsHubCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    SurfaceFrame::keyPressEvent(event);
}

SettingsHubGrid::SettingsHubGrid(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    setObjectName(QStringLiteral("settingsHubGrid"));
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kGap);
}

void SettingsHubGrid::addCard(SettingsHubCard* card) {
    card->setParent(this);
    cards_.append(card);
    columns_ = 0;
    place();
}

void SettingsHubGrid::filter(const std::function<bool(const SettingsHubCard*)>& keep) {
    // Hidden cards stay in cards_, so a later filter can bring them back in their first order.
    for (SettingsHubCard* c : cards_) c->setVisible(keep(c));
    columns_ = 0;
    place();
}

void SettingsHubGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Within the same column count the layout stretches the cards by itself; cells are reassigned
    // only when the count changes.
    if (settings_nav::hubColumns(event->size().width()) != columns_) place();
}

// Lays the cards out again from scratch for the present width. Counting the shown cards, not list
// positions, leaves no holes: with 4 columns and the second of six cards hidden, the last card has
// i = 4 and lands in row 1, column 0.
void SettingsHubGrid::place() {
    const int columns = settings_nav::hubColumns(width());
    for (SettingsHubCard* c : cards_) grid_->removeWidget(c);
    // Going from 4 columns to 2 would otherwise leave columns 2 and 3 taking up space.
    for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
    int i = 0;
    for (SettingsHubCard* c : cards_) {
        // isHidden() looks at the card's own flag. isVisible() would be false for the whole list
        // while the grid itself is not yet on screen.
        if (c->isHidden()) continue;
        grid_->addWidget(c, i / columns, i % columns);
        ++i;
    }
    for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
    columns_ = columns;
}

// Underscores are dropped and the letter after them is raised; other letters are kept as they are.
// "_rdo__code" gives "RdoCode", since repeated or leading underscores just set the flag again.
QString settingsKeyName(const QString& key) {
    QString out;
    bool upper = true;
    for (QChar c : key) {
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        out += upper ? c.toUpper() : c;
        upper = false;
    }
    return out;
}

QWidget* settingsLoadErrorPanel(const QString& objectName, const QString& message, std::function<void()> retry,
                                QWidget* parent) {
    auto* box = new Banner(Banner::Kind::error, message, parent);
    box->setObjectName(objectName);
    // The message label and the button get names built from the panel's own, so panels with
    // different names can be told apart in one screen.
    box->textLabel()->setObjectName(objectName + QStringLiteral("Message"));
    auto* button = new AppButton(AppButton::Role::text, objectName + QStringLiteral("Retry"), QStringLiteral("Retry"),
                                 "refresh", box);
    QObject::connect(button, &QPushButton::clicked, box, [retry = std::move(retry)] {
        // An empty function is accepted; the button then does nothing.
        if (retry) retry();
    });
    box->addTrailing(button);
    return box;
}

SettingsRebuildBox::SettingsRebuildBox(const QString& objectName, std::function<void(QVBoxLayout*)> fill, int spacing,
                                       QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), column_(new QVBoxLayout(this)), spacing_(spacing) {
    setObjectName(objectName);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The first fill runs inside the constructor, so the function must not rely on a pointer the
    // caller is still waiting to assign from this new box.
    rebuild();
}

void SettingsRebuildBox::rebuild() {
    if (inner_) {
        inner_->hide();
        // Taking the parent away removes the old column from the layout and from child searches at
        // once, although the object lives on until the event loop deletes it.
        inner_->setParent(nullptr);
        inner_->deleteLater();
    }
    inner_ = new QWidget(this);
    auto* column = new QVBoxLayout(inner_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing_);
    // An empty fill function leaves an empty column. The fill runs before the new column joins the
    // outer layout.
    if (fill_) fill_(column);
    column_->addWidget(inner_);
    ++rebuilds_;
}

}  // namespace qpos
