#pragma once

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/store_settings.h"
#include "models/transaction_bundle.h"
#include "presentation/screens/kitchen/kitchen_order_card.h"
#include "viewmodels/kitchen_order_rules.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qpos {

class AppBar;
class BluetoothPrinterService;
class ChipRow;
class KitchenViewModel;
class SettingsViewModel;

enum class KitchenSound { alert, click };

// One stage of the board: heading with the order count, the cards (or the
// stage's empty message), and a drop target for orders of other stages.
// Named "kdsColumn_<stage key>".
class KdsStageColumn : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const TransactionBundle&, const QString& status)> onMove;
        std::function<void(const TransactionBundle&)> onPrint;
        std::function<void(const TransactionBundle&)> onDetails;
    };
    KdsStageColumn(const kitchen_rules::KdsStage& stage, const QList<TransactionBundle>& orders, Actions actions,
                   bool compact, const QDateTime& now, QWidget* parent = nullptr);

    const QString& key() const { return stage_.key; }
    QList<KdsOrderCard*> cards() const { return cards_; }
    // An order dropped here: refused (false) when it is in this stage
    // already, else moved to it.
    bool dropOrder(const QString& transactionId);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    const TransactionBundle* findOrder(const QString& id) const;
    void setHighlighted(bool on);

    kitchen_rules::KdsStage stage_;
    QList<TransactionBundle> known_;  // every order of the board, for drops
    Actions actions_;
    QList<KdsOrderCard*> cards_;
    friend class KitchenDisplayScreen;
};

// The kitchen's stage board over KitchenViewModel: header with counts, the
// stage, station and priority filters, and the four stage columns. Orders
// move with the card's advance button or by dragging to any other column.
// New orders (after the ones present at opening) are announced with one
// alert and one message bar. Standalone it has an app bar ("Printer Setup",
// "Full Screen", "Logout"); embedded in the home shell it has none.
//
// The board is rebuilt only when the orders, the filters or the width class
// change; the 1 s countdown only updates the time texts of the cards whose
// texts changed.
class KitchenDisplayScreen : public QWidget {
    Q_OBJECT
public:
    // The board's band while the host refuses this display's session; its
    // "Sign In" signs the user out to the login screen.
    static inline const QString kSessionRefusedText = QStringLiteral(
        "The host did not accept this display's sign-in, so no kitchen orders can be shown. Sign in again.");
    struct Dependencies {
        KitchenViewModel* kitchen = nullptr;
        SettingsViewModel* settings = nullptr;
        BluetoothPrinterService* printer = nullptr;
        std::function<void(const QString& route)> openRoute;
        std::function<void()> logout;
        // Default: the system beep for the alert, nothing for the click.
        std::function<void(KitchenSound)> playSound;
        // Default: the application's question box.
        std::function<int(QWidget*, const QString&, const QString&, const QStringList&)> ask;
        // Default: the application's message bar.
        std::function<void(const QString&)> notify;
        std::function<QDateTime()> now;
        bool embedded = false;
    };
    explicit KitchenDisplayScreen(Dependencies deps, QWidget* parent = nullptr);
    ~KitchenDisplayScreen() override;

    bool isFullScreen() const { return fullScreen_; }
    void toggleFullScreen();
    void setStationFilter(const QString& station);
    void setPriorityFilter(const QString& priority);
    QList<KdsStageColumn*> columns() const { return columns_; }
    KdsStageColumn* column(const QString& key) const;
    // Moves an order as the board does; the message and the sound follow a
    // move that succeeded.
    void moveOrder(const TransactionBundle& order, const QString& status);
    void showOrderDetails(const TransactionBundle& order);
    void printOrder(const TransactionBundle& order);
    // How many times the board was laid out, and cards re-texted by the clock.
    int boardBuilds() const { return boardBuilds_; }
    int cardRefreshes() const { return cardRefreshes_; }
    // Lays the board out now when a rebuild is pending or its inputs (the
    // size included) changed since the last one.
    void flush();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onModelChanged();
    void rebuild();
    void refreshTimes();
    void buildHeader(QVBoxLayout* page, bool compact);
    void buildFilters(QVBoxLayout* page, bool compact);
    void scheduleNotice();
    const StoreSettings* currentSettings() const;
    QString boardKey() const;
    QDateTime now() const;
    void notify(const QString& message) const;

    Dependencies deps_;
    AppBar* appBar_ = nullptr;
    QWidget* exitFullScreen_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    QLabel* problem_ = nullptr;
    QList<KdsStageColumn*> columns_;
    QHash<QString, QLabel*> metrics_;
    bool fullScreen_ = false;
    QString station_ = QStringLiteral("All Stations");
    QString priority_ = QStringLiteral("All Priority");
    kitchen_rules::NewOrderNotice notice_;
    QString builtKey_;
    bool rebuildPending_ = false;
    int boardBuilds_ = 0;
    int cardRefreshes_ = 0;
    QPointer<QWidget> detailsPanel_;
};

}  // namespace qpos
