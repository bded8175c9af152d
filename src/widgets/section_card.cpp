/*
 * Builds the framed card, the heading and the label and value row that sections of a screen are
 * made of. The card takes its metrics from the width of its top-level window, not from its own, so
 * it installs an event filter on that window when shown. Its own resizes, its show events and the
 * window's resizes all lead to updateForWindow(), which settles wide_ first and then the layout
 * margins and the decoration that depend on it. The heading and the row have no such state; their
 * layout is fixed when they are constructed.
 */
#include "widgets/section_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

AccentBar::AccentBar(int height, QWidget* parent) : QWidget(parent) { setFixedSize(4, height); }

void AccentBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the top left corner to the bottom right one.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    // The light theme's primary and secondary in both themes: the bar is the brand's mark.
    const ColorTokens& t = AppTheme::tokens(false);
    g.setColorAt(0, t.primary);
    g.setColorAt(1, t.secondary);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // A radius of 2 on a bar 4 wide makes its ends fully round.
    p.drawRoundedRect(QRectF(rect()), 2, 2);
}

// Compact wins over any width. Otherwise only the inset and the shadow depend on the window: 1023
// gives inset 16 and the small shadow, 1024 gives inset 20 and the medium one. The bar height and
// both gaps are the same on either side of the threshold.
SectionCard::Metrics SectionCard::metricsFor(int windowWidth, bool compact) {
    if (compact) return {12, 12, false, 16, 8, 8};
    const bool wide = windowWidth >= kWideWindowWidth;
    return {wide ? 20 : 16, 16, wide, 22, 12, 16};
}

