/*
 * Starts a real host on the loopback address, sends it requests over HTTPS, and checks both the
 * answers and the rows left in the host's database. The fixture owns the database, repositories
 * and server; SetUp signs in five accounts on five devices and keeps their tokens, and call()
 * sends a request under any pair of them. Tests seed rows straight through the repository or by
 * SQL, then post or read over the network. Those built on JoinedClient add a second database that
 * plays a client terminal, which takes the host's catalogue and stores it. The tests at the end
 * feed the import handwritten products, with no host running. Two orders matter: the host gets its
 * data access before it starts, and a client lists media before it stores a snapshot.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <QTemporaryDir>
#include <functional>
#include "models/cashier_shift.h"
#include "models/order_display_media_item.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "services/app_refresh_controller.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_protocol.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/future_wait.h"
#include "utils/background.h"
#include "utils/clock.h"

namespace qpos {
namespace {

// Builds the three-part map (transaction, items, payment) that storeSale() and the posted bodies
// share. The invoice number and payment id follow from the sale's id, but the line ids do not:
// they default to l1, so two sales kept in one test need different lineIds. createdAt also becomes
// updated_at, so a copy meant to look newer takes a later createdAt or overrides updated_at
// afterwards.
QVariantMap saleMap(const QString& id, const QString& createdAt, const QString& status = QStringLiteral("completed"),
                    const QString& kitchen = QStringLiteral("new"), const QStringList& lineIds = {"l1"}) {
    // Each line is one Latte at 120, while grand_total and the payment stay 120 however many lines
    // are named. A sale with l7 and l8 therefore has lines of 240 and a total of 120, so tests
    // about totals set grand_total themselves.
    QVariantList items;
    for (const QString& line : lineIds)
        items << QVariantMap{{"id", line},    {"transaction_id", id}, {"product_id", "p1"}, {"product_name", "Latte"},
                             {"quantity", 1}, {"price", 120.0},       {"total", 120.0}};
    // Terminal 002 and device till-2 are what SetUp gives the cashier session that call() uses by
    // default. A map left as it is therefore names its own sender; tests about foreign senders
    // replace or remove these two fields.
    return {
        {"transaction", QVariantMap{{"id", id},
                                    {"invoice_number", "INV-" + id},
                                    {"status", status},
                                    {"kitchen_status", kitchen},
                                    {"grand_total", 120.0},
                                    {"created_at", createdAt},
                                    {"updated_at", createdAt},
                                    {"terminal_id", "002"},
                                    {"device_id", "till-2"}}},
        {"items", items},
        {"payment", QVariantMap{{"id", "pay-" + id}, {"transaction_id", id}, {"method", "cash"}, {"amount", 120.0}}}};
}

// Gives QJsonDocument's indented form, which parses to the same values as the compact one.
// Expectations on exact bytes go through recordsAsJsonText() instead.
QByteArray jsonOf(const QVariantMap& map) { return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(); }

// Members are declared in the order they depend on each other: the repositories and the host are
// built from auth's database and users, and the host also from clock, folder and http. C++
// destroys them in reverse, so the host goes before what it was given. Moving a member up or down
// can break either end.
class LocalHostDataRoutesTest : public ::testing::Test {
protected:
    test::AuthFixture auth;
    // Time the test moves by hand. The sales repository and the host share it, so a time stamped
    // by a request changes between two requests only when the test calls advance().
    FakeClock clock;
    LocalHostHttp http;
    QString folder = QDir(auth.fresh.appData().path()).filePath(QStringLiteral("local_host_identity"));
    TransactionRepository transactions{TransactionRepository::Dependencies{auth.db, &clock}};
    // The shift repository's device callback returns the same host-device that SetUp gives the
    // data routes. Tests post records naming that id to check that nothing received is taken for
    // the host's own.
    CashierShiftRepository shifts{CashierShiftRepository::Dependencies{
        auth.db, auth.audit, [] { return QStringLiteral("host-device"); }, [] { return QStringLiteral("Host"); }}};
    // The host's routes get a pointer to it in SetUp. Its revision() is how a test sees that a
    // request announced a change, without any screen being present.
    AppRefreshController refresh;
    // Given the loopback address, which is also the one call() and base() use. It takes the audit
    // and HTTP objects by address, so both must outlive it.
    LocalHostNetwork host{LocalHostNetwork::Dependencies{*auth.users, clock, folder, &auth.audit, &http,
                                                         QHostAddress(QHostAddress::LocalHost),
                                                         [] { return QString(); }}};
    // Each token came from a sign-in on one device: cashier on till-2, kitchen on kds-1, viewer on
    // view-1, the other cashier on till-3 and manager on mgr-1. Tests pass a token together with
    // its own device.
    QString cashierToken, kitchenToken, viewerToken, otherCashierToken, managerToken;
    // A default QDir is the current directory until the last line of SetUp points it at the
    // product_images folder. Files written through it before then would land in the wrong place.
    QDir media;

    // The accounts have different PINs because login() sends a PIN and no user name, so the PIN
    // alone has to pick the account. Every later sign-in in a test needs a PIN not used here, such
    // as 6001 for Ben or 2468 for Bea.
    void SetUp() override {
        auth.addUser(QStringLiteral("Ana Cruz"), QStringLiteral("ana"), QStringLiteral("cashier"),
                     QStringLiteral("secret-1"), QStringLiteral("4321"));
        auth.addUser(QStringLiteral("Ken Cook"), QStringLiteral("ken"), QStringLiteral("kitchen"),
                     QStringLiteral("secret-2"), QStringLiteral("5555"));
        auth.addUser(QStringLiteral("Vic View"), QStringLiteral("vic"), QStringLiteral("viewer"),
                     QStringLiteral("secret-3"), QStringLiteral("7777"));
        auth.addUser(QStringLiteral("Cora Cruz"), QStringLiteral("cora"), QStringLiteral("cashier"),
                     QStringLiteral("secret-5"), QStringLiteral("1357"));
        auth.addUser(QStringLiteral("Mia Manager"), QStringLiteral("mia"), QStringLiteral("manager"),
                     QStringLiteral("secret-6"), QStringLiteral("8642"));
        // Must be filled and handed over before the server starts taking requests. It holds plain
        // pointers into the fixture, which live as long as the host does.
        LocalHostDataAccess access;
        access.db = &auth.db;
        access.transactions = &transactions;
        access.shifts = &shifts;
        access.refresh = &refresh;
        access.may = [](const QString&, const QString& role, const QString& permission) {
            if (permission == QLatin1String("financial.view_sales"))
                return role == QLatin1String("viewer") || role == QLatin1String("manager");
            return permission == QLatin1String("sales.complete") && role == QLatin1String("cashier");
        };
        access.deviceId = [] { return QStringLiteral("host-device"); };
        host.setDataAccess(std::move(access));
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The real
        // number is read back from server().port() wherever an address is built.
        host.server().startHost(0);
        // A fatal failure in SetUp keeps googletest from running the test body, so a host that did
        // not start is reported once here and not as a row of failed requests.
        ASSERT_TRUE(host.server().isRunning());
        // Has to come first among the sign-ins, because the registration below relies on call()'s
        // default token, which is this member. Registering till-2 before any other device is what
        // makes its code 002.
        cashierToken = login(QStringLiteral("4321"), QStringLiteral("till-2"));
        // Ana's till registers as a counter: terminal 002.
        ASSERT_EQ(call("POST", QStringLiteral("local/terminals/register"), QByteArray(R"({"device_name":"Till"})"))
                      .status,
                  200);
        kitchenToken = login(QStringLiteral("5555"), QStringLiteral("kds-1"));
        viewerToken = login(QStringLiteral("7777"), QStringLiteral("view-1"));
        // Till-3 signs in but does not register as a counter here. It therefore has a session and
        // no terminal code, the state from which
        // ADeviceGetsItsTerminalCodeWhenItRegistersAsACounter starts.
        otherCashierToken = login(QStringLiteral("1357"), QStringLiteral("till-3"));
        managerToken = login(QStringLiteral("8642"), QStringLiteral("mgr-1"));
        media = QDir(AppDatabase::getWritableAppDataPath(QStringLiteral("product_images")));
    }

    // Sends one request and waits for its answer. The token default is the mark "*" because a
    // default argument cannot name a non-static member; it is swapped for cashierToken inside. An
    // empty token or device leaves its header out altogether, which is how a request without a
    // session is made, and an absent body stays absent instead of becoming empty text.
    LocalHostAnswer call(const QByteArray& method, const QString& path, const std::optional<QByteArray>& body = {},
                         const QString& device = QStringLiteral("till-2"), const QString& token = QStringLiteral("*")) {
        LocalHostHttp::Request r;
        r.method = method;
        r.host = QStringLiteral("127.0.0.1");
        r.port = host.server().port();
        r.path = path;
        r.jsonBody = body;
        // Takes the fingerprint from the running server, so the client is pinned to the
        // certificate this very host presents. A request sent before the host has started would
        // have neither a port nor a fingerprint to use.
        r.pin = host.server().certificateFingerprint();
        r.timeoutMs = 10000;
        const QString t = token == QLatin1String("*") ? cashierToken : token;
        if (!device.isEmpty()) r.headers << std::pair{QByteArray("X-Quorvel-Device-Id"), device.toUtf8()};
        if (!t.isEmpty()) r.headers << std::pair{QByteArray("X-Quorvel-Local-Session"), t.toUtf8()};
        return test::resultOf(http.send(r));
    }

    // Signs in by PIN and returns the session token. Both headers are left out, since no session
    // exists yet; the device is named in the body instead. A refused sign-in returns an empty
    // text, which call() then treats as no session, so later requests fail with 401 after the
    // failure noted here.
    QString login(const QString& pin, const QString& device) {
        const auto a = call(
            "POST", QStringLiteral("local/auth/login"),
            QStringLiteral(R"({"pin":"%1","device_id":"%2","device_name":"Till"})").arg(pin, device).toUtf8(), {}, {});
        // EXPECT and not ASSERT: a fatal googletest assertion needs a function returning void, and
        // this one returns the token. The same holds for the other helpers and lambdas that return
        // a value.
        EXPECT_EQ(a.status, 200) << a.body.toStdString();
        return a.object.value(QStringLiteral("session")).toObject().value(QStringLiteral("session_token")).toString();
    }

    // Writes the bytes and returns the path to store in the database. The file is closed when f
    // goes out of scope at the return, so the content is on hand for the host by the time the
    // caller uses the path. An existing file of that name is overwritten.
    QString writeFile(const QDir& dir, const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Inserts a product row directly, with a fixed cost of 5, price of 10 and stock of 3. A
    // missing image or variant text is turned into an empty text, because a null QString would
    // stand for NULL; tests that want NULL set it with an UPDATE afterwards.
    void addProduct(const QString& id, const QString& name, const QString& image, const QString& variants = {}) {
        auth.db.execute(
            QStringLiteral("INSERT INTO products (id, name, image_path, variant_images, unit, cost_price, "
                           "selling_price, stock_qty, low_stock_level) VALUES (?, ?, ?, ?, 'pc', 5, 10, 3, 1)"),
            {id, name, image.isEmpty() ? QStringLiteral("") : image,
             variants.isEmpty() ? QStringLiteral("") : variants});
    }

    // Stores a sale through the repository without going over HTTP, so no session, device or role
    // is checked. That makes it possible to seed a sale of another device, such as till-9 or
    // till-3, which a post from till-2 would have refused.
    void storeSale(const QVariantMap& map) {
        transactions.saveTransactionBundleFromRemote(TransactionBundle::fromMap(map));
    }

    // Returns the whole row, or an empty map when there is none, so value() on a missing sale
    // gives a null. Comparing two of these maps, taken before and after a request, notices a
    // change in any column.
    QVariantMap saleRow(const QString& id) {
        const auto rows = auth.db.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {id});
        return rows.isEmpty() ? QVariantMap{} : rows.first();
    }

    // The address the host is expected to write into its answers. The port differs from run to
    // run, so it is worked out when asked and not kept.
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(host.server().port()); }
};

// Each product stands for one case: p 1 has files inside the media folder and an id that needs
// escaping, p2 has only outside addresses, p3 points at a file that is gone, p4 at a real file
// outside the media folder, and p5 names no image at all.
TEST_F(LocalHostDataRoutesTest, TheCatalogRewritesServedFilesToHostUrlsOnly) {
    // The first byte, 0x89, is not valid UTF-8 on its own. Had the host or client passed the
    // content through text, the comparison of the downloaded bytes at the end would fail.
    const QString png = writeFile(media, QStringLiteral("latte.png"), QByteArray("\x89PNG-latte", 10));
    const QString small = writeFile(media, QStringLiteral("small cup.jpg"), "small");
    const QString outside = writeFile(QDir(auth.fresh.appData().path()), QStringLiteral("secret.png"), "secret");
    addProduct(QStringLiteral("p 1"), QStringLiteral("Latte"), png,
               QStringLiteral("Small::%1| Large::https://cdn.example/large.jpg").arg(small));
    addProduct(QStringLiteral("p2"), QStringLiteral("Americano"), QStringLiteral("https://cdn.example/a.jpg"),
               QStringLiteral("Tall::https://cdn.example/t.jpg"));
    addProduct(QStringLiteral("p3"), QStringLiteral("Mocha"), media.filePath(QStringLiteral("deleted.png")));
    addProduct(QStringLiteral("p4"), QStringLiteral("Cortado"), outside);
    addProduct(QStringLiteral("p5"), QStringLiteral("espresso"), QString());
    // Stored later sale first, so the expected order s1, s2 shows that the answer sorts by time
    // and does not follow insertion. The second sale gets line l9 because l1 already belongs to
    // s2.
    storeSale(saleMap(QStringLiteral("s2"), QStringLiteral("2025-01-02T10:00:00.000")));
    storeSale(saleMap(QStringLiteral("s1"), QStringLiteral("2025-01-01T10:00:00.000"), QStringLiteral("completed"),
                      QStringLiteral("new"), {"l9"}));
    // With no settings row the catalogue must still be answered, its store_settings being an empty
    // list.
    auth.db.execute(QStringLiteral("DELETE FROM settings"));

    // Asks under the api/v1 prefix; other tests use /local/catalog/bootstrap for the same content,
    // so both spellings stay covered.
    const auto a = call("GET", QStringLiteral("/api/v1/catalog/bootstrap"));
    ASSERT_EQ(a.status, 200) << a.body.left(400).toStdString();
    ASSERT_TRUE(a.bodyIsObject);
    // Checked on the raw text, because a parsed QJsonObject keeps its keys sorted and would not
    // show the order in which they were sent. The streaming test relies on the same opening.
    EXPECT_TRUE(a.body.startsWith(R"({"success":true,"source":"local_host","exported_at":)"));
    QHash<QString, QJsonObject> products;
    QStringList names;
    for (const auto& v : a.object.value(QStringLiteral("products")).toArray()) {
        products.insert(v[QStringLiteral("id")].toString(), v.toObject());
        names << v[QStringLiteral("name")].toString();
    }
    // The names sort by character code: espresso comes last because a small e (101) is above a
    // capital M (77). A sort that ignores case would put it between Cortado and Latte.
    EXPECT_EQ(names, (QStringList{"Americano", "Cortado", "Latte", "Mocha", "espresso"}));
    const QJsonObject latte = products.value(QStringLiteral("p 1"));
    // The space in the id is sent as %20. Both image_url and image_path carry the host's address,
    // so the path on the host's disk does not reach the client.
    EXPECT_EQ(latte.value(QStringLiteral("image_url")).toString(), base() + "/local/media/product-image/p%201");
    EXPECT_EQ(latte.value(QStringLiteral("image_path")).toString(), base() + "/local/media/product-image/p%201");
    // Once a variant has a file to serve, the list holds just the served ones: Small is rewritten
    // and Large, an outside address, drops out. Product p2 has no variant to serve, and its text
    // is kept whole.
    EXPECT_EQ(latte.value(QStringLiteral("variant_images")).toString(),
              "Small::" + base() + "/local/media/product-variant-image/p%201/Small");
    // Nothing to serve means no image_url key at all, not an empty one. The stored image_path
    // still goes out as it was for p2 and p3, which the checks below confirm.
    for (const char* id : {"p2", "p3", "p4"})
        EXPECT_FALSE(products.value(id).contains(QStringLiteral("image_url"))) << id;
    EXPECT_EQ(products.value("p2").value(QStringLiteral("image_path")).toString(), "https://cdn.example/a.jpg");
    EXPECT_EQ(products.value("p2").value(QStringLiteral("variant_images")).toString(),
              "Tall::https://cdn.example/t.jpg");
    EXPECT_EQ(products.value("p3").value(QStringLiteral("image_path")).toString(), media.filePath("deleted.png"));
    EXPECT_EQ(products.value("p5").value(QStringLiteral("variant_images")).toString(), "");

    QStringList sales;
    // Folds each sale into one text of id, line count and payment, for example s1:1:paid, so a
    // single comparison covers order, completeness and the pieces of each bundle.
    for (const auto& v : a.object.value(QStringLiteral("transactions")).toArray())
        sales << v[QStringLiteral("transaction")][QStringLiteral("id")].toString() + ":" +
                     QString::number(v[QStringLiteral("items")].toArray().size()) +
                     (v[QStringLiteral("payment")].isObject() ? ":paid" : ":unpaid");
    EXPECT_EQ(sales, (QStringList{"s1:1:paid", "s2:1:paid"}));
    EXPECT_EQ(a.object.value(QStringLiteral("store_settings")).toArray(), QJsonArray());

    // The files: served from inside the media folders only, by the stored path.
    const struct {
        // The refused paths each fail for their own reason: no variant named, a variant stored as
        // an outside address, a file that is gone, a file outside the media folder, and an unknown
        // product. Those rows also expect an empty body, so a 404 carries no content.
        QString path;
        int status;
        QByteArray type;
        QByteArray body;
    } files[] = {
        {"/local/media/product-image/p%201", 200, "image/png", QByteArray("\x89PNG-latte", 10)},
        {"/local/media/product-variant-image/p%201/Small", 200, "image/jpeg", "small"},
        {"/local/media/product-variant-image/p%201", 404, {}, {}},
        {"/local/media/product-variant-image/p%201/Large", 404, {}, {}},
        {"/local/media/product-image/p3", 404, {}, {}},
        {"/local/media/product-image/p4", 404, {}, {}},
        {"/local/media/product-image/nothing", 404, {}, {}},
    };
    for (const auto& f : files) {
        const auto got = call("GET", f.path);
        EXPECT_EQ(got.status, f.status) << f.path.toStdString();
        EXPECT_EQ(got.body, f.body) << f.path.toStdString();
    }
}

// The host's settings row leaves in reduced form, and its promotion list has local files turned
// into addresses. The list is JSON text inside a JSON field, so the test parses twice: first the
// answer, then the column.
TEST_F(LocalHostDataRoutesTest, StoreSettingsCarryOnlyWhatAClientUsesWithTheMediaServed) {
    const QDir promo(AppDatabase::getWritableAppDataPath(QStringLiteral("order_display_media")));
    const QString video = writeFile(promo, QStringLiteral("promo.mp4"), "mp4-bytes");
    const QString gif = writeFile(promo, QStringLiteral("sale.gif"), "gif-bytes");
    // The entries mix 1, 0 and true for is_active and leave out media_type once. The last one is
    // inactive and lives at an outside address, so it shows what happens to an entry the host has
    // no file for.
    const QString list = QStringLiteral(R"([{"id":"v1","file_path":"%1","media_type":"video","is_active":1},)"
                                        R"({"id":"g1","file_path":"%2","media_type":"image","is_active":true},)"
                                        R"({"id":"r1","file_path":"https://cdn.example/r.jpg","is_active":0}])")
                             .arg(video, gif);
    auth.db.execute(QStringLiteral("UPDATE settings SET order_display_media = ?, sync_group_key = 'group-secret', "
                                   "api_endpoint = 'https://api.example', store_name = 'Kape Tayo'"),
                    {list});
    const auto a = call("GET", QStringLiteral("/local/catalog/bootstrap"));
    ASSERT_EQ(a.status, 200);
    const QJsonArray settings = a.object.value(QStringLiteral("store_settings")).toArray();
    ASSERT_EQ(settings.size(), 1);
    const QJsonObject row = settings.first().toObject();
    EXPECT_EQ(row.value(QStringLiteral("store_name")).toString(), "Kape Tayo");
    // Goes by the allowed names and not by a list of forbidden ones: a column added to the
    // settings table later fails here if it is sent without being put in clientSettingsColumns().
    for (const QString& key : row.keys())
        EXPECT_TRUE(LocalHostDataRoutes::clientSettingsColumns().contains(key)) << key.toStdString();
    const QJsonArray items =
        QJsonDocument::fromJson(row.value(QStringLiteral("order_display_media")).toString().toUtf8()).array();
    ASSERT_EQ(items.size(), 3);
    QHash<QString, QJsonObject> byId;
    for (const auto& v : items) byId.insert(v[QStringLiteral("id")].toString(), v.toObject());
    EXPECT_EQ(byId.value("v1").value(QStringLiteral("media_url")).toString(),
              base() + "/local/media/order-display-promotion/v1");
    // file_path is overwritten with the same address as media_url, so a client reading either
    // field gets something it can fetch. The entry r1 already has an outside address and is given
    // no media_url.
    EXPECT_EQ(byId.value("v1").value(QStringLiteral("file_path")), byId.value("v1").value(QStringLiteral("media_url")));
    EXPECT_FALSE(byId.value("r1").contains(QStringLiteral("media_url")));
    // Written the way the rest of the system writes lists, read back alike.
    const auto decoded = OrderDisplayMediaItem::decodeList(row.value(QStringLiteral("order_display_media")).toString());
    EXPECT_EQ(decoded.size(), 3);

    const struct {
        const char* path;
        QByteArray body;
    } files[] = {{"/local/media/order-display-promotion/v1", "mp4-bytes"},
                 {"/local/media/order-display-promotion/g1", "gif-bytes"}};
    for (const auto& f : files) {
        const auto got = call("GET", QString::fromLatin1(f.path));
        EXPECT_EQ(got.status, 200) << f.path;
        EXPECT_EQ(got.body, f.body);
    }
}

// Three sales cover the starting points: k1 is paid and new, bill is unpaid but already preparing,
// and void is voided. The kitchen list holds the first two, oldest first, so being unpaid does not
// hide an order while being voided does.
TEST_F(LocalHostDataRoutesTest, KitchenMovesFollowTheKitchenStages) {
    storeSale(saleMap(QStringLiteral("k1"), QStringLiteral("2025-01-01T10:00:00.000")));
    storeSale(saleMap(QStringLiteral("bill"), QStringLiteral("2025-01-01T10:05:00.000"), QStringLiteral("unpaid"),
                      QStringLiteral("preparing"), {"l2"}));
    storeSale(saleMap(QStringLiteral("void"), QStringLiteral("2025-01-01T10:06:00.000"), QStringLiteral("voided"),
                      QStringLiteral("new"), {"l3"}));
    // Reads the list as the kitchen device. It is asked again after a completion to show that a
    // completed order leaves the list.
    const auto orders = [&] {
        QStringList ids;
        const auto a = call("GET", QStringLiteral("/kds/orders"), {}, QStringLiteral("kds-1"), kitchenToken);
        EXPECT_EQ(a.status, 200);
        for (const auto& v : a.object.value(QStringLiteral("orders")).toArray())
            ids << v[QStringLiteral("transaction")][QStringLiteral("id")].toString();
        return ids;
    };
    EXPECT_EQ(orders(), (QStringList{"k1", "bill"}));
    const auto move = [&](const QByteArray& body) {
        return call("POST", QStringLiteral("/kds/status"), body, QStringLiteral("kds-1"), kitchenToken).status;
    };
    // Taken before the move and compared with greater-than, so the test asks for at least one
    // announcement and leaves open how many a single move makes.
    const int before = refresh.revision();
    // The status arrives with a capital and with spaces around it, and is stored as ready. Only
    // the completed stage sets kitchen_completed_at, so it is still null here.
    EXPECT_EQ(move(R"({"transaction_id":"k1","status":" Ready "})"), 200);
    EXPECT_EQ(saleRow("k1").value("kitchen_status").toString(), "ready");
    EXPECT_TRUE(saleRow("k1").value("kitchen_completed_at").isNull());
    EXPECT_GT(refresh.revision(), before);

    EXPECT_EQ(move(R"({"transaction_id":"k1","status":"completed"})"), 200);
    const QString completedAt = saleRow("k1").value("kitchen_completed_at").toString();
    EXPECT_FALSE(completedAt.isEmpty());
    EXPECT_EQ(orders(), QStringList{"bill"});
    // Without this step a rewritten completion time would equal the first one and go unnoticed.
    // Five minutes later the repeated completion is answered with 200, and the time of the first
    // one stands.
    clock.advance(std::chrono::minutes(5));
    EXPECT_EQ(move(R"({"transaction_id":"k1","status":"completed"})"), 200);
    EXPECT_EQ(saleRow("k1").value("kitchen_completed_at").toString(), completedAt);

    // A move without a status counts as new, so bill goes back from preparing. The next requests
    // separate the outcomes: a voided or unknown sale is answered 200 and changes nothing, an id
    // of the wrong type gives 500, and a stage the host does not know gives 400.
    EXPECT_EQ(move(R"({"transaction_id":"bill"})"), 200);
    EXPECT_EQ(saleRow("bill").value("kitchen_status").toString(), "new");
    EXPECT_EQ(move(R"({"transaction_id":"void","status":"ready"})"), 200);
    EXPECT_EQ(saleRow("void").value("kitchen_status").toString(), "new");
    EXPECT_EQ(move(R"({"transaction_id":7,"status":"ready"})"), 500);
    EXPECT_EQ(move(R"({"transaction_id":"bill","status":"served"})"), 400);
    EXPECT_EQ(move(R"({"transaction_id":"missing","status":"ready"})"), 200);
    EXPECT_EQ(call("POST", QStringLiteral("/kds/status"), R"({"transaction_id":"bill","status":"ready"})",
                   QStringLiteral("view-1"), viewerToken)
                  .status,
              403);
    // Bill was last moved to new. The unknown stage and the viewer's attempt at ready came after
    // that, so this one check shows that neither left a trace.
    EXPECT_EQ(saleRow("bill").value("kitchen_status").toString(), "new");
}

// A reply of records as each record's compact QJsonDocument text read back:
// the form the clients have always been sent.
// {"success":true,"<key>":[...]} with each record as QJsonDocument writes it.
QByteArray recordsAsJsonText(const char* key, const QList<QVariantMap>& records) {
    QByteArray out = QByteArray(R"({"success":true,")") + key + "\":[";
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i) out += ',';
        // QJsonObject holds its keys in sorted order and the compact form has no spaces. A host
        // that writes its records in some other way has to match both, as well as the escapes and
        // number forms, to give the same bytes.
        out += QJsonDocument(QJsonObject::fromVariantMap(records.at(i))).toJson(QJsonDocument::Compact);
    }
    return out + "]}";
}

// Compares raw replies with text built from the same records by QJsonDocument. Comparing parsed
// objects would miss differences in escapes, number forms and key order, which are what this test
// is about.
TEST_F(LocalHostDataRoutesTest, KitchenOrdersAndListsKeepTheJsonFormOfTheirRecordsByteForByte) {
    // Awkward texts, amounts whole, fractional, tiny and huge, and empty columns.
    const struct {
        // The amounts probe how numbers are written: 0.1 + 0.2 needs 17 digits
        // (0.30000000000000004), -0.0 has a sign, and 9007199254740994 is 2^53 + 2, beyond the
        // range where a double holds every whole number. The notes add quotes, a backslash,
        // control characters and a four-byte character.
        const char* id;
        const char* notes;
        double total;
    } sales[] = {
        {"j1", "say \"hi\"\\ then\nnext\tline \x01\x1f\x7f", 100.0},
        {"j2", "Ñoño café ☕ 😀", 0.1 + 0.2},
        {"j3", "", 1e17},
        {"j4", "/slash/ </script>", -0.0},
        {"j5", "plain", 12.345},
        {"j6", "tiny", 1e-7},
        {"j7", "unpaid bill", 9007199254740994.0},
    };
    // Gives the sales the minutes 01 to 07, padded to two digits, so their times sort as the table
    // does and no two are equal. The order of the records in the reply is then fixed.
    int minute = 0;
    for (const auto& sale : sales) {
        storeSale(saleMap(QString::fromLatin1(sale.id),
                          QStringLiteral("2025-01-01T10:%1:00.000").arg(++minute, 2, 10, QLatin1Char('0')),
                          QStringLiteral("completed"), QStringLiteral("new"), {QString::fromLatin1(sale.id) + "-l"}));
        // Set by SQL so that the values reach the columns without passing through a bundle first.
        // The subtotal of a third brings in long fractions, for instance 100 / 3, and the two
        // NULLs cover columns without a value.
        auth.db.execute(QStringLiteral("UPDATE transactions SET notes = ?, grand_total = ?, subtotal = ?, "
                                       "customer_name = NULL, kitchen_sent_at = NULL WHERE id = ?"),
                        {QString::fromUtf8(sale.notes), sale.total, sale.total / 3, QString::fromLatin1(sale.id)});
    }
    // Gives one bundle no payment, so the reply is also compared for a record lacking that part.
    auth.db.execute(QStringLiteral("UPDATE transactions SET status = 'unpaid' WHERE id = 'j7'"));
    auth.db.execute(QStringLiteral("DELETE FROM payments WHERE transaction_id = 'j7'"));
    QList<QVariantMap> bundles;
    for (const TransactionBundle& bundle : transactions.getKitchenTransactionBundles()) bundles << bundle.toMap();
    // Guards the comparison below: if the repository returned no orders, an empty list would match
    // an empty reply and prove nothing.
    ASSERT_EQ(bundles.size(), 7);
    const auto orders = call("GET", QStringLiteral("/kds/orders"), {}, QStringLiteral("kds-1"), kitchenToken);
    ASSERT_EQ(orders.status, 200);
    EXPECT_EQ(orders.body, recordsAsJsonText("orders", bundles));
    // Pins one number in plain sight. The column holds 100.0 and the reply says 100, with no
    // decimal point; the comma after it rules out a longer number.
    EXPECT_TRUE(orders.body.contains(R"("grand_total":100,)")) << orders.body.left(600).toStdString();

    addProduct(QStringLiteral("p1"), QStringLiteral("Tab\tand \"quote\" ☕"), QString());
    addProduct(QStringLiteral("p2"), QStringLiteral("Ümlaut"), QString());
    // The second product covers NULL in a text and a time column, a fraction without an exact
    // binary form, and an amount too large for the usual digits. The first one covers a tab,
    // quotes and a symbol in a name.
    auth.db.execute(
        QStringLiteral("UPDATE products SET image_path = NULL, last_markup_at = NULL, "
                       "selling_price = 0.3, cost_price = 1e17 WHERE id = 'p2'"));
    const auto products = call("GET", QStringLiteral("/local/products"));
    ASSERT_EQ(products.status, 200);
    // The expected records come from the same table in the same order by name, so this also fixes
    // the order of the product list.
    EXPECT_EQ(products.body, recordsAsJsonText("products", auth.db.query(QStringLiteral("products"), {}, {}, {},
                                                                         QStringLiteral("name ASC"))));
}

// Runs a series of changes, each starting from the state the one before it left. After each change
// the test polls twice: the first poll must not return the old answer, and the second must give
// the same bytes again.
TEST_F(LocalHostDataRoutesTest, TheKitchenAnswerKeptBetweenPollsIsTheFreshAnswerAfterEveryChange) {
    storeSale(saleMap(QStringLiteral("c1"), QStringLiteral("2025-01-01T10:00:00.000")));
    // A second connection to the same database file. Its writes do not pass through auth.db, so an
    // answer kept on the strength of what that one connection did would miss them.
    AppDatabase other(auth.db.databasePath());
    other.openForWorker();
    const auto move = [&](const char* id, const char* status) {
        const QByteArray body = QStringLiteral(R"({"transaction_id":"%1","status":"%2"})").arg(id, status).toUtf8();
        EXPECT_EQ(call("POST", QStringLiteral("/kds/status"), body, QStringLiteral("kds-1"), kitchenToken).status, 200);
    };
    // Each change moves the answer; the poll after it and the one after that
    // are both the answer written fresh from the database.
    const struct {
        // The order of the entries matters: c2 has to exist before its line is changed, and it is
        // voided by the other connection before the last entry brings it back. An entry put in
        // between must still alter the kitchen list, since the loop requires every change to do
        // so.
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a new order",
         [&] {
             // Uses line l2, since l1 belongs to c1, and a minute later, so the new order follows
             // c1 in the list.
             storeSale(saleMap(QStringLiteral("c2"), QStringLiteral("2025-01-01T10:01:00.000"),
                                   QStringLiteral("completed"), QStringLiteral("new"), {"l2"}));
         }},
        {"a move", [&] { move("c1", "preparing"); }},
        {"a completion", [&] { move("c1", "completed"); }},
        {"a line changed on this connection",
         [&] {
             // Touches the items table alone and leaves the row in transactions as it was. An
             // answer checked only against the sales' own rows would still show a quantity of 1.
             auth.db.execute(QStringLiteral("UPDATE transaction_items SET quantity = 7 WHERE transaction_id = 'c2'"));
         }},
        {"a sale voided by another connection",
         [&] { other.execute(QStringLiteral("UPDATE transactions SET status = 'voided' WHERE id = 'c2'")); }},
        {"an order from another connection",
         [&] {
             other.execute(
                 QStringLiteral("UPDATE transactions SET status = 'completed', kitchen_status = 'new' "
                                "WHERE id = 'c2'"));
         }},
    };
    const auto poll = [&] {
        const auto a = call("GET", QStringLiteral("/kds/orders"), {}, QStringLiteral("kds-1"), kitchenToken);
        EXPECT_EQ(a.status, 200);
        return a.body;
    };
    // The first poll comes before any change, so there is already an answer to keep when the loop
    // starts.
    QByteArray last = poll();
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        QList<QVariantMap> bundles;
        // Built from the repository after the change and before the poll, by the same path that
        // the byte-for-byte test uses. It does not depend on what the host may have kept.
        for (const TransactionBundle& bundle : transactions.getKitchenTransactionBundles()) bundles << bundle.toMap();
        const QByteArray fresh = recordsAsJsonText("orders", bundles);
        const QByteArray first = poll();
        // Makes sure the change was visible at all. If it left the list alone, an outdated answer
        // would pass the comparison with the fresh one.
        EXPECT_NE(first, last);
        EXPECT_EQ(first, fresh);
        EXPECT_EQ(poll(), fresh);
        last = first;
    }
}

// Follows one sale through being received, sent again, and then voided on the host. It also covers
// the senders and contents that are turned away, each time checking the rows as well as the
// status.
TEST_F(LocalHostDataRoutesTest, AReceivedSaleKeepsItsSenderAndNeverRewritesASettledCopy) {
    QVariantMap first = saleMap(QStringLiteral("c1"), QStringLiteral("2025-01-01T10:00:00.000"));
    ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"), jsonOf(first)).status, 200);
    // Same id and same time as the first copy, but other lines. The lines are replaced and not
    // added to: l1 goes, l7 and l8 come, and the count below is 2, not 3.
    QVariantMap second = saleMap(QStringLiteral("c1"), QStringLiteral("2025-01-01T10:00:00.000"),
                                 QStringLiteral("completed"), QStringLiteral("new"), {"l7", "l8"});
    ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"), jsonOf(second)).status, 200);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transactions"), QStringLiteral("id = 'c1'")), 1);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transaction_items"), QStringLiteral("transaction_id = 'c1'")),
              2);
    EXPECT_EQ(saleRow("c1").value("terminal_id").toString(), "002");
    EXPECT_EQ(saleRow("c1").value("device_id").toString(), "till-2");

    // A sale naming no terminal is the sending device's.
    QVariantMap anonymous = saleMap(QStringLiteral("c2"), QStringLiteral("2025-01-01T11:00:00.000"),
                                    QStringLiteral("completed"), QStringLiteral("new"), {"l20"});
    // toMap() hands out a copy, so the altered map has to be put back into the bundle. Without the
    // insert below, the body would still name till-2.
    auto sale = anonymous.value("transaction").toMap();
    sale.remove("terminal_id");
    sale.remove("device_id");
    anonymous.insert("transaction", sale);
    ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"), jsonOf(anonymous)).status, 200);
    EXPECT_EQ(saleRow("c2").value("device_id").toString(), "till-2");

    // Voided here: a later copy that would undo the void is refused and
    // named; the host's copy stays as it is. Z-read: left as it is.
    auth.db.execute(QStringLiteral("UPDATE transactions SET status = 'voided' WHERE id = 'c1'"));
    auth.db.execute(QStringLiteral("UPDATE transactions SET z_reading_id = 'z-1' WHERE id = 'c2'"));
    // Dated a day after the stored copy, so its age cannot be the reason for the refusal. What
    // counts is that voided may not turn back into completed.
    QVariantMap resend = saleMap(QStringLiteral("c1"), QStringLiteral("2025-01-02T10:00:00.000"),
                                 QStringLiteral("completed"), QStringLiteral("new"), {"l30"});
    const auto undone = call("POST", QStringLiteral("/local/transactions"), jsonOf(resend));
    EXPECT_EQ(undone.status, 409);
    EXPECT_EQ(undone.object.value("code").toString(), "SALE_STATUS_REFUSED");
    EXPECT_TRUE(undone.object.value("message").toString().contains("cannot go from \"voided\" to \"completed\""))
        << undone.body.toStdString();
    EXPECT_EQ(saleRow("c1").value("status").toString(), "voided");
    // Line l30 of the refused copy was not stored and l7 and l8 were not removed: the refusal
    // covers the whole bundle, not just its status.
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transaction_items"), QStringLiteral("transaction_id = 'c1'")),
              2);

    // The three refusals come from different checks: a line id that another sale holds gives 409,
    // a session that may not sell gives 403, and no session gives 401. Each sale has an id of its
    // own, so one count afterwards covers them together.
    const struct {
        QVariantMap body;
        QString device, token;
        int status;
    } refused[] = {
        // A line of another sale is not moved over.
        {saleMap(QStringLiteral("c3"), QStringLiteral("2025-01-03T10:00:00.000"), QStringLiteral("completed"),
                 QStringLiteral("new"), {"l7"}),
         QStringLiteral("till-2"), cashierToken, 409},
        {saleMap(QStringLiteral("c4"), QStringLiteral("2025-01-03T10:00:00.000"), QStringLiteral("completed"),
                 QStringLiteral("new"), {"l40"}),
         QStringLiteral("kds-1"), kitchenToken, 403},
        {saleMap(QStringLiteral("c5"), QStringLiteral("2025-01-03T10:00:00.000"), QStringLiteral("completed"),
                 QStringLiteral("new"), {"l50"}),
         QStringLiteral("till-2"), QString(), 401},
    };
    for (const auto& r : refused)
        EXPECT_EQ(call("POST", QStringLiteral("/local/transactions"), jsonOf(r.body), r.device, r.token).status,
                  r.status);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transactions"), QStringLiteral("id IN ('c3','c4','c5')")), 0);
    // Line l7 has to be with c1 still. Counting it by both ids catches the case where the refused
    // sale c3 had taken it along.
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transaction_items"),
                              QStringLiteral("id = 'l7' AND "
                                             "transaction_id = 'c1'")),
              1);

    // Nothing received may pass for this terminal's own sale.
    QVariantMap own = saleMap(QStringLiteral("c6"), QStringLiteral("2025-01-03T10:00:00.000"),
                              QStringLiteral("completed"), QStringLiteral("new"), {"l60"});
    // The body names the host's own device id while the session belongs to till-2. The session
    // decides who the sender is, so the claim is refused with 403.
    auto ownSale = own.value("transaction").toMap();
    ownSale.insert("device_id", "host-device");
    own.insert("transaction", ownSale);
    EXPECT_EQ(call("POST", QStringLiteral("/local/transactions"), jsonOf(own)).status, 403);
}

// The sending session's device is the sale's and the shift's: a session of
// another device never writes them, whatever its body names.
TEST_F(LocalHostDataRoutesTest, ASaleOrShiftIsStoredAsTheSendersAndNeverRewritesAnotherDevicesRecord) {
    // Sends as the second cashier, whose session belongs to till-3. The records below belong to
    // till-2, so each request made through this helper comes from another device than the one that
    // made them.
    const auto tillThree = [&](const QByteArray& path, const QVariantMap& body) {
        return call("POST", QString::fromLatin1(path), jsonOf(body), QStringLiteral("till-3"), otherCashierToken)
            .status;
    };
    ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"),
                   jsonOf(saleMap(QStringLiteral("a1"), QStringLiteral("2025-01-01T10:00:00.000"))))
                  .status,
              200);
    // A closed shift whose figures agree with each other: 500 opening cash and 560 in cash sales
    // give 1060 expected. It is posted by till-2 under its own name and serves as the record to
    // defend.
    CashierShift shift;
    shift.id = QStringLiteral("sh-a");
    shift.cashierName = QStringLiteral("Ana Cruz");
    shift.deviceId = QStringLiteral("till-2");
    shift.status = QStringLiteral("closed");
    shift.openingCash = 500;
    shift.cashSalesTotal = 560;
    shift.expectedCash = 1060;
    shift.openedAt = shift.createdAt = shift.updatedAt = QStringLiteral("2025-01-01T08:00:00.000");
    shift.closedAt = QStringLiteral("2025-01-01T18:00:00.000");
    ASSERT_EQ(call("POST", QStringLiteral("/local/cashier-shifts"), jsonOf(shift.toMap())).status, 200);
    // The state before the forged copies, as full rows and not chosen columns. Items and payments
    // are read ordered by id, so the two lists can be compared as they are.
    const QVariantMap saleBefore = saleRow(QStringLiteral("a1"));
    const auto shiftBefore = auth.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE id = 'sh-a'"));
    const auto rowsBefore = auth.db.rawQuery(QStringLiteral("SELECT * FROM transaction_items ORDER BY id"));
    const auto paymentsBefore = auth.db.rawQuery(QStringLiteral("SELECT * FROM payments ORDER BY id"));

    // A forged copy: grand total 1, changed later, under each device a body may name.
    const auto forgedSale = [](const QString& id, const QString& device) {
        // An empty device removes the key from the sale instead of sending an empty text, so the
        // body really names nobody. The copy is dated a day later, which rules out that it is
        // turned away for being old.
        QVariantMap map = saleMap(id, QStringLiteral("2025-01-02T10:00:00.000"));
        QVariantMap sale = map.value("transaction").toMap();
        sale.insert("grand_total", 1.0);
        if (device.isEmpty())
            sale.remove("device_id");
        else
            sale.insert("device_id", device);
        map.insert("transaction", sale);
        return map;
    };
    const auto forgedShift = [&](const QString& id, const QString& device) {
        // Starts from the accepted shift and changes the id, the device, the cash figures and the
        // update time. Had it been stored, the amounts would read 1 in place of 500, 560 and 1060.
        CashierShift s = shift;
        s.id = id;
        s.deviceId = device;
        s.openingCash = s.cashSalesTotal = s.expectedCash = 1;
        s.updatedAt = QStringLiteral("2025-01-02T08:00:00.000");
        return s.toMap();
    };
    // For both kinds of record the table tries the owner's name, no name and the sender's own name
    // on an existing record, then a new record under the owner's name. All are answered 403, so
    // what the body says about the device does not help.
    const struct {
        const char* name;
        QByteArray path;
        QVariantMap body;
    } refused[] = {
        {"A's sale naming A", "/local/transactions", forgedSale("a1", "till-2")},
        {"A's sale naming no device", "/local/transactions", forgedSale("a1", {})},
        {"A's sale naming the sender", "/local/transactions", forgedSale("a1", "till-3")},
        {"a new sale naming A", "/local/transactions", forgedSale("b-new", "till-2")},
        {"A's shift naming A", "/local/cashier-shifts", forgedShift("sh-a", "till-2")},
        {"A's shift naming no device", "/local/cashier-shifts", forgedShift("sh-a", {})},
        {"A's shift naming the sender", "/local/cashier-shifts", forgedShift("sh-a", "till-3")},
        {"a new shift naming A", "/local/cashier-shifts", forgedShift("sh-new", "till-2")},
    };
    for (const auto& r : refused) EXPECT_EQ(tillThree(r.path, r.body), 403) << r.name;
    EXPECT_EQ(saleRow(QStringLiteral("a1")), saleBefore);
    // A plain check of the figure at stake: the forged copies carried a total of 1, and the sale
    // still stands at 120. The comparisons around it cover the remaining columns, lines and
    // payments.
    EXPECT_DOUBLE_EQ(saleRow(QStringLiteral("a1")).value("grand_total").toDouble(), 120);
    EXPECT_EQ(auth.db.rawQuery(QStringLiteral("SELECT * FROM cashier_shifts WHERE id = 'sh-a'")), shiftBefore);
    EXPECT_EQ(auth.db.rawQuery(QStringLiteral("SELECT * FROM transaction_items ORDER BY id")), rowsBefore);
    EXPECT_EQ(auth.db.rawQuery(QStringLiteral("SELECT * FROM payments ORDER BY id")), paymentsBefore);
    EXPECT_TRUE(saleRow(QStringLiteral("b-new")).isEmpty());
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("cashier_shifts"), QStringLiteral("id = 'sh-new'")), 0);

    // The sender's own records: stored as its device's.
    QVariantMap own = forgedSale("b-own", {});
    // The default line l1 belongs to a1 and would be refused as another sale's line. Dropping the
    // items and the payment leaves just the question of which device the sale is stored under.
    own.insert("items", QVariantList{});
    own.remove("payment");
    EXPECT_EQ(tillThree("/local/transactions", own), 200);
    EXPECT_EQ(saleRow(QStringLiteral("b-own")).value("device_id").toString(), "till-3");
    EXPECT_EQ(tillThree("/local/cashier-shifts", forgedShift("sh-b", {})), 200);
    EXPECT_EQ(auth.db.rawQuery(QStringLiteral("SELECT device_id FROM cashier_shifts WHERE id = 'sh-b'"))
                  .value(0)
                  .value("device_id")
                  .toString(),
              "till-3");
    // A Z-read sale stays as it is, even sent by its own device.
    auth.db.execute(QStringLiteral("UPDATE transactions SET is_locked = 1, z_reading_id = 'z-1' WHERE id = 'a1'"));
    // Read after the lock is set, so the comparison below is against the locked row. The answer's
    // status is not looked at; what matters is that the row stays the same when its own device
    // sends a changed copy.
    const QVariantMap locked = saleRow(QStringLiteral("a1"));
    call("POST", QStringLiteral("/local/transactions"), jsonOf(forgedSale("a1", "till-2")));
    EXPECT_EQ(saleRow(QStringLiteral("a1")), locked);
}

// Who reads what: the shop's cash totals and devices for owner, administrator
// and manager sessions; a kitchen or order display reads the kitchen, its
// media and the catalogue without any sale; the catalogue's sales follow the role.
TEST_F(LocalHostDataRoutesTest, ReadsFollowTheSessionsRole) {
    const QString png = writeFile(media, QStringLiteral("latte.png"), QByteArray("\x89PNG-latte", 10));
    addProduct(QStringLiteral("p1"), QStringLiteral("Latte"), png);
    storeSale(saleMap(QStringLiteral("s-two"), QStringLiteral("2025-01-01T10:00:00.000")));
    // Moves the sale to till-3 and gives it a line of its own. With one sale from each of two
    // devices, a list limited to the caller's device can be told apart from a full one.
    QVariantMap other = saleMap(QStringLiteral("s-three"), QStringLiteral("2025-01-01T11:00:00.000"),
                                QStringLiteral("completed"), QStringLiteral("new"), {"l-three"});
    QVariantMap otherSale = other.value("transaction").toMap();
    otherSale.insert("device_id", "till-3");
    other.insert("transaction", otherSale);
    storeSale(other);

    const QString manager = QStringLiteral("mgr-1"), cashier = QStringLiteral("till-2"),
                  kitchen = QStringLiteral("kds-1"), viewer = QStringLiteral("view-1");
    // Keyed by device name, so a table row needs just the device, and the token that belongs to it
    // is looked up. This keeps each session with the device it was opened on.
    const QHash<QString, QString> tokens{
        {manager, managerToken}, {cashier, cashierToken}, {kitchen, kitchenToken}, {viewer, viewerToken}};
    const struct {
        // The kitchen device is refused the product, category, brand and route lists but gets its
        // orders and a product picture. A cashier gets the product and route lists but neither the
        // shifts nor the device list, which go to the manager.
        const char* path;
        QString device;
        int status;
    } cases[] = {
        {"/local/cashier-shifts", manager, 200},
        {"/local/cashier-shifts", cashier, 403},
        {"/local/cashier-shifts", kitchen, 403},
        {"/local/cashier-shifts", viewer, 403},
        {"/local/devices", manager, 200},
        {"/local/devices", cashier, 403},
        {"/local/devices", kitchen, 403},
        {"/local/products", kitchen, 403},
        {"/local/categories", kitchen, 403},
        {"/local/brands", kitchen, 403},
        {"/local/routes", kitchen, 403},
        {"/local/routes", cashier, 200},
        {"/local/products", cashier, 200},
        {"/kds/orders", kitchen, 200},
        {"/local/media/product-image/p1", kitchen, 200},
    };
    for (const auto& c : cases) {
        const auto a = call("GET", QString::fromLatin1(c.path), {}, c.device, tokens.value(c.device));
        EXPECT_EQ(a.status, c.status) << c.path << " as " << c.device.toStdString();
        if (c.status == 403) {
            // A refusal must not carry any of what it refuses, so the body is searched for a
            // shift's cash field and for the device list's key.
            EXPECT_FALSE(a.body.contains("opening_cash")) << c.path;
            EXPECT_FALSE(a.body.contains("\"devices\"")) << c.path;
        }
    }

    // Manager and viewer hold financial.view_sales and see the sales of both devices. The cashier
    // lacks it and gets the sale of till-2 only, and the kitchen gets none.
    const std::pair<QString, QStringList> catalogues[] = {
        {manager, {"s-two", "s-three"}},
        {viewer, {"s-two", "s-three"}},
        {cashier, {"s-two"}},
        {kitchen, {}},
    };
    for (const auto& [device, expected] : catalogues) {
        const auto a = call("GET", QStringLiteral("/local/catalog/bootstrap"), {}, device, tokens.value(device));
        ASSERT_EQ(a.status, 200) << device.toStdString();
        QStringList sales;
        for (const auto& v : a.object.value(QStringLiteral("transactions")).toArray())
            sales << v[QStringLiteral("transaction")][QStringLiteral("id")].toString();
        EXPECT_EQ(sales, expected) << device.toStdString();
        // The products and the settings row are the same for all four sessions. The role narrows
        // the sales and leaves the rest of the catalogue alone, the kitchen's included.
        EXPECT_EQ(a.object.value(QStringLiteral("products")).toArray().size(), 1) << device.toStdString();
        EXPECT_EQ(a.object.value(QStringLiteral("store_settings")).toArray().size(), 1) << device.toStdString();
    }
}

// A received copy that only carries a correction of the sale (a void, a
// refund, the refund that completes a partly refunded sale) is stored with
// its records; any other change of a paid sale's status is refused and
// named, and stores nothing.
TEST_F(LocalHostDataRoutesTest, ASalesCorrectionReachesTheHostAndNoOtherStatusChangeDoes) {
    // Makes a copy of a sale in a given state. The line id comes from the sale's id, so many sales
    // can live in one test, and the total is set to 112, the limit the refunds are measured
    // against. The refunds key is added only when there are some, so a plain status change has
    // none.
    const auto copyOf = [&](const QString& id, const QString& status, const QString& at,
                            const QVariantList& refunds = {}) {
        QVariantMap m = saleMap(id, QStringLiteral("2025-01-01T10:00:00.000"), status, QStringLiteral("new"),
                                {QStringLiteral("l-") + id});
        auto t = m.value("transaction").toMap();
        t.insert("updated_at", at);
        t.insert("grand_total", 112.0);
        m.insert("transaction", t);
        if (!refunds.isEmpty()) m.insert("refunds", refunds);
        return m;
    };
    // The sale_id in the body is wrong on purpose. The refunds are later found under sale r, so
    // the host files a refund under the sale it arrived with and not under the id it claims.
    const auto refund = [](const QString& id, const QString& reference, double amount) {
        return QVariantMap{{"id", id},
                           {"refund_reference", reference},
                           {"sale_id", "forged"},
                           {"refund_amount", amount},
                           {"refund_method", "Cash"},
                           {"reason", "Spilled"},
                           {"approved_by", "Owner"},
                           {"terminal_id", "till-2"},
                           {"refunded_at", "2025-01-01T11:00:00.000"}};
    };
    // A completed sale may be voided or refunded in part or in full, and a partly refunded one may
    // be refunded fully. The remaining pairs would undo a correction, switch to another kind, or
    // make a paid sale unpaid, and are refused.
    const struct {
        const char* from;
        const char* to;
        int status;
    } cases[] = {
        {"completed", "voided", 200},           {"completed", "partially_refunded", 200},
        {"completed", "refunded", 200},         {"partially_refunded", "refunded", 200},
        {"partially_refunded", "voided", 409},  {"refunded", "completed", 409},
        {"refunded", "partially_refunded", 409}, {"voided", "refunded", 409},
        {"completed", "unpaid", 409},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new sale for each pair, t1 onward, so no case starts from what an earlier one left
        // behind.
        const QString id = QStringLiteral("t%1").arg(++n);
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // The first copy brings the starting status with it. A sale the host does not know yet is
        // accepted as refunded or voided; the rules on status apply from its second copy on.
        ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"),
                       jsonOf(copyOf(id, QString::fromLatin1(c.from), QStringLiteral("2025-01-01T10:05:00.000"))))
                      .status,
                  200);
        const QVariantMap before = saleRow(id);
        const auto a = call("POST", QStringLiteral("/local/transactions"),
                            jsonOf(copyOf(id, QString::fromLatin1(c.to), QStringLiteral("2025-01-01T11:00:00.000"))));
        EXPECT_EQ(a.status, c.status) << a.body.toStdString();
        if (c.status == 200) {
            EXPECT_EQ(saleRow(id).value("status").toString(), QString::fromLatin1(c.to));
        } else {
            EXPECT_EQ(a.object.value("code").toString(), "SALE_STATUS_REFUSED");
            EXPECT_TRUE(a.object.value("message").toString().startsWith("Sale INV-" + id + " was not stored"))
                << a.body.toStdString();
            // Compares the full row, so a refused copy may not even move updated_at, which it
            // carried an hour ahead.
            EXPECT_EQ(saleRow(id), before);
        }
    }

    // Two refunds, each sent with the copy it made: both on the host, each
    // once, the second reference (another terminal's has it) told apart.
    auth.db.ensureCorrectionSchema();
    // Another sale's refund already holds the reference REF-2025-000002. It sets up the clash for
    // r-2 below, whose own id is different.
    auth.db.execute(QStringLiteral(
        "INSERT INTO refund_transactions (id, refund_reference, sale_id, invoice_number, refund_amount, reason, "
        "approved_by, refunded_at) VALUES ('r-other', 'REF-2025-000002', 'elsewhere', 'INV-9', 5, 'x', 'y', '')"));
    const QVariantMap first = refund("r-1", "REF-2025-000001", 50);
    ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"),
                   jsonOf(copyOf("r", "completed", "2025-01-01T10:05:00.000")))
                  .status,
              200);
    ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"),
                   jsonOf(copyOf("r", "partially_refunded", "2025-01-01T11:00:00.000", {first})))
                  .status,
              200);
    // The second copy carries the refund already stored along with the new one: 50 + 62 = 112,
    // exactly the total. So the limit itself is allowed, and r-1 must be recognised by its id and
    // not stored twice.
    const auto both = QVariantList{first, refund("r-2", "REF-2025-000002", 62)};
    ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"),
                   jsonOf(copyOf("r", "refunded", "2025-01-01T12:00:00.000", both)))
                  .status,
              200);
    EXPECT_EQ(saleRow("r").value("status").toString(), "refunded");
    const auto stored = auth.db.rawQuery(QStringLiteral(
        "SELECT id, refund_reference, sale_id, refund_amount FROM refund_transactions WHERE sale_id = 'r' ORDER BY id"));
    ASSERT_EQ(stored.size(), 2);
    // A reference that is free on the host is kept as sent. The one already taken gets the ending
    // -002, so both refunds stay in the table without sharing a reference.
    EXPECT_EQ(stored.at(0).value("refund_reference").toString(), "REF-2025-000001");
    EXPECT_EQ(stored.at(1).value("refund_reference").toString(), "REF-2025-000002-002");
    EXPECT_DOUBLE_EQ(stored.at(0).value("refund_amount").toDouble() + stored.at(1).value("refund_amount").toDouble(),
                     112.0);
    // The same copy again stores nothing more.
    ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"),
                   jsonOf(copyOf("r", "refunded", "2025-01-01T12:00:00.000", both)))
                  .status,
              200);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("refund_transactions"), QStringLiteral("sale_id = 'r'")), 2);

    // Refunds above the sale's total: refused, nothing stored.
    ASSERT_EQ(call("POST", QStringLiteral("/local/transactions"),
                   jsonOf(copyOf("over", "completed", "2025-01-01T10:05:00.000")))
                  .status,
              200);
    const QVariantMap beforeOver = saleRow("over");
    // The refunds come to 100 + 12.01 = 112.01, one hundredth above the total of 112. The change
    // from completed to refunded is allowed as such, so the refusal is due to the amount alone.
    const auto over = call("POST", QStringLiteral("/local/transactions"),
                           jsonOf(copyOf("over", "refunded", "2025-01-01T11:00:00.000",
                                         {refund("o-1", "REF-X-1", 100), refund("o-2", "REF-X-2", 12.01)})));
    EXPECT_EQ(over.status, 409);
    EXPECT_EQ(over.object.value("code").toString(), "REFUND_ABOVE_TOTAL");
    EXPECT_EQ(over.object.value("message").toString(),
              "Sale INV-over was not stored: its refunds come to PHP 112.01, more than its total of PHP 112.00.");
    // The sale keeps its completed status and neither refund is stored, not even the first, which
    // would have fitted the total by itself.
    EXPECT_EQ(saleRow("over"), beforeOver);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("refund_transactions"), QStringLiteral("sale_id = 'over'")), 0);
}

// Numbers issued before each terminal had its own series: a received sale
// whose number another terminal's sale carries is a conflict, never a 500,
// and nothing of it is stored.
TEST_F(LocalHostDataRoutesTest, AnInvoiceNumberAnotherTerminalUsedIsAConflictThatStoresNothing) {
    // Gives device till-9 a terminal row with code 009, so the refusal below can name the terminal
    // that holds the number.
    auth.db.execute(
        QStringLiteral("INSERT INTO terminals (id, name, code, branch_id, device_id, status, created_at, "
                       "updated_at) VALUES ('t-9', 'Bar', '009', 'MAIN', 'till-9', 'active', '', '')"));
    // Stored directly, as a session of till-2 could not post a sale of till-9. Its terminal_id is
    // still the 002 from saleMap() while the message expects 009, so the holder's terminal is
    // found through device_id.
    QVariantMap held = saleMap(QStringLiteral("b1"), QStringLiteral("2025-01-01T09:00:00.000"));
    auto heldSale = held.value("transaction").toMap();
    heldSale.insert("invoice_number", "SI-MAIN-001-0000001");
    heldSale.insert("device_id", "till-9");
    held.insert("transaction", heldSale);
    storeSale(held);

    // Has its own id and its own line la1, and names its real sender. The invoice number is the
    // one thing it shares with b1, so the conflict cannot come from anything else.
    QVariantMap clash = saleMap(QStringLiteral("a1"), QStringLiteral("2025-01-01T10:00:00.000"),
                                QStringLiteral("completed"), QStringLiteral("new"), {"la1"});
    auto clashSale = clash.value("transaction").toMap();
    clashSale.insert("invoice_number", "SI-MAIN-001-0000001");
    clashSale.insert("device_id", "till-2");
    clash.insert("transaction", clashSale);
    const auto a = call("POST", QStringLiteral("/local/transactions"), jsonOf(clash));
    EXPECT_EQ(a.status, 409);
    EXPECT_EQ(a.object.value("code").toString(), "INVOICE_NUMBER_IN_USE");
    EXPECT_EQ(a.object.value("message").toString(),
              "Invoice number SI-MAIN-001-0000001 is already used on the host by a sale of terminal 009; this sale "
              "of terminal 002 was not stored.");
    // The refusal must leave nothing half stored, so the sale, its lines and its payment are
    // counted separately. The last check makes sure the sale that held the number was not taken
    // over.
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transactions"), QStringLiteral("id = 'a1'")), 0);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transaction_items"), QStringLiteral("transaction_id = 'a1'")),
              0);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("payments"), QStringLiteral("transaction_id = 'a1'")), 0);
    EXPECT_EQ(saleRow("b1").value("device_id").toString(), "till-9");
}

// A Z reading's lock reaches the host's copy (a voided copy included), and
// from then on the copy takes no change.
TEST_F(LocalHostDataRoutesTest, AZReadCopyTakesItsLockAndThenNoLaterChange) {
    // Posts successive copies of the one sale v1. The time given becomes updated_at, while
    // created_at is put back to a fixed value so that the copies agree on when the sale was made.
    // The lock fields are left out of an unlocked copy, not sent as zero.
    const auto post = [&](const QString& status, const QString& at, bool locked, double total) {
        QVariantMap m = saleMap(QStringLiteral("v1"), at, status, QStringLiteral("new"), {"lv1"});
        auto t = m.value("transaction").toMap();
        t.insert("created_at", "2025-01-01T10:00:00.000");
        t.insert("grand_total", total);
        t.insert("device_id", "till-2");
        if (locked) {
            t.insert("is_locked", 1);
            t.insert("z_reading_id", "z-7");
        }
        m.insert("transaction", t);
        return call("POST", QStringLiteral("/local/transactions"), jsonOf(m));
    };
    // The sale arrives voided and open, then voided and locked eight hours later. The status does
    // not change between the two, so the second post shows that a lock is taken over by itself.
    ASSERT_EQ(post("voided", "2025-01-01T10:05:00.000", false, 120).status, 200);
    ASSERT_EQ(post("voided", "2025-01-01T18:00:00.000", true, 120).status, 200);
    EXPECT_EQ(saleRow("v1").value("is_locked").toInt(), 1);
    EXPECT_EQ(saleRow("v1").value("z_reading_id").toString(), "z-7");

    // This copy is newer, has no lock, undoes the void and changes the total to 1. On an open sale
    // the step from voided to completed gives SALE_STATUS_REFUSED; the code SALE_LOCKED shows that
    // the lock is looked at first.
    const auto later = post("completed", "2025-01-02T09:00:00.000", false, 1);
    EXPECT_EQ(later.status, 409);
    EXPECT_EQ(later.object.value("code").toString(), "SALE_LOCKED");
    EXPECT_EQ(saleRow("v1").value("status").toString(), "voided");
    EXPECT_DOUBLE_EQ(saleRow("v1").value("grand_total").toDouble(), 120);
    EXPECT_EQ(saleRow("v1").value("z_reading_id").toString(), "z-7");
    // The same copy sent again is simply answered.
    EXPECT_EQ(post("voided", "2025-01-01T18:00:00.000", true, 120).status, 200);
}

// A device gets a terminal code of its own on the host (the host keeps
// "001") when it registers as a counter after its sign-in, never by a
// sign-in alone; the same code whenever it signs in or registers again. The
// host's row goes by the counter's own name, or by its code while the
// counter has none of its own.
TEST_F(LocalHostDataRoutesTest, ADeviceGetsItsTerminalCodeWhenItRegistersAsACounter) {
    auth.addUser(QStringLiteral("Ben"), QStringLiteral("ben"), QStringLiteral("cashier"), QStringLiteral("secret-4"),
                 QStringLiteral("6001"));
    // Returns the terminal code and the session token. A device that has not registered gets no
    // terminal in the answer, and its code comes back as an empty text.
    const auto signIn = [&](const QString& pin, const QString& device, const QString& name) {
        const auto a = call("POST", QStringLiteral("local/auth/login"),
                            QStringLiteral(R"({"pin":"%1","device_id":"%2","device_name":"%3"})")
                                .arg(pin, device, name)
                                .toUtf8(),
                            {}, {});
        EXPECT_EQ(a.status, 200) << a.body.toStdString();
        const QJsonObject t = a.object.value("terminal").toObject();
        EXPECT_TRUE(t.isEmpty() || t.value("branch_code").toString() == "MAIN");
        return std::pair{t.value("terminal_code").toString(),
                         a.object.value("session").toObject().value("session_token").toString()};
    };
    // Returns the status with the code, since a refusal has no terminal and so an empty code. The
    // device goes in as a header and just the name travels in the body.
    const auto registerAs = [&](const QString& device, const QString& token, const QString& name) {
        const auto a = call("POST", QStringLiteral("local/terminals/register"),
                            QStringLiteral(R"({"device_name":"%1"})").arg(name).toUtf8(), device, token);
        return std::pair{a.status, a.object.value("terminal").toObject().value("terminal_code").toString()};
    };
    // Gives an empty text when the device has no row, because value(0) on an empty result is an
    // empty map.
    const auto nameOf = [&](const QString& device) {
        return auth.db.rawQuery(QStringLiteral("SELECT name FROM terminals WHERE device_id = ?"), {device})
            .value(0)
            .value("name")
            .toString();
    };
    // Cora's sign-in on till-3 in the set-up took no code; Ben's takes none either.
    const auto [none, ben] = signIn("6001", "till-3", "POS Device (001)");
    EXPECT_EQ(none, QString());
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("terminals"), QStringLiteral("device_id = 'till-3'")), 0);
    // The host keeps 001 and till-2 took 002 in SetUp, so the next counter gets 003. The name it
    // sends still says 001, which is a generated name and not its own, and the row is named after
    // the new code.
    EXPECT_EQ(registerAs("till-3", ben, "POS Device (001)"), (std::pair{200, QStringLiteral("003")}));
    EXPECT_EQ(nameOf("till-3"), "POS Device (003)");  // not the name it had before it joined
    // After the registration a sign-in alone returns the code, which it did not do before. The
    // device is not given a new one.
    const auto [again, benAgain] = signIn("6001", "till-3", "POS Device (003)");
    EXPECT_EQ(again, "003");
    // The same code again, now with a name of the counter's own, which replaces the generated one.
    // Registering twice thus updates the row, and the count at the end is still 1.
    EXPECT_EQ(registerAs("till-3", benAgain, "Front Counter"), (std::pair{200, QStringLiteral("003")}));
    EXPECT_EQ(nameOf("till-3"), "Front Counter");
    EXPECT_EQ(signIn("4321", "till-2", "Till").first, "002");
    EXPECT_EQ(nameOf("till-2"), "Till");
    // Neither a kitchen screen nor an account that does not sell registers one.
    EXPECT_EQ(registerAs("kds-1", kitchenToken, "Kitchen").first, 403);
    // A manager may do much on the host but has no sales.complete in this fixture, and is refused
    // like the kitchen screen. The count below confirms that no code was used up for either.
    EXPECT_EQ(registerAs("mgr-1", managerToken, "Office").first, 403);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("terminals"), QStringLiteral("device_id IN ('kds-1', 'mgr-1')")),
              0);
    // Without a session nothing registers.
    EXPECT_EQ(registerAs("till-9", QString(), "Till 9").first, 401);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("terminals"), QStringLiteral("device_id = 'till-3'")), 1);
}

// The second post has the same id and keeps the same updatedAt; just the count and the cash total
// differ. A copy that is not newer therefore still replaces the stored one when its own device
// sends it.
TEST_F(LocalHostDataRoutesTest, AShiftPostedTwiceIsOneRowWithTheLastTotals) {
    CashierShift shift;
    shift.id = QStringLiteral("sh-1");
    shift.cashierUserId = QStringLiteral("u-ana");
    shift.cashierName = QStringLiteral("Ana Cruz");
    shift.deviceId = QStringLiteral("till-2");
    shift.deviceName = QStringLiteral("Till 2");
    shift.openingCash = 500;
    shift.openedAt = shift.createdAt = shift.updatedAt = QStringLiteral("2025-01-01T08:00:00.000");
    shift.transactionCount = 3;
    shift.cashSalesTotal = 360;
    ASSERT_EQ(call("POST", QStringLiteral("/local/cashier-shifts"), jsonOf(shift.toMap())).status, 200);
    shift.transactionCount = 4;
    shift.cashSalesTotal = 480;
    ASSERT_EQ(call("POST", QStringLiteral("/local/cashier-shifts"), jsonOf(shift.toMap())).status, 200);
    // Read as the manager, because the cashier who posted the shift gets 403 on this list.
    const auto a = call("GET", QStringLiteral("/local/cashier-shifts"), {}, QStringLiteral("mgr-1"), managerToken);
    ASSERT_EQ(a.status, 200);
    const QJsonArray list = a.object.value(QStringLiteral("shifts")).toArray();
    ASSERT_EQ(list.size(), 1);
    // The figures are those of the second post, 4 sales and 480 in cash, neither the first ones
    // nor a sum of both.
    EXPECT_EQ(list.first()[QStringLiteral("transaction_count")].toInt(), 4);
    EXPECT_EQ(list.first()[QStringLiteral("cash_sales_total")].toDouble(), 480);
    EXPECT_EQ(list.first()[QStringLiteral("device_id")].toString(), "till-2");
    EXPECT_EQ(list.first()[QStringLiteral("sync_status")].toString(), "synced");

    shift.id = QStringLiteral("sh-2");
    // A new id under the host's own device name, sent from till-2, is refused. The next post has a
    // number where closed_at should be a text and gives 500. The count of 1 afterwards shows that
    // neither left a row.
    shift.deviceId = QStringLiteral("host-device");
    EXPECT_EQ(call("POST", QStringLiteral("/local/cashier-shifts"), jsonOf(shift.toMap())).status, 403);
    EXPECT_EQ(call("POST", QStringLiteral("/local/cashier-shifts"), R"({"id":"sh-3","closed_at":5})").status, 500);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("cashier_shifts")), 1);
}

// A client terminal's own database, session and cache folder, joined to the host.
struct JoinedClient {
    // Declared first, so it exists before the database and preferences placed inside it and is
    // removed after they are closed.
    QTemporaryDir dir;
    AppDatabase db{QDir(dir.path()).filePath(QStringLiteral("client.db"))};
    InMemorySecretStore secrets;
    SessionService session{secrets, QDir(dir.path()).filePath(QStringLiteral("prefs.ini"))};
    // Held by pointer because both can be made only in the constructor body: the repository after
    // the database has been initialised, and the import once the repository exists.
    std::unique_ptr<TransactionRepository> transactions;
    std::unique_ptr<LocalHostCatalogImport> import;

    // Prepares the client as one already joined: certificate pinned, session saved, settings
    // pointing at the host. The token may be empty, since tests that make no request need none,
    // and a test can save a real session later.
    JoinedClient(const LocalHostHttp& http, int port, const QString& fingerprint, const QString& token) {
        db.initialize();
        transactions = std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{db});
        LocalHostSignIn::pinFingerprint(session, fingerprint);
        // An expiry far in the future keeps the saved session from running out during a test,
        // which reads the real date.
        session.saveBackendSession(token, QStringLiteral("2099-01-01T00:00:00.000"));
        // The client's own connection settings, which importing the host's settings row must leave
        // alone. enable_pay_later starts at 1 so that a later 0 can only have come from the
        // import.
        db.execute(
            QStringLiteral("UPDATE settings SET kds_connection_mode = 'local_network', kds_host_ip = '127.0.0.1', "
                           "kds_port = ?, kds_local_host_enabled = 0, enable_pay_later = 1"),
            {port});
        // Copied into the callback below, which then holds its own text and does not reach back
        // into this object.
        const QString appData = dir.path();
        import = std::make_unique<LocalHostCatalogImport>(LocalHostCatalogImport::Dependencies{
            db, *transactions, session, http, [port] { return LocalHostTarget{QStringLiteral("127.0.0.1"), port};
    }
    , [appData] { return appData; }});
}  // namespace
// Returns the first settings row, or an empty map when the table has none.
QVariantMap settings() { return db.query(QStringLiteral("settings"), {}, {}, {}, QStringLiteral("rowid"), 1).value(0); }
};  // namespace qpos

// Takes a catalogue from the real host, alters it a little, fetches its media and stores it in a
// second database. It covers what a client keeps as a file, what it leaves as an address, and
// which of its own settings survive.
TEST_F(LocalHostDataRoutesTest, AClientImportsTheCatalogAndCachesTheHostsMediaWithinTheirCaps) {
    const QString png = writeFile(media, QStringLiteral("small.png"), QByteArray("\x89PNG-small", 10));
    // The variant Large names no picture. The client's stored text is expected to hold Small
    // alone, which is why the check below looks for the absence of the separator.
    addProduct(QStringLiteral("p1"), QStringLiteral("Latte"), png, QStringLiteral("Small::%1|Large").arg(png));
    addProduct(QStringLiteral("p2"), QStringLiteral("Tea"), QStringLiteral("/etc/hostname"));
    const QDir promo(AppDatabase::getWritableAppDataPath(QStringLiteral("order_display_media")));
    // The sizes sit on different sides of the caps: the video of 150 MiB is kept as a file, while
    // the image of 20 MiB is not and stays at the host's address. A smaller image would be cached
    // too, and the last branch of the loop below would fail.
    const QString video = writeFile(promo, QStringLiteral("big.mp4"), QByteArray(150LL * 1024 * 1024, 'v'));
    const QString image = writeFile(promo, QStringLiteral("big.jpg"), QByteArray(20LL * 1024 * 1024, 'i'));
    // Gives the host another connection mode and an empty address. If the import copied them, the
    // client would lose its way to the host; the checks on the client's row rest on this
    // difference.
    auth.db.execute(QStringLiteral("UPDATE settings SET order_display_media = ?, "
                                   "enable_restaurant_features = 1, kds_connection_mode = 'backend', kds_host_ip = ''"),
                    {QStringLiteral(R"([{"id":"v1","file_path":"%1","media_type":"video","is_active":1},)"
                                    R"({"id":"i1","file_path":"%2","media_type":"image","is_active":true}])")
                         .arg(video, image)});
    storeSale(saleMap(QStringLiteral("s1"), QStringLiteral("2025-01-01T10:00:00.000")));

    JoinedClient client(http, host.server().port(), host.server().certificateFingerprint(), QString());
    auth.addUser(QStringLiteral("Bea Reyes"), QStringLiteral("bea"), QStringLiteral("cashier"),
                 QStringLiteral("secret-4"), QStringLiteral("2468"));
    // The client signs in under the device id its own session made, as the media requests have to
    // send that id with the token. The joined client was built with an empty token, since the id
    // exists only once the session does.
    client.session.saveBackendSession(login(QStringLiteral("2468"), client.session.getOrCreateDeviceId()),
                                      QStringLiteral("2099-01-01T00:00:00.000"));
    const auto a = call("GET", QStringLiteral("/local/catalog/bootstrap"));
    ASSERT_EQ(a.status, 200);
    QJsonObject snapshot = a.object;
    QJsonArray sales = snapshot.value(QStringLiteral("transactions")).toArray();
    // A sale whose id is blank cannot be stored as a record. The client is expected to pass over
    // it and still store s1, so the count of sales at the end is 1.
    sales.append(
        QJsonObject{{QStringLiteral("transaction"), QJsonObject{{QStringLiteral("id"), QStringLiteral("  ")}}}});
    snapshot.insert(QStringLiteral("transactions"), sales);
    QJsonObject hostRow = snapshot.value(QStringLiteral("store_settings")).toArray().first().toObject();
    // The host's row says null where the client has 1. The client ends up with 0, so a null from
    // the host neither keeps the old value nor stays a null.
    hostRow.insert(QStringLiteral("enable_pay_later"), QJsonValue::Null);
    snapshot.insert(QStringLiteral("store_settings"), QJsonArray{hostRow});
    QObject guard;
    // The media comes first: store() puts the paths of the fetched files in place of the host's
    // addresses. Waiting here makes sure they are on disk by then. The guard object has to live
    // until the result is in.
    test::resultOf(client.import->fetchMedia(snapshot, &guard));
    client.import->store(snapshot);

    const auto products = client.db.query(QStringLiteral("products"), {}, {}, {}, QStringLiteral("id"));
    ASSERT_EQ(products.size(), 2);
    const QString cachedImage = products.at(0).value("image_path").toString();
    // The file lies in the client's own folder and keeps its ending. Its bytes are compared next,
    // so the path is not merely well formed but leads to the picture the host served.
    EXPECT_TRUE(cachedImage.startsWith(QDir(client.dir.path()).filePath(LocalHostCatalogImport::kProductFolder)));
    EXPECT_TRUE(cachedImage.endsWith(QLatin1String(".png")));
    QFile cached(cachedImage);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), QByteArray("\x89PNG-small", 10));
    const QString variants = products.at(0).value("variant_images").toString();
    EXPECT_TRUE(variants.startsWith(QLatin1String("Small::"))) << variants.toStdString();
    EXPECT_FALSE(variants.contains(QLatin1Char('|')));
    EXPECT_TRUE(variants.endsWith(QLatin1String(".png")));
    // A path on the host's disk is no file of this terminal.
    EXPECT_EQ(products.at(1).value("image_path").toString(), QString());

    const QVariantMap row = client.settings();
    EXPECT_EQ(row.value("enable_pay_later").toInt(), 0);
    // The mode and address are the client's own, not the host's backend and empty text, although
    // the rest of the settings row came from the host.
    EXPECT_EQ(row.value("kds_connection_mode").toString(), "local_network");
    EXPECT_EQ(row.value("kds_host_ip").toString(), "127.0.0.1");
    const auto items = OrderDisplayMediaItem::decodeList(row.value("order_display_media").toString());
    ASSERT_EQ(items.size(), 2);
    for (const auto& item : items) {
        if (item.id == QLatin1String("v1")) {
            EXPECT_TRUE(item.filePath.startsWith(client.dir.path())) << item.filePath.toStdString();
            // The full 150 MiB must be there; a download cut short would leave a file at the right
            // path with a smaller size.
            EXPECT_EQ(QFileInfo(item.filePath).size(), 150LL * 1024 * 1024);
        } else {
            EXPECT_TRUE(item.filePath.startsWith(QLatin1String("https://127.0.0.1:"))) << item.filePath.toStdString();
        }
    }
    EXPECT_EQ(test::countRows(client.db, QStringLiteral("transactions")), 1);
    EXPECT_EQ(test::countRows(client.db, QStringLiteral("transaction_items"), QStringLiteral("transaction_id = 's1'")),
              1);
}

// The bootstrap as a joined terminal takes it: sent chunked while it is
// written, the sales stored in batches by the receiver's thread as they
// arrive, the rest of the snapshot kept for the catalogue store.
TEST_F(LocalHostDataRoutesTest, AStreamedBootstrapStoresEverySaleAsItArrives) {
    addProduct(QStringLiteral("p1"), QStringLiteral("Latte"), {});
    // Two full batches and three more sales, so the receiver commits twice on reaching its limit
    // and then has to store an incomplete batch at the end. An even multiple would not cover that
    // last step.
    constexpr int kSales = 2 * LocalHostCatalogReceiver::kSalesPerCommit + 3;
    auth.db.transaction([&] {
        for (int i = 0; i < kSales; ++i) {
            // Padded to four digits, so the ids run s0000, s0001 and so on, and one can be picked
            // out by name below.
            const QString id = QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'));
            storeSale(saleMap(id, QStringLiteral("2025-01-01T10:00:00.000"), QStringLiteral("completed"),
                              QStringLiteral("completed"), {QStringLiteral("l-") + id}));
        }
    });
    JoinedClient client(http, host.server().port(), host.server().certificateFingerprint(), cashierToken);

    // Builds its request by hand because call() has no place for a sink. With a sink, the body
    // goes to the receiver piece by piece instead of being gathered in the answer.
    const auto fetch = [&](const std::shared_ptr<LocalHostCatalogReceiver>& receiver) {
        LocalHostHttp::Request r;
        r.host = QStringLiteral("127.0.0.1");
        r.port = host.server().port();
        r.path = QStringLiteral("local/catalog/bootstrap");
        r.pin = host.server().certificateFingerprint();
        r.timeoutMs = 20000;
        r.headers << std::pair{QByteArray("X-Quorvel-Device-Id"), QByteArray("till-2")}
                  << std::pair{QByteArray("X-Quorvel-Local-Session"), cashierToken.toUtf8()};
        r.sink = receiver;
        return test::resultOf(http.send(r));
    };
    // A receiver takes in one reply; the second fetch below gets a new one.
    auto receiver = client.import->receiver();
    const LocalHostAnswer a = fetch(receiver);
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(a.streamed);
    EXPECT_TRUE(a.body.isEmpty());
    EXPECT_TRUE(receiver->head().startsWith(R"({"success":true,"source":"local_host")"));
    // The reply being complete does not mean the sales are stored, since another thread does that.
    // The counts are read only after this result has come in.
    const auto outcome = test::resultOf(receiver->outcome());
    ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_EQ(outcome.salesStored, kSales);
    // The sales went to the database as they arrived, so they are missing from the remainder,
    // which holds just what the catalogue store needs. That keeps a long sales history from being
    // held as one object.
    EXPECT_FALSE(outcome.rest.contains(QStringLiteral("transactions")));
    EXPECT_EQ(outcome.rest.value(QStringLiteral("products")).toArray().size(), 1);
    EXPECT_EQ(outcome.rest.value(QStringLiteral("store_settings")).toArray().size(), 1);
    EXPECT_EQ(test::countRows(client.db, QStringLiteral("transactions")), kSales);
    EXPECT_EQ(test::countRows(client.db, QStringLiteral("transaction_items")), kSales);
    EXPECT_EQ(test::countRows(client.db, QStringLiteral("payments")), kSales);
    // Looks at one sale from the middle. It exists only if more than 500 were sent, so
    // kSalesPerCommit has to be at least 249 for this check to find its row.
    EXPECT_EQ(client.db.rawQuery(QStringLiteral("SELECT terminal_id, sync_status FROM transactions WHERE id = 's0500'"))
                  .value(0),
              (QVariantMap{{"terminal_id", "002"}, {"sync_status", "synced"}}));
    // The store after a streamed reply commits without waiting for the
    // disk, leaves the connection as it found it, and lets the receiver copy
    // the log into the file.
    const auto setting = [&](const char* name) {
        return client.db.rawQuery(QStringLiteral("PRAGMA ") + QLatin1String(name)).value(0).value(name).toInt();
    };
    const int synchronous = setting("synchronous"), autoCopy = setting("wal_autocheckpoint");
    // SQLite keeps its write-ahead log next to the database under this ending. Its size shows
    // whether the changes are still in the log or have been copied into the main file and the log
    // emptied.
    const QString log = client.db.databasePath() + QStringLiteral("-wal");
    EXPECT_GT(QFileInfo(log).size(), 0);  // held back for the store
    client.import->store(outcome.rest);
    EXPECT_EQ(test::countRows(client.db, QStringLiteral("products")), 1);
    EXPECT_EQ(setting("synchronous"), synchronous);
    EXPECT_EQ(setting("wal_autocheckpoint"), autoCopy);
    QElapsedTimer copied;
    copied.start();
    // Waits for the work left on the pool, the copying of the log included. An empty log in less
    // than kLogCopyWaitMs shows that the copying began on the store's signal.
    workerPool().waitForDone();
    EXPECT_EQ(QFileInfo(log).size(), 0);
    EXPECT_LT(copied.elapsed(), LocalHostCatalogReceiver::kLogCopyWaitMs);  // let go by the store, not by the wait

    // A host that fails in the middle drops the connection: the client never
    // takes the part it got for a whole reply.
    auth.db.execute(QStringLiteral("ALTER TABLE payments RENAME TO payments_away"));
    // With the payments table away, the host fails while it reads the sales, after part of the
    // reply may have gone out. It can no longer change the status then, so closing the connection
    // is what tells the client.
    auto cut = client.import->receiver();
    const LocalHostAnswer failed = fetch(cut);
    // Put back as soon as the request is over, so the host's database is whole again for whatever
    // follows.
    auth.db.execute(QStringLiteral("ALTER TABLE payments_away RENAME TO payments"));
    EXPECT_FALSE(failed.answered());
    EXPECT_EQ(failed.transport, AppError::Transport::ConnectionClosed);
    // The receiver still gives a result, so a waiting caller is not left hanging. It reports
    // failure and an empty remainder, and there is nothing a caller could store by mistake.
    const auto none = test::resultOf(cut->outcome());
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.rest.isEmpty());
}

}  // namespace
}  // namespace qpos

namespace qpos {

// A host product's warranty days that no int holds (a fuzzed catalogue
// sent 1e300) refuse the catalogue under the field's name instead of being
// cast; whole numbers in range are kept.
TEST(LocalHostCatalogProducts, WarrantyDaysOutOfRangeAreRefusedByName) {
    // No host runs in this test. The port and the fingerprint of 64 letters only fill the client's
    // settings, since making a row needs no request.
    LocalHostHttp http;
    JoinedClient client(http, 1, QString(64, QLatin1Char('a')), QString());
    const auto row = [&](const QJsonValue& days) {
        return client.import->productRow(
            QJsonObject{{QStringLiteral("id"), QStringLiteral("p1")}, {QStringLiteral("default_warranty_days"), days}});
    };
    EXPECT_EQ(row(30).value(QStringLiteral("default_warranty_days")).toInt(), 30);
    // A number written as text counts as no value and gives 0, as does null. Only a JSON number is
    // taken for the days.
    EXPECT_EQ(row(QStringLiteral("30")).value(QStringLiteral("default_warranty_days")).toInt(), 0);
    EXPECT_EQ(row(QJsonValue()).value(QStringLiteral("default_warranty_days")).toInt(), 0);
    // 2147483648 is one more than the largest 32-bit int, so it tests the limit itself, while
    // 1e300 in both directions is far outside. Converting such a double to int is undefined in
    // C++, so the range has to be checked before the cast.
    for (const double days : {1e300, -1e300, 2147483648.0}) {
        try {
            row(days);
            // Reached only when the row was made without an exception, which is the failure this
            // loop looks for. The catch then makes sure the message names the field.
            ADD_FAILURE() << days;
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("default_warranty_days"))) << days;
        }
    }
}

}  // namespace qpos

namespace qpos {

// A product that names no media has the same row made on the pool as made
// by the listing, down to a blank text being empty rather than null; one
// that names media has none there.
TEST(LocalHostCatalogProducts, ARowMadeWithoutMediaIsTheListingsRow) {
    LocalHostHttp http;
    JoinedClient client(http, 1, QString(64, QLatin1Char('a')), QString());
    // Each value's type, nullness and text: QVariant's equality takes a
    // null text for an empty one.
    const auto exactly = [](const QVariantMap& row) {
        // A null text shows as name=QString:null: and an empty one as name=QString::, so the two
        // differ here. The map is sorted by key, so both lists come out in the same order and a
        // failure shows the field at fault.
        QStringList out;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            out << QStringLiteral("%1=%2:%3:%4").arg(it.key(), QString::fromLatin1(it.value().typeName()),
                                                      it.value().isNull() ? QStringLiteral("null") : QString(),
                                                      it.value().toString());
        return out;
    };
    // Blank, empty and null picture fields all count as naming no media. The rows also mix in a
    // number as id, numbers sent as text and explicit nulls, where two ways of making a row could
    // easily drift apart.
    const char* plain[] = {
        R"({"id":"p1","name":"Latte","selling_price":95.5,"is_active":false,"stock_qty":"12"})",
        R"({"id":7,"image_url":"  ","image_path":"","variant_images":" "})",
        R"({"id":"p3","image_url":null,"image_path":"   ","unit":null,"has_variants":"1","name":null})",
        R"({"id":"p4","default_warranty_days":30,"variant_options":"S|M","barcode":"4800"})",
    };
    for (const char* text : plain) {
        SCOPED_TRACE(text);
        const QJsonObject p = QJsonDocument::fromJson(text).object();
        // Called on the class and not on the import object, so it needs neither database nor
        // session, which lets it run on pool threads. The same product then goes through
        // productRow(), and the two must agree.
        const auto made = LocalHostCatalogImport::productRowWithoutMedia(p);
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(exactly(*made), exactly(client.import->productRow(p)));
    }
    // One field is enough to rule a product out: an address, a path or a variant list. The empty
    // result tells the caller that the row has to be made where the media is known.
    for (const char* text : {R"({"id":"m1","image_url":"https://127.0.0.1:1/local/media/a.png"})",
                             R"({"id":"m2","image_path":"/photos/a.png"})",
                             R"({"id":"m3","variant_images":"Small::/photos/a.png"})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LocalHostCatalogImport::productRowWithoutMedia(QJsonDocument::fromJson(text).object()));
    }

    // Over several pool slices, a product with media among them: each row
    // is stored for its own product.
    QJsonArray products;
    // Two full slices and three products more, so the last slice is a short one and rows from
    // three slices have to be put together.
    const qsizetype count = 2 * LocalHostCatalogImport::kRowsPerTask + 3;
    for (qsizetype i = 0; i < count; ++i) {
        QJsonObject p{{QStringLiteral("id"), QStringLiteral("p%1").arg(i)},
                      {QStringLiteral("name"), QStringLiteral("Item %1").arg(i)},
                      {QStringLiteral("selling_price"), double(i)}};
        // Puts the product with media second in the middle slice, with plain ones on both sides.
        // If its missing row shifted the others, the products after it would get their neighbours'
        // names and prices.
        if (i == LocalHostCatalogImport::kRowsPerTask + 1) p.insert(QStringLiteral("image_path"), "/photos/a.png");
        products << p;
    }
    const QJsonObject snapshot{{QStringLiteral("products"), products}};
    QObject guard;
    test::resultOf(client.import->fetchMedia(snapshot, &guard));
    client.import->store(snapshot);
    const auto rows = client.db.rawQuery(QStringLiteral("SELECT id, name, selling_price, image_path FROM products"));
    ASSERT_EQ(rows.size(), count);
    // The query gives no order, so each row is judged by its own id: p12 must be called Item 12
    // and cost 12. A row stored under another product's id would show up in both.
    for (const QVariantMap& row : rows) {
        const QString n = row.value("id").toString().mid(1);
        EXPECT_EQ(row.value("name").toString(), QStringLiteral("Item ") + n);
        EXPECT_EQ(row.value("selling_price").toDouble(), n.toDouble());
        EXPECT_EQ(row.value("image_path").toString(), QString());  // a path of the host's disk is never kept
    }
}

// The product rows the media listing made, when it listed nothing to fetch,
// are the rows stored for the same products; other products are made anew.
TEST(LocalHostCatalogProducts, TheListedRowsAreStoredOnlyForTheProductsTheyWereMadeOf) {
    LocalHostHttp http;
    // Builds a new object on each call, so the same products means equal content and not one
    // shared object. The name is the only thing that varies.
    const auto snapshot = [](const QString& name) {
        return QJsonObject{{QStringLiteral("products"),
                            QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("p1")},
                                                   {QStringLiteral("name"), name},
                                                   {QStringLiteral("selling_price"), 95.5}}}}};
    };
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the same products" : "other products");
        // A new client for each round, so rows kept from the first round cannot play a part in the
        // second.
        JoinedClient client(http, 1, QString(64, QLatin1Char('a')), QString());
        QObject guard;
        test::resultOf(client.import->fetchMedia(snapshot(QStringLiteral("Latte")), &guard));
        // In the second round the listing saw Latte and the store is given Mocha under the same id
        // p1. Rows kept by id alone would bring back the old name.
        client.import->store(snapshot(same ? QStringLiteral("Latte") : QStringLiteral("Mocha")));
        const auto products = client.db.query(QStringLiteral("products"), {}, {}, {}, QStringLiteral("id"));
        ASSERT_EQ(products.size(), 1);
        EXPECT_EQ(products.first().value("name").toString(), same ? QStringLiteral("Latte") : QStringLiteral("Mocha"));
        EXPECT_DOUBLE_EQ(products.first().value("selling_price").toDouble(), 95.5);

        // A second store without a listing makes its rows itself.
        client.import->store(snapshot(QStringLiteral("Cortado")));
        // The listing's rows serve one store at most. If they were kept beyond it, this second
        // store would write Latte again in place of Cortado.
        EXPECT_EQ(client.db.query(QStringLiteral("products"), {}, {}, {}, QStringLiteral("id")).first().value("name"),
                  QStringLiteral("Cortado"));
    }
}

}  // namespace qpos
