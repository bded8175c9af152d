/*
 * Seals a backup document under a password and opens it again as a stream of pieces. On writing,
 * PayloadEncryptor gathers plain bytes into chunks, seals each and sends it through Base64Encoder
 * to the caller's sink; on reading, Base64Decoder feeds PayloadDecryptor, which opens the chunks
 * or undoes the older XOR transform. Decryptors can share one PayloadKey, since each keeps its own
 * position. Both directions build a chunk's nonce and additional data from a running index, so
 * they must count alike. Each stream ends with one finish(), which handles the held-back last
 * piece; output handed on before it returns is not yet confirmed as complete.
 */
#include "services/backup_crypto.h"

#include <sodium.h>

#include <cstring>

#include "utils/app_error.h"

namespace qpos::backup {

namespace {

const QString kPasswordInvalid = QStringLiteral("Backup password is invalid.");
// The first sealed chunk opens with the right key unless the file was
// changed, so its failure reads as a wrong password; only a later chunk (or
// a header out of the limits) shows the file itself was changed.
const QString kDamaged = QStringLiteral(
    "Backup file is damaged: its protected contents fail their seal check, so they were changed after the backup "
    "was made. Use another copy of the backup.");
// Both limits are written into the header and read back from there, so raising them affects new
// backups only, as long as they stay within the reader's maximums below.
constexpr unsigned long long kOpsLimit = 3;
constexpr size_t kMemLimit = 64u * 1024u * 1024u;
// Limits a reader accepts from a file, so a crafted header cannot make the
// derivation take minutes or gigabytes.
constexpr unsigned long long kMaxOpsLimit = 16;
// Eight times the amount used for writing.
constexpr size_t kMaxMemLimit = 512u * 1024u * 1024u;

// sodium_init may be called repeatedly: it answers 1 when already started, and only a negative
// value is a failure.
void requireSodium() {
    if (sodium_init() < 0) throw AppError::plain(QStringLiteral("The encryption library could not start."));
}

// Builds 26 bytes: a 17-byte label, the index as 8 bytes with the lowest first (258 gives 02 01 00
// ...), and the last-chunk flag. They are checked by the seal but not stored, so any change here
// makes existing backups impossible to open.
QByteArray additionalData(quint64 index, bool last) {
    QByteArray ad("qpos-backup-chunk", 17);
    for (int i = 0; i < 8; ++i) ad.append(static_cast<char>((index >> (8 * i)) & 0xff));
    ad.append(last ? '\1' : '\0');
    return ad;
}

// XORs the index into the first 8 bytes of the base nonce: index 0 leaves it unchanged, index 1
// flips one bit of the first byte. Different indexes give different nonces, which the cipher
// requires for chunks sealed under one key.
void chunkNonce(const unsigned char* base, quint64 index, unsigned char* out) {
    std::memcpy(out, base, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    for (int i = 0; i < 8; ++i) out[i] ^= static_cast<unsigned char>((index >> (8 * i)) & 0xff);
}

// The same password, salt and limits must give the same key when the backup is opened, so the
// password's UTF-8 bytes go in unchanged. The caller provides room for a full cipher key.
void deriveKey(const QString& password, const unsigned char* salt, unsigned long long ops, size_t mem,
               unsigned char* key) {
    const QByteArray pw = password.toUtf8();
    if (crypto_pwhash(key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES, pw.constData(),
                      static_cast<unsigned long long>(pw.size()), salt, ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError::plain(QStringLiteral("Not enough memory to protect the backup."));
}

QByteArray b64(const unsigned char* data, size_t n) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n)).toBase64();
}

}  // namespace

// Encodes only whole groups of 3 bytes, because padding may stand only at the very end. With 4
// bytes carried, 3 become 4 characters and 1 waits for the next call.
void Base64Encoder::write(const char* data, qsizetype size) {
    if (size <= 0) return;
    carry_.append(data, size);
    const qsizetype whole = carry_.size() - carry_.size() % 3;
    if (whole == 0) return;
    const QByteArray text = QByteArray::fromRawData(carry_.constData(), whole).toBase64();
    out_(text.constData(), text.size());
    carry_.remove(0, whole);
}

// The 1 or 2 bytes left over get the padding; a single byte becomes two characters and "==". A
// second call writes nothing, as the carry is empty.
void Base64Encoder::finish() {
    if (!carry_.isEmpty()) {
        const QByteArray text = carry_.toBase64();
        out_(text.constData(), text.size());
        carry_.clear();
    }
}

// Collects small pieces until 4096 characters are there, so the decoder and the sink behind it are
// not run for each tiny write.
void Base64Decoder::write(const char* data, qsizetype size) {
    carry_.append(data, size);
    if (carry_.size() >= 4096) flush(false);
}

// Before the end only whole groups of 4 are decoded: of 4098 characters, 4096 give 3072 bytes and
// 2 stay. The last call takes everything that is left.
void Base64Decoder::flush(bool last) {
    const qsizetype whole = last ? carry_.size() : carry_.size() - carry_.size() % 4;
    if (whole == 0) return;
    // Without the abort option Qt would skip characters that are not Base64 and return shifted
    // bytes.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(carry_.constData(), whole),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw AppError::format(QStringLiteral("Invalid Base64 text in the backup payload."));
    // Cut before the sink runs, so text already decoded is not decoded again if the sink throws;
    // the decoded bytes are a separate copy.
    carry_.remove(0, whole);
    out_(decoded.decoded.constData(), decoded.decoded.size());
}

void Base64Decoder::finish() { flush(true); }

// Works on a whole array at once; PayloadDecryptor::onBytes applies the same transform piece by
// piece.
QByteArray legacyXorTransform(const QByteArray& bytes, const QString& password, const QString& salt) {
    const QByteArray key =
        QCryptographicHash::hash((password + QLatin1Char('|') + salt).toUtf8(), QCryptographicHash::Sha256);
    QByteArray out = bytes;
    for (qsizetype i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % 32]);
    return out;
}

