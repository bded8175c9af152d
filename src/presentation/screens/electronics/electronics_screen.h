#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>

#include "models/electronics_records.h"
#include "viewmodels/electronics_rules.h"
#include "widgets/page_scaffold.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;

namespace qpos {

class AppButton;
class ElectronicsPageStack;
class ElectronicsBundleTab;
class ElectronicsRecordList;
class ElectronicsViewModel;
class ModalPanel;
class ProductViewModel;

// The electronics and appliances screen at "/electronics": the summary strip,
// one search over the four record lists, and the six tabs (serial units,
// warranty claims, repair jobs, bundles, trade-ins and the A4 forms), with
// their add, edit and print actions. The rules live in ElectronicsViewModel;
// this widget shows them.
class ElectronicsScreen : public PageScaffold {
    Q_OBJECT
public:
    using Tab = electronics_rules::Tab;
    struct Dependencies {
        ElectronicsViewModel* electronics = nullptr;
        ProductViewModel* products = nullptr;  // the bundles tab
        std::function<bool(const QString&)> can;
        std::function<void(const QString&)> openRoute;
    };
    explicit ElectronicsScreen(Dependencies deps, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return tabs_; }
    void selectTab(Tab tab);
    Tab currentTab() const;
    QLineEdit* searchField() const { return search_; }
    AppButton* clearButton() const { return clear_; }
    AppButton* syncButton() const { return sync_; }
    // A tab's list is made when the tab is first shown; asked for earlier,
    // it is made then.
    ElectronicsRecordList* recordList(Tab tab) const;
    // The bundles tab, made now when it was never shown.
    ElectronicsBundleTab* bundleTab() const;
    QString summaryValue(const QString& key) const;
    // 0 loading, 1 the error card, 2 the lists.
    int bodyIndex() const;
    QLabel* loadErrorLabel() const { return errorMessage_; }
    AppButton* retryButton() const { return retry_; }

    // The tab's header action ("Add Serial", ...), a tile's edit and print.
    ModalPanel* add(Tab tab);
    ModalPanel* edit(Tab tab, int row);
    void print(Tab tab, int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    QWidget* buildSummary();
    QWidget* buildSearch();
    // Makes the tab's page in its holder, once, filled with the tiles it shows.
    void ensurePage(Tab tab);
    // The tiles a tab's list shows, kept for a list not yet made.
    void showTiles(Tab tab, QList<electronics_rules::Tile> tiles);

    Dependencies deps_;
    QTabBar* tabs_;
    QStackedWidget* body_;
    ElectronicsPageStack* pages_;
    QLabel* errorMessage_;
    AppButton* retry_;
    AppButton* sync_;
    QLineEdit* search_;
    AppButton* clear_;
    QWidget* searchFrame_;
    QHash<QString, QLabel*> summaryValues_;
    QHash<int, ElectronicsRecordList*> lists_;
    ElectronicsBundleTab* bundles_ = nullptr;
    QList<QWidget*> holders_;
    QSet<int> madePages_;
    QHash<int, QList<electronics_rules::Tile>> tiles_;
    QList<ElectronicsSerialItem> serials_;
    QList<ElectronicsWarrantyClaim> claims_;
    QList<ElectronicsRepairJob> repairs_;
    QList<ElectronicsTradeIn> tradeIns_;
    QList<ElectronicsPrintTemplate> templates_;
    // The tiles of every record of the shown load (serials, claims, repairs,
    // trade-ins) and the rows of each shown now.
    int shownRevision_ = -1;
    QList<QList<electronics_rules::Tile>> allTiles_;
    QList<QList<int>> shownRows_;
};

}  // namespace qpos
