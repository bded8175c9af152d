/*
 * Provides two chip strips for the inventory screens, one that moves between sections and one that
 * picks a quick filter. Both build their chips from a list and turn a clicked index back into an
 * entry of that list. The navigation strip treats a click as a request and leaves the selection to
 * whoever handles it, while the filter bar only reports the label.
 */
#include "presentation/screens/inventory/inventory_center_nav.h"

#include "viewmodels/route_catalog.h"

namespace qpos {

const QList<InventoryCenterSectionInfo>& inventoryCenterSections() {
    using S = InventoryCenterSection;
    // Entries must stay in the order of the enum, because its values are used directly as indexes
    // here and as chip positions. For example, lowStock has the value 6 and so finds the seventh
    // entry, whose route is routes::inventory, shared with stock and adjustments.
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
    connect(this, &ChipRow::chipClicked, this, [this](int i) {
        // Puts the highlight back on the current section before choose() runs. In the other order,
        // a handler that calls setSelected() would have its new selection overwritten.
        setSelectedIndex(static_cast<int>(selectedSection_));
        choose(static_cast<InventoryCenterSection>(i));
    });
}

void InventoryCenterNav::setSelected(InventoryCenterSection section) {
    selectedSection_ = section;
    setSelectedIndex(static_cast<int>(section));
}

void InventoryCenterNav::choose(InventoryCenterSection section) {
    if (section == selectedSection_) return;
    // The handler takes precedence, and the route callback is not used when one is set. Neither
    // path changes selectedSection_, so the handler has to call setSelected() to move the strip.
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
    // indexOf() gives -1 for an unknown label, which clears the selection, and the first position
    // when a label occurs twice.
    setSelectedIndex(static_cast<int>(labels_.indexOf(label)));
}

QString InventoryQuickFilterBar::selectedLabel() const {
    return selectedIndex() >= 0 ? labels_.at(selectedIndex()) : QString();
}

}  // namespace qpos
