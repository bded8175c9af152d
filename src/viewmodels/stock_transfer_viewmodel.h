#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "repositories/stock_transfer_repository.h"

namespace qpos {

class StockTransferSync;

// The state of the "/stock-transfers" screen: the active branches, the
// transfer queue, the two branch choices and the draft lines of the next
// transfer. A load first awaits the push of what is still pending, then
// reads. Sending and receiving write through the repository (which checks
// "inventory.adjust") and start the push without waiting.
//
// A failed load, send or receipt clears loading and busy, keeps the draft
// lines, and leaves failure() with its message; retry() runs that action
// again. Transfers change no stock, so nothing here bumps the refresh
// revision.
class StockTransferViewModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        StockTransferRepository& transfers;
        StockTransferSync& sync;
    };
    explicit StockTransferViewModel(Dependencies deps, QObject* parent = nullptr);

    bool isLoading() const { return loading_; }
    bool isBusy() const { return busy_; }
    const QList<QVariantMap>& branches() const { return branches_; }
    const QList<QVariantMap>& transfers() const { return transfers_; }
    const QString& fromBranchId() const { return fromBranchId_; }
    const QString& toBranchId() const { return toBranchId_; }
    const QList<StockTransferDraftItem>& lines() const { return lines_; }
    // The message of the last failed action; empty once one succeeds.
    const QString& failure() const { return failure_; }

    void load();
    void setFromBranch(const QString& id);
    void setToBranch(const QString& id);
    void addLine(const Product& product, double quantity);
    void removeLine(int index);
    // Sends the draft: the refusal to show when the input is not complete
    // (nothing changes then), else none and the transfer is stored.
    std::optional<QString> send();
    void receive(const QString& transferId);
    // Runs the failed action again.
    void retry();

signals:
    void changed();
    // A load has ended (read or failed).
    void loaded();
    // A text for the message bar.
    void notice(const QString& text, bool isError);

private:
    void finishLoad(int serial);
    void fail(const QString& what, const std::exception& e, std::function<void()> again);

    Dependencies deps_;
    bool loading_ = false;
    bool busy_ = false;
    bool busyUntilLoaded_ = false;
    int loadSerial_ = 0;
    QList<QVariantMap> branches_;
    QList<QVariantMap> transfers_;
    QString fromBranchId_;
    QString toBranchId_;
    QList<StockTransferDraftItem> lines_;
    QString failure_;
    std::function<void()> retry_;
};

}  // namespace qpos
