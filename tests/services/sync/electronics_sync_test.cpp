// The electronics module's own exchange with the backend: posts of saved
// records, and the pull then push of every load.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "repositories/electronics_repository.h"
#include "services/sync/electronics_backend_link.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "support/sync_rig.h"
#include "utils/app_constants.h"

using namespace qpos;
using test::LoopbackBackend;

namespace {

// Declared in order of use: the link takes storeAccess, and the repository holds pointers to the
// link and the user, so these must come first and be destroyed last. Several lambdas capture this,
// so the rig has to stay where it was built.
struct ElectronicsRig : test::SyncRig {
    ElectronicsRig() {
        backend.setHandler([this](const LoopbackBackend::Request& r) { return answer(r); });
    }

    // Pulls and posts share their paths, so the method is looked at first: a post is accepted
    // without a look at the prepared pull answers. A pull with no prepared answer gets an empty
    // object, which means no rows and not a failure.
    LoopbackBackend::Reply answer(const LoopbackBackend::Request& r) {
        if (r.method == "POST") {
            // Runs before the reply is made, that is, while the sender is still waiting. A test
            // uses this moment to change a row that is being pushed.
            if (onPost) onPost(r);
            LoopbackBackend::Reply reply = LoopbackBackend::Reply::json(200, {});
            reply.silent = postSilent;
            return reply;
        }
        const auto it = pulls.find(r.path);
        if (it == pulls.end()) return LoopbackBackend::Reply::json(200, {});
        return it->second;
    }
    void pullAnswer(const QString& path, int status, const QJsonObject& body) {
        // Requests carry a leading slash and the callers leave it out, so it is added here;
        // without it answer() would find no entry and return the empty object.
        pulls[QLatin1Char('/') + path] = LoopbackBackend::Reply::json(status, body);
    }
    // Waits for a future without a value; false when it timed out.
    static bool settle(QFuture<void> future) {
        // Polls the future, because waitForFinished would block this thread and with it the events
        // it has to process.
        return test::waitUntil([&] { return future.isFinished(); }, 20000);
    }
    void finishExchange() {
        // A load's exchange, and the posts of saves started before it.
        EXPECT_TRUE(settle(repo.exchange()));
        // A few more rounds of the event loop give calls queued at the end of the exchange their
        // turn before a test reads the tables.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // A table name cannot be bound as a parameter, so it is put into the text, while the id is
    // bound. A row that is not there gives an empty text, which equals neither "pending" nor
    // "synced".
    QString status(const QString& table, const QString& id) {
        return db()
            .rawQuery(QStringLiteral("SELECT sync_status FROM %1 WHERE id = ?").arg(table), {id})
            .value(0)
            .value(QStringLiteral("sync_status"))
            .toString();
    }
    // The method is part of each entry, because a GET and a POST to the same path mean a pull and
    // a push.
    QStringList calls() const {
        QStringList out;
        for (const auto& r : backend.requests()) out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        return out;
    }

    std::map<QString, LoopbackBackend::Reply> pulls;
    std::function<void(const LoopbackBackend::Request&)> onPost;
    bool postSilent = false;
    // Raised by the repository's changed callback, so a test can see that pulled rows were
    // announced.
    int changes = 0;
    test::FakePermissions user;
    // The store's own switch, as the application reads it.
    BackendAccess storeAccess{{api, session, [this] {
                                   // The switch is read from the table at each call, so
                                   // setSettings also works after the rig is built. Without a
                                   // settings row the value becomes 0, which means off.
                                   return db().rawQuery("SELECT enable_backend_sync FROM settings")
                                              .value(0)
                                              .value("enable_backend_sync")
                                              .toInt() == 1;
                               }}};
    // Hands over the endpoints of all settings rows as they stand, blank ones included; choosing a
    // usable one is left to the link.
    ElectronicsBackendLink link{{api, storeAccess, [this] {
                                     QStringList out;
                                     for (const auto& row : db().rawQuery("SELECT api_endpoint FROM settings"))
                                         out << row.value("api_endpoint").toString();
                                     return out;
                                 }}};
    ElectronicsRepository repo{{.db = db(),
                                .backend = &link,
                                .user = &user,
                                .moduleEnabled = [] { return true; },
                                .changed = [this] { ++changes; }}};
};

// Builds one backend row from name and value pairs. A name given twice keeps its last value, since
// insert replaces.
QJsonObject rowObject(std::initializer_list<std::pair<QString, QJsonValue>> members) {
    QJsonObject out;
    for (const auto& [k, v] : members) out.insert(k, v);
    return out;
}

}  // namespace

TEST(ElectronicsBackendLink, TheBaseUrlIsTheLastUsableSettingsEndpoint) {
    // The list is judged from its end: the ftp address and the blank are passed over, which leaves
    // the first entry.
    EXPECT_EQ(ElectronicsBackendLink::baseUrlOf({"https://a.example.com", "", "ftp://b.example.com"}),
              "https://a.example.com");
    // With two usable entries the later one wins, and its trailing slash is dropped.
    EXPECT_EQ(ElectronicsBackendLink::baseUrlOf({"https://a.example.com/api/", "https://c.example.com/"}),
              "https://c.example.com");
    EXPECT_TRUE(ElectronicsBackendLink::baseUrlOf({"", "  "}).isEmpty());
    // A private address is the cloud endpoint, never the shop's network.
    EXPECT_EQ(ElectronicsBackendLink::baseUrlOf({"http://192.168.1.20:8000"}),
              AppConstants::normalizeApiEndpoint("http://192.168.1.20:8000"));
    // The comparison above would also hold if both sides were empty; this line makes sure that an
    // address really comes back.
    EXPECT_TRUE(ElectronicsBackendLink::baseUrlOf({"http://192.168.1.20:8000"}).startsWith("http"));
}

TEST(ElectronicsSync, NothingIsSentWithoutSyncEndpointOrToken) {
    for (const char* why : {"no endpoint", "no token", "sync off"}) {
        ElectronicsRig rig;
        if (QLatin1String(why) == QLatin1String("no endpoint")) rig.setSettings("", true);
        if (QLatin1String(why) == QLatin1String("no token")) rig.session.saveBackendAuthToken("");
        if (QLatin1String(why) == QLatin1String("sync off")) rig.setSettings(rig.backend.endpoint(), false);
        // An empty job is enough: the save stores a row under an id of its own, and that row has
        // to stay "pending" because nothing could be sent.
        const auto job = rig.repo.saveRepairJob({});
        // The snapshot comes back without waiting for the backend; the exchange started by the
        // load is awaited separately.
        const auto snapshot = rig.repo.load();
        rig.finishExchange();
        EXPECT_TRUE(rig.backend.requests().isEmpty()) << why;
        EXPECT_EQ(rig.status("electronics_repair_jobs", job.id), "pending") << why;
        EXPECT_EQ(snapshot.printTemplates.size(), 3) << why << ": offline, the defaults are seeded at once";
    }
}

TEST(ElectronicsSync, RowsUnderDataOrAtTheTopAreBothApplied) {
    ElectronicsRig rig;
    // This answer wraps its rows in "data" and mixes in a plain string, which must be skipped
    // without losing the row beside it. The cost is text here and is read back below as the number
    // 1500.5.
    rig.pullAnswer("api/electronics/serial-items", 200,
                   {{"data", QJsonObject{{"serial_items", QJsonArray{rowObject({{"id", "u1"},
                                                                                {"serial_number", "SN-1"},
                                                                                {"cost", "1500.50"},
                                                                                {"branch_id", QJsonValue::Null}}),
                                                                     QStringLiteral("not a row")}}}}});
    rig.pullAnswer("api/electronics/warranty-claims", 200,
                   {{"warranty_claims", QJsonArray{rowObject({{"id", "c1"}, {"claim_number", "WC-1"}})}}});
    rig.pullAnswer("api/electronics/repair-jobs", 200,
                   {{"repair_jobs", QJsonObject{{"id", "j1"}}}});  // not an array: nothing
    rig.pullAnswer("api/electronics/print-templates", 200,
                   {{"print_templates", QJsonArray{rowObject({{"id", "t-store"},
                                                              {"template_key", "repair_job_order"},
                                                              {"terms_text", "Store terms"},
                                                              {"show_qr", false}})}}});
    rig.repo.load();
    rig.finishExchange();
    EXPECT_EQ(rig.status("electronics_serial_items", "u1"), "synced");
    EXPECT_EQ(rig.status("electronics_warranty_claims", "c1"), "synced");
    EXPECT_EQ(test::countRows(rig.db(), "electronics_repair_jobs"), 0);
    const auto unit = rig.db().query("electronics_serial_items", {}, "id = 'u1'").value(0);
    EXPECT_DOUBLE_EQ(unit.value("cost").toDouble(), 1500.5);
    EXPECT_EQ(unit.value("created_at").toString(), "") << "a pulled row without stamps keeps empty ones";
    EXPECT_GE(rig.changes, 1);
    // The backend's template is kept; the defaults fill the kinds it lacks.
    const auto job = rig.repo.printTemplate("repair_job_order");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->id, "t-store");
    EXPECT_FALSE(job->showQr);
    EXPECT_EQ(test::countRows(rig.db(), "electronics_print_templates"), 1)
        << "templates from the backend: no defaults seeded";
    // Only the first five calls are compared, which are the pulls in their fixed order. The
    // trade-ins have no prepared answer and are still asked for.
    EXPECT_EQ(rig.calls().mid(0, 5),
              (QStringList{"GET /api/electronics/serial-items", "GET /api/electronics/warranty-claims",
                           "GET /api/electronics/repair-jobs", "GET /api/electronics/trade-ins",
                           "GET /api/electronics/print-templates"}));
    EXPECT_EQ(rig.backend.requests().first().authorization, "Bearer tok-123");
}

