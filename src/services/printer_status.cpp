/*
 * Keeps the latest printer outcome with its time, and signals only when success or error text
 * differs.
 */
#include "services/printer_status.h"

namespace qpos {

void PrinterStatus::record(bool ok, const QString& error) {
    const QString reason = ok ? QString() : error;
    const bool same = last_ && last_->ok == ok && last_->error == reason;
    last_ = Outcome{ok, reason, QDateTime::currentDateTime()};
    if (!same) emit changed();
}

}  // namespace qpos
