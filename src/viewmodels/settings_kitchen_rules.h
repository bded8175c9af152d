#pragma once

#include <QString>
#include <optional>

#include "viewmodels/settings_form.h"

namespace qpos::settings_kitchen {

inline constexpr int kDefaultPort = 8456;

// Which parts of the kitchen display section show for the working values:
// the display's options while it is on; the host switch and the port while
// it travels over the local network; then either the running host's box
// (this terminal is the host) or the host address and its test (it joins one).
struct Layout {
    bool options = false;
    bool localNetwork = false;
    bool hostBox = false;
    bool hostAddress = false;
};
Layout layoutFor(const settings_form::SettingsForm& form);

// The host box's lines: "Host IP: " and the running host's address, or
// "Detect after saving" while none runs; "Port: " and the port text, or 8456.
QString hostIpLine(const QString& runningHostIp);
QString portLine(const QString& portText);
// "Certificate: " and the fingerprint the host serves; empty before its first start.
QString fingerprintLine(const QString& fingerprint);

// The field checks of the common save.
inline const QString kSecondsError = QStringLiteral("Enter a valid number of seconds");
inline const QString kPortError = QStringLiteral("Use a port from 1 to 65535.");
// A whole number of seconds above 0.
std::optional<QString> readySecondsError(const QString& text);
// A port that reads as a whole number must lie from 1 to 65535; a text that
// is no number at all is stored as 8456.
std::optional<QString> portError(const QString& text);
// The port a test or a save uses: the whole number typed, else 8456.
int portOf(const QString& text);

// The connection test: what to ask, or the message that stops it first.
struct TestPlan {
    QString host;
    int port = kDefaultPort;
    QString refusal;  // empty: ask the host
};
inline const QString kEnterHostIp = QStringLiteral("Enter the Host Device IP first.");
inline const QString kReached = QStringLiteral("Connected to host successfully.");
inline const QString kUnreachable = QStringLiteral("Unable to reach the host device. Check Wi-Fi, IP, and port.");
TestPlan testPlan(const QString& hostText, const QString& portText);

// The drop-down choices; an empty choice takes the first.
QString connectionModeOrDefault(const QString& choice);
QString outputModeOrDefault(const QString& choice);

}  // namespace qpos::settings_kitchen
