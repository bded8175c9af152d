#include "presentation/screens/inventory/inventory_center_nav.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include "viewmodels/route_catalog.h"
#include "widgets/icons.h"
#include "widgets/theme_context.h"

namespace qpos {

const QList<InventoryCenterSectionInfo>& inventoryCenterSections() {
    using S = InventoryCenterSection;
    static const QList<InventoryCenterSectionInfo> sections{
        {S::products, QStringLiteral("Products"), "package-variant-closed", routes::products},
        {S::stock, QStringLiteral("Stock"), "store", routes::inventory},
        {S::transfers, QStringLiteral("Transfers"), "swap-horizontal", routes::stockTransfers},
        {S::receiving, QStringLiteral("Receiving"), "download", routes::receiving},
        {S::suppliers, QStringLiteral("Suppliers"), "truck-delivery", routes::supplierLedger},
        {S::expiry, QStringLiteral("Expiry"), "calendar-remove", routes::expiryTracking},
        {S::lowStock, QStringLiteral("Low Stock"), "alert", routes::inventory},
        {S::adjustments, QStringLiteral("Adjustments"), "tune", routes::inventory},
    };
    return sections;
}

QString routeFor(InventoryCenterSection section) {
    return inventoryCenterSections().at(static_cast<int>(section)).route;
}

ChipRow::ChipRow(const QList<Chip>& chips, const QString& namePrefix, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Scrolled by wheel, drag or focus (the chip that takes the focus is
    // brought into view); a bar would take more room than the chips.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* inner = new QWidget(this);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < chips.size(); ++i) {
        const Chip& c = chips.at(i);
        auto* b = new QPushButton(c.label, inner);
        b->setObjectName(namePrefix + QString::number(i));
        b->setProperty("chipLabel", c.label);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::StrongFocus);
        connect(b, &QPushButton::clicked, this, [this, i] { emit chipClicked(i); });
        b->installEventFilter(this);
        IconLabel* glyph = nullptr;
        if (c.icon) {
            // The glyph sits in the button's left padding; the label keeps the text font.
            glyph = new IconLabel(c.icon, 18, b);
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* inside = new QHBoxLayout(b);
            inside->setContentsMargins(12, 0, 0, 0);
            inside->addWidget(glyph);
            inside->addStretch(1);
        }
        row->addWidget(b);
        chips_.append(b);
        glyphs_.append(glyph);
    }
    row->addStretch(1);
    setWidget(inner);
    dark_ = isDarkTheme();
    applyColors();
}

QPushButton* ChipRow::chip(int index) const { return index >= 0 && index < chips_.size() ? chips_.at(index) : nullptr; }

void ChipRow::setSelectedIndex(int index) {
    selected_ = index;
    applyColors();
    if (QPushButton* b = chip(index)) ensureWidgetVisible(b, 24, 0);
}

void ChipRow::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (QPushButton* b = chip(selected_)) ensureWidgetVisible(b, 24, 0);
}

QSize ChipRow::sizeHint() const {
    const QSize inner = widget() ? widget()->sizeHint() : QSize(0, 40);
    return {inner.width(), inner.height() + 2};
}

QSize ChipRow::minimumSizeHint() const { return {60, sizeHint().height()}; }

bool ChipRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* w = qobject_cast<QWidget*>(watched)) ensureWidgetVisible(w, 24, 0);
    return QScrollArea::eventFilter(watched, event);
}

void ChipRow::wheelEvent(QWheelEvent* event) {
    // A vertical wheel scrolls the row sideways.
    const QPoint delta = event->angleDelta();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
    event->accept();
}

void ChipRow::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (themeSwitched(event, dark_)) applyColors();
}

void ChipRow::applyColors() {
    const ColorTokens& t = currentTokens();
    const QString base = QStringLiteral(
                             "QPushButton { min-height: 36px; max-height: 36px; padding: 0 14px; border-radius: 18px;"
                             " font-weight: 600; background: %1; color: %2; border: 1px solid %3; }"
                             " QPushButton:hover { background: %4; }")
                             .arg(cssColor(t.surface), cssColor(t.onSurface), cssColor(t.outlineVariant),
                                  cssColor(withOpacity(t.primary, 0.10)));
    const QString selected =
        QStringLiteral(
            "QPushButton { min-height: 36px; max-height: 36px; padding: 0 14px; border-radius: 18px;"
            " font-weight: 700; background: %1; color: %2; border: 1px solid %3; }")
            .arg(cssColor(withOpacity(t.primary, t.dark ? 0.30 : 0.14)), cssColor(t.dark ? t.onSurface : t.primary),
                 cssColor(t.primary));
    const QString iconPad = QStringLiteral(" QPushButton { padding-left: 36px; }");
    for (int i = 0; i < chips_.size(); ++i) {
        const bool on = i == selected_;
        chips_.at(i)->setStyleSheet((on ? selected : base) + (glyphs_.at(i) ? iconPad : QString()));
        if (glyphs_.at(i)) glyphs_.at(i)->setColor(on ? t.primary : t.onSurfaceVariant);
    }
}

InventoryCenterNav::InventoryCenterNav(InventoryCenterSection selected, Handler handler,
                                       std::function<void(const QString&)> openRoute, QWidget* parent)
    : ChipRow(
          [] {
              QList<Chip> chips;
              for (const auto& s : inventoryCenterSections()) chips.append({s.label, s.icon});
              return chips;
          }(),
          QStringLiteral("inventoryCenterNav"), parent),
      selectedSection_(selected),
      handler_(std::move(handler)),
      openRoute_(std::move(openRoute)) {
    setObjectName(QStringLiteral("inventoryCenterNav"));
    setSelected(selected);
    connect(this, &ChipRow::chipClicked, this, [this](int i) { choose(static_cast<InventoryCenterSection>(i)); });
}

void InventoryCenterNav::setSelected(InventoryCenterSection section) {
    selectedSection_ = section;
    setSelectedIndex(static_cast<int>(section));
}

void InventoryCenterNav::choose(InventoryCenterSection section) {
    if (section == selectedSection_) return;
    if (handler_) {
        handler_(section);
        return;
    }
    if (openRoute_) openRoute_(routeFor(section));
}

InventoryQuickFilterBar::InventoryQuickFilterBar(const QStringList& labels, const QString& selected,
                                                 const QString& namePrefix, QWidget* parent)
    : ChipRow(
          [&] {
              QList<Chip> chips;
              for (const QString& l : labels) chips.append({l, nullptr});
              return chips;
          }(),
          namePrefix, parent),
      labels_(labels) {
    setSelectedLabel(selected);
    connect(this, &ChipRow::chipClicked, this, [this](int i) { emit labelChosen(labels_.at(i)); });
}

void InventoryQuickFilterBar::setSelectedLabel(const QString& label) {
    setSelectedIndex(static_cast<int>(labels_.indexOf(label)));
}

QString InventoryQuickFilterBar::selectedLabel() const {
    return selectedIndex() >= 0 ? labels_.at(selectedIndex()) : QString();
}

}  // namespace qpos
