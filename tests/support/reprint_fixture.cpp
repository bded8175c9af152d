/*
 * Builds the reprint control service, and on top of it the sale printing path, over one database
 * with three users. Sales and policy are written straight to their tables, while compliance
 * switches, refused keys, settings and the signed-in user are fixture fields that callbacks read
 * when called, so a test can change them between prints. The service and the throttle share one
 * fake clock, so advancing it moves both.
 */
#include "support/reprint_fixture.h"

#include "models/pos_transaction.h"
#include "services/documents/invoice_renderer.h"
#include "utils/app_error.h"

namespace qpos::test {

ReprintFixture::ReprintFixture()
    : db(auth.db), compliance(auth.db, auth.audit), throttle([this] { return clock.nowDateTime(); }, 3, 30) {
    compliance.configuration.features.insert(QStringLiteral("reprint_tracking"), true);
    cashier = auth.addUser(QStringLiteral("Ana Cruz"), QStringLiteral("ana"), QStringLiteral("cashier"),
                           QStringLiteral("ana-pass"), QStringLiteral("1111"));
    manager = auth.addUser(QStringLiteral("Marco Reyes"), QStringLiteral("marco"), QStringLiteral("manager"),
                           QStringLiteral("marco-pass"), QStringLiteral("4321"));
    owner = auth.addUser(QStringLiteral("Olivia Santos"), QStringLiteral("olivia"), QStringLiteral("owner"),
                         QStringLiteral("olivia-pass"), QStringLiteral("9999"));
    ReprintControlService::Dependencies deps{db, auth.audit, compliance};
    // Ignores the user id, so a refused key is refused to whoever is asked about, managers and
    // owners included.
    deps.userCan = [this](const QString&, const QString& key) { return !refusedKeys.contains(key); };
    deps.users = auth.users.get();
    deps.throttle = &throttle;
    deps.clock = &clock;
    service = std::make_unique<ReprintControlService>(deps);
}

QString ReprintFixture::addSale(const QString& id, const QString& invoiceNumber) {
    PosTransaction t;
    t.id = id;
    t.invoiceNumber = invoiceNumber;
    t.cashierId = cashier.id;
    t.cashierName = cashier.name;
    t.subtotal = 120;
    t.grandTotal = 120;
    t.cashReceived = 200;
    // Matches the other amounts: 200 received less the total of 120 leaves 80.
    t.changeAmount = 80;
    t.paymentMethod = QStringLiteral("Cash");
    t.status = QStringLiteral("completed");
    t.branchId = QStringLiteral("main");
    t.terminalId = QStringLiteral("T1");
    t.createdAt = QStringLiteral("2026-12-15T09:00:00.000");
    db.insert(QStringLiteral("transactions"), t.toMap(), AppDatabase::Conflict::Abort);
    db.ensureReprintControlSchema();
    return id;
}

void ReprintFixture::setPolicy(const ReprintControlSettings& settings) {
    db.ensureReprintControlSchema();
    const QVariantMap row = settings.toMap(clock.nowDateTime());
    // An update changes an existing row and never inserts one, so the policy takes effect only if
    // the "default" row is there; the schema call therefore comes first.
    db.update(QStringLiteral("reprint_control_settings"), row, QStringLiteral("id = ?"), {QStringLiteral("default")});
}

ReprintRequest ReprintFixture::request(const QString& type, const QString& reference, const QString& reason) {
    ReprintRequest r;
    r.documentType = type;
    r.referenceNumber = reference;
    r.branchId = QStringLiteral("main");
    r.terminalId = QStringLiteral("T1");
    r.reason = reason;
    // The requester is the cashier as stored at this moment; a test that needs another one changes
    // the returned request.
    r.requester = cashier;
    return r;
}

QVariantMap ReprintFixture::saleRow(const QString& id) {
    const auto rows = db.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {id});
    return rows.isEmpty() ? QVariantMap{} : rows.first();
}

int ReprintFixture::rows(const QString& table, const QString& where, const QVariantList& args) {
    return countRows(db, table, where, args);
}

// The base fixture is built first, so cashier is already filled in when it is copied; later
// changes to cashier do not reach signedIn.
SalePrintFixture::SalePrintFixture() : signedIn(cashier) {
    addSale(QStringLiteral("s1"), QStringLiteral("SI-1"));
    printer = makePrinter(printService);
}

std::optional<TransactionBundle> SalePrintFixture::loadSale(const QString& id) {
    const auto row = saleRow(id);
    if (row.isEmpty()) return std::nullopt;
    // Fills in just the transaction; the rest of the bundle keeps its defaults.
    TransactionBundle b;
    b.transaction = PosTransaction::fromMap(row);
    return b;
}

// The printer works with the given print service by reference, so a caller passing its own must
// keep it alive as long as the printer.
std::unique_ptr<SaleDocumentPrinter> SalePrintFixture::makePrinter(PrintService& out) {
    SaleDocumentPrinter::Dependencies deps{*service, stamps, out};
    deps.loadSale = [this](const QString& id) { return loadSale(id); };
    deps.currentUser = [this] { return signedIn; };
    deps.settings = [this] { return settings; };
    deps.invoiceDocument = [this](const TransactionBundle& b, const QString& type, const StoreSettings& s) {
        // Noted before the possible throw, so an invoice type whose build fails is still listed.
        invoiceTypes << type;
        if (failBuild) throw AppError::plain(QStringLiteral("renderer broke"));
        return InvoiceRenderer().invoiceDocument(s.invoiceTitle, InvoiceData::fromTransactionBundle(b, {}, s, type),
                                                 s.printerPaperSize);
    };
    deps.authorizer = &authorizer;
    deps.clock = &clock;
    return std::make_unique<SaleDocumentPrinter>(deps);
}

QString refusalOf(const std::function<void()>& fn) {
    try {
        // Catches whatever derives from std::exception, not just AppError; other thrown types pass
        // through to the test.
        fn();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return {};
}

}  // namespace qpos::test
