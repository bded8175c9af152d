#pragma once

#include <QPointer>
#include <functional>

#include "viewmodels/queueing_rules.h"
#include "widgets/page_scaffold.h"

class QComboBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QLabel;

namespace qpos {

class AppButton;
class ModalPanel;
class QueueTicketList;
class QueueTvView;
class QueueingViewModel;

// "/queueing-system": the queue command centre (header, metric cards,
// filters, services, counters, the three ticket sections, analytics) or the
// TV view for customers. Loads once shown; the app bar's refresh button (and
// F5) loads again. The page follows the window width: below 768 the ticket
// sections stack with "Now Serving" first.
class QueueingSystemScreen : public PageScaffold {
    Q_OBJECT
public:
    struct Dependencies {
        QueueingViewModel* queue = nullptr;
        std::function<void()> close{};
    };
    explicit QueueingSystemScreen(Dependencies deps, QWidget* parent = nullptr);

    QueueingViewModel& queue() const { return *deps_.queue; }
    void reload();
    ModalPanel* openTicketSheet();
    ModalPanel* openTransferSheet(const queueing::TicketView& ticket);
    ModalPanel* openServiceSetup();
    void announceTicket(const queueing::TicketView& ticket);
    void announceCounter(const queueing::CounterView& counter);

    QStackedWidget* bodyStack() const { return stack_; }
    QWidget* loadingView() const { return loading_; }
    QWidget* errorView() const { return error_; }
    QScrollArea* commandCentre() const { return scroll_; }
    QueueTvView* tvView() const { return tv_; }
    QPushButton* refreshButton() const;
    QPushButton* tvToggle() const;
    // The section list of "waiting", "serving" or "completed".
    QueueTicketList* sectionList(const QString& status) const;
    // The titles of the ticket sections, top to bottom or left to right.
    QStringList sectionOrder() const;
    bool sectionsStacked() const { return stacked_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct LayoutKey {
        bool mobile = false;
        int metrics = 0, services = 0, counters = 0;
        bool analyticsRow = false;
        bool operator==(const LayoutKey&) const = default;
    };
    LayoutKey layoutFor(int width) const;
    void refresh();
    void rebuildCommandCentre();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildMetrics(QWidget* parent);
    QWidget* buildFilters(QWidget* parent);
    QWidget* buildServices(QWidget* parent);
    QWidget* buildCounters(QWidget* parent);
    QWidget* buildSections(QWidget* parent);
    QWidget* buildAnalytics(QWidget* parent);
    void dropped(const QString& ticketId, const QString& status);

    Dependencies deps_;
    bool loadStarted_ = false;
    bool stacked_ = false;
    LayoutKey key_;
    AppButton* refresh_ = nullptr;
    AppButton* tvToggle_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* error_ = nullptr;
    QLabel* errorText_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> content_;
    QueueTvView* tv_ = nullptr;
    QList<QPointer<QueueTicketList>> lists_;
    QStringList sectionTitles_;
};

}  // namespace qpos
