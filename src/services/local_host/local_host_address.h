#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qpos {

struct StoreSettings;

// Where a local-host client reaches its host.
struct LocalHostTarget {
    QString host;
    int port = 8456;
    friend bool operator==(const LocalHostTarget&, const LocalHostTarget&) = default;
};

namespace LocalHostAddress {

// A stored port: an integer, a truncated number or a decimal text; anything
// else 8456.
int readPort(const QVariant& value);
// A typed port field: the trimmed text as an integer, else 8456.
int parsePortField(const QString& text);
// A typed host address reduced to its bare host: the scheme, a port and a
// path are dropped ("http://192.168.1.25:9000/x" gives "192.168.1.25").
QString normalizeHostInput(const QString& text);

// The host of a local-host client read from a stored settings row: mode
// "local_network", the host switch off and a host address set. None on the
// host itself, in mode "backend" or without an address.
std::optional<LocalHostTarget> clientTarget(const QVariantMap& settingsRow);
// The same over loaded settings.
bool isLocalHostClient(const StoreSettings& settings);

}  // namespace LocalHostAddress

}  // namespace qpos
