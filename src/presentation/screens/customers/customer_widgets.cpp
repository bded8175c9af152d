/*
 * Draws the small building blocks of the customer screens: a round avatar, a figure tile and an
 * info card, along with the colours and tones they take from the theme. The avatar widget only
 * holds a name and hands its painting to a free function, which can draw the same avatar on
 * another painter. The tile is filled once in its constructor, while the card starts with its
 * title and grows by one row per call.
 */
#include "presentation/screens/customers/customer_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/icons.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace customer_ui {

QColor danger(const ColorTokens& t) { return t.error; }
QColor warning(const ColorTokens& t) { return t.caution; }
QColor success(const ColorTokens& t) { return t.success; }

TextTone emphasisTone(customer_directory::OverviewTile::Emphasis e) {
    using E = customer_directory::OverviewTile::Emphasis;
    if (e == E::danger) return TextTone::error;
    if (e == E::warning) return TextTone::caution;
    // Every emphasis not tested above ends here, so a newly added one shows as primary until it
    // gets its own case.
    return TextTone::primary;
}

// The save and restore pair gives the caller's painter back with its own pen, brush, font and
// render hints.
void paintAvatar(QPainter& p, const QRectF& rect, const QString& name, const ColorTokens& t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.primaryContainer);
    p.drawEllipse(rect);
    QFont f = p.font();
    f.setBold(true);
    // The letter scales with the circle: a height of 40 gives 16.8, cut to 16 pixels. A height
    // under 3 would give 0, which QFont does not accept.
    f.setPixelSize(int(rect.height() * 0.42));
    p.setFont(f);
    p.setPen(t.onPrimaryContainer);
    p.drawText(rect, Qt::AlignCenter, customer_directory::avatarLetter(name));
    p.restore();
}

}  // namespace customer_ui

CustomerAvatar::CustomerAvatar(const QString& name, int radius, QWidget* parent) : QWidget(parent), name_(name) {
    setFixedSize(radius * 2, radius * 2);
}

void CustomerAvatar::setName(const QString& name) {
    name_ = name;
    update();
}

// The tokens are read on each paint, so a repaint after a theme change picks up the new colours.
void CustomerAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    customer_ui::paintAvatar(p, QRectF(rect()), name_, currentTokens());
}

CustomerFigureTile::CustomerFigureTile(const customer_directory::OverviewTile& tile, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("customerFigureTile"));
    // 176 wide; a row that lacks room narrows its tiles a little before it scrolls.
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setSurface(this, Surface::card);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(10, 8, 10, 8);
    h->setSpacing(8);
    auto* icon = new IconLabel(tile.icon, 20, this);
    icon->setTone(customer_ui::emphasisTone(tile.emphasis));
    h->addWidget(icon);
    auto* v = new QVBoxLayout;
    v->setSpacing(0);
    auto* label = new QLabel(tile.label, this);
    setTextStyle(label, TextStyle::bodySmall, 500, TextTone::muted);
    value_ = new QLabel(tile.value, this);
    value_->setObjectName(QStringLiteral("customerFigureValue"));
    setTextStyle(value_, TextStyle::titleSmall, 800);
    v->addWidget(label);
    v->addWidget(value_);
    h->addLayout(v, 1);
}

QString CustomerFigureTile::value() const { return value_->text(); }

// The fixed width keeps a long label or value from asking for more room; only the height follows
// the content.
QSize CustomerFigureTile::sizeHint() const { return {kWidth, QFrame::sizeHint().height()}; }

CustomerInfoCard::CustomerInfoCard(const QString& title, QWidget* parent) : QFrame(parent) {
    const ColorTokens& t = currentTokens();
    setObjectName(QStringLiteral("customerInfoCard"));
    setSurface(this, Surface::card);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(14, 12, 14, 12);
    layout_->setSpacing(6);
    auto* head = new QLabel(title, this);
    setTextStyle(head, TextStyle::titleSmall, 800);
    layout_->addWidget(head);
}

// Rows appear in call order, and a repeated label adds a second row.
void CustomerInfoCard::addRow(const QString& label, const QString& value) {
    if (value.trimmed().isEmpty()) return;
    auto* row = new QHBoxLayout;
    auto* l = new QLabel(label, this);
    // Each row has its own layout, so this shared width is what lines the values up.
    l->setFixedWidth(92);
    setTextStyle(l, TextStyle::bodySmall, 500, TextTone::muted);
    auto* v = new QLabel(value.trimmed(), this);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextStyle(v, TextStyle::bodyMedium, 600);
    // Top alignment keeps the label beside the first line when the value wraps.
    row->addWidget(l, 0, Qt::AlignTop);
    row->addWidget(v, 1);
    layout_->addLayout(row);
}

}  // namespace qpos
