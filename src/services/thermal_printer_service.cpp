#include "services/thermal_printer_service.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

#include "platform/printer_link.h"
#include "services/printer_status.h"
#include "utils/log_categories.h"

namespace qpos {

const QString BluetoothPrinterService::kUsbUnsupported = QStringLiteral(
    "USB ESC/POS printing on Windows needs a Windows-specific printer implementation. Use PDF/Windows printer "
    "dialog for now.");
const QString BluetoothPrinterService::kInvalidAddress = QStringLiteral("Invalid printer MAC address.");
const QString BluetoothPrinterService::kRefused = QStringLiteral(
    "Printer did not accept the connection. Make sure it is powered on and not connected to another device.");
const QString BluetoothPrinterService::kTimedOut =
    QStringLiteral("Printer connection timed out. Turn the printer off and on, then try again.");

namespace {

QString rightTrimmed(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) --end;
    return line.left(end);
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

BluetoothPrinterService::BluetoothPrinterService(Dependencies deps) : deps_(deps), active_(&deps_.bluetooth) {}

bool BluetoothPrinterService::_isUsbMode(const QString& connectionType) {
    return connectionType.trimmed().toLower() == QLatin1String("usb");
}

bool BluetoothPrinterService::_isNetworkMode(const QString& connectionType) {
    return connectionType.trimmed().toLower() == QLatin1String("network");
}

EscPosPaper BluetoothPrinterService::_paperSizeFromString(const QString& paperSize) {
    return paperSize.trimmed() == QLatin1String("80mm") ? EscPosPaper::mm80 : EscPosPaper::mm58;
}

QSize BluetoothPrinterService::_logoBounds(const QString& logoSize, EscPosPaper paper) {
    const QString size = logoSize.trimmed().toLower();
    const bool wide = paper == EscPosPaper::mm80;
    if (size == QLatin1String("small")) return wide ? QSize(210, 82) : QSize(130, 58);
    if (size == QLatin1String("large")) return wide ? QSize(300, 128) : QSize(180, 86);
    return wide ? QSize(260, 110) : QSize(160, 72);
}

bool BluetoothPrinterService::_looksImportant(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty()) return false;
    if (text.size() < 19 && !text.contains(QLatin1Char(':'))) return true;
    if (text != text.toUpper()) return false;
    for (const QChar c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) return true;
    return false;
}

bool BluetoothPrinterService::_isDivider(const QString& line) {
    if (line.size() < 8) return false;
    QString rest = line;
    rest.remove(QLatin1Char('-'));
    return rest.trimmed().isEmpty();
}

PrinterLink& BluetoothPrinterService::linkFor(const QString& connectionType) {
    if (_isNetworkMode(connectionType) && deps_.network) return *deps_.network;
    return deps_.bluetooth;
}

QFuture<bool> BluetoothPrinterService::connect(const QString& address) {
    const QString normalised = _normalizeAddress(address);
    if (normalised.isEmpty()) {
        lastError_ = kInvalidAddress;
        return QtFuture::makeReadyFuture(outcome(false));
    }
    lastError_.reset();
    if (isConnected()) {
        if (connectedAddress_ == normalised) return QtFuture::makeReadyFuture(true);
        disconnect();
    }
    QFuture<LinkConnectOutcome> attempt;
    try {
        attempt = active_->connectTo(normalised, kConnectTimeoutMs);
    } catch (const std::exception& e) {
        qCDebug(lcPlatform) << "Bluetooth printer connect failed: " << errorText(e);
        lastError_ = errorText(e);
        return QtFuture::makeReadyFuture(outcome(false));
    }
    return attempt.then(context_.get(), [this, normalised](const LinkConnectOutcome& answer) {
        switch (answer.kind) {
        case LinkConnectOutcome::Kind::connected:
            connectedAddress_ = normalised;
            lastError_.reset();
            return outcome(true);
        case LinkConnectOutcome::Kind::refused: lastError_ = kRefused; return outcome(false);
        case LinkConnectOutcome::Kind::timedOut: lastError_ = kTimedOut; return outcome(false);
        case LinkConnectOutcome::Kind::failed: break;
        }
        qCDebug(lcPlatform) << "Bluetooth printer connect failed: " << answer.error;
        lastError_ = answer.error;
        return outcome(false);
    });
}

bool BluetoothPrinterService::outcome(bool ok) {
    if (deps_.status) deps_.status->record(ok, lastError_.value_or(QString()));
    return ok;
}

bool BluetoothPrinterService::disconnect() {
    lastError_.reset();
    try {
        const bool done = active_->disconnectLink();
        if (done) connectedAddress_.reset();
        return done;
    } catch (const std::exception& e) {
        qCDebug(lcPlatform) << "Bluetooth printer disconnect failed: " << errorText(e);
        lastError_ = QStringLiteral("Bluetooth printer disconnect failed: ") + errorText(e);
        return false;
    }
}

bool BluetoothPrinterService::isConnected() {
    try {
        const bool connected = active_->isConnected();
        if (!connected) connectedAddress_.reset();
        return connected;
    } catch (const std::exception& e) {
        qCDebug(lcPlatform) << "Bluetooth connection status failed: " << errorText(e);
        connectedAddress_.reset();
        return false;
    }
}

bool BluetoothPrinterService::connectUsb() {
    lastError_ = kUsbUnsupported;
    return outcome(false);
}

bool BluetoothPrinterService::isConnectedForSettings(const StoreSettings& settings) {
    if (_isUsbMode(settings.printerConnectionType)) return isUsbConnected();
    PrinterLink& wanted = linkFor(settings.printerConnectionType);
    if (&wanted != active_) return false;
    return isConnected();
}

QFuture<bool> BluetoothPrinterService::ensureConnected(const StoreSettings& settings) {
    if (isConnectedForSettings(settings)) return QtFuture::makeReadyFuture(true);
    if (!hasConfiguredPrinter(settings)) return QtFuture::makeReadyFuture(false);
    return connectFromSettings(settings);
}

void BluetoothPrinterService::printWhenConnected(QObject* context, const StoreSettings& settings,
                                                 std::function<QStringList()> lines,
                                                 std::function<void()> unreachable,
                                                 std::function<void(bool printed)> sent) {
    QPointer<QObject> alive(context);
    ensureConnected(settings).then(context, [this, alive, settings, lines, unreachable, sent](bool connected) {
        if (!alive) return;
        if (!connected) {
            if (unreachable) unreachable();
            return;
        }
        printLines(lines ? lines() : QStringList(), settings.printerConnectionType, settings.printerPaperSize)
            .then(alive.data(), [alive, sent](bool printed) {
                if (alive && sent) sent(printed);
            });
    });
}

QFuture<bool> BluetoothPrinterService::connectFromSettings(const StoreSettings& settings) {
    if (_isUsbMode(settings.printerConnectionType)) return QtFuture::makeReadyFuture(connectUsb());
    PrinterLink& wanted = linkFor(settings.printerConnectionType);
    if (&wanted != active_) {
        if (isConnected()) disconnect();
        active_ = &wanted;
        connectedAddress_.reset();
    }
    return connect(settings.printerMacAddress);
}

bool BluetoothPrinterService::hasConfiguredPrinter(const StoreSettings& settings) const {
    if (_isUsbMode(settings.printerConnectionType))
        return !settings.printerUsbVendorId.trimmed().isEmpty() && !settings.printerUsbProductId.trimmed().isEmpty();
    return !settings.printerMacAddress.trimmed().isEmpty();
}

std::optional<QImage> BluetoothPrinterService::_loadReceiptLogo(const QString& path, const QString& logoSize,
                                                                EscPosPaper paper) {
    const QString file = path.trimmed();
    if (file.isEmpty() || !QFileInfo::exists(file)) return std::nullopt;
    QImageReader reader(file);
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcPlatform) << "Receipt logo load failed: " << reader.errorString();
        return std::nullopt;
    }
    const QSize bounds = _logoBounds(logoSize, paper);
    if (image.width() <= bounds.width() && image.height() <= bounds.height()) return image;
    const double scale = std::min(static_cast<double>(bounds.width()) / image.width(),
                                  static_cast<double>(bounds.height()) / image.height());
    const int w = std::clamp(static_cast<int>(std::lround(image.width() * scale)), 1, bounds.width());
    const int h = std::clamp(static_cast<int>(std::lround(image.height() * scale)), 1, bounds.height());
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> BluetoothPrinterService::logoSegment(const StoreSettings& settings, EscPosBuilder& builder) {
    const QString path = settings.receiptLogoPath.trimmed();
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    const QString key = info.absoluteFilePath() + QLatin1Char('\n') + settings.receiptLogoSize.trimmed().toLower() +
                        QLatin1Char('\n') + QString::number(builder.imageWidth());
    const QDateTime modified = info.lastModified();
    const auto hit = logoCache_.constFind(key);
    if (hit != logoCache_.cend() && hit->modified == modified && hit->size == info.size()) {
        if (hit->segment.isEmpty()) return std::nullopt;
        return hit->segment;
    }
    ++logoDecodes_;
    const auto logo = _loadReceiptLogo(path, settings.receiptLogoSize, builder.paper());
    CachedLogo entry{modified, info.size(),
                     logo ? EscPosBuilder::rasterImage(*logo, builder.imageWidth()) : QByteArray()};
    logoCache_.insert(key, entry);
    if (entry.segment.isEmpty()) return std::nullopt;
    return entry.segment;
}

