#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

namespace qpos {

class LocalHostClient;
class TransactionRepository;

// Sends each sale this terminal stores to the local host it is joined to,
// in the background, so the host's kitchen, displays and readings see it at
// once. A sale whose send fails keeps its sync state and goes with the next
// bulk send of the counter's host sync.
class LocalHostSaleSubmission {
public:
    struct Dependencies {
        TransactionRepository& transactions;
        LocalHostClient& network;
        // This terminal's first settings row: the connection fields and
        // enable_backend_sync.
        std::function<QVariantMap()> settingsRow;
    };

    explicit LocalHostSaleSubmission(Dependencies deps);

    // Starts the send of the stored sale and returns at once. Does nothing
    // on a terminal that is not a client of a local host (mode
    // "local_network", the host switch off, a host address set). With
    // backend sync off, the sale is marked "synced" once the host accepted
    // it, as it was sent. Every failure is a debug line; the sale is left as
    // it is.
    void submitInBackground(const QString& saleId);

private:
    Dependencies deps_;
};

}  // namespace qpos
