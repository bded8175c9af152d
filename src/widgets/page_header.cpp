/*
 * Shows a page's texts and its actions either side by side or stacked, depending on the width. The
 * constructor builds a text box and a wrapping actions box inside one QBoxLayout, and applyMode()
 * turns that layout's direction, first at construction and then on each resize. heightForWidth()
 * works out the same two arrangements independently, so a change to gaps or to the width limit in
 * one must be matched in the other.
 */
#include "widgets/page_header.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

constexpr int kStackGap = 16;
constexpr int kRowGap = 16;

}  // namespace

PageHeader::PageHeader(const QString& title, const QString& subtitle, const QString& eyebrow, QWidget* trailing,
                       const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pageHeader"));
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kStackGap);

    textBox_ = new QWidget(this);
    textBox_->setObjectName(QStringLiteral("pageHeaderText"));
    auto* text = new QVBoxLayout(textBox_);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(4);
    eyebrow_ = new QLabel(textBox_);
    eyebrow_->setObjectName(QStringLiteral("pageHeaderEyebrow"));
    eyebrow_->setWordWrap(true);
    eyebrow_->setProperty("role", QStringLiteral("eyebrow"));
    title_ = new QLabel(textBox_);
    title_->setObjectName(QStringLiteral("pageHeaderTitle"));
    title_->setWordWrap(true);
    subtitle_ = new QLabel(textBox_);
    subtitle_->setObjectName(QStringLiteral("pageHeaderSubtitle"));
    subtitle_->setWordWrap(true);
    text->addWidget(eyebrow_);
    text->addWidget(title_);
    text->addWidget(subtitle_);
    QSizePolicy textPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    textPolicy.setHeightForWidth(true);
    textBox_->setSizePolicy(textPolicy);

    actionsBox_ = new QWidget(this);
    actionsBox_->setObjectName(QStringLiteral("pageHeaderActions"));
    wrap_ = new WrapLayout(8, 8, actionsBox_);
    // Null entries are skipped and not counted. actionCount_ is fixed here, and the height
    // calculation relies on it to know whether the actions box takes any room.
    for (QWidget* a : actions) {
        if (!a) continue;
        wrap_->addWidget(a);
        ++actionCount_;
    }
    if (trailing) {
        wrap_->addWidget(trailing);
        ++actionCount_;
    }
    QSizePolicy actionsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    actionsPolicy.setHeightForWidth(true);
    actionsBox_->setSizePolicy(actionsPolicy);
    actionsBox_->setVisible(actionCount_ > 0);

    layout_->addWidget(textBox_);
    layout_->addWidget(actionsBox_);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    setTitle(title);
    setSubtitle(subtitle);
    setEyebrow(eyebrow);
    applyTextStyles();
    applyMode(width());
}

void PageHeader::setTitle(const QString& title) { title_->setText(title); }

void PageHeader::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

void PageHeader::setEyebrow(const QString& eyebrow) {
    eyebrow_->setText(eyebrow);
    eyebrow_->setVisible(!eyebrow.isEmpty());
}

// isHidden() tells whether the label itself was hidden; isVisible() would also be false whenever
// the page around it is not on screen.
bool PageHeader::subtitleShown() const { return !subtitle_->isHidden(); }
bool PageHeader::eyebrowShown() const { return !eyebrow_->isHidden(); }

void PageHeader::applyMode(int width) {
    const bool oneRow = width >= kOneRowWidth;
    // Checking the direction as well as the flag skips the work only if the layout really is in
    // the wanted mode. The constructor has already set up the stacked one.
    if (oneRow == oneRow_ && layout_->direction() == (oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    oneRow_ = oneRow;
    layout_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(oneRow ? kRowGap : kStackGap);
    layout_->setStretchFactor(textBox_, oneRow ? 1 : 0);
    // Beside the text the actions are centred vertically at their own height; stacked, the empty
    // alignment lets them use the full width for wrapping.
    layout_->setAlignment(actionsBox_, oneRow ? Qt::AlignVCenter : Qt::Alignment());
    updateGeometry();
}

// Decides by the width passed in, not by oneRow_, because a parent layout may ask about widths the
// header does not have yet. With actions 200 wide, a width of 700 leaves 700 - 216 = 484 for the
// text and the taller side counts; at 500 the two heights and the gap are added.
int PageHeader::heightForWidth(int width) const {
    const bool oneRow = width >= kOneRowWidth;
    const int actionsWidth = actionCount_ ? wrap_->sizeHint().width() : 0;
    if (oneRow) {
        const int textWidth = qMax(1, width - (actionCount_ ? actionsWidth + kRowGap : 0));
        int h = textBox_->heightForWidth(textWidth);
        if (actionCount_) h = qMax(h, wrap_->heightForWidth(actionsWidth));
        return h;
    }
    int h = textBox_->heightForWidth(width);
    if (actionCount_) h += kStackGap + wrap_->heightForWidth(width);
    return h;
}

QSize PageHeader::sizeHint() const {
    const int w = qMax(width(), kOneRowWidth);
    return {w, heightForWidth(w)};
}

// Lets the header shrink freely, so its titles and actions do not set a least width for the page.
QSize PageHeader::minimumSizeHint() const { return {0, 0}; }

void PageHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyMode(width());
}

void PageHeader::applyTextStyles() {
    setTextStyle(title_, TextStyle::headlineSmall, 700);
    setTextStyle(subtitle_, TextStyle::bodyMedium, 400, TextTone::muted);
}


}  // namespace qpos
