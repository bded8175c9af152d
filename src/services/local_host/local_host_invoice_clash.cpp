/*
 * Reads the host's database to find a stored sale that holds the received sale's invoice number,
 * and words the refusal from that number and two terminal names; nothing is written, so acting on
 * the result is left to the caller.
 */
#include "services/local_host/local_host_invoice_clash.h"

#include "local_db/app_database.h"
#include "models/pos_transaction.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// "terminal 002" for a device with a terminal row here, else "device <id>".
QString terminalOf(AppDatabase& db, const QString& deviceId, const QString& hostDeviceId) {
    const QString device = deviceId.trimmed();
    if (device.isEmpty()) return QStringLiteral("an unnamed terminal");
    try {
        // Rows with a blank code are passed over, and the lowest rowid wins when a device has
        // several.
        const auto rows = db.rawQuery(
            QStringLiteral("SELECT code FROM terminals WHERE device_id = ? AND TRIM(code) <> '' ORDER BY rowid LIMIT 1"),
            {device});
        if (!rows.isEmpty())
            return QStringLiteral("terminal ") + readText(rows.first().value(QStringLiteral("code"))).trimmed();
    } catch (const std::exception&) {
        // A host without the terminals table names the device.
    }
    // Reached only without a usable code, so a host that has one is named by it.
    if (!hostDeviceId.trimmed().isEmpty() && device == hostDeviceId.trimmed()) return QStringLiteral("the host");
    return QStringLiteral("device ") + device;
}

}  // namespace

std::optional<QString> invoiceNumberClash(AppDatabase& db, const PosTransaction& received, const QString& senderDeviceId,
                                          const QString& hostDeviceId) {
    const QString number = received.invoiceNumber.trimmed();
    if (number.isEmpty()) return std::nullopt;
    // Leaving out the sale's own id lets a sale already stored here be sent again without clashing
    // with itself. An exception from this query goes to the caller, unlike one in the name lookup.
    const auto rows = db.rawQuery(
        QStringLiteral("SELECT device_id FROM transactions WHERE invoice_number = ? AND id <> ? LIMIT 1"),
        {number, received.id.trimmed()});
    if (rows.isEmpty()) return std::nullopt;
    const QString holder = readText(rows.first().value(QStringLiteral("device_id")));
    // The three-argument arg() fills all places in one pass, so a "%2" inside the invoice number
    // stays as text.
    return QStringLiteral("Invoice number %1 is already used on the host by a sale of %2; this sale of %3 was not "
                          "stored.")
        .arg(number, terminalOf(db, holder, hostDeviceId), terminalOf(db, senderDeviceId, hostDeviceId));
}

}  // namespace qpos
