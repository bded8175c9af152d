/*
 * Checks that saves made locally reach the backend as change requests, and that a failed or
 * skipped send leaves the save untouched. Saves go through repositories into ChangePush, which
 * queues them and sends them later from the event loop to a loopback backend that records each
 * request. A test therefore saves first, waits until the queue is idle, and only then reads
 * requests, table rows or log lines. Other tests call the payload builder and the shared token
 * refresh directly. The last ones give ChangePush a small bound to check folding, dropping and
 * counting.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "repositories/customer_repository.h"
#include "repositories/product_repository.h"
#include "services/customer_ledger_service.h"
#include "services/sync/change_push.h"
#include "services/sync/product_payload.h"
#include "services/sync/sync_push_request.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/log_capture.h"
#include "support/sync_rig.h"
#include "support/table_rows.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

using Reply = LoopbackBackend::Reply;

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// The base class is built first and supplies db, api, access, session, contexts and backend to the
// members here. The repositories are given pointers to push and user, so they are declared after
// them and destroyed before them.
struct ChangeRig : test::SyncRig {
    test::FakeAuditTrail audit{db()};
    test::FakePermissions user;
    ProductImageStore images;
    ChangePush push{{db(), api, access, session, contexts}};
    std::unique_ptr<ProductRepository> products;
    CustomerLedgerService ledger{CustomerLedgerService::Dependencies{db(), audit}};
    std::unique_ptr<CustomerRepository> customers;
    // What the fake answers on the sync path; the other routes say 200 {}.
    std::function<Reply(const LoopbackBackend::Request&)> onPush = [](const LoopbackBackend::Request&) {
        return Reply::json(200, {{"success", true}});
    };

    ChangeRig() {
        // With an access token already stored, a push needs no refresh first, so a refresh in the
        // request list can only come from a refused request.
        session.saveBackendAuthToken(QStringLiteral("T"));
        session.saveBackendRefreshToken(QStringLiteral("R"));
        test::ensureCatalogTables(db());
        // The schema repair brings the seeded settings back: point them at the fake again.
        setSettings(backend.endpoint(), true);
        user.grantAll();
        products = std::make_unique<ProductRepository>(ProductRepository::Dependencies{
            .db = db(), .audit = audit, .images = images, .sync = &push, .user = &user});
        customers = std::make_unique<CustomerRepository>(CustomerRepository::Dependencies{
            .db = db(), .audit = audit, .ledger = ledger, .user = &user, .sync = &push});
        // onPush is looked up at each request, so a test can replace it after the rig is built.
        // The lambda holds this, so the rig must stay where it was constructed. The refresh
        // answers T2, which tells a repeated request from the first one sent with T.
        backend.setHandler([this](const LoopbackBackend::Request& r) {
            if (r.path == "/api/sync/push") return onPush(r);
            if (r.path == "/api/auth/refresh") return Reply::json(200, {{"access_token", "T2"}});
            return Reply::json(200, {});
        });
    }
    // Returns false after 10 seconds, so callers wrap it in ASSERT_TRUE. It watches only the rig's
    // own push; a test that makes another ChangePush has to wait on that one itself.
    bool settle() {
        return test::waitUntil([&] { return push.isIdle(); }, 10000);
    }
    QStringList calls() const {
        QStringList out;
        for (const auto& r : backend.requests()) out << QString::fromLatin1(r.method) + ' ' + r.path;
        return out;
    }
    // Reads only the first entry of changes, and the index must be within the recorded requests,
    // so check the count first. A request without changes gives an empty object.
    QJsonObject change(int request = 0) const {
        return backend.requests().at(request).json().value("changes").toArray().first().toObject();
    }
};

// The stock of 7 comes back in the variant test as the fallback for an option without a stock of
// its own.
Product coke() {
    Product p;
    p.id = "P1";
    p.name = "Coke";
    p.sellingPrice = 20;
    p.stockQty = 7;
    return p;
}

}  // namespace

TEST(ChangePush, AProductSaveSendsTheUpsertThenItsBranchesAndMarksThemSynced) {
    ChangeRig rig;
    rig.products->saveProduct(coke(), {{{"branch_id", "MAIN"}, {"quantity", 4}}});
    // The save returned before anything was sent.
    EXPECT_TRUE(rig.backend.requests().isEmpty());
    ASSERT_TRUE(rig.settle());
    // The order matters: the branches name the product by its id, and they are sent only once the
    // product itself was accepted.
    ASSERT_EQ(rig.calls(), (QStringList{"POST /api/sync/push", "PUT /api/v1/inventory/products/P1/branches"}));
    const auto& post = rig.backend.requests().first();
    EXPECT_EQ(post.authorization, "Bearer T");
    EXPECT_EQ(post.json().value("device_id").toString(), rig.session.getOrCreateDeviceId());
    const QJsonObject change = rig.change();
    EXPECT_EQ(change.value("table").toString(), "products");
    EXPECT_EQ(change.value("op").toString(), "upsert");
    const QJsonObject data = change.value("data").toObject();
    EXPECT_EQ(data.value("store_code").toString(), "MAIN");
    // Comparing QJsonValue also compares the type, so a 1 in place of true would fail here.
    EXPECT_EQ(data.value("is_active"), QJsonValue(true));
    EXPECT_EQ(data.value("track_expiry_date"), QJsonValue(false));
    EXPECT_FALSE(data.contains("product_type"));
    EXPECT_FALSE(data.contains("image_base64"));
    // A key that is absent reads as Undefined, which is not equal to Null, so this requires
    // image_url to be sent with an explicit null.
    EXPECT_EQ(data.value("image_url"), QJsonValue(QJsonValue::Null));
    const QJsonArray branches = rig.backend.requests().at(1).json().value("branches").toArray();
    ASSERT_EQ(branches.size(), 1);
    EXPECT_EQ(branches.first().toObject().value("branch_id").toString(), "MAIN");
    EXPECT_EQ(test::countRows(rig.db(), "product_branch_assignments", "product_id = 'P1' AND sync_status = 'synced'"),
              1);
}

// Each answer has status 200, so the body alone decides. An empty list or a null under rejected
// means accepted, while a list with an entry, a bare true or an entry in failed_records means
// refused. The rejected map is found at the top as well as under data.
TEST(ChangePush, TheAnswerDecidesWhetherTheBranchesFollow) {
    struct Case {
        const char* answer;
        const char* failure;  // the end of the debug line, "" when accepted
    };
    const Case cases[] = {
        {R"({"failed_records":[{"table":"products","id":"P1","message":"Duplicate SKU"}]})",
         "products - P1 - Duplicate SKU"},
        {R"({"data":{"rejected":{"products":[]}}})", ""},
        {R"({"data":{"rejected":{"products":[{"id":"P1"}]}}})", "P1 - Record rejected"},
        {R"({"rejected":{"products":true}})", "Backend rejected one or more records."},
        {R"({"rejected":{"products":null,"brands":[]}})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new rig for each case keeps requests and pending rows of one answer out of the counts
        // of the next.
        ChangeRig rig;
        test::LogCapture log;
        const QByteArray answer = c.answer;
        rig.onPush = [answer](const LoopbackBackend::Request&) { return Reply{200, answer}; };
        rig.products->saveProduct(coke(), {{{"branch_id", "MAIN"}}});
        ASSERT_TRUE(rig.settle());
        const bool accepted = QByteArray(c.failure).isEmpty();
        // Accepted means two requests, the product and then its branches; refused means the
        // product request alone.
        EXPECT_EQ(rig.calls().size(), accepted ? 2 : 1);
        const QStringList failed = log.startingWith("Product sync failed for P1: ");
        if (accepted) {
            EXPECT_TRUE(failed.isEmpty()) << failed.join('\n').toStdString();
        } else {
            ASSERT_EQ(failed.size(), 1);
            EXPECT_TRUE(failed.first().endsWith(QLatin1String(c.failure))) << failed.first().toStdString();
            EXPECT_TRUE(failed.first().contains("Product sync failed. ")) << failed.first().toStdString();
            // The assignment keeps its pending mark when the product was refused, since its
            // branches were not sent.
            EXPECT_EQ(test::countRows(rig.db(), "product_branch_assignments", "sync_status = 'pending'"), 1);
        }
    }
}

// The first push goes out with T and gets a 401, the refresh yields T2, and the push is repeated
// with it. If that is refused too, the sequence ends there: still three requests, one refresh, and
// one logged failure. Without this limit a backend that refuses each token would be asked forever.
TEST(ChangePush, A401RefreshesTheTokenOnceAndRepeatsOnce) {
    for (const bool secondAlsoRefused : {false, true}) {
        SCOPED_TRACE(secondAlsoRefused);
        ChangeRig rig;
        test::LogCapture log;
        rig.onPush = [secondAlsoRefused](const LoopbackBackend::Request& r) {
            if (r.authorization == "Bearer T" || secondAlsoRefused) return Reply::json(401, {{"message", "expired"}});
            return Reply::json(200, {});
        };
        // No branches are handed over, so no PUT follows and the list below holds only the push
        // and its refresh.
        rig.products->saveProduct(coke());
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.calls(), (QStringList{"POST /api/sync/push", "POST /api/auth/refresh", "POST /api/sync/push"}));
        EXPECT_EQ(rig.backend.requests().last().authorization, "Bearer T2");
        EXPECT_EQ(log.startingWith("Product sync failed for P1: ").size(), secondAlsoRefused ? 1 : 0);
    }
}

// An image's bytes are put in the payload only if the file exists, lies in the application folder
// and is small enough. The 1000-byte file passes; the one of 4 MiB, which is 4194304 bytes, does
// not, and neither does a file of 1000 bytes in another folder.
TEST(ChangePush, ImagesTravelOnlyFromTheApplicationFolderAndUnderTheCap) {
    ChangeRig rig;
    const QString folder = rig.fresh.appData().appDataFolder();
    QDir().mkpath(folder + "/product_images");
    auto write = [](const QString& path, qint64 size) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(size, 'x'));
    };
    const QString small = folder + "/product_images/P1.jpg";
    const QString large = folder + "/product_images/big.jpg";
    write(small, 1000);
    write(large, 4 * 1024 * 1024);
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/stolen.jpg";
    write(outside, 1000);

    struct Case {
        QString path;
        bool uploaded;
    };
    const Case cases[] = {{small, true},
                          {large, false},
                          {outside, false},
                          {"https://cdn.example.com/p1.jpg", false},
                          {folder + "/product_images/missing.jpg", false},
                          {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Product p = coke();
        p.imagePath = c.path;
        const JsonFields payload = ProductPayload::build(p, ProductPayload::Form::Change);
        QVariantMap fields;
        // The payload is a sequence of name and value pairs, so it is copied into a map to look
        // fields up by name.
        for (const auto& [k, v] : payload) fields.insert(k, v);
        EXPECT_EQ(fields.contains("image_base64"), c.uploaded);
        if (c.uploaded) {
            EXPECT_EQ(fields.value("image_base64").toString(), QString::fromLatin1(QByteArray(1000, 'x').toBase64()));
            EXPECT_EQ(fields.value("image_file_name").toString(), "P1.jpg");
            EXPECT_EQ(fields.value("image_mime_type").toString(), "image/jpeg");
        }
        // The path itself is sent as a reference even when the bytes are not.
        if (!c.path.isEmpty()) EXPECT_EQ(fields.value("image_reference").toString(), c.path);
    }
}

// Small has a stock of 3 but no price, Large a price of 15 but no stock. An absent price becomes
// 0, while an absent stock falls back to the product's 7.
TEST(ChangePush, ThePayloadFormsDifferWhereTheBackendExpectsThem) {
    Product p = coke();
    p.hasVariants = true;
    p.variantOptions = {"Small", "Large"};
    p.variantPrices.insert("Large", 15);
    p.variantStocks.insert("Small", 3);
    p.defaultWarrantyDays = -5;
    p.trackExpiryDate = true;
    // Writing the fields out and parsing them again makes the checks see the JSON types that would
    // be sent, such as true against 1.
    auto read = [](const JsonFields& f) { return QJsonDocument::fromJson(writeOrdered(f).toUtf8()).object(); };
    const QJsonObject change = read(ProductPayload::build(p, ProductPayload::Form::Change));
    const QJsonObject master = read(ProductPayload::build(p, ProductPayload::Form::MasterData));
    // The same flag is a boolean in one form and a number in the other, so the two forms can't
    // share this field's conversion.
    EXPECT_EQ(change.value("track_expiry_date"), QJsonValue(true));
    EXPECT_EQ(master.value("track_expiry_date"), QJsonValue(1));
    EXPECT_EQ(master.value("has_variants"), QJsonValue(true));
    // The negative value goes through unchanged; it isn't raised to 0.
    EXPECT_EQ(master.value("default_warranty_days"), QJsonValue(-5));
    EXPECT_TRUE(master.contains("product_type"));
    EXPECT_FALSE(master.contains("store_code"));
    // These variant fields have to agree in both forms; the checks after the loop cover fields
    // looked at in one form only.
    for (const QJsonObject& form : {change, master}) {
        const QJsonArray variants = form.value("variants").toArray();
        ASSERT_EQ(variants.size(), 2);
        const QJsonObject small = variants.at(0).toObject();
        const QJsonObject large = variants.at(1).toObject();
        EXPECT_EQ(small.value("name").toString(), "Small");
        EXPECT_EQ(small.value("price").toDouble(), 0);
        EXPECT_EQ(small.value("add_on_price").toDouble(), 0);
        EXPECT_EQ(small.value("stock_qty").toDouble(), 3);
        EXPECT_EQ(large.value("price").toDouble(), 15);
        EXPECT_EQ(large.value("stock_qty").toDouble(), 7);  // the product's own stock
        EXPECT_EQ(large.value("group").toString(), "Options");
        EXPECT_EQ(large.value("selection_mode").toString(), "single");
        EXPECT_EQ(large.value("is_active"), QJsonValue(true));
    }
    EXPECT_EQ(change.value("variants").toArray().at(0).toObject().value("component_qty").toDouble(), 1);
    EXPECT_EQ(master.value("variants").toArray().at(0).toObject().value("product_id").toString(), "P1");
    EXPECT_TRUE(master.value("variants").toArray().at(0).toObject().contains("image_path"));
}

TEST(ChangePush, CategoryBrandAndDeleteChangesCarryTheirTable) {
    ChangeRig rig;
    rig.products->saveCategory(Category{.id = "C1", .name = "Drinks"});
    // No brand B9 is saved in this test first, yet the delete is still sent.
    rig.products->deleteBrand("B9");
    ASSERT_TRUE(rig.settle());
    ASSERT_EQ(rig.backend.requests().size(), 2);
    EXPECT_EQ(rig.change(0).value("table").toString(), "categories");
    EXPECT_EQ(rig.change(0).value("op").toString(), "upsert");
    EXPECT_EQ(rig.change(0).value("data").toObject().value("store_code").toString(), "MAIN");
    EXPECT_EQ(rig.change(1).value("table").toString(), "brands");
    EXPECT_EQ(rig.change(1).value("op").toString(), "delete");
    // The whole object is compared, so a delete may carry nothing but the id.
    EXPECT_EQ(rig.change(1).value("data").toObject(), (QJsonObject{{"id", "B9"}}));
}

// With sync off there is no request, and with a 500 there is exactly one, so a failed customer
// push isn't repeated. In all three cases the customer gets an id and its row stays.
TEST(ChangePush, ACustomerSaveIsSentOnlyWithSyncOnAndAFailureNeverReachesTheSave) {
    struct Case {
        bool syncOn;
        int status;
        int requests;
    };
    for (const Case c : {Case{true, 200, 1}, Case{false, 200, 0}, Case{true, 500, 1}}) {
        SCOPED_TRACE(testing::Message() << c.syncOn << " " << c.status);
        ChangeRig rig;
        test::LogCapture log;
        rig.setSettings(rig.backend.endpoint(), c.syncOn);
        const int status = c.status;
        rig.onPush = [status](const LoopbackBackend::Request&) { return Reply::json(status, {{"message", "down"}}); };
        Customer customer;
        customer.name = "Ana";
        const Customer saved = rig.customers->saveCustomer(customer);
        EXPECT_FALSE(saved.id.isEmpty());
        EXPECT_TRUE(rig.backend.requests().isEmpty());  // nothing before the save returned
        ASSERT_TRUE(rig.settle());
        // Where no request is expected, an idle queue alone says little, so calls still waiting on
        // the event loop are run before counting.
        test::drainQueuedCalls();
        ASSERT_EQ(rig.backend.requests().size(), c.requests);
        EXPECT_EQ(test::countRows(rig.db(), "customers", "id = ?", {saved.id}), 1);
        if (c.requests) {
            EXPECT_EQ(rig.change().value("table").toString(), "customers");
            EXPECT_EQ(rig.change().value("op").toString(), "upsert");
            EXPECT_EQ(rig.change().value("data").toObject().value("store_code").toString(), "MAIN");
            EXPECT_EQ(rig.change().value("data").toObject().value("id").toString(), saved.id);
        }
        EXPECT_EQ(log.startingWith("Customer sync failed: ").size(), c.status == 500 ? 1 : 0);
    }
}

// The first round has sync off with a usable endpoint, the second has it on with a plain http
// endpoint on another host. In both the queue must still become idle.
TEST(ChangePush, NothingLeavesWithSyncOffOrOverPlainHttpToAnotherHost) {
    for (const bool plainHttp : {false, true}) {
        ChangeRig rig;
        if (plainHttp)
            rig.setSettings("http://shop.example.com", true);
        else
            rig.setSettings(rig.backend.endpoint(), false);
        rig.products->saveProduct(coke());
        rig.products->saveCategory(Category{.id = "C1", .name = "Drinks"});
        ASSERT_TRUE(rig.settle());
        test::drainQueuedCalls();
        EXPECT_TRUE(rig.backend.requests().isEmpty());
    }
}

TEST(ChangePush, SavesOfTheSameProductAreFoldedAndTheQueueIsBounded) {
    ChangeRig rig;
    // An import hands its products over at once: a few products saved again
    // and again, then far more distinct ones than may wait.
    for (int round = 0; round < 50; ++round)
        for (const char* id : {"A", "B", "C"}) {
            // The 150 saves are all made before the event loop runs, so they fold into three
            // requests, one for each id, with the price of the last round, 49.
            Product p = coke();
            p.id = id;
            p.sellingPrice = round;
            rig.push.productSaved(p, {});
        }
    ASSERT_TRUE(rig.settle());
    ASSERT_EQ(rig.backend.requests().size(), 3);
    // The last save of each is the one sent.
    EXPECT_EQ(rig.change(0).value("data").toObject().value("selling_price").toDouble(), 49);

    // The index used in change() counts from the first recorded request, so the three above have
    // to go first.
    rig.backend.clearRequests();
    constexpr int kBound = 10;
    // The last value is the number of changes that may wait. With 60 distinct products and room
    // for 10, 50 are dropped, and the request at index 9 is X59.
    ChangePush bounded{{rig.db(), rig.api, rig.access, rig.session, rig.contexts, kBound}};
    for (int i = 0; i < kBound + 50; ++i) {
        Product p = coke();
        p.id = QString("X%1").arg(i);
        bounded.productSaved(p, {});
    }
    ASSERT_TRUE(test::waitUntil([&] { return bounded.isIdle(); }, 10000));
    EXPECT_EQ(rig.backend.requests().size(), kBound);
    EXPECT_EQ(bounded.dropped(), 50);
    // The newest ones are kept.
    EXPECT_EQ(rig.change(kBound - 1).value("data").toObject().value("id").toString(), QString("X%1").arg(kBound + 49));
}

TEST(SyncPushRequest, TwoRequestsRefusedAtOnceShareOneRefresh) {
    test::SyncRig rig;
    rig.session.saveBackendAuthToken("T");
    rig.session.saveBackendRefreshToken("R");
    // T is refused on each path except the refresh, and the path is echoed so that each result can
    // be matched to its request.
    rig.backend.setHandler([](const LoopbackBackend::Request& r) {
        if (r.path == "/api/auth/refresh") return Reply::json(200, {{"token", "T2"}});
        if (r.authorization == "Bearer T") return Reply::json(401, {});
        return Reply::json(200, {{"ok", r.path}});
    });
    QObject context;
    auto send = [&](const QString& path) {
        // The request is wrapped in a function of the token so that it can be sent again with a
        // new one. The path is copied because the caller's temporary string is gone by the time of
        // the repeat.
        return [&rig, path](const QString& token) { return rig.api.postJson(rig.backend.endpoint(), path, {}, token); };
    };
    // Both are started before either is awaited, so both go out with T and are refused.
    auto first = SyncPushRequest::withOneRefresh(rig.access, &context, rig.backend.endpoint(), "T", send("api/a"));
    auto second = SyncPushRequest::withOneRefresh(rig.access, &context, rig.backend.endpoint(), "T", send("api/b"));
    EXPECT_EQ(rig.await(first).value("ok").toString(), "/api/a");
    EXPECT_EQ(rig.await(second).value("ok").toString(), "/api/b");
    EXPECT_EQ(rig.requestsTo("/api/auth/refresh").size(), 1);
    // A refusal that arrives after the token was already replaced repeats
    // with the new one without another refresh.
    auto late = SyncPushRequest::withOneRefresh(rig.access, &context, rig.backend.endpoint(), "T", send("api/c"));
    EXPECT_EQ(rig.await(late).value("ok").toString(), "/api/c");
    EXPECT_EQ(rig.requestsTo("/api/auth/refresh").size(), 1);
}

// An import's saves handed over in one call wait and fold as the same saves
// heard one by one: the same changes are sent, in the same order. What does
// not fit is left to the sync cycle, each record counted once.
TEST(ChangePush, SavesHandedOverAtOnceSendWhatTheSameSavesOneByOneWould) {
    ChangeRig rig;
    const auto importSaves = [](int distinct, int rounds) {
        QList<Product> saves;
        for (int round = 0; round < rounds; ++round)
            for (int i = 0; i < distinct; ++i) {
                Product p = coke();
                p.id = QString("I%1").arg(i);
                // Each save gets a price of its own, for instance 2001 for I1 in round 2, so the
                // price in a request tells which save was sent.
                p.sellingPrice = round * 1000 + i;
                saves << p;
            }
        return saves;
    };
    // The drop counts follow from the bound of 10: a category and 60 products make 61 changes, so
    // 51 are dropped, and saving I55 again adds none. With 25 products saved twice, 15 are
    // dropped, not 40, because each record counts once.
    const struct {
        const char* name;
        QList<Product> saves;
        bool categoryWaiting;  // a category change waits before the saves
        int droppedAtOnce;
    } cases[] = {
        {"few, saved again and again", importSaves(3, 50), false, 0},
        {"more than may wait", importSaves(60, 1), true, 51},
        {"more than may wait, the newest saved twice", importSaves(60, 1) << importSaves(60, 1).at(55), true, 51},
        {"more than may wait, saved twice over", importSaves(25, 2), false, 15},
    };
    constexpr int kBound = 10;
    for (const auto& c : cases) {
        QList<QStringList> sent;
        for (const bool atOnce : {false, true}) {
            rig.backend.clearRequests();
            // A new ChangePush for each run starts the dropped and handled counts at zero.
            ChangePush push{{rig.db(), rig.api, rig.access, rig.session, rig.contexts, kBound}};
            if (c.categoryWaiting) push.masterDataSaved("categories", {{"id", "C1"}, {"name", "Drinks"}});
            if (atOnce)
                push.productsSaved(c.saves);
            else
                for (const Product& p : c.saves) push.productSaved(p, {});
            ASSERT_TRUE(test::waitUntil([&] { return push.isIdle(); }, 10000)) << c.name;
            QStringList changes;
            for (int i = 0; i < rig.backend.requests().size(); ++i) {
                const QJsonObject change = rig.change(i);
                const QJsonObject data = change.value("data").toObject();
                // Each change is noted as table, id and price. A category has no selling_price, so
                // its price reads as 0.
                changes << change.value("table").toString() + " " + data.value("id").toString() + " " +
                               QString::number(data.value("selling_price").toDouble());
            }
            sent << changes;
            if (atOnce) {
                EXPECT_EQ(push.dropped(), c.droppedAtOnce) << c.name;
                // Sent and dropped changes add up to handled, 10 and 51 making 61 in the second
                // case. Folded saves don't count: 150 saves of three products give 3.
                EXPECT_EQ(push.handled(), changes.size() + c.droppedAtOnce) << c.name;
            }
        }
        // Index 0 holds the run one by one and index 1 the run at once; comparing the lists checks
        // the order as well as the content.
        EXPECT_EQ(sent.at(1), sent.at(0)) << c.name;
        EXPECT_LE(sent.at(1).size(), kBound) << c.name;
    }
}
