#pragma once

#include <QDateTime>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/store_settings.h"
#include "models/transaction_bundle.h"

class QLabel;
class QPushButton;

namespace qpos {

class BluetoothPrinterService;
class IconLabel;

// A kitchen order on the board: number, elapsed time, priority and type
// chips, notes, the first items (3 when compact, else 5) and the View,
// Print and advance buttons. Named "kdsOrderCard_<sale id>"; its buttons
// "kdsView_<id>", "kdsPrint_<id>" and "kdsAdvance_<id>". A long press of
// 500 ms starts dragging it to another stage.
class KdsOrderCard : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onView;
        std::function<void()> onPrint;
        // Absent for completed orders and on a dragged copy.
        std::function<void()> onAdvance;
    };
    KdsOrderCard(const TransactionBundle& order, Actions actions, bool compact, const QDateTime& now,
                 QWidget* parent = nullptr);

    const TransactionBundle& order() const { return order_; }
    // Updates what time changes (elapsed, overdue, the ready countdown);
    // repaints only when one of them changed. True when it did.
    bool refreshTime(const QDateTime& now, std::optional<int> readySecondsLeft);
    QString elapsedText() const;
    static constexpr int kLongPressMs = 500;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyBorder();
    void startDrag();

    TransactionBundle order_;
    Actions actions_;
    bool compact_;
    bool overdue_ = false;
    QLabel* elapsed_ = nullptr;
    IconLabel* timerIcon_ = nullptr;
    QLabel* countdown_ = nullptr;
    QString timeKey_;
    QPoint pressAt_;
    qint64 pressedMs_ = -1;
};

// The MIME type of a dragged kitchen order: the sale id as UTF-8.
inline const QString kKitchenOrderMime = QStringLiteral("application/x-qpos-kitchen-order");

// The details sheet's content: heading with "Print", label rows, the items.
// Named "kdsOrderDetailsSheet"; its print button "kdsDetailsPrint".
QWidget* makeOrderDetailsSheet(const TransactionBundle& order, std::function<void()> onPrint);

// Printing a kitchen order ticket to the thermal printer: connects once when
// a printer is configured; without one (or when that fails) the "Printer
// Setup" dialog offers "/printer-setup". Messages are skipped once `page` is
// gone.
struct KitchenTicketPrint {
    std::function<std::optional<StoreSettings>()> settings{};
    BluetoothPrinterService* printer = nullptr;
    std::function<int(QWidget* page, const QString& title, const QString& text, const QStringList& buttons)> ask{};
    std::function<void(const QString& route)> openRoute{};
    std::function<void(const QString& message)> notify{};
    std::function<QDateTime()> now{};

    void run(QWidget* page, const TransactionBundle& order) const;
};

}  // namespace qpos
