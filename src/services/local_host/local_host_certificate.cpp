/*
 * Supplies the key and certificate a host identifies itself with, either from PEM files in a
 * folder or freshly generated with OpenSSL. loadOrCreate drives the work: read() decides whether
 * the stored pair is usable, and if not, makeSelfSignedPem() builds a new one in memory and
 * writeFile() stores each half. A new pair is then loaded through read() as well, so old and new
 * identities pass the same checks. The fingerprint functions touch no files.
 */
#include "services/local_host/local_host_certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "utils/log_categories.h"

namespace qpos::LocalHostCertificate {

namespace {

const QString kCertificateFile = QStringLiteral("host_certificate.pem");
const QString kKeyFile = QStringLiteral("host_key.pem");

// The deleter is the type of a captureless lambda, so it needs no stored function pointer, and
// every early return below frees its OpenSSL objects.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

// The BIO keeps ownership of the memory behind data, so the bytes are copied to outlive it.
QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, static_cast<qsizetype>(size)) : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    // NewOnly refuses an existing file, so an old one has to go first.
    QFile::remove(path);
    QFile file(path);
    // Created with its permissions, so the key is never readable by others,
    // not even for a moment.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)) return false;
    // Flushing here makes a failed write, such as on a full disk, show up in the result; the
    // partial file is then removed.
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!ok) QFile::remove(path);
    return ok;
}

std::optional<LocalHostIdentity> read(const QString& folder) {
    QFile certFile(QDir(folder).filePath(kCertificateFile));
    QFile keyFile(QDir(folder).filePath(kKeyFile));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return std::nullopt;
    LocalHostIdentity id{QSslCertificate(certFile.readAll(), QSsl::Pem),
                         QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey)};
    // Text that does not parse gives a null object rather than an error, so both halves are
    // checked.
    if (id.certificate.isNull() || id.key.isNull()) return std::nullopt;
    return id;
}

}  // namespace

std::optional<std::pair<QByteArray, QByteArray>> makeSelfSignedPem(const QString& commonName) {
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> cert(X509_new());
    Owned<BIGNUM, BN_free> serial(BN_new());
    if (!key || !cert || !serial) return std::nullopt;
    // The version field counts from zero: 2 means X.509 v3.
    if (X509_set_version(cert.get(), 2) != 1) return std::nullopt;
    // With at most 127 bits the serial's top bit stays clear, so it encodes as a positive number
    // in 16 bytes or fewer.
    if (BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        return std::nullopt;
    // An hour of slack for clients whose clock is a little behind.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 60 * 60))
        return std::nullopt;
    if (X509_set_pubkey(cert.get(), key.get()) != 1) return std::nullopt;
    // This pointer belongs to the certificate: the entry is added in place, and it must not be
    // freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                                   -1, -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), name) != 1)
        return std::nullopt;
    // Signing comes last because the signature covers the fields set above. It returns the
    // signature's size, so success is any positive value, not 1.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return std::nullopt;

    Owned<BIO, BIO_free_all> certBio(BIO_new(BIO_s_mem()));
    Owned<BIO, BIO_free_all> keyBio(BIO_new(BIO_s_mem()));
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    return std::pair{bioBytes(certBio.get()), bioBytes(keyBio.get())};
}

std::optional<LocalHostIdentity> loadOrCreate(const QString& folder) {
    // A new pair has a different fingerprint, which clients that pinned the old one refuse until
    // they join again.
    if (auto existing = read(folder)) return existing;
    if (!QDir().mkpath(folder)) return std::nullopt;
    const auto pem = makeSelfSignedPem(QStringLiteral("Quorvel POS Local Host"));
    if (!pem) {
        qCWarning(lcSync) << "The local host certificate could not be made";
        return std::nullopt;
    }
    const QString keyPath = QDir(folder).filePath(kKeyFile);
    if (!writeFile(keyPath, pem->second, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !writeFile(
            QDir(folder).filePath(kCertificateFile), pem->first,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        qCWarning(lcSync) << "The local host certificate could not be stored";
        return std::nullopt;
    }
    return read(folder);
}

QString fingerprint(const QSslCertificate& certificate) {
    if (certificate.isNull()) return {};
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

QString shortFingerprint(const QString& fingerprint) {
    // For example, "3f2a9c01d4e7b652..." becomes "3F2A 9C01 D4E7 B652"; a shorter text such as
    // "abcdef" gives "ABCD EF", and an empty one stays empty.
    const QString head = fingerprint.left(16).toUpper();
    QString out;
    for (int i = 0; i < head.size(); i += 4) {
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += head.mid(i, 4);
    }
    return out;
}

}  // namespace qpos::LocalHostCertificate