struct PayloadEncryptor::State {
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    unsigned char salt[crypto_pwhash_SALTBYTES];
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    // Number of chunks sealed so far; it feeds both the nonce and the additional data of the next
    // one.
    quint64 index = 0;
    // Plain bytes not yet sealed; after a write at most one full chunk remains.
    QByteArray buffer;
    Base64Encoder encoder;
    explicit State(ByteSink out) : encoder(std::move(out)) {}
    // sodium_memzero is used because a compiler may drop a plain memset on memory that is about to
    // be freed.
    ~State() { sodium_memzero(key, sizeof key); }
};

PayloadEncryptor::PayloadEncryptor(const QString& password, ByteSink base64Out)
    : s_(std::make_unique<State>(std::move(base64Out))) {
    // Must come before the random bytes and the key derivation, which need the library started.
    requireSodium();
    // Fresh salt and nonce for each encryptor, so two backups with the same password do not share
    // a key.
    randombytes_buf(s_->salt, sizeof s_->salt);
    randombytes_buf(s_->nonce, sizeof s_->nonce);
    deriveKey(password, s_->salt, kOpsLimit, kMemLimit, s_->key);
}

PayloadEncryptor::~PayloadEncryptor() = default;

// Salt and nonce are fixed by the constructor, so this can be called before, during or after
// writing. chunk_size counts plain bytes, without the seal's tag.
ojson PayloadEncryptor::header() const {
    ojson h = ojson::object();
    h["method"] = kEnvelopeMethod;
    h["kdf"] = "argon2id13";
    h["opslimit"] = kOpsLimit;
    h["memlimit"] = kMemLimit;
    h["salt"] = b64(s_->salt, sizeof s_->salt).toStdString();
    h["nonce"] = b64(s_->nonce, sizeof s_->nonce).toStdString();
    h["chunk_size"] = kChunkSize;
    return h;
}

void PayloadEncryptor::write(const char* data, qsizetype size) {
    s_->buffer.append(data, size);
    // Strictly greater, so a full chunk is held back: it may be the last, and only finish() knows.
    // A document of exactly 1 MiB becomes one chunk marked last; one byte more makes two.
    while (s_->buffer.size() > kChunkSize) {
        sealChunk(s_->buffer.constData(), kChunkSize, false);
        s_->buffer.remove(0, kChunkSize);
    }
}

// Seals even an empty buffer, so an empty document still yields one chunk holding only its tag,
// and the reader always has a last chunk to check. The encoder ends after it, to pad the final
// bytes.
void PayloadEncryptor::finish() {
    sealChunk(s_->buffer.constData(), s_->buffer.size(), true);
    s_->buffer.clear();
    s_->encoder.finish();
}

