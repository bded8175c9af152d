#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace qpos {

class LocalHostClient;
class SessionService;
class SettingsViewModel;

// Joining this terminal to a local host, changing its host and leaving it.
// Test and save checks that the host answers, that it shares logins, and
// registers this device, all against the certificate the host showed on the
// first check; only then are the settings saved and that certificate pinned,
// so every later call refuses another one. Every failure is a message and
// changes nothing stored.
class LocalHostJoinViewModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        LocalHostClient& network;
        SettingsViewModel& settings;
        SessionService& session;
        // Signs the current user out before a disconnect.
        std::function<void()> signOut;
    };
    explicit LocalHostJoinViewModel(Dependencies deps, QObject* parent = nullptr);

    // Texts of the join dialog.
    static const QString kEnterHost;
    static const QString kChecking;
    static const QString kNotSharing;
    static const QString kUnableToConnect;
    static const QString kNotFound;
    static const QString kSettingsLoading;
    static const QString kConnected;
    static const QString kDisconnected;
    // Whether a message shows in the error colour.
    static bool isErrorMessage(const QString& message);

    // The stored host address and port for the dialog's fields.
    QString storedHost() const;
    QString storedPort() const;

    // Runs one test and save; none while one runs. joined() follows a save.
    void testAndSave(const QString& hostText, const QString& portText);
    // The dialog closed: a running test still completes but saves nothing.
    void abandon();
    bool isBusy() const { return busy_; }
    QString message() const { return message_; }
    // The first 16 hex digits of the certificate the host showed ("" before).
    QString hostFingerprint() const { return fingerprint_; }

    bool isJoined() const;
    // Leaves the host: signs out, forgets the backend session and the pin,
    // and stores the backend connection mode. False when the settings are absent.
    bool disconnect();

signals:
    void changed();
    void joined();

private:
    void finish(const QString& message);

    Dependencies deps_;
    bool busy_ = false;
    bool abandoned_ = false;
    int run_ = 0;
    QString message_;
    QString fingerprint_;
};

}  // namespace qpos
