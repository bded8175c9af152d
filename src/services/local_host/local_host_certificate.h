#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <optional>

namespace qpos {

// The local host's TLS identity: a self-signed certificate made on this
// terminal at its first start as host, kept beside the database. Clients pin
// its SHA-256 fingerprint when they join, so no certificate authority is
// involved and a swapped host is refused.
struct LocalHostIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

namespace LocalHostCertificate {

// A new P-256 key and a certificate over it, valid for ten years, as PEM
// texts (certificate, key). None when the crypto library fails.
std::optional<std::pair<QByteArray, QByteArray>> makeSelfSignedPem(const QString& commonName);

// The identity stored in `folder` ("host_certificate.pem", "host_key.pem"),
// made and written first when either file is missing or unreadable. The key
// file is created readable and writable by the user only. None when nothing
// usable could be read or made.
std::optional<LocalHostIdentity> loadOrCreate(const QString& folder);

// The SHA-256 of the certificate's DER form as lower-case hex (64 digits).
QString fingerprint(const QSslCertificate& certificate);
// The first 16 hex digits in groups of four ("3f2a 9c01 ..."), the form both
// ends show so that a person can compare them.
QString shortFingerprint(const QString& fingerprint);

}  // namespace LocalHostCertificate

}  // namespace qpos