void PayloadEncryptor::sealChunk(const char* data, qsizetype size, bool last) {
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    chunkNonce(s_->nonce, s_->index, nonce);
    const QByteArray ad = additionalData(s_->index, last);
    // The sealed form is longer than the plain one by the authentication tag.
    QByteArray sealed(size + crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long sealedLen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(sealed.data()), &sealedLen, reinterpret_cast<const unsigned char*>(data),
        static_cast<unsigned long long>(size), reinterpret_cast<const unsigned char*>(ad.constData()),
        static_cast<unsigned long long>(ad.size()), nullptr, nonce, s_->key);
    s_->encoder.write(sealed.constData(), static_cast<qsizetype>(sealedLen));
    // Raised only after use, so the next chunk gets a nonce of its own.
    ++s_->index;
}

// Holds one of two sets, chosen by legacy: the XOR key and checksum, or the cipher key, nonce and
// chunk size.
struct PayloadKey::State {
    // Kept whole so that fits() can compare it with another envelope.
    ojson header;
    bool legacy = false;
    QByteArray legacyKey;
    QString storedChecksum;
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES] = {};
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {};
    qsizetype chunkSize = PayloadEncryptor::kChunkSize;
    ~State() {
        sodium_memzero(key, sizeof key);
        if (!legacyKey.isEmpty()) sodium_memzero(legacyKey.data(), static_cast<size_t>(legacyKey.size()));
    }
};

PayloadKey::PayloadKey(const ojson& encryption, const QString& password) : s_(std::make_unique<State>()) {
    s_->header = encryption;
    // Reads a header member without throwing: a missing or null member, or a header that is no
    // object, gives an empty text, and other types give their JSON text.
    auto text = [&](const char* key) {
        if (!encryption.is_object() || !encryption.contains(key)) return QString();
        const ojson& v = encryption.at(key);
        return v.is_string() ? qstr(v.get_ref<const std::string&>()) : (v.is_null() ? QString() : qstr(v.dump()));
    };
    const QString method = text("method");
    if (method == QLatin1String(kEnvelopeMethod)) {
        requireSodium();
        const QByteArray salt = QByteArray::fromBase64(text("salt").toLatin1());
        const QByteArray nonce = QByteArray::fromBase64(text("nonce").toLatin1());
        const auto ops = readInt(encryption.value("opslimit", ojson()));
        const auto mem = readInt(encryption.value("memlimit", ojson()));
        const auto chunk = readInt(encryption.value("chunk_size", ojson()));
        // Checked before use because the copy and the derivation below read fixed lengths from
        // nonce and salt. The lower bounds also reject negative numbers before they are cast to
        // unsigned types; 8192 bytes is the least memory libsodium's Argon2id accepts.
        if (salt.size() != crypto_pwhash_SALTBYTES || nonce.size() != crypto_aead_xchacha20poly1305_ietf_NPUBBYTES ||
            !ops || !mem || !chunk || *ops < 1 || static_cast<unsigned long long>(*ops) > kMaxOpsLimit || *mem < 8192 ||
            static_cast<size_t>(*mem) > kMaxMemLimit || *chunk < 1 || *chunk > (64 << 20))
            throw AppError::state(kDamaged);
        std::memcpy(s_->nonce, nonce.constData(), sizeof s_->nonce);
        s_->chunkSize = static_cast<qsizetype>(*chunk);
        deriveKey(password, reinterpret_cast<const unsigned char*>(salt.constData()),
                  static_cast<unsigned long long>(*ops), static_cast<size_t>(*mem), s_->key);
    } else {
        // Files of older versions name "sha256_xor_v1" (or nothing).
        s_->legacy = true;
        s_->legacyKey =
            QCryptographicHash::hash((password + QLatin1Char('|') + text("salt")).toUtf8(), QCryptographicHash::Sha256);
        s_->storedChecksum = text("checksum");
    }
}

PayloadKey::~PayloadKey() = default;

// Compares headers only and knows nothing of the password. A backup made anew has another salt, so
// an older key does not fit it.
bool PayloadKey::fits(const ojson& encryption) const { return s_->header == encryption; }

const QString& sealFailedMessage() { return kDamaged; }

struct PayloadDecryptor::State {
    std::shared_ptr<const PayloadKey> key;
    // Points into the object that key holds; the shared pointer keeps it alive for as long as this
    // decryptor.
    const PayloadKey::State* k = nullptr;
    // Legacy transform.
    qint64 position = 0;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    // Keeps its state between pieces, so a character split over two of them is not taken for an
    // error.
    QStringDecoder utf8{QStringDecoder::Utf8};
    // Sealed chunks.
    quint64 index = 0;
    QByteArray buffer;
    ByteSink plainOut;
    std::unique_ptr<Base64Decoder> decoder;
};

