/*
 * Joins this device to a local host through three network calls, each started by the answer to the
 * one before: reach the host, ask whether it shares logins, register the device. Only after the
 * last one are the settings saved and the certificate pinned. busy_ keeps a second test from
 * starting, run_ lets a callback recognise an outdated answer, and abandoned_ stops the save once
 * the dialog is closed. disconnect() undoes the connection settings, the session and the pin.
 */
#include "viewmodels/local_host_join_viewmodel.h"

#include <QPointer>

#include "models/store_settings.h"
#include "services/local_host/local_host_address.h"
#include "services/local_host/local_host_certificate.h"
#include "services/local_host/local_host_client.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_service.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

const QString LocalHostJoinViewModel::kEnterHost = QStringLiteral("Enter the host address shown on the admin device.");
const QString LocalHostJoinViewModel::kChecking = QStringLiteral("Checking local host...");
const QString LocalHostJoinViewModel::kNotSharing =
    QStringLiteral("Local host found, but login sharing is not ready. Start host mode on the admin device first.");
const QString LocalHostJoinViewModel::kUnableToConnect =
    QStringLiteral("Unable to connect to local host. Make sure both devices are on the same Wi-Fi and try again.");
const QString LocalHostJoinViewModel::kNotFound =
    QStringLiteral("Local host not found. Start host mode on the admin device first.");
const QString LocalHostJoinViewModel::kSettingsLoading = QStringLiteral("Settings are still loading. Try again.");
const QString LocalHostJoinViewModel::kConnected =
    QStringLiteral("Connected to Local Host. Host-created users can login on this device.");
const QString LocalHostJoinViewModel::kDisconnected = QStringLiteral("Disconnected from Host.");

LocalHostJoinViewModel::LocalHostJoinViewModel(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {}

// Goes by case-sensitive words in the text, so rewording a message can change its colour.
// kNotFound matches through "not found" and kEnterHost through "Enter", while kNotSharing contains
// none of the words.
bool LocalHostJoinViewModel::isErrorMessage(const QString& m) {
    for (const char* word : {"unreachable", "Unable", "not found", "Enter"})
        if (m.contains(QLatin1String(word))) return true;
    return false;
}

QString LocalHostJoinViewModel::storedHost() const {
    const auto& s = deps_.settings.settings();
    return s ? s->kdsHostIp : QString();
}

QString LocalHostJoinViewModel::storedPort() const {
    const auto& s = deps_.settings.settings();
    // The fallback is the same port that disconnect() stores.
    return QString::number(s ? s->kdsPort : 8456);
}

bool LocalHostJoinViewModel::isJoined() const {
    const auto& s = deps_.settings.settings();
    return s && LocalHostAddress::isLocalHostClient(*s);
}

// busy_ is cleared before the signal, so a listener may start the next test at once.
void LocalHostJoinViewModel::finish(const QString& message) {
    busy_ = false;
    message_ = message;
    emit changed();
}

void LocalHostJoinViewModel::abandon() { abandoned_ = true; }

void LocalHostJoinViewModel::testAndSave(const QString& hostText, const QString& portText) {
    if (busy_) return;
    abandoned_ = false;
    const QString host = LocalHostAddress::normalizeHostInput(hostText);
    const int port = LocalHostAddress::parsePortField(portText);
    if (host.isEmpty()) {
        // Ends before busy_ is set and before any network call.
        finish(kEnterHost);
        return;
    }
    busy_ = true;
    message_ = kChecking;
    fingerprint_.clear();
    emit changed();
    const int run = ++run_;
    QPointer<LocalHostJoinViewModel> self(this);
    // The pointer is tested first, so run_ is not read from a destroyed object.
    auto current = [self, run] { return self && self->run_ == run; };

    deps_.network.pingHost(host, port).then(this, [=, this](const LocalHostClient::Reachability& reach) {
        if (!current()) return;
        // Set before the reachability test, so the fingerprint can be shown even when the join
        // fails later.
        fingerprint_ = LocalHostCertificate::shortFingerprint(reach.fingerprint);
        if (!reach.reachable) {
            if (!abandoned_) finish(kNotFound);
            return;
        }
        // The certificate seen on the first call goes to both later calls and is the one pinned at
        // the end, so the whole join concerns one certificate.
        const QString pin = reach.fingerprint;
        deps_.network.isHostAuthAvailable(host, port, pin).then(this, [=, this](bool sharing) {
            if (!current()) return;
            if (!sharing) {
                if (!abandoned_) finish(kNotSharing);
                return;
            }
            deps_.network
                .connectToHost(deps_.session.getOrCreateDeviceId(), deps_.session.getDeviceName(), host, port, pin)
                .then(this, [=, this](bool connected) {
                    if (!current()) return;
                    // Last point where closing the dialog counts: the host has answered the
                    // registration, but the settings and the pin stay untouched and no message is
                    // set.
                    if (abandoned_) {
                        busy_ = false;
                        return;
                    }
                    if (!connected) {
                        finish(kUnableToConnect);
                        return;
                    }
                    // Read now and not when the test began, so settings changed while the network
                    // calls ran are carried into the copy.
                    const auto& stored = deps_.settings.settings();
                    if (!stored) {
                        finish(kSettingsLoading);
                        return;
                    }
                    StoreSettings next = *stored;
                    next.enableKitchenDisplay = true;
                    next.kdsConnectionMode = QStringLiteral("local_network");
                    next.kdsLocalHostEnabled = false;
                    next.kdsHostIp = host;
                    next.kdsPort = port;
                    next.kitchenOutputMode = QStringLiteral("kitchen_device");
                    try {
                        deps_.settings.save(next);
                    } catch (const std::exception&) {
                        finish(kUnableToConnect);
                        return;
                    }
                    // Pinned only after the save went through; the other order would leave a new
                    // pin beside the old host if the save threw.
                    LocalHostSignIn::pinFingerprint(deps_.session, pin);
                    finish(kConnected);
                    // Comes after finish, so a listener finds busy_ cleared and the final message
                    // in place.
                    emit joined();
                });
        });
    });
}

// The name hides QObject::disconnect within this class, so dropping a signal connection here needs
// the qualified name.
bool LocalHostJoinViewModel::disconnect() {
    const auto& stored = deps_.settings.settings();
    if (!stored) return false;
    // Copied before the sign-out runs, so the save below starts from the settings as they stood at
    // the call.
    StoreSettings next = *stored;
    if (deps_.signOut) deps_.signOut();
    deps_.session.clearBackendAuthState();
    // Only the connection fields go back; enableKitchenDisplay and kitchenOutputMode stay as they
    // are.
    next.kdsConnectionMode = QStringLiteral("backend");
    next.kdsLocalHostEnabled = false;
    next.kdsHostIp = QString();
    next.kdsPort = 8456;
    deps_.settings.save(next);
    LocalHostSignIn::pinFingerprint(deps_.session, QString());
    emit changed();
    return true;
}

}  // namespace qpos