TEST(ElectronicsSync, ALocalChangeSurvivesThePullAndIsPushed) {
    ElectronicsRig rig;
    ElectronicsWarrantyClaim claim;
    claim.id = "c1";
    claim.customerName = "Local Ana";
    rig.repo.saveWarrantyClaim(claim);
    // The save sends a post of its own. It has to arrive before the requests are cleared, or it
    // could be taken below for the push of the load.
    ASSERT_TRUE(test::waitUntil([&] { return !rig.requestsTo("/api/electronics/warranty-claims").isEmpty(); }));
    rig.backend.clearRequests();
    // c1 exists locally and is still pending, so the backend's "Backend Ben" must not replace it.
    // c2 is unknown here and is simply stored.
    rig.pullAnswer("api/electronics/warranty-claims", 200,
                   {{"warranty_claims", QJsonArray{rowObject({{"id", "c1"}, {"customer_name", "Backend Ben"}}),
                                                   rowObject({{"id", "c2"}, {"customer_name", "Other"}})}}});
    rig.repo.load();
    rig.finishExchange();
    const auto row = rig.db().query("electronics_warranty_claims", {}, "id = 'c1'").value(0);
    EXPECT_EQ(row.value("customer_name").toString(), "Local Ana");
    EXPECT_EQ(row.value("sync_status").toString(), "synced") << "pushed by the load and accepted";
    EXPECT_EQ(rig.status("electronics_warranty_claims", "c2"), "synced");
    // This list holds the pull and the push, since both use the path. The push follows the pull,
    // so the last entry is the post.
    const auto posts = rig.requestsTo("/api/electronics/warranty-claims");
    ASSERT_FALSE(posts.isEmpty());
    EXPECT_EQ(posts.last().method, "POST");
    EXPECT_EQ(posts.last().json().value("customer_name").toString(), "Local Ana");
    EXPECT_EQ(test::SyncRig::memberOrder(posts.last().body).first(), "id");
}

