// Where the catalogue's media URLs point, and which of them a joined
// terminal fetches: the host names the address the client reached it at
// (its Host header, else the connection's own address), whatever address it
// found first; a terminal fetches every media path of the host from the host
// and port it pinned, an older host's absolute URL on another address too.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTemporaryDir>

#include "platform/in_memory_secret_store.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/future_wait.h"
#include "utils/clock.h"

namespace qpos {
namespace {

// The body of an HTTP answer, its chunks joined when sent chunked.
QByteArray mediaUrlAnswerBody(const QByteArray& answer) {
    // The first blank line ends the head. An answer that has none yet counts as having no body.
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (end < 0) return {};
    // Header names may come in either case, so the head is lowered for the check below; the body
    // keeps its bytes as sent.
    const QByteArray head = answer.left(end).toLower();
    QByteArray rest = answer.mid(end + 4);
    if (!head.contains("transfer-encoding: chunked")) return rest;
    QByteArray body;
    // Each chunk is a size in hex, a line end, the data and another line end. For "5\r\nhello\r\n"
    // the line end is at 1, the data starts at 1 + 2 = 3, and the next chunk at 1 + 2 + 5 + 2 =
    // 10.
    for (;;) {
        const qsizetype line = rest.indexOf("\r\n");
        // An answer cut off between chunks gives the part that came, so the caller sees it fail as
        // JSON.
        if (line < 0) return body;
        bool ok = false;
        const qsizetype size = rest.left(line).toLongLong(&ok, 16);
        if (!ok || size == 0) return body;
        // A size beyond the bytes received takes only what is there, since mid() stops at the end;
        // the loop then ends for want of a line end.
        body += rest.mid(line + 2, size);
        rest = rest.mid(line + 2 + size + 2);
    }
}

class LocalHostMediaUrlTest : public ::testing::Test {
protected:
    // The repositories and the host below are built from auth, clock and http. Members are made in
    // the order they are declared and destroyed in reverse, so these three must stay above them.
    test::AuthFixture auth;
    FakeClock clock;
    LocalHostHttp http;
    TransactionRepository sales{TransactionRepository::Dependencies{auth.db, &clock}};
    CashierShiftRepository shifts{CashierShiftRepository::Dependencies{
        auth.db, auth.audit, [] { return QStringLiteral("host-device"); }, [] { return QStringLiteral("Host"); }}};
    // The host PC's first adapter is one no terminal here reaches.
    LocalHostNetwork host{LocalHostNetwork::Dependencies{
        *auth.users, clock, QDir(auth.fresh.appData().path()).filePath(QStringLiteral("local_host_identity")),
        &auth.audit, &http, QHostAddress(QHostAddress::LocalHost), [] { return QStringLiteral("10.255.0.9"); }}};
    // Ana's session, opened for the device "till-2"; pictureUrlAsked() sends that same device id
    // beside it.
    QString token;
    // The length is spelled out: one byte for \x89 and nine for "PNG-latte". A lone 0x89 is not
    // valid UTF-8, so a transfer that handled the picture as text would not give these bytes back.
    const QByteArray picture{"\x89PNG-latte", 10};

