#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QPushButton;

namespace qpos {

class IconLabel;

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

// A row of choice chips that scrolls sideways when it does not fit. Each
// chip has an objectName of `namePrefix` followed by its index. The chip of
// the selected index is drawn selected (no check mark); clicking a chip
// reports its index, also when it is the selected one.
class ChipRow : public QScrollArea {
    Q_OBJECT
public:
    struct Chip {
        QString label;
        const char* icon = nullptr;
    };
    ChipRow(const QList<Chip>& chips, const QString& namePrefix, QWidget* parent = nullptr);
    // -1: no chip selected.
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    QPushButton* chip(int index) const;
    int count() const { return static_cast<int>(chips_.size()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chipClicked(int index);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();
    QList<QPushButton*> chips_;
    QList<IconLabel*> glyphs_;  // null for a chip without an icon
    int selected_ = -1;
    bool dark_ = false;
};

// The navigation strip shared by the inventory centre screens. Choosing the
// selected section does nothing; another one goes to the handler when there
// is one, else its route is opened through `openRoute`.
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