std::optional<QByteArray> BluetoothPrinterService::buildJob(const QStringList& lines, const QString& paperSize,
                                                            const std::optional<StoreSettings>& headerSettings,
                                                            bool printLogoHeader) {
    QStringList trimmed;
    trimmed.reserve(lines.size());
    bool anyText = false;
    for (const QString& line : lines) {
        trimmed << rightTrimmed(line);
        anyText = anyText || !trimmed.back().isEmpty();
    }
    if (!anyText) return std::nullopt;
    EscPosBuilder builder(_paperSizeFromString(paperSize));
    if (printLogoHeader) {
        try {
            if (!headerSettings) throw std::runtime_error("no store settings");
            if (const auto segment = logoSegment(*headerSettings, builder)) builder.rasterSegment(*segment);
        } catch (const std::exception& e) {
            qCDebug(lcPlatform) << "Receipt logo print skipped: " << errorText(e);
        }
    }
    for (const QString& line : trimmed) {
        if (line.isEmpty()) {
            builder.emptyLine();
        } else if (_isDivider(line)) {
            builder.divider();
        } else {
            const bool heading = _looksImportant(line);
            builder.text(line, heading, heading);
        }
    }
    builder.feed(2);
    builder.cut();
    return builder.bytes();
}

void BluetoothPrinterService::printFailed(const QString& reason) {
    qCDebug(lcPlatform) << "Printer print failed: " << reason;
    lastError_ = reason;
}