    void SetUp() override {
        auth.addUser(QStringLiteral("Ana Cruz"), QStringLiteral("ana"), QStringLiteral("cashier"),
                     QStringLiteral("secret-1"), QStringLiteral("4321"));
        LocalHostDataAccess access;
        access.db = &auth.db;
        access.transactions = &sales;
        access.shifts = &shifts;
        access.deviceId = [] { return QStringLiteral("host-device"); };
        host.setDataAccess(access);
        // Nothing may assume a port number: the requests and the expected URLs read the real one
        // from host.server().port().
        host.server().startHost(0);
        ASSERT_TRUE(host.server().isRunning());
        QFile f(QDir(AppDatabase::getWritableAppDataPath(QStringLiteral("product_images")))
                    .filePath(QStringLiteral("latte.png")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(picture);
        // Closing writes out what the file object still buffers, so that the host finds the whole
        // picture when it opens the path.
        f.close();
        // The row holds the picture's path on the host's disk, and its id is the last part of the
        // media path the tests expect, /local/media/product-image/p1.
        auth.db.execute(QStringLiteral("INSERT INTO products (id, name, image_path, unit, cost_price, selling_price, "
                                       "stock_qty, low_stock_level) VALUES ('p1', 'Latte', ?, 'cup', 5, 10, 3, 1)"),
                        {f.fileName()});
        // Last, because the login needs both the cashier's row and the running server. A failed
        // assertion here keeps the test's body from running without a session.
        token = sessionFor(QStringLiteral("till-2"));
        ASSERT_FALSE(token.isEmpty());
    }

    // A cashier's session on the host for this device (one user, one device).
    QString sessionFor(const QString& device, const QString& pin = QStringLiteral("4321")) {
        LocalHostHttp::Request r;
        r.method = "POST";
        r.host = QStringLiteral("127.0.0.1");
        r.port = host.server().port();
        r.path = QStringLiteral("local/auth/login");
        // Read from the running server, so the pin is that of the certificate this host presents.
        r.pin = host.server().certificateFingerprint();
        // Both values go in with one arg() call, so a "%2" inside the PIN would not be replaced
        // again. They are not escaped: neither may hold a quote or a backslash.
        r.jsonBody = QStringLiteral(R"({"pin":"%1","device_id":"%2","device_name":"Till"})").arg(pin, device).toUtf8();
        // An answer without a session falls through the chain as an empty string, which is what
        // SetUp checks for.
        return test::resultOf(http.send(r))
            .object.value(QStringLiteral("session"))
            .toObject()
            .value(QStringLiteral("session_token"))
            .toString();
    }

    // The catalogue's URL of p1's picture, asked with this Host header line
    // ("" sends none, as HTTP/1.0 allows).
    QString pictureUrlAsked(const QByteArray& hostLine) {
        // A bare TLS socket, so that the Host line can be written exactly as a case gives it,
        // malformed or left out.
        QSslSocket socket;
        // With verification on, Qt would break off the handshake over a certificate it cannot
        // trace to a known authority. The pin is not what is tested here.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QByteArray got;
        bool closed = false;
        const QByteArray request = "GET /local/catalog/bootstrap HTTP/1." + QByteArray(hostLine.isEmpty() ? "0" : "1") +
                                   "\r\n" + (hostLine.isEmpty() ? QByteArray() : "Host: " + hostLine + "\r\n") +
                                   "X-Quorvel-Device-Id: till-2\r\nX-Quorvel-Local-Session: " + token.toUtf8() +
                                   "\r\nConnection: close\r\n\r\n";
        // Written only once the handshake is done. The answer arrives in pieces of no fixed size,
        // so readyRead adds to what came before.
        QObject::connect(&socket, &QSslSocket::encrypted, [&] { socket.write(request); });
        QObject::connect(&socket, &QIODevice::readyRead, [&] { got += socket.readAll(); });
        QObject::connect(&socket, &QAbstractSocket::disconnected, [&] { closed = true; });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(host.server().port()));
        // The reply ends with the settings; the host closes once it is idle.
        EXPECT_TRUE(test::waitUntil([&] { return closed || got.contains("\"store_settings\""); }, 10000));
        // The key may arrive before its values, so this waits a little longer for the last chunk
        // or the close. Its result needs no check: a reply still cut short does not parse, and the
        // method then returns the text for a missing URL.
        test::waitUntil([&] { return closed || got.endsWith("0\r\n\r\n"); }, 2000);
        const QJsonObject reply = QJsonDocument::fromJson(mediaUrlAnswerBody(got)).object();
        for (const auto& p : reply.value(QStringLiteral("products")).toArray())
            if (p[QStringLiteral("id")].toString() == QLatin1String("p1"))
                return p[QStringLiteral("image_url")].toString();
        // A text no case expects, so that a failure tells a missing product or a broken reply from
        // a product with an empty URL.
        return QStringLiteral("(no picture URL)");
    }
};

TEST_F(LocalHostMediaUrlTest, TheCatalogueNamesTheAddressTheClientReachedTheHostAt) {
    const QString port = QString::number(host.server().port());
    const QString path = QStringLiteral("/local/media/product-image/p1");
    const struct {
        QByteArray hostLine;
        QString url;
    } cases[] = {
        {"127.0.0.1:" + port.toUtf8(), "https://127.0.0.1:" + port + path},
        {"pos-host.local:" + port.toUtf8(), "https://pos-host.local:" + port + path},
        {"[::1]:" + port.toUtf8(), "https://[::1]:" + port + path},
        // A Host header naming another port or no plain name: the address the
        // connection came in on.
        {"pos-host.local:9", "https://127.0.0.1:" + port + path},
        {"pos-host.local", "https://127.0.0.1:" + port + path},
        {"evil/x:" + port.toUtf8(), "https://127.0.0.1:" + port + path},
        {"", "https://127.0.0.1:" + port + path},
    };
    // Each case opens a connection of its own with the same session; only the Host line differs.
    for (const auto& c : cases) EXPECT_EQ(pictureUrlAsked(c.hostLine), c.url) << c.hostLine.toStdString();
    // The ping still names the address the host found first.
    EXPECT_EQ(host.server().hostIp(), QStringLiteral("10.255.0.9"));
}

// Plays the terminal's side: a second database and session, joined to the fixture's host, import a
// catalogue whose products name their pictures in different ways. Whether a picture was fetched is
// read from the stored image_path.
TEST_F(LocalHostMediaUrlTest, ATerminalFetchesTheHostsMediaPathsFromThePinnedHostOnly) {
    QTemporaryDir dir;
    AppDatabase db(QDir(dir.path()).filePath(QStringLiteral("client.db")));
    db.initialize();
    TransactionRepository clientSales{TransactionRepository::Dependencies{db}};
    InMemorySecretStore secrets;
    SessionService session(secrets, QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
    // The pin goes into the session the import is built with; nothing else here hands the import a
    // fingerprint.
    LocalHostSignIn::pinFingerprint(session, host.server().certificateFingerprint());
    // A second cashier, because Ana's session lives on "till-2" and a user may be logged in on one
    // device only. The login body names no user, so it is her own PIN that picks Bea.
    auth.addUser(QStringLiteral("Bea Reyes"), QStringLiteral("bea"), QStringLiteral("cashier"),
                 QStringLiteral("secret-2"), QStringLiteral("2468"));
    // The session is opened for the id this terminal gives itself, and its expiry is far enough
    // off not to matter.
    session.saveBackendSession(sessionFor(session.getOrCreateDeviceId(), QStringLiteral("2468")),
                               QStringLiteral("2099-01-01T00:00:00.000"));
    const int port = host.server().port();
    const QString appData = dir.path();
    LocalHostCatalogImport import(
        LocalHostCatalogImport::Dependencies{db, clientSales, session, http,
                                             [port] {
                                                 return LocalHostTarget{QStringLiteral("127.0.0.1"), port};
                                             },
                                             [appData] { return appData; }});
    const QString path = QStringLiteral("/local/media/product-image/p1");
    // "first-adapter" and "other-path" share their address and port and differ in the path alone:
    // the path decides whether the host is asked. The addresses written in the URLs are not where
    // the terminal connects.
    const struct {
        const char* id;
        QString address;
        bool fetched;
    } cases[] = {
        {"pinned", QStringLiteral("https://127.0.0.1:%1").arg(port) + path, true},
        // The address an older host found first, and its plain-http form.
        {"first-adapter", QStringLiteral("https://10.255.0.9:%1").arg(port) + path, true},
        {"older-scheme", QStringLiteral("http://10.255.0.9:8456") + path, true},
        {"relative", path, true},
        {"elsewhere", QStringLiteral("https://cdn.example/images/p1.jpg"), false},
        {"other-path", QStringLiteral("https://10.255.0.9:%1/local/products").arg(port), false},
    };
    // The products have ids of their own, yet each fetched address ends in p1, so one picture
    // serves for all the comparisons below.
    QJsonArray products;
    for (const auto& c : cases)
        products.append(QJsonObject{{QStringLiteral("id"), QString::fromLatin1(c.id)},
                                    {QStringLiteral("name"), QString::fromLatin1(c.id)},
                                    {QStringLiteral("image_url"), c.address},
                                    {QStringLiteral("image_path"), c.address}});
    const QJsonObject snapshot{{QStringLiteral("success"), true},
                               {QStringLiteral("categories"), QJsonArray()},
                               {QStringLiteral("brands"), QJsonArray()},
                               {QStringLiteral("products"), products},
                               {QStringLiteral("transactions"), QJsonArray()},
                               {QStringLiteral("store_settings"), QJsonArray()}};
    QObject guard;
    // The fetch has to finish before store() runs, since store() writes the rows and needs the
    // local files' paths by then. The guard must live that long, or the fetch is cancelled.
    test::resultOf(import.fetchMedia(snapshot, &guard));
    import.store(snapshot);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A missing row reads as an empty string, which fails either check below instead of
        // crashing.
        const QString stored =
            db.rawQuery(QStringLiteral("SELECT image_path FROM products WHERE id = ?"), {QString::fromLatin1(c.id)})
                .value(0)
                .value("image_path")
                .toString();
        // An address the terminal does not fetch is stored unchanged, ready to be loaded from
        // where it points.
        if (!c.fetched) {
            EXPECT_EQ(stored, c.address);
            continue;
        }
        // A fetched picture is stored as a file in the terminal's own folder, so its row no longer
        // depends on the host's address.
        EXPECT_TRUE(stored.startsWith(QDir(dir.path()).filePath(LocalHostCatalogImport::kProductFolder)))
            << stored.toStdString();
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes must be the host's own: an error page saved under the picture's name would
        // pass the path check but not this one.
        EXPECT_EQ(f.readAll(), picture);
    }
}

}  // namespace
}  // namespace qpos