TEST(ElectronicsSync, AFailedResourceLeavesTheOthersPulled) {
    ElectronicsRig rig;
    // The repair jobs come third in the pull order, before the trade-ins and the templates. The
    // two checks below therefore show that the exchange went on after the failure.
    rig.pullAnswer("api/electronics/repair-jobs", 500, {{"message", "down"}});
    rig.pullAnswer("api/electronics/trade-ins", 200,
                   {{"trade_ins", QJsonArray{rowObject({{"id", "t1"}, {"trade_number", "TI-1"}})}}});
    rig.pullAnswer(
        "api/electronics/print-templates", 200,
        {{"data", QJsonObject{{"print_templates", QJsonArray{rowObject({{"id", "p1"}, {"template_key", "k"}})}}}}});
    rig.repo.load();
    rig.finishExchange();
    EXPECT_EQ(rig.status("electronics_trade_ins", "t1"), "synced");
    EXPECT_EQ(rig.status("electronics_print_templates", "p1"), "synced");
}

TEST(ElectronicsSync, ASavedRepairJobGoesWithANullBranchAndIsMarkedByThePush) {
    ElectronicsRig rig;
    const auto job = rig.repo.saveRepairJob({});
    ASSERT_TRUE(test::waitUntil([&] { return !rig.requestsTo("/api/electronics/repair-jobs").isEmpty(); }));
    // Lets the answer to the post be handled first, so the "pending" checked below is the state
    // after the backend accepted the record and not merely before its reply.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const auto post = rig.requestsTo("/api/electronics/repair-jobs").first();
    EXPECT_TRUE(post.json().contains("branch_id"));
    EXPECT_TRUE(post.json().value("branch_id").isNull());
    // isNull is false for a member that is absent, so this also proves that released_at is sent,
    // as an explicit null.
    EXPECT_TRUE(post.json().value("released_at").isNull());
    EXPECT_FALSE(post.json().contains("sync_status"));
    EXPECT_EQ(post.json().value("job_number").toString(), job.jobNumber);
    EXPECT_EQ(rig.status("electronics_repair_jobs", job.id), "pending") << "the save's own post marks nothing";
    // The load pushes what is still pending, and it is this push that marks the row.
    rig.repo.load();
    rig.finishExchange();
    EXPECT_EQ(rig.status("electronics_repair_jobs", job.id), "synced");
}

