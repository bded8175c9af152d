/*
 * Drives the transfer screen: load() starts the pending pushes and, once they end, finishLoad()
 * reads branches and transfers and fills in empty branch choices. send() and receive() write
 * first, then start a push, then load again, and busy_ stays set until that load ends so that a
 * second write can't start in between. Failures meet in fail(), which stores the message and the
 * action that retry() repeats. Views follow the state through changed(), emitted after each change
 * they should draw.
 */
#include "viewmodels/stock_transfer_viewmodel.h"

#include "services/stock_transfer_sync.h"
#include "utils/background.h"
#include "utils/shown_text.h"
#include "viewmodels/stock_transfer_rules.h"

namespace qpos {

StockTransferViewModel::StockTransferViewModel(Dependencies deps, QObject* parent) : QObject(parent), deps_(deps) {}

void StockTransferViewModel::load() {
    // Numbers this load so that finishLoad can tell whether a newer one has started since.
    const int serial = ++loadSerial_;
    loading_ = true;
    emit changed();
    QFuture<void> pushed;
    try {
        pushed = deps_.sync.syncPending();
    } catch (const std::exception&) {
        // A failed retry of the pushes never stops the screen from reading.
        pushed = QtFuture::makeReadyFuture();
    }
    // A push that fails later is swallowed here, as a throw is above, so the read follows either
    // way. Passing this as context runs finishLoad in this object's thread and drops it if the
    // object is destroyed first.
    pushed.onFailed([](const std::exception&) {}).then(this, [this, serial] { finishLoad(serial); });
}

void StockTransferViewModel::finishLoad(int serial) {
    if (serial != loadSerial_) return;  // a later load is under way
    try {
        branches_ = deps_.transfers.activeBranches();
        transfers_ = deps_.transfers.transfers();
        // Choices already made are passed in, so a reload doesn't reset what the user picked.
        const auto chosen = stock_transfer_rules::defaultSelection({fromBranchId_, toBranchId_}, branches_);
        fromBranchId_ = chosen.fromBranchId;
        toBranchId_ = chosen.toBranchId;
        failure_.clear();
    } catch (const std::exception& e) {
        loading_ = false;
        // busy_ must be released here too: after a send or receipt this load was the step meant to
        // release it, and the screen would otherwise stay locked.
        busy_ = busyUntilLoaded_ = false;
        fail(QStringLiteral("Unable to load stock transfers: "), e, [this] { load(); });
        emit loaded();
        return;
    }
    loading_ = false;
    // Releases busy_ only when a finished send or receipt handed it over to this load.
    if (busyUntilLoaded_) busy_ = busyUntilLoaded_ = false;
    emit changed();
    emit loaded();
}

void StockTransferViewModel::fail(const QString& what, const std::exception& e, std::function<void()> again) {
    failure_ = what + shownErrorText(e);
    retry_ = std::move(again);
    emit changed();
    emit notice(failure_, true);
}

void StockTransferViewModel::retry() {
    if (!retry_) return;
    // Runs a copy, because the action may fail again and make fail() replace retry_ while the
    // function is still executing.
    auto again = retry_;
    again();
}

void StockTransferViewModel::setFromBranch(const QString& id) {
    fromBranchId_ = id;
    emit changed();
}

void StockTransferViewModel::setToBranch(const QString& id) {
    toBranchId_ = id;
    emit changed();
}

void StockTransferViewModel::addLine(const Product& product, double quantity) {
    // Written as a negated test so that NaN is refused along with zero and negative quantities.
    if (!(quantity > 0)) return;
    lines_.append({product, quantity});
    emit changed();
}

void StockTransferViewModel::removeLine(int index) {
    if (index < 0 || index >= lines_.size()) return;
    lines_.removeAt(index);
    emit changed();
}

std::optional<QString> StockTransferViewModel::send() {
    if (busy_) return std::nullopt;
    if (auto refusal = stock_transfer_rules::sendRefusal(fromBranchId_, toBranchId_, static_cast<int>(lines_.size()))) {
        emit notice(*refusal, false);
        return refusal;
    }
    busy_ = true;
    emit changed();
    QString id;
    try {
        id = deps_.transfers.createTransfer(fromBranchId_, lines_, toBranchId_);
    } catch (const std::exception& e) {
        busy_ = false;
        // The retry calls send() afresh, so it uses the branches and lines as they are then,
        // including edits made after the failure.
        fail(QStringLiteral("Unable to send the transfer: "), e, [this] { send(); });
        return std::nullopt;
    }
    // The draft is emptied only after the transfer is stored; an exception above leaves the lines
    // in place for another try.
    lines_.clear();
    failure_.clear();
    // The push answers later on its own; it never fails the send.
    runGuarded(
        QStringLiteral("Stock transfer push"), [&] { (void)deps_.sync.pushCreate(id); }, FailureMode::DebugLine);
    // Must be set before load(), whose finishLoad clears it together with busy_.
    busyUntilLoaded_ = true;
    load();
    return std::nullopt;
}

void StockTransferViewModel::receive(const QString& transferId) {
    if (busy_) return;
    busy_ = true;
    emit changed();
    try {
        // On false nothing is pushed and busy_ is released at once; the reload then brings the
        // queue up to date.
        if (!deps_.transfers.receiveTransfer(transferId)) {
            busy_ = false;
            emit changed();
            load();
            return;
        }
    } catch (const std::exception& e) {
        busy_ = false;
        // The id is captured by value because the retry can run long after the caller's string is
        // gone.
        fail(QStringLiteral("Unable to receive the transfer: "), e, [this, transferId] { receive(transferId); });
        return;
    }
    failure_.clear();
    runGuarded(
        QStringLiteral("Stock transfer receipt push"), [&] { (void)deps_.sync.pushReceive(transferId); },
        FailureMode::DebugLine);
    busyUntilLoaded_ = true;
    load();
}

}  // namespace qpos
