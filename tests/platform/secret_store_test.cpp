#include <gtest/gtest.h>

#include <QUuid>

#include "platform/in_memory_secret_store.h"
#include "platform/keychain_secret_store.h"

using namespace qpos;

TEST(SecretStoreTest, InMemoryStore) {
    InMemorySecretStore s;
    EXPECT_FALSE(s.read("a").has_value());
    s.write("a", "secret");
    EXPECT_EQ(s.read("a").value_or(""), "secret");
    s.write("a", "");
    EXPECT_EQ(s.read("a").value_or("x"), "");
    s.remove("a");
    EXPECT_FALSE(s.read("a").has_value());
    EXPECT_FALSE(s.isPersistent());
}

// Works the same whether the machine has a credential store (the values then
// round-trip through it) or not (the store falls back to memory for this run).
TEST(SecretStoreTest, KeychainStoreRoundTripsOrFallsBack) {
    const QString service = QStringLiteral("Quorvel POS test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainSecretStore s(service, 3000);
    const QString k = QStringLiteral("backend_auth_token");
    EXPECT_FALSE(s.read(k).has_value());
    s.write(k, QStringLiteral("tok-123"));
    EXPECT_EQ(s.read(k).value_or(""), "tok-123");
    s.remove(k);
    EXPECT_FALSE(s.read(k).has_value());
    if (s.isPersistent()) {
        // A second store over the same service reads what the first one wrote.
        s.write(k, QStringLiteral("tok-456"));
        KeychainSecretStore other(service, 3000);
        EXPECT_EQ(other.read(k).value_or(""), "tok-456");
        s.remove(k);
    }
}

// Reads started ahead give what a plain read gives, and a value written
// after one was started is what a later read gets.
TEST(SecretStoreTest, KeychainReadsStartedAheadAnswerAsPlainReads) {
    const QString service = QStringLiteral("Quorvel POS test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString k = QStringLiteral("backend_refresh_token");
    KeychainSecretStore s(service, 3000);
    s.readAhead({k});
    EXPECT_FALSE(s.read(k).has_value());
    s.readAhead({k});  // already answered: nothing new is asked
    s.write(k, QStringLiteral("tok-1"));
    EXPECT_EQ(s.read(k).value_or(""), "tok-1");

    KeychainSecretStore other(service, 3000);
    other.readAhead({k});
    other.write(k, QStringLiteral("tok-2"));
    EXPECT_EQ(other.read(k).value_or(""), "tok-2");
    other.remove(k);
    s.remove(k);
    EXPECT_FALSE(other.read(k).has_value());
}