// A push has to remember which version it read. Marking by id alone would set the row to "synced"
// although the text "Newer" was not sent, and no later push would pick it up.
TEST(ElectronicsSync, APostMarksOnlyTheVersionItSent) {
    ElectronicsRig rig;
    // The pulls bring no templates, so the defaults are stored and pushed; the test starts from a
    // row that is already "synced".
    rig.repo.load();
    rig.finishExchange();
    ElectronicsPrintTemplate t = *rig.repo.printTemplate("repair_job_order");
    EXPECT_EQ(t.syncStatus, "synced") << "the defaults were pushed by the first load";
    // The row is saved again while its push is on the way.
    rig.db().execute("UPDATE electronics_print_templates SET sync_status = 'pending' WHERE id = ?", {t.id});
    // The hook changes the row after the push has read it and before the 200 goes back. It leaves
    // sync_status alone, so a wrong mark would show as "synced" below.
    rig.onPost = [&](const LoopbackBackend::Request&) {
        rig.db().execute(
            "UPDATE electronics_print_templates SET updated_at = 'later', terms_text = 'Newer' "
            "WHERE id = ?",
            {t.id});
    };
    ASSERT_TRUE(rig.settle(rig.repo.pushPending()));
    EXPECT_EQ(rig.status("electronics_print_templates", t.id), "pending");
    rig.onPost = nullptr;
    ASSERT_TRUE(rig.settle(rig.repo.pushPending()));
    EXPECT_EQ(rig.status("electronics_print_templates", t.id), "synced") << "the newer version on its own push";
}

TEST(ElectronicsSync, AUnitSoldWithTheBackendDownIsPushedByTheNextLoad) {
    ElectronicsRig rig;
    rig.postSilent = true;  // the backend takes the request and never answers
    ElectronicsSoldSerialInput in;
    in.productId = "p1";
    in.serialNumber = "SN-9";
    rig.repo.markSerialsSold("", {in}, "2026-12-16T10:00:00.000", "sale-1");
    // The sale's units are stored at once, whatever the backend does.
    const auto unit = rig.db().rawQuery("SELECT * FROM electronics_serial_items").value(0);
    // No serial item was stored before, so the sale itself has to create the row for SN-9, already
    // in the sold state.
    ASSERT_FALSE(unit.isEmpty());
    EXPECT_EQ(unit.value("status").toString(), "sold");
    EXPECT_EQ(unit.value("sync_status").toString(), "pending");
    ASSERT_TRUE(test::waitUntil([&] { return !rig.requestsTo("/api/electronics/serial-items").isEmpty(); }));

    // answer() reads this flag for each post as it arrives. The sale's own post stays unanswered,
    // while the push of the next load gets its 200 and can mark the row.
    rig.postSilent = false;
    rig.repo.load();
    rig.finishExchange();
    EXPECT_EQ(rig.status("electronics_serial_items", unit.value("id").toString()), "synced");
}
