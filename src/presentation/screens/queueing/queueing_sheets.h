#pragma once

#include <QPointer>
#include <QWidget>

#include "viewmodels/queueing_rules.h"

class QComboBox;
class QPushButton;

namespace qpos {

class AppTextField;
class ModalPanel;
class QueueingViewModel;

// "Generate Queue Ticket": customer name (pre-filled "Walk-in Customer"),
// service, priority and an optional manual number. "Create Ticket" creates
// and closes the sheet whether or not the ticket was created (the message
// bar says which).
class QueueTicketForm : public QWidget {
    Q_OBJECT
public:
    QueueTicketForm(QueueingViewModel& queue, QWidget* parent = nullptr);
    AppTextField* customerField() const { return customer_; }
    AppTextField* manualField() const { return manual_; }
    QComboBox* serviceBox() const { return service_; }
    QComboBox* priorityBox() const { return priority_; }
    QPushButton* createButton() const { return create_; }
    void setPanel(ModalPanel* panel) { panel_ = panel; }
    bool create();
    void cancel();

private:
    QueueingViewModel& queue_;
    AppTextField* customer_;
    AppTextField* manual_;
    QComboBox* service_;
    QComboBox* priority_;
    QPushButton* create_;
    QPointer<ModalPanel> panel_;
};

// "Transfer <number>": the service and the counter to move the ticket to.
// A transfer that fails leaves the sheet open with its choices.
class QueueTransferForm : public QWidget {
    Q_OBJECT
public:
    QueueTransferForm(QueueingViewModel& queue, queueing::TicketView ticket, const queueing::TransferChoice& start,
                      QWidget* parent = nullptr);
    QComboBox* serviceBox() const { return service_; }
    QComboBox* counterBox() const { return counter_; }
    QPushButton* transferButton() const { return transfer_; }
    void setPanel(ModalPanel* panel) { panel_ = panel; }
    bool transfer();

private:
    QueueingViewModel& queue_;
    queueing::TicketView ticket_;
    QComboBox* service_;
    QComboBox* counter_;
    QPushButton* transfer_;
    QPointer<ModalPanel> panel_;
};

// Opens the ticket sheet; without a loaded service only shows the message
// bar and returns null.
ModalPanel* openQueueTicketSheet(QWidget* host, QueueingViewModel& queue);
// Opens the transfer sheet; null (nothing opens) when no counter is loaded.
ModalPanel* openQueueTransferSheet(QWidget* host, QueueingViewModel& queue, const queueing::TicketView& ticket);
// The read-only "Queue Service Setup" sheet.
ModalPanel* openQueueServiceSetupSheet(QWidget* host, QueueingViewModel& queue);

// The message bar of the queueing screen (shown for 4 seconds).
void showQueueMessage(const QString& text, bool isError);

}  // namespace qpos
