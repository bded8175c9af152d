/*
 * Runs the sync with the local host as a chain of asynchronous steps and words its result. sync()
 * sends the shifts, sendSales() the sales, and reloadFromHost() fetches the catalogue; a shared
 * Outcome travels along and collects the reports and the first error. Once a run has started, its
 * ends and handled failures lead to finish(), which frees syncing_ for the next run, records the
 * run and sends the signals. The functions in pos_host_sync build the texts from an Outcome alone.
 */
#include "viewmodels/pos_host_sync.h"

#include <QPointer>
#include <QStringList>
#include <memory>

#include "models/store_settings.h"
#include "services/local_host/local_host_protocol.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "viewmodels/left_out_sales_text.h"
#include "viewmodels/pos_layout_rules.h"

namespace qpos {

namespace pos_host_sync {

namespace {

// The noun follows the number tried, not the number failed: 1 failed and 4 sent gives "1 of 5
// sales", while 1 failed and none sent gives "1 of 1 sale".
QString counted(const LocalHostSendReport& report, const char* one, const char* many) {
    const int tried = report.sent + report.failed;
    return QStringLiteral("%1 of %2 %3").arg(report.failed).arg(tried).arg(QLatin1String(tried == 1 ? one : many));
}

// The conflicts of a run: the sales the host refused, kept here, with the
// first one's reason, and the received sales left out here.
QString conflictText(const Outcome& o) {
    QStringList parts;
    if (o.sales.conflicts > 0) {
        QString text = QStringLiteral("%1 %2 kept on this terminal, in conflict with the host (see Sync Center)")
                           .arg(o.sales.conflicts)
                           .arg(QLatin1String(o.sales.conflicts == 1 ? "sale" : "sales"));
        if (!o.sales.firstConflict.trimmed().isEmpty()) text += QStringLiteral(": ") + o.sales.firstConflict.trimmed();
        // The host's reason may already end in a full stop, so one is added only where it is
        // lacking.
        if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
        parts << text;
    }
    if (!o.importLeftOut.isEmpty()) parts << leftOutSalesSentence(o.importLeftOut);
    return parts.join(QLatin1Char(' '));
}

QString uploaded(const Outcome& o) {
    return QStringLiteral("Products refreshed. Sales uploaded: %1. Shifts uploaded: %2.")
        .arg(o.sales.sent)
        .arg(o.shifts.sent);
}

}  // namespace

// A refused session is tested first and hides every other result, because a new sign-in has to
// come before anything else can succeed. After that a failure outranks conflicts, which are then
// appended to its text.
QString syncMessage(const Outcome& o) {
    if (o.shifts.sessionRefused || o.sales.sessionRefused)
        return QStringLiteral("Sync failed: ") + QLatin1String(LocalHostProtocol::kSessionRefusedByHost);
    const QString conflicts = conflictText(o);
    if (!o.failed()) {
        if (o.conflicts() == 0) return QStringLiteral("Sync complete. ") + uploaded(o);
        return QStringLiteral("Sync finished with %1 %2: ")
                   .arg(o.conflicts())
                   .arg(QLatin1String(o.conflicts() == 1 ? "conflict" : "conflicts")) +
               conflicts + QLatin1Char(' ') + uploaded(o);
    }
    QStringList parts;
    if (!o.shifts.complete()) parts << counted(o.shifts, "shift", "shifts");
    if (!o.sales.complete()) parts << counted(o.sales, "sale", "sales");
    QString text;
    if (!parts.isEmpty()) {
        // Shifts go up first, so their failure is quoted when they are incomplete, and that of the
        // sales otherwise. With 2 of 5 sales failed for the reason "timeout" the text reads "2 of
        // 5 sales not uploaded (timeout)".
        const QString& first = o.shifts.complete() ? o.sales.firstFailure : o.shifts.firstFailure;
        text = parts.join(QStringLiteral(" and ")) + QStringLiteral(" not uploaded");
        if (!first.trimmed().isEmpty()) text += QStringLiteral(" (") + first.trimmed() + QLatin1Char(')');
    }
    if (o.error) text = text.isEmpty() ? *o.error : text + QStringLiteral(". ") + *o.error;
    if (!conflicts.isEmpty()) {
        if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
        text += QLatin1Char(' ') + conflicts;
    }
    return QStringLiteral("Sync failed: ") + text;
}

// A blank error text counts as none, so the user does not get an empty message.
QString reloadMessage(bool succeeded, const std::optional<QString>& error, const QStringList& leftOut) {
    if (succeeded) return leftOut.isEmpty() ? kReloadDone : kReloadDone + QLatin1Char(' ') + leftOutSalesSentence(leftOut);
    return error && !error->trimmed().isEmpty() ? *error : kReloadFailed;
}

}  // namespace pos_host_sync

namespace hs = pos_host_sync;

// The timer is only prepared here; silent syncs begin with start().
PosHostSync::PosHostSync(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PosHostSync::tick);
}

bool PosHostSync::isHostClient() const { return pos_rules::isHostClient(deps_.settings ? deps_.settings() : nullptr); }

void PosHostSync::tick() {
    // A refused session fails every minute alike: the silent sync waits for
    // the sign-in the message asked for (or a sync on demand).
    if (syncing_ || sessionRefused_) return;
    sync(false);
}

