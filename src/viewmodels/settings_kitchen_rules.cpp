/*
 * Decides what the kitchen display settings show and checks the values typed there. Text goes
 * through readTypedWholeNumber; portError reports a port out of range, while portOf always yields
 * a usable one. testPlan combines both for the connection test.
 */
#include "viewmodels/settings_kitchen_rules.h"

#include "utils/typed_number.h"

namespace qpos::settings_kitchen {

// Each flag builds on the one before, so switching the display off hides everything below it. On
// the local network exactly one of hostBox and hostAddress is true.
Layout layoutFor(const settings_form::SettingsForm& form) {
    Layout l;
    l.options = form.enableKitchenDisplay;
    l.localNetwork = l.options && form.kdsConnectionMode == QLatin1String("local_network");
    l.hostBox = l.localNetwork && form.kdsLocalHostEnabled;
    l.hostAddress = l.localNetwork && !form.kdsLocalHostEnabled;
    return l;
}

QString hostIpLine(const QString& runningHostIp) {
    const QString ip = runningHostIp.trimmed();
    return QStringLiteral("Host IP: ") + (ip.isEmpty() ? QStringLiteral("Detect after saving") : ip);
}

QString portLine(const QString& portText) {
    const QString port = portText.trimmed();
    return QStringLiteral("Port: ") + (port.isEmpty() ? QString::number(kDefaultPort) : port);
}

QString fingerprintLine(const QString& fingerprint) {
    if (fingerprint.trimmed().isEmpty()) return {};
    return QStringLiteral("Certificate: ") + fingerprint.trimmed();
}

std::optional<QString> readySecondsError(const QString& text) {
    const std::optional<qint64> seconds = readTypedWholeNumber(text);
    // The upper limit is the largest signed 32-bit value.
    if (!seconds || *seconds <= 0 || *seconds > 2147483647) return kSecondsError;
    return std::nullopt;
}

std::optional<QString> portError(const QString& text) {
    // A leading minus is taken off and remembered, so "-5" is read as 5 and refused as out of
    // range. "abc" is no number and raises no error.
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    }
    const std::optional<qint64> port = readTypedWholeNumber(t);
    if (!port) return std::nullopt;
    if (negative || *port < 1 || *port > 65535) return kPortError;
    return std::nullopt;
}

// Falls back for out-of-range numbers too: "70000" gives 8456, so callers that must refuse it need
// portError first.
int portOf(const QString& text) {
    const std::optional<qint64> port = readTypedWholeNumber(text);
    if (!port || *port < 1 || *port > 65535) return kDefaultPort;
    return static_cast<int>(*port);
}

TestPlan testPlan(const QString& hostText, const QString& portText) {
    TestPlan p;
    p.host = hostText.trimmed();
    p.port = portOf(portText);
    // The missing host is reported before a bad port; only one message is kept.
    if (p.host.isEmpty())
        p.refusal = kEnterHostIp;
    else if (auto error = portError(portText))
        p.refusal = *error;
    return p;
}

QString connectionModeOrDefault(const QString& choice) { return choice.isEmpty() ? QStringLiteral("backend") : choice; }

QString outputModeOrDefault(const QString& choice) {
    return choice.isEmpty() ? QStringLiteral("kitchen_device") : choice;
}

}  // namespace qpos::settings_kitchen
