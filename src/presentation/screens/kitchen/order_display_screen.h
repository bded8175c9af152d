#pragma once

#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "presentation/screens/kitchen/promotion_slideshow_view.h"
#include "utils/app_theme.h"
#include "utils/result.h"
#include "viewmodels/order_display_rules.h"

class QLabel;
class QStackedLayout;

namespace qpos {

class AppBar;
class AppButton;
class KitchenViewModel;
class SettingsViewModel;

// The customer-facing order display: "Now Preparing" and "Ready for Pickup"
// boards over the kitchen view model's orders (never changed here), and,
// with promotions on, the promotion slideshow beside them or filling the
// screen with a ticker of the numbers. On a client of a local host it
// re-syncs the promotion settings from the host every 60 s and on the sync
// button. Full screen switches the application window, re-checked after
// 120 ms; leaving the screen restores the window.
class OrderDisplayScreen : public QWidget {
    Q_OBJECT
public:
    struct WindowControl {
        std::function<void(bool on)> setFullScreen;
        std::function<bool()> isFullScreen;
    };
    struct Dependencies {
        KitchenViewModel* kitchen = nullptr;
        SettingsViewModel* settings = nullptr;
        // Fetches the host's catalogue snapshot (settings and media included)
        // and stores it; answered on `guard`'s thread while it lives.
        std::function<QFuture<Result<void>>(QObject* guard)> syncCatalogFromHost;
        std::function<void()> logout;
        std::function<void(const QString&)> notify;  // default: the message bar
        std::function<QDateTime()> now;
        // Default: this screen's window.
        WindowControl window;
        PromotionSlideshowView::Dependencies slideshow;
    };
    static constexpr int kSyncIntervalMs = 60000;
    static constexpr int kFullScreenCheckMs = 120;

    explicit OrderDisplayScreen(Dependencies deps, QWidget* parent = nullptr);
    ~OrderDisplayScreen() override;

    order_display_rules::Layout layout() const { return layout_; }
    bool isFullScreen() const { return fullScreen_; }
    bool isSyncing() const { return syncing_; }
    void toggleFullScreen();
    // Does nothing on a terminal that is not a client of a local host, or while a sync runs.
    void syncPromotions(bool silent);
    // The display numbers of each board, in order; the ticker's two groups.
    QStringList boardNumbers(const QString& status) const;
    QString tickerText() const;
    PromotionSlideshowView* slideshow() const { return slideshow_; }
    QTimer& syncTimer() { return syncTimer_; }
    // Lays the screen out now (tests, screenshots).
    void flush();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* board(const QString& title, const char* icon, StatusTone tone, const QList<TransactionBundle>& orders,
                   int w, int h, QWidget* parent);
    // The boards' layout follows the whole area (w, h); their grids the width
    // they really get (ownWidth: less beside the slideshow).
    QWidget* boards(const QList<TransactionBundle>& preparing, const QList<TransactionBundle>& ready, int w, int h,
                    QWidget* parent, int ownWidth);
    void restoreWindow();
    const StoreSettings* currentSettings() const;

    Dependencies deps_;
    AppBar* appBar_ = nullptr;
    AppButton* syncButton_ = nullptr;
    AppButton* pillSync_ = nullptr;
    QWidget* pill_ = nullptr;
    QWidget* area_ = nullptr;
    QWidget* content_ = nullptr;
    PromotionSlideshowView* slideshow_ = nullptr;
    QLabel* ticker_ = nullptr;
    QTimer syncTimer_;
    bool fullScreen_ = false;
    bool windowSwitched_ = false;
    bool syncing_ = false;
    bool rebuildPending_ = false;
    order_display_rules::Layout layout_ = order_display_rules::Layout::ordersOnly;
    QStringList preparingNumbers_, readyNumbers_;
    QString tickerText_;
};

}  // namespace qpos
