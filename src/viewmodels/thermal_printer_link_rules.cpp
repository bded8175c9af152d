/*
 * Carries the thermal printer choice from the stored settings to an editable form, checks it, and
 * turns it back into values for the settings. LinkForm::fromSettings fills the form, linkError
 * gives the first refusal, target builds the type, address and name, and withLink writes those
 * three into a copy of the settings. The other functions word the screen texts and the test page
 * from the same data. Nothing here prints, scans or saves, and no changing state is kept between
 * calls.
 */
#include "viewmodels/thermal_printer_link_rules.h"

#include <QHostAddress>
#include <QRegularExpression>

#include "platform/printer_link.h"
#include "utils/app_formatters.h"
#include "utils/typed_number.h"

namespace qpos::thermal_link {

namespace {

// target stores these exact words, and isNetworkType compares with the same constant, so a saved
// network link is read back as one.
const QString kBluetoothType = QStringLiteral("bluetooth");
const QString kNetworkType = QStringLiteral("network");

bool isNetworkType(const QString& type) { return type.trimmed().toLower() == kNetworkType; }
bool isUsbType(const QString& type) { return type.trimmed().toLower() == QLatin1String("usb"); }

bool isMacAddress(const QString& address) {
    // Matches upper-case digits only, so callers trim and upper-case the address first:
    // "aa:bb:cc:dd:ee:ff" fails as it stands and passes once upper-cased.
    static const QRegularExpression mac(QStringLiteral("^[0-9A-F]{2}(:[0-9A-F]{2}){5}$"));
    return mac.match(address).hasMatch();
}

}  // namespace

LinkForm LinkForm::fromSettings(const StoreSettings& settings) {
    LinkForm form;
    if (isNetworkType(settings.printerConnectionType)) {
        form.kind = Kind::network;
        // For a network link the MAC address field holds "host:port", which has to be split for
        // the form's two fields.
        const HostPort stored = parseHostPort(settings.printerMacAddress, kDefaultPort);
        form.host = stored.host;
        // A port of 0 becomes 9100 here, because readPort would refuse the 0.
        form.port = QString::number(stored.port != 0 ? stored.port : kDefaultPort);
    } else {
        form.bluetoothAddress = settings.printerMacAddress.trimmed().toUpper();
        form.bluetoothName = settings.printerName.trimmed();
    }
    return form;
}

QString hostError(const QString& host) {
    const QString h = host.trimmed();
    if (h.isEmpty()) return kHostMissing;
    // Square brackets are refused along with blanks, slashes and "@?#", since target puts the
    // brackets around an IPv6 host itself.
    static const QRegularExpression forbidden(QStringLiteral("[\\s/\\\\\\[\\]@?#]"));
    if (h.contains(forbidden)) return kHostInvalid;
    const qsizetype colons = h.count(QLatin1Char(':'));
    if (colons == 1) return kHostInvalid;
    if (colons > 1 && QHostAddress(h).protocol() != QAbstractSocket::IPv6Protocol) return kHostInvalid;
    return {};
}

std::optional<quint16> readPort(const QString& port) {
    const std::optional<qint64> n = readTypedWholeNumber(port);
    // The range is checked on the 64-bit value before the cast, as 65536 would otherwise wrap to
    // 0.
    if (!n || *n < 1 || *n > 65535) return std::nullopt;
    return static_cast<quint16>(*n);
}

QString portError(const QString& port) { return readPort(port) ? QString() : kPortInvalid; }

QString linkError(const LinkForm& form) {
    if (form.kind == Kind::bluetooth)
        return isMacAddress(form.bluetoothAddress.trimmed().toUpper()) ? QString() : kChooseBluetooth;
    // The host is checked before the port, so with both wrong the user sees the host's message
    // first.
    if (const QString e = hostError(form.host); !e.isEmpty()) return e;
    return portError(form.port);
}

std::optional<LinkTarget> target(const LinkForm& form) {
    // This check covers the port too, which is why the readPort result can be dereferenced further
    // down.
    if (!linkError(form).isEmpty()) return std::nullopt;
    if (form.kind == Kind::bluetooth) {
        const QString address = form.bluetoothAddress.trimmed().toUpper();
        const QString name = form.bluetoothName.trimmed();
        // A device without a name is stored under its address, so the name is not left empty;
        // currentLinkText recognises this case.
        return LinkTarget{kBluetoothType, address, name.isEmpty() ? address : name};
    }
    const QString host = form.host.trimmed();
    const QString port = QString::number(*readPort(form.port));
    // A host with colons gets brackets so that the port stays distinct: "fe80::1" and "9100" give
    // "[fe80::1]:9100". The two-argument arg fills both places in one pass, so a "%2" inside the
    // host is not replaced.
    const QString address = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(host, port)
                                                            : QStringLiteral("%1:%2").arg(host, port);
    return LinkTarget{kNetworkType, address, address};
}

StoreSettings withLink(const StoreSettings& base, const LinkTarget& link) {
    StoreSettings s = base;
    s.printerConnectionType = link.connectionType;
    s.printerMacAddress = link.address;
    s.printerName = link.name;
    return s;
}

QString deviceLabel(const BluetoothDeviceInfo& device) {
    const QString name = device.name.trimmed();
    return QStringLiteral("%1 (%2)").arg(name.isEmpty() ? QStringLiteral("Unnamed device") : name, device.address);
}

QString currentLinkText(const StoreSettings& settings) {
    // Tested before the address, so a USB setting gets this text even when no address is stored.
    if (isUsbType(settings.printerConnectionType))
        return QStringLiteral(
            "Set to a USB printer, which this computer cannot print to as text. Choose a "
            "Bluetooth or network printer.");
    const QString address = settings.printerMacAddress.trimmed();
    if (address.isEmpty()) return QStringLiteral("No thermal printer chosen yet.");
    if (isNetworkType(settings.printerConnectionType))
        return QStringLiteral("Printing to the network printer at %1.").arg(address);
    const QString name = settings.printerName.trimmed();
    // A name that only repeats the address, in whatever case, is left out, so the address is not
    // shown twice.
    return QStringLiteral("Printing to the Bluetooth printer %1.")
        .arg(name.isEmpty() || name.compare(address, Qt::CaseInsensitive) == 0
                 ? address.toUpper()
                 : QStringLiteral("%1 (%2)").arg(name, address.toUpper()));
}

QStringList testPageLines(const StoreSettings& settings, const LinkTarget& link, const QDateTime& now) {
    // Any size other than "80mm", an empty one included, is reported as 58mm.
    const bool wide = settings.printerPaperSize.trimmed() == QLatin1String("80mm");
    QStringList lines{QStringLiteral("PRINTER TEST")};
    if (const QString store = settings.storeName.trimmed(); !store.isEmpty()) lines << store;
    lines << QString();
    lines << QStringLiteral("Printer: ") + link.name;
    lines << (link.connectionType == kNetworkType ? QStringLiteral("Link: network")
                                                  : QStringLiteral("Link: Bluetooth"));
    lines << QStringLiteral("Address: ") + link.address;
    lines << (wide ? QStringLiteral("Paper: 80mm, 48 columns") : QStringLiteral("Paper: 58mm, 32 columns"));
    lines << QStringLiteral("Printed: ") + AppFormatters::dateTime(now);
    // 32 dashes fill a 58mm line and also fit within the 48 columns of 80mm paper.
    lines << QString(32, QLatin1Char('-'));
    lines << QStringLiteral("If you can read this, the printer is ready for receipts.");
    return lines;
}

QString testPrintedMessage(const LinkTarget& link) {
    return QStringLiteral("Test page sent to %1. This printer is now used for text printouts.").arg(link.name);
}

QString testFailedMessage(const QString& reason) { return QStringLiteral("Test print failed: ") + reason; }

QString scanStatusText(bool started, bool scanning, int found, const QString& failure) {
    // A failure takes precedence over the scan's progress and count, even while scanning is still
    // true.
    if (!failure.isEmpty()) return failure;
    if (!started) return {};
    if (scanning)
        return found == 0 ? QStringLiteral("Scanning for Bluetooth printers...")
                          : QStringLiteral("Scanning... %1 device(s) found.").arg(found);
    if (found == 0)
        return QStringLiteral(
            "No Bluetooth devices found. Turn the printer on, pair it with this computer, then scan again.");
    return QStringLiteral("%1 device(s) found. Choose your printer.").arg(found);
}

bool printerReady(std::optional<bool> lastOutcome, const std::optional<StoreSettings>& settings) {
    // A known outcome settles it, so a failed attempt gives false even with a printer configured.
    // Without one, a single filled field of the three is enough.
    if (lastOutcome) return *lastOutcome;
    if (!settings) return false;
    const auto blank = [](const QString& t) { return t.trimmed().isEmpty(); };
    return !blank(settings->printerName) || !blank(settings->printerMacAddress) ||
           !blank(settings->printerUsbDeviceName);
}

}  // namespace qpos::thermal_link