// The guards return without a signal or message, even when a message was asked for. Past them
// syncing_ is set, and each later exit has to go through finish(), or no further sync could start.
void PosHostSync::sync(bool showMessage) {
    if (syncing_) return;
    const StoreSettings* settings = deps_.settings ? deps_.settings() : nullptr;
    if (!settings || !pos_rules::isHostClient(settings)) return;
    if (!deps_.sendShifts || !deps_.sendSales) return;
    syncing_ = true;
    emit changed();
    // Host and port are copied so that the shifts and the sales go to the same address even if the
    // settings change during the run.
    const QString host = settings->kdsHostIp.trimmed();
    const int port = settings->kdsPort;
    auto outcome = std::make_shared<hs::Outcome>();
    QFuture<LocalHostSendReport> shifts;
    try {
        shifts = deps_.sendShifts(host, port);
    } catch (const std::exception& e) {
        outcome->error = errorText(e);
        finish(*outcome, showMessage);
        return;
    }
    // The continuation takes the future and not its value: result() then rethrows a failed send
    // inside the try. Taking the value would skip the continuation on an exception, finish() would
    // not run and syncing_ would stay set.
    shifts.then(this, [this, host, port, outcome, showMessage](QFuture<LocalHostSendReport> done) {
        try {
            outcome->shifts = done.result();
        } catch (const std::exception& e) {
            outcome->error = errorText(e);
            finish(*outcome, showMessage);
            return;
        }
        // A host out of reach, or one that refuses the session: the sales and
        // the catalogue would wait for it in vain.
        if (outcome->shifts.hostStopped || outcome->shifts.sessionRefused) {
            finish(*outcome, showMessage);
            return;
        }
        sendSales(host, port, outcome, showMessage);
    });
}

// Second step of the run, entered once the shifts came back without the host stopping or refusing
// the session. Single failed shifts do not hold the sales back.
void PosHostSync::sendSales(const QString& host, int port, const std::shared_ptr<hs::Outcome>& outcome,
                            bool showMessage) {
    QFuture<LocalHostSendReport> sales;
    try {
        sales = deps_.sendSales(host, port);
    } catch (const std::exception& e) {
        outcome->error = errorText(e);
        finish(*outcome, showMessage);
        return;
    }
    sales.then(this, [this, outcome, showMessage](QFuture<LocalHostSendReport> done) {
        try {
            outcome->sales = done.result();
        } catch (const std::exception& e) {
            outcome->error = errorText(e);
            finish(*outcome, showMessage);
            return;
        }
        // Sales that merely failed or conflicted do not end the run here; the catalogue is still
        // fetched and the message reports both.
        if (outcome->sales.hostStopped || outcome->sales.sessionRefused) {
            finish(*outcome, showMessage);
            return;
        }
        // reloadFromHost() turns exceptions into error text, so a plain value is enough here.
        // Left-out sales are asked for only after a good reload, since otherwise there is no fresh
        // import to describe.
        reloadFromHost().then(this, [this, outcome, showMessage](const std::optional<QString>& error) {
            outcome->error = error;
            if (!error && deps_.importLeftOut) outcome->importLeftOut = deps_.importLeftOut();
            finish(*outcome, showMessage);
        });
    });
}

// Shared by the sync and the reload on demand. An absent reload callback counts as a failed load,
// and an exception from starting it, from its result or from reloadAll becomes the returned error.
// The screens reload only after the catalogue has loaded.
QFuture<std::optional<QString>> PosHostSync::reloadFromHost() {
    QFuture<bool> loading;
    try {
        loading = deps_.reloadProducts ? deps_.reloadProducts() : QtFuture::makeReadyFuture(false);
    } catch (const std::exception& e) {
        return QtFuture::makeReadyFuture(std::optional<QString>(errorText(e)));
    }
    return loading.then(this, [this](QFuture<bool> done) -> std::optional<QString> {
        try {
            if (!done.result()) return hs::reloadMessage(false, deps_.reloadError ? deps_.reloadError() : std::nullopt);
            if (deps_.reloadAll) deps_.reloadAll();
        } catch (const std::exception& e) {
            return errorText(e);
        }
        return std::nullopt;
    });
}

// syncing_ is cleared before the callback and the signals, so listeners already see the sync as
// ended. sessionRefused_ is set anew by each run; while it is true tick() starts none, so it takes
// a direct call of sync() to clear it.
void PosHostSync::finish(const hs::Outcome& outcome, bool showMessage) {
    syncing_ = false;
    sessionRefused_ = outcome.shifts.sessionRefused || outcome.sales.sessionRefused;
    const QString text = hs::syncMessage(outcome);
    if (outcome.failed() || outcome.conflicts() > 0) qCDebug(lcSync).noquote() << text;
    if (deps_.recordRun) {
        // Keeping the log is secondary: an exception here must not stop the signals below, which
        // tell the screen that the run is over.
        try {
            deps_.recordRun(outcome, text);
        } catch (const std::exception& e) {
            qCWarning(lcSync).noquote() << "The host sync was not kept in the sync logs:" << errorText(e);
        }
    }
    emit changed();
    if (showMessage) emit message(text);
}

// Leaves syncing_ and sessionRefused_ alone and does not record a run; the result goes out through
// message alone.
void PosHostSync::reloadProducts() {
    reloadFromHost().then(this, [this](const std::optional<QString>& error) {
        if (error) {
            emit message(*error);
            return;
        }
        emit message(hs::reloadMessage(true, std::nullopt, deps_.importLeftOut ? deps_.importLeftOut() : QStringList()));
    });
}

}  // namespace qpos