QFuture<bool> BluetoothPrinterService::printLines(const QStringList& lines, const QString& connectionType,
                                                  const QString& paperSize,
                                                  const std::optional<StoreSettings>& headerSettings,
                                                  bool printLogoHeader) {
    bool anyText = false;
    for (const QString& line : lines) anyText = anyText || !line.trimmed().isEmpty();
    if (!anyText) {
        lastError_ = QStringLiteral("Nothing to print.");
        return QtFuture::makeReadyFuture(false);
    }
    const bool usb = _isUsbMode(connectionType);
    if (usb ? !isUsbConnected() : !isConnected()) {
        lastError_ = usb ? kUsbUnsupported : QStringLiteral("Printer is not connected.");
        return QtFuture::makeReadyFuture(outcome(false));
    }
    QFuture<bool> sent;
    try {
        const auto job = buildJob(lines, paperSize, headerSettings, printLogoHeader);
        if (!job) return QtFuture::makeReadyFuture(false);
        sent = _writeBytes(*job, connectionType);
    } catch (const std::exception& e) {
        printFailed(errorText(e));
        return QtFuture::makeReadyFuture(outcome(false));
    }
    return sent.then(context_.get(), [this](bool written) {
        if (!written) printFailed(QStringLiteral("The printer did not take the job."));
        return outcome(written);
    });
}

QFuture<bool> BluetoothPrinterService::_writeBytes(const QByteArray& bytes, const QString& connectionType) {
    if (_isUsbMode(connectionType)) {
        lastError_ = kUsbUnsupported;
        return QtFuture::makeReadyFuture(false);
    }
    return active_->write(bytes);
}

}  // namespace qpos
