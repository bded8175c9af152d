#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/store_settings.h"
#include "platform/bluetooth_scanner.h"

// The thermal printer link of the printer setup: which printer the ESC/POS
// printouts go to (a Bluetooth printer chosen from a scan, or a network
// printer by host and port), how the choice is checked, stored and
// test-printed, and what the status chips say about it.
namespace qpos::thermal_link {

enum class Kind { bluetooth, network };

inline constexpr quint16 kDefaultPort = 9100;

// The link as the form edits it. Stored in the settings as the connection
// type ("bluetooth" or "network"), the address (the MAC address, or
// "host:port") and the printer's name.
struct LinkForm {
    Kind kind = Kind::bluetooth;
    QString bluetoothAddress;
    QString bluetoothName;
    QString host;
    QString port = QString::number(kDefaultPort);

    // A stored "network" type splits its address into host and port (9100
    // when none is stored); any other type is read as Bluetooth, its address
    // and name kept as chosen.
    static LinkForm fromSettings(const StoreSettings& settings);
};

// ---- checks ------------------------------------------------------------------

inline const QString kHostMissing = QStringLiteral("Enter the printer's host name or IP address.");
inline const QString kHostInvalid =
    QStringLiteral("Enter only the printer's host name or IP address, without blanks, slashes or a port.");
inline const QString kPortInvalid =
    QStringLiteral("Enter a port from 1 to 65535 (network printers usually take 9100).");

// Empty when valid. A host is a name or an address without blanks; a plain
// "host:port" is refused (the port has its own field); IPv6 addresses are
// written bare ("fe80::1").
QString hostError(const QString& host);
// The port as the typed-number reader reads it, 1 to 65535; nothing else.
std::optional<quint16> readPort(const QString& port);
QString portError(const QString& port);
// The first refusal of the form for its kind, empty when it can be used.
QString linkError(const LinkForm& form);

// ---- what is stored ------------------------------------------------------------

struct LinkTarget {
    QString connectionType;  // "bluetooth" or "network"
    QString address;         // "AA:BB:CC:DD:EE:FF", "192.168.1.50:9100", "[fe80::1]:9100"
    QString name;            // what the printer is called on screen and in the settings
    bool operator==(const LinkTarget&) const = default;
};
// The link the form describes; nothing while linkError refuses it.
std::optional<LinkTarget> target(const LinkForm& form);
// The settings with the link's type, address and name put in.
StoreSettings withLink(const StoreSettings& base, const LinkTarget& link);

// "Star TSP100 (00:11:22:33:44:55)"; a device without a name is "Unnamed device".
QString deviceLabel(const BluetoothDeviceInfo& device);
// The line under the section's title: the stored link, or that none is chosen.
QString currentLinkText(const StoreSettings& settings);

// ---- the test print -----------------------------------------------------------

// The test page sent through the link: a heading, the store, the link, the
// paper and the time, a divider and a closing sentence.
QStringList testPageLines(const StoreSettings& settings, const LinkTarget& link, const QDateTime& now);
QString testPrintedMessage(const LinkTarget& link);
QString testFailedMessage(const QString& reason);

// ---- scanning -------------------------------------------------------------------

// The status line of a scan: empty before the first, then running, its end
// with the count, or its failure.
QString scanStatusText(bool started, bool scanning, int found, const QString& failure);

// ---- the status chips ------------------------------------------------------------

// Whether the chips say the printer is ready: the last real outcome of
// reaching it when there is one, else whether a printer is configured.
bool printerReady(std::optional<bool> lastOutcome, const std::optional<StoreSettings>& settings);

// ---- texts -------------------------------------------------------------------

inline const QString kSectionTitle = QStringLiteral("Thermal Receipt Printer");
inline const QString kSectionText = QStringLiteral(
    "Receipts, reports and kitchen tickets that print as text go to this ESC/POS printer, over Bluetooth or the "
    "shop's network. The system printer above is not affected.");
inline const QString kBluetoothLabel = QStringLiteral("Bluetooth");
inline const QString kNetworkLabel = QStringLiteral("Network");
inline const QString kScanLabel = QStringLiteral("Scan for Printers");
inline const QString kStopScanLabel = QStringLiteral("Stop Scan");
inline const QString kHostLabel = QStringLiteral("Printer Host or IP Address");
inline const QString kPortLabel = QStringLiteral("Port");
inline const QString kNetworkHint = QStringLiteral(
    "Most network receipt printers take print jobs on port 9100. Give the printer a fixed address in the router.");
inline const QString kTestPrintLabel = QStringLiteral("Test Print");
inline const QString kTestingLabel = QStringLiteral("Printing...");
inline const QString kChooseBluetooth =
    QStringLiteral("Choose a Bluetooth printer first: scan, then pick it from the list.");
inline const QString kReady = QStringLiteral("Printer Ready");
inline const QString kMissing = QStringLiteral("Printer Missing");

}  // namespace qpos::thermal_link
