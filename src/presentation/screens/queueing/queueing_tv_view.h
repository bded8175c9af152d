#pragma once

#include <QWidget>

#include "viewmodels/queueing_rules.h"

class QPushButton;

namespace qpos {

// The customer display: "NOW SERVING" with one card per serving ticket, the
// six newest waiting and four newest completed tickets, and the fixed
// announcement band. It shows the tickets of the last load; it has no timer.
class QueueTvView : public QWidget {
    Q_OBJECT
public:
    explicit QueueTvView(QWidget* parent = nullptr);
    void setTickets(const QList<queueing::TicketView>& tickets, bool mobile);
    QPushButton* exitButton() const { return exit_; }
    // The ticket numbers each part shows, in order.
    QStringList servingNumbers() const;
    QStringList waitingNumbers() const;
    QStringList completedNumbers() const;

signals:
    void exitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_ = nullptr;
    QPushButton* exit_;
    QList<queueing::TicketView> serving_, waiting_, completed_;
    bool mobile_ = false;
    void rebuild();
};

}  // namespace qpos
