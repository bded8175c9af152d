#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "models/dashboard_metrics.h"

class QVariantAnimation;

namespace qpos {

class DashboardViewModel;

namespace dashboard {

// Icon-font glyph drawn as an icon, for buttons that carry a glyph beside text.
QIcon glyphIcon(const char* name, const QColor& color, int size = 18);

// The bar chart of the sales trend: one equally wide column per point, the
// value above the bar and the label below, all aligned at the bottom. A
// change of the bars animates over 220 ms from the heights given as `from`
// (the heights shown before; empty: drawn at once).
class SalesBars : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 220;
    SalesBars(const QList<DashboardTrendPoint>& points, const QList<int>& from, QWidget* parent = nullptr);
    // The heights the bars settle at.
    const QList<int>& targetHeights() const { return target_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<DashboardTrendPoint> points_;
    QList<int> from_, target_;
    qreal progress_ = 1;
    QVariantAnimation* animation_ = nullptr;
};

using OpenRoute = std::function<void(const QString& route)>;

// "Sales Performance": the period chip (a menu of the periods) and the bars.
QWidget* salesPerformanceCard(DashboardViewModel& vm, const QList<int>& shownBars, QWidget* parent = nullptr);
// "Payment Breakdown": method, amount, share and a bar per payment method.
QWidget* paymentBreakdownCard(const DashboardMetrics& metrics, QWidget* parent = nullptr);
// "Alert Center": one row per alert, each opening its route.
QWidget* alertCenterCard(qint64 lowStockCount, bool online, bool printerReady, const OpenRoute& open,
                         QWidget* parent = nullptr);
// "Recent Transactions": the newest sales, tighter when compact.
QWidget* recentTransactionsCard(const DashboardMetrics& metrics, bool compact, QWidget* parent = nullptr);

}  // namespace dashboard
}  // namespace qpos
