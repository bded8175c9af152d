#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

#include "services/local_host/local_host_send_report.h"

namespace qpos {

struct StoreSettings;

namespace pos_host_sync {

inline const QString kReloadDone = QStringLiteral("Products loaded from Host.");
inline const QString kReloadFailed = QStringLiteral("Unable to load products from Host.");

// What one sync with the host did: the two bulk sends (shifts first) and the
// failure of a later step (the catalogue reload or the reloads after it).
struct Outcome {
    LocalHostSendReport shifts;
    LocalHostSendReport sales;
    std::optional<QString> error;
    // Why each sale of the host's catalogue was left out here (another sale
    // holds its invoice number); the rest of the catalogue was stored.
    QStringList importLeftOut = {};

    // Sales kept here as conflicts plus received sales left out.
    int conflicts() const { return sales.conflicts + int(importLeftOut.size()); }
    bool failed() const { return !shifts.complete() || !sales.complete() || error.has_value(); }
};

// What the sync did, first thing first:
// - nothing failed or refused: "Sync complete. Products refreshed. Sales
//   uploaded: N. Shifts uploaded: M.";
// - nothing failed, but a sale was refused by the host or a received one
//   left out: "Sync finished with 1 conflict: " (or "N conflicts"), what each
//   kind was with the first one's reason, then the same counts;
// - a failure: "Sync failed: " with how many of the shifts and sales were not
//   uploaded and the first failure's text, then the later step's error, then
//   the conflicts as above.
// A session the host refused says only that, and asks for a sign-in.
QString syncMessage(const Outcome& outcome);
// The message of the empty catalogue's reload: done (with the received
// sales left out counted), the sign-in's error text, or kReloadFailed when
// there is none.
QString reloadMessage(bool succeeded, const std::optional<QString>& error, const QStringList& leftOut = {});

}  // namespace pos_host_sync

// The counter's sync with the local host it is joined to: the pending shifts
// and sales go up (shifts first), then the host's catalogue comes down and
// the screens reload. It runs on demand with a message, silently every 60 s
// while its timer runs (the counter shows it), and never twice at once. On
// a terminal that is not a client of a local host it does nothing.
class PosHostSync : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 60000;
    using BulkSend = std::function<QFuture<LocalHostSendReport>(const QString& host, int port)>;

    struct Dependencies {
        std::function<const StoreSettings*()> settings;  // none loaded: no sync
        BulkSend sendShifts;
        BulkSend sendSales;
        // Fetches and stores the host's catalogue (the sign-in view model's
        // reload), answered on this object's thread; false with its message
        // in reloadError.
        std::function<QFuture<bool>()> reloadProducts;
        std::function<std::optional<QString>()> reloadError;
        // After a catalogue reload: the settings, the counter, the sales, the
        // dashboard and the refresh signal, in that order.
        std::function<void()> reloadAll;
        // After a catalogue reload: why each sale of the host's catalogue
        // was left out here. Absent: none counted.
        std::function<QStringList()> importLeftOut = {};
        // Keeps the run for the Sync Center with its outcome and message (a
        // failure here is logged; the sync stands). Absent: runs are not kept.
        std::function<void(const pos_host_sync::Outcome&, const QString& message)> recordRun = {};
    };

    explicit PosHostSync(Dependencies deps, QObject* parent = nullptr);

    bool isSyncing() const { return syncing_; }
    // Whether the current settings make this terminal a client of a local host.
    bool isHostClient() const;

    // A sync; its message goes out through `message` when showMessage is on.
    void sync(bool showMessage = true);
    // The empty catalogue's reload: the host's catalogue and the reloads,
    // with a message. Runs even while a sync does.
    void reloadProducts();

    // The silent sync every kIntervalMs, while started.
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }
    bool isTimerActive() const { return timer_.isActive(); }
    // The last sync found the host refusing this terminal's session.
    bool sessionRefused() const { return sessionRefused_; }
    int interval() const { return timer_.interval(); }
    // What a tick of the timer does: a silent sync unless one runs.
    void tick();

signals:
    // isSyncing changed.
    void changed();
    void message(const QString& text);

private:
    void sendSales(const QString& host, int port, const std::shared_ptr<pos_host_sync::Outcome>& outcome,
                   bool showMessage);
    void finish(const pos_host_sync::Outcome& outcome, bool showMessage);
    // The catalogue reload and the reloads; the error, or none.
    QFuture<std::optional<QString>> reloadFromHost();

    Dependencies deps_;
    QTimer timer_;
    bool syncing_ = false;
    bool sessionRefused_ = false;
};

}  // namespace qpos