SectionCard::SectionCard(const QString& title, QWidget* child, QWidget* trailing, bool compact, bool expandChild,
                         QWidget* parent)
    : SurfaceFrame(parent), compact_(compact), layout_(new QVBoxLayout(this)), trailing_(trailing), child_(child) {
    setObjectName(QStringLiteral("sectionCard"));
    // Width 0 will do here, because only the bar height and the gaps are read from m and they do
    // not vary with the width. The inset is set by updateForWindow() below.
    const Metrics m = metricsFor(0, compact_);
    layout_->setSpacing(0);
    auto* row = new QHBoxLayout();
    titleRow_ = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    bar_ = new AccentBar(m.barHeight, this);
    row->addWidget(bar_, 0, Qt::AlignVCenter);
    row->addSpacing(m.titleGap);
    title_ = new ElidedLabel(title, 2, this);
    title_->setObjectName(QStringLiteral("sectionCardTitle"));
    // With height-for-width the layout asks the label how tall it is at the width it really gets,
    // so a wrapped title has room for its second line.
    title_->setSizePolicy([] {
        QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        return p;
    }());
    row->addWidget(title_, 1, Qt::AlignVCenter);
    if (trailing_) {
        // The card becomes the owner, so the control is deleted with it; the same holds for the
        // child below.
        trailing_->setParent(this);
        row->addSpacing(8);
        row->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    layout_->addLayout(row);
    layout_->addSpacing(m.childGap);
    if (child_) {
        child_->setParent(this);
        layout_->addWidget(child_, expandChild ? 1 : 0);
    }
    // Without expandChild the child keeps its natural height and any height
    // the card is given beyond it stays empty below the child. (A Maximum
    // vertical policy would cap the card at its size hint, which ignores the
    // height a wrapped title needs.)
    if (!expandChild) layout_->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, expandChild ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    // A provisional choice: without a parent the card is its own window and its own width decides.
    // showEvent() repeats it once the card sits in its real window.
    updateForWindow();
    applyColors();
    refreshDecoration();
}

void SectionCard::setTitle(const QString& title) { title_->setText(title); }

// The icon is created for the first usable glyph and reused for later ones. It goes in at index 2
// of the title row, behind the bar (0) and the spacing (1), so another item put before the title
// in the constructor would change where it lands.
void SectionCard::setTitleIcon(const char* glyph) {
    const bool shown = glyph && iconCode(glyph) != 0;
    if (!shown) {
        delete icon_;  // the row drops its item; the gap after it is the label's own margin
        icon_ = nullptr;
        return;
    }
    if (!icon_) {
        icon_ = new IconLabel(glyph, compact_ ? 18 : 22, this);
        icon_->setObjectName(QStringLiteral("sectionCardIcon"));
        icon_->setContentsMargins(0, 0, compact_ ? 6 : 8, 0);
        // After the bar and the gap that follows it.
        titleRow_->insertWidget(2, icon_, 0, Qt::AlignVCenter);
        // The new icon has not been given its tone yet.
        applyColors();
        return;
    }
    icon_->setIcon(glyph);
}

// Read back from the layout, so it is the inset in force: 12 for a compact card, otherwise 16 or
// 20.
int SectionCard::contentInset() const { return layout_->contentsMargins().left(); }

CardDecoration SectionCard::currentDecoration() const {
    const ColorTokens& t = AppTheme::tokens(dark_);
    // Only the side of the threshold matters, so wide_ is turned back into a sample width, 1024 or
    // 0, and metricsFor() remains the one place that holds the numbers.
    const Metrics m = metricsFor(wide_ ? kWideWindowWidth : 0, compact_);
    CardDecoration d;
    d.radius = m.radius;
    d.fill = t.surface;
    d.border = cardOutline(t);
    d.borderWidth = 1;
    d.shadow = m.mediumShadow ? AppShadows::medium(dark_) : AppShadows::small(dark_);
    return d;
}

void SectionCard::updateForWindow() {
    const QWidget* w = window();
    // A card that is itself the top-level window has no other width to go by and uses its own.
    wide_ = w && w != this ? w->width() >= kWideWindowWidth : width() >= kWideWindowWidth;
    const Metrics m = metricsFor(wide_ ? kWideWindowWidth : 0, compact_);
    // Setting margins invalidates the layout, so it is done only when the inset changes. The left
    // margin can speak for all four because they are set together.
    if (layout_->contentsMargins().left() != m.inset) layout_->setContentsMargins(m.inset, m.inset, m.inset, m.inset);
    refreshDecoration();
}

void SectionCard::resizeEvent(QResizeEvent* event) {
    SurfaceFrame::resizeEvent(event);
    updateForWindow();
}

void SectionCard::showEvent(QShowEvent* event) {
    SurfaceFrame::showEvent(event);
    QWidget* w = window();
    // The card may have been moved to another window since it was last shown, so the filter moves
    // along. A window destroyed in the meantime has already set the QPointer to null.
    if (w != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        // No filter is needed when the card is the window, since resizeEvent() covers that case.
        watchedWindow_ = w != this ? w : nullptr;
        if (watchedWindow_) watchedWindow_->installEventFilter(this);
    }
    updateForWindow();
}

bool SectionCard::eventFilter(QObject* watched, QEvent* event) {
    // The window can cross the threshold without the card changing size, so resizeEvent() alone
    // would miss it.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) updateForWindow();
    return SurfaceFrame::eventFilter(watched, event);
}

void SectionCard::followTheme() {
    applyColors();
    SurfaceFrame::followTheme();
}

void SectionCard::applyColors() {
    const TextStyle style = compact_ ? TextStyle::titleSmall : TextStyle::titleLarge;
    setTextStyle(title_, style, 800);
    if (icon_) icon_->setTone(TextTone::primary);
}

SectionHeader::SectionHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sectionHeader"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("sectionHeaderTitle"));
    title_->setWordWrap(true);
    v->addWidget(title_);
    // The gap is a widget and not layout spacing, so that it can be hidden together with the
    // subtitle.
    gap_ = new QWidget(this);
    gap_->setFixedHeight(4);
    v->addWidget(gap_);
    subtitle_ = new QLabel(subtitle, this);
    subtitle_->setObjectName(QStringLiteral("sectionHeaderSubtitle"));
    subtitle_->setWordWrap(true);
    v->addWidget(subtitle_);
    // A subtitle of spaces alone counts as blank and leaves neither a line nor a gap.
    const bool shown = !subtitle.trimmed().isEmpty();
    gap_->setVisible(shown);
    subtitle_->setVisible(shown);
    // Maximum keeps the heading from growing past its size hint; spare height goes to its
    // neighbours.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setTextStyle(title_, TextStyle::titleLarge, 700);
    setTextStyle(subtitle_, TextStyle::bodyMedium, 400, TextTone::muted);
}

// isHidden() reports the widgets' own setting, so the answer is right even before the heading is
// on screen, when isVisible() would be false.
bool SectionHeader::hasSubtitleLine() const { return !subtitle_->isHidden() && !gap_->isHidden(); }

InfoTile::InfoTile(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("infoTile"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(0);
    label_ = new QLabel(label, this);
    label_->setObjectName(QStringLiteral("infoTileLabel"));
    // A fixed width lines up the values of tiles stacked above each other.
    label_->setFixedWidth(kLabelWidth);
    label_->setWordWrap(true);
    h->addWidget(label_, 0, Qt::AlignTop);
    value_ = new QLabel(value, this);
    value_->setObjectName(QStringLiteral("infoTileValue"));
    value_->setWordWrap(true);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Both labels are aligned to the top, so the label stays level with the first line of a value
    // that wraps.
    h->addWidget(value_, 1, Qt::AlignTop);
    setTextStyle(label_, TextStyle::bodyMedium, 400);
    setTextStyle(value_, TextStyle::titleSmall, 600);
}

void InfoTile::setValue(const QString& value) { value_->setText(value); }


}  // namespace qpos
