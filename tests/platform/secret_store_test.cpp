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