// Makes a key for this decryptor alone, so the full derivation runs on each call; the other
// constructor reuses one.
PayloadDecryptor::PayloadDecryptor(const ojson& encryption, const QString& password, ByteSink plainOut)
    : PayloadDecryptor(std::make_shared<const PayloadKey>(encryption, password), std::move(plainOut)) {}

PayloadDecryptor::PayloadDecryptor(std::shared_ptr<const PayloadKey> key, ByteSink plainOut)
    : s_(std::make_unique<State>()) {
    s_->key = std::move(key);
    s_->k = s_->key->s_.get();
    s_->plainOut = std::move(plainOut);
    s_->decoder = std::make_unique<Base64Decoder>([this](const char* d, qsizetype n) { onBytes(d, n); });
}

PayloadDecryptor::~PayloadDecryptor() = default;

void PayloadDecryptor::writeBase64(const char* data, qsizetype size) { s_->decoder->write(data, size); }

void PayloadDecryptor::onBytes(const char* data, qsizetype size) {
    if (s_->k->legacy) {
        QByteArray plain(data, size);
        // The position runs on across pieces: after a first piece of 40 bytes, the next byte uses
        // key byte 40 % 32 = 8.
        for (qsizetype i = 0; i < plain.size(); ++i, ++s_->position)
            plain[i] = static_cast<char>(plain[i] ^ s_->k->legacyKey[static_cast<qsizetype>(s_->position % 32)]);
        // The checksum covers the plain bytes, so it is fed after the transform.
        s_->hash.addData(plain);
        (void)s_->utf8.decode(plain);
        // A wrong password usually turns text into invalid UTF-8, which stops the read early,
        // before the checksum is known.
        if (s_->utf8.hasError()) throw AppError::state(kPasswordInvalid);
        s_->plainOut(plain.constData(), plain.size());
        return;
    }
    s_->buffer.append(data, size);
    const qsizetype sealedSize = s_->k->chunkSize + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // Holds back one full sealed chunk, just as the writer does, since it may be the last and must
    // then be opened with the last flag.
    while (s_->buffer.size() > sealedSize) {
        openChunk(s_->buffer.left(sealedSize), false);
        s_->buffer.remove(0, sealedSize);
    }
}

void PayloadDecryptor::openChunk(const QByteArray& sealed, bool last) {
    // Keeps the plain size below from going negative. An empty payload arrives here from finish()
    // with index 0 and reads as a wrong password.
    if (sealed.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES)
        throw AppError::state(s_->index == 0 ? kPasswordInvalid : kDamaged);
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    chunkNonce(s_->k->nonce, s_->index, nonce);
    const QByteArray ad = additionalData(s_->index, last);
    QByteArray plain(sealed.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long plainLen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLen, nullptr,
            reinterpret_cast<const unsigned char*>(sealed.constData()), static_cast<unsigned long long>(sealed.size()),
            reinterpret_cast<const unsigned char*>(ad.constData()), static_cast<unsigned long long>(ad.size()), nonce,
            s_->k->key) != 0) {
        // The first chunk opens with the right key unless the file was
        // changed; a later one only fails when the file was changed.
        throw AppError::state(s_->index == 0 ? kPasswordInvalid : kDamaged);
    }
    ++s_->index;
    // Reached only when the seal matched, so no bytes of a failing chunk are handed on.
    s_->plainOut(plain.constData(), static_cast<qsizetype>(plainLen));
}

void PayloadDecryptor::finish() {
    // Must come first: it may still push decoded bytes through onBytes, which belong to the
    // checksum or the last chunk.
    s_->decoder->finish();
    if (s_->k->legacy) {
        (void)s_->utf8.decode(QByteArray());
        if (s_->utf8.hasError()) throw AppError::state(kPasswordInvalid);
        const QString digest = QString::fromLatin1(s_->hash.result().toHex());
        // The comparison is exact and toHex writes lower-case digits; an empty stored checksum
        // skips it.
        if (!s_->k->storedChecksum.isEmpty() && s_->k->storedChecksum != digest)
            throw AppError::state(kPasswordInvalid);
        return;
    }
    // If the file was cut at a chunk border, the chunk held here was sealed without the last flag
    // and fails to open.
    openChunk(s_->buffer, true);
    s_->buffer.clear();
}

}  // namespace qpos::backup
