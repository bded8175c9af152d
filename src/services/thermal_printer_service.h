#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <functional>
#include <optional>

#include "models/store_settings.h"
#include "services/escpos_builder.h"

namespace qpos {

class CashDrawerService;
class PrinterLink;
class PrinterStatus;

// The one way to a thermal receipt printer: connects to the printer the
// store settings name, reports whether one is connected, and prints plain
// text lines as one ESC/POS job (an optional logo, headings bold and
// centred, dividers widened to the paper, a feed and a full cut).
//
// Connection type "usb" has no transport here: connecting fails with a fixed
// message and printing answers false. "network" reaches a printer on TCP
// port 9100 at the address kept in printerMacAddress ("host" or
// "host:port"); every other type means Bluetooth by MAC address.
//
// Callers: ask isConnectedForSettings; when false and hasConfiguredPrinter,
// connectFromSettings; print only when connected, else show lastError.
// printLines never connects. Nothing here throws to the caller, and nothing
// waits: connecting and printing answer through their futures on the event
// loop's thread (continue them with .then(context, ...)), at once where no
// device is asked.
//
// Every connection attempt and every job sent is recorded in the printer
// status, when one is given, as the last real outcome of reaching the printer.
class BluetoothPrinterService {
public:
    static constexpr int kConnectTimeoutMs = 10000;

    struct Dependencies {
        PrinterLink& bluetooth;
        PrinterLink* network = nullptr;
        CashDrawerService* cashDrawer = nullptr;
        PrinterStatus* status = nullptr;
    };
    explicit BluetoothPrinterService(Dependencies deps);

    QFuture<bool> connect(const QString& address);
    bool disconnect();
    bool isConnected();
    bool isUsbConnected() const { return false; }
    bool connectUsb();
    bool isConnectedForSettings(const StoreSettings& settings);
    QFuture<bool> connectFromSettings(const StoreSettings& settings);
    // Connected already, or connects when a printer is configured; false
    // without one.
    QFuture<bool> ensureConnected(const StoreSettings& settings);
    // One printout: ensureConnected, then the lines `lines` builds then are
    // printed with the settings' link and paper. `unreachable` runs when no
    // printer could be reached, else `sent` with whether the job went; neither
    // runs once `context` is gone.
    void printWhenConnected(QObject* context, const StoreSettings& settings, std::function<QStringList()> lines,
                            std::function<void()> unreachable, std::function<void(bool printed)> sent);
    bool hasConfiguredPrinter(const StoreSettings& settings) const;

    // True when the whole job was written to the printer in one write. A
    // failure leaves its reason in lastError.
    QFuture<bool> printLines(const QStringList& lines, const QString& connectionType, const QString& paperSize,
                    const std::optional<StoreSettings>& headerSettings = std::nullopt, bool printLogoHeader = false);

    // The job's bytes for these lines, without sending them; nothing when
    // every line is blank. Lines longer than the paper wrap at word
    // boundaries (EscPosBuilder::wrap); text is the builder's plain PC850.
    std::optional<QByteArray> buildJob(const QStringList& lines, const QString& paperSize,
                                       const std::optional<StoreSettings>& headerSettings = std::nullopt,
                                       bool printLogoHeader = false);

    const std::optional<QString>& connectedAddress() const { return connectedAddress_; }
    const std::optional<QString>& lastError() const { return lastError_; }

    static QString _normalizeAddress(const QString& address) { return address.trimmed().toUpper(); }
    static bool _isUsbMode(const QString& connectionType);
    static bool _isNetworkMode(const QString& connectionType);
    static EscPosPaper _paperSizeFromString(const QString& paperSize);
    static QSize _logoBounds(const QString& logoSize, EscPosPaper paper);
    static bool _looksImportant(const QString& line);
    static bool _isDivider(const QString& line);
    // The logo file reduced to the bounds of its size setting; nothing for a
    // blank path, a missing file or bytes that are no image.
    static std::optional<QImage> _loadReceiptLogo(const QString& path, const QString& logoSize, EscPosPaper paper);

    // How many times a logo file was decoded (the rasterised logo is kept per
    // file path, modification time, size setting and paper).
    int logoDecodeCount() const { return logoDecodes_; }

    static const QString kUsbUnsupported;
    static const QString kInvalidAddress;
    static const QString kRefused;
    static const QString kTimedOut;

private:
    PrinterLink& linkFor(const QString& connectionType);
    QFuture<bool> _writeBytes(const QByteArray& bytes, const QString& connectionType);
    std::optional<QByteArray> logoSegment(const StoreSettings& settings, EscPosBuilder& builder);
    void printFailed(const QString& reason);
    // Records the outcome in the printer status; false with lastError as the reason.
    bool outcome(bool ok);

    Dependencies deps_;
    PrinterLink* active_;
    std::optional<QString> connectedAddress_;
    std::optional<QString> lastError_;

    struct CachedLogo {
        QDateTime modified;
        qint64 size = 0;
        QByteArray segment;  // empty: the file gave no logo
    };
    QHash<QString, CachedLogo> logoCache_;
    int logoDecodes_ = 0;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();  // the link's answers end with the service
};

}  // namespace qpos
