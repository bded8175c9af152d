#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringDecoder>
#include <functional>
#include <memory>

#include "services/backup_format.h"

namespace qpos::backup {

// Bytes handed on by one stage of a stream (plain text, Base64 text, ...).
using ByteSink = std::function<void(const char* data, qsizetype size)>;

// Standard Base64 with padding, produced piece by piece.
class Base64Encoder {
public:
    explicit Base64Encoder(ByteSink out) : out_(std::move(out)) {}
    void write(const char* data, qsizetype size);
    void finish();

private:
    ByteSink out_;
    QByteArray carry_;
};

// Standard Base64 read piece by piece. Throws AppError (format kind) on a
// character that is not Base64.
class Base64Decoder {
public:
    explicit Base64Decoder(ByteSink out) : out_(std::move(out)) {}
    void write(const char* data, qsizetype size);
    void finish();

private:
    void flush(bool last);
    ByteSink out_;
    QByteArray carry_;
};

// The protected envelope written today: a key derived from the password with
// Argon2id and a random salt, the document sealed with XChaCha20-Poly1305 in
// chunks of 1 MiB under a random nonce. Each chunk authenticates its index and
// whether it is the last, so chunks cannot be dropped, reordered or cut off.
inline constexpr const char* kEnvelopeMethod = "argon2id_xchacha20poly1305_v1";
// The envelope of older versions; still read, never written.
inline constexpr const char* kLegacyEnvelopeMethod = "sha256_xor_v1";

class PayloadEncryptor {
public:
    static constexpr qsizetype kChunkSize = 1 << 20;

    // Derives the key (a fraction of a second, 64 MiB of memory). The password
    // is used exactly as given. Throws AppError when randomness or the
    // derivation fails.
    PayloadEncryptor(const QString& password, ByteSink base64Out);
    ~PayloadEncryptor();

    // The `encryption` member of the envelope: method, key-derivation limits,
    // salt and nonce (Base64).
    ojson header() const;
    void write(const char* data, qsizetype size);
    void finish();

private:
    void sealChunk(const char* data, qsizetype size, bool last);
    struct State;
    std::unique_ptr<State> s_;
};

// The key that opens one protected envelope, made from the password and the
// envelope's `encryption` header. Making it is the costly step of opening a
// backup (Argon2id: a fraction of a second, 64 MiB), so it is made once and
// every read of that file (a preview, the restore's check and import passes)
// uses it. Held in memory only and wiped when the last user lets go of it.
class PayloadKey {
public:
    // Throws sealFailedMessage() for a header out of the accepted limits, and
    // AppError when the derivation fails.
    PayloadKey(const ojson& encryption, const QString& password);
    ~PayloadKey();
    PayloadKey(const PayloadKey&) = delete;
    PayloadKey& operator=(const PayloadKey&) = delete;
    // Whether this key was made for the envelope that `encryption` describes.
    bool fits(const ojson& encryption) const;

private:
    friend class PayloadDecryptor;
    struct State;
    std::unique_ptr<State> s_;
};

// "Backup file is damaged: its protected contents fail their seal check, ...":
// a protected backup changed after it was made.
const QString& sealFailedMessage();

// Opens either envelope piece by piece: Base64 text in, the plain document out.
// Throws AppError "Backup password is invalid." when the first sealed chunk
// does not open (wrong password) or the legacy checksum does not match, and
// sealFailedMessage() when a later chunk fails or the last one is missing.
class PayloadDecryptor {
public:
    PayloadDecryptor(const ojson& encryption, const QString& password, ByteSink plainOut);
    PayloadDecryptor(std::shared_ptr<const PayloadKey> key, ByteSink plainOut);
    ~PayloadDecryptor();
    void writeBase64(const char* data, qsizetype size);
    void finish();

private:
    void onBytes(const char* data, qsizetype size);
    void openChunk(const QByteArray& sealed, bool last);
    struct State;
    std::unique_ptr<State> s_;
};

// The legacy byte transform (its own inverse): byte i XOR SHA-256(password +
// "|" + salt)[i mod 32].
QByteArray legacyXorTransform(const QByteArray& bytes, const QString& password, const QString& salt);

}  // namespace qpos::backup
