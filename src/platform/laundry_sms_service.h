#pragma once

#include <QList>
#include <QString>

namespace qpos {

// A SIM the device can send text messages through.
struct SmsSimOption {
    QString id;
    QString label;
    bool operator==(const SmsSimOption&) const = default;
};

// The outcome of one send.
struct LaundrySmsSendResult {
    bool success = false;
    QString message;
};

// The device's text-message sender. Sending needs a device with an active
// SIM and the user's permission; a desktop has neither, and its sender
// (DesktopLaundrySmsService) is inert.
class LaundrySmsService {
public:
    virtual ~LaundrySmsService() = default;
    // Whether this device can send at all (a SIM sender exists).
    virtual bool isSupported() const = 0;
    // Whether the user allowed sending.
    virtual bool permissionGranted() const = 0;
    // The SIMs to choose from; never empty (the "default" / "Default SIM"
    // option when none is detected).
    virtual QList<SmsSimOption> getSimOptions() = 0;
    virtual LaundrySmsSendResult sendSms(const QString& message, const QString& phone, const QString& simId) = 0;

    static SmsSimOption defaultSim() { return {QStringLiteral("default"), QStringLiteral("Default SIM")}; }
};

// The sender of a desktop terminal: no SIM, so nothing is ever sent.
class DesktopLaundrySmsService final : public LaundrySmsService {
public:
    static constexpr const char* kNoSim = "SMS sending is only available on Android devices with an active SIM.";

    bool isSupported() const override { return false; }
    bool permissionGranted() const override { return false; }
    QList<SmsSimOption> getSimOptions() override { return {defaultSim()}; }
    LaundrySmsSendResult sendSms(const QString&, const QString&, const QString&) override {
        return {false, QString::fromLatin1(kNoSim)};
    }
};

}  // namespace qpos
