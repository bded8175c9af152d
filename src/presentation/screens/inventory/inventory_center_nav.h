#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "widgets/chip_row.h"

namespace qpos {

// The sections of the inventory centre, in strip order.
enum class InventoryCenterSection { products, stock, transfers, receiving, suppliers, expiry, lowStock, adjustments };

struct InventoryCenterSectionInfo {
    InventoryCenterSection section;
    QString label;
    const char* icon;
    QString route;
};
const QList<InventoryCenterSectionInfo>& inventoryCenterSections();
QString routeFor(InventoryCenterSection section);

// The navigation strip shared by the inventory centre screens. Choosing the
// selected section does nothing; another one goes to the handler when there
// is one, else its route is opened through `openRoute`. A click leaves the
// strip on its section: the handler (or the screen that opens) says what is
// selected next.
class InventoryCenterNav : public ChipRow {
    Q_OBJECT
public:
    using Handler = std::function<void(InventoryCenterSection)>;
    InventoryCenterNav(InventoryCenterSection selected, Handler handler, std::function<void(const QString&)> openRoute,
                       QWidget* parent = nullptr);
    void setSelected(InventoryCenterSection section);
    InventoryCenterSection selected() const { return selectedSection_; }
    // As a click on the section's segment.
    void choose(InventoryCenterSection section);

private:
    InventoryCenterSection selectedSection_;
    Handler handler_;
    std::function<void(const QString&)> openRoute_;
};

// A row of filter chips: the chip whose label equals the selected label is
// selected (a label matching none leaves all unselected); a tap reports the
// chip's label, also for the selected one.
class InventoryQuickFilterBar : public ChipRow {
    Q_OBJECT
public:
    InventoryQuickFilterBar(const QStringList& labels, const QString& selected, const QString& namePrefix,
                            QWidget* parent = nullptr);
    void setSelectedLabel(const QString& label);
    QString selectedLabel() const;

signals:
    void labelChosen(const QString& label);

private:
    QStringList labels_;
};

}  // namespace qpos
