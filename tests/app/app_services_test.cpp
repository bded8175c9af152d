#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app/app_services.h"
#include "local_db/app_database.h"
#include "models/cart_item.h"
#include "models/product.h"
#include "repositories/transaction_repository.h"
#include "services/sale_recorder.h"
#include "support/catalog_fixture.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;

namespace {

PosTransaction walkInSale(const QString& id, const QString& invoice) {
    PosTransaction t;
    t.id = id;
    t.invoiceNumber = invoice;
    t.cashierId = "u-cash";
    t.cashierName = "Carla";
    t.subtotal = 20;
    t.grandTotal = 20;
    t.cashReceived = 20;
    t.paymentMethodId = "cash";
    t.paymentType = "Cash";
    t.createdAt = "2025-03-04T10:00:00.000";
    return t;
}

}  // namespace

TEST(AppServicesWiring, OneRecorderOverTheSharedHelpers) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    const Product coke = catalog.insertProduct(Product{.id = "p-1", .name = "Coke", .sellingPrice = 20, .stockQty = 10});
    {
        AppServices services(db);
        services.startBackgroundTasks();
        services.productViewModel().loadProducts();
        EXPECT_EQ(services.productViewModel().products().size(), 1);

        // Numbers come from the shared invoice service; the sale goes through the one recorder.
        const QString invoice = services.saleRecorder().nextInvoiceNumber();
        EXPECT_EQ(invoice, "SI-MAIN-001-0000001");
        Payment payment;
        payment.id = "pay-1";
        payment.method = "Cash";
        payment.amount = 20;
        services.saleRecorder().saveTransaction({CartItem{.product = coke, .quantity = 1, .unitPrice = 20}}, payment,
                                                {}, walkInSale("s-1", invoice));
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(services.transactions().getTransactionBundle("s-1").has_value());
        EXPECT_EQ(db.rawQuery("SELECT status FROM invoice_number_logs WHERE invoice_number = ?", {invoice})
                      .value(0)
                      .value("status")
                      .toString(),
                  "used");
        // A second sale is queued, then the services go away before the loop runs.
        const QString second = services.saleRecorder().nextInvoiceNumber();
        services.saleRecorder().saveTransaction({CartItem{.product = coke, .quantity = 1, .unitPrice = 20}},
                                                Payment{.id = "pay-2", .method = "Cash", .amount = 20}, {},
                                                walkInSale("s-2", second));
    }
    // The follow-up work of services that are gone does nothing (and does not crash).
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(db.rawQuery("SELECT COUNT(*) AS n FROM transactions").value(0).value("n").toInt(), 2);
}

TEST(AppServicesWiring, CustomerViewModelLoadsOnceAndFollowsTheRefreshRevision) {
    test::CatalogFixture catalog;
    AppDatabase& db = catalog.db();
    db.ensureCustomerLedgerSchema();
    db.execute("INSERT INTO customers (id, name, created_at) VALUES ('c-1', 'Ana', '2026-01-01T08:00:00.000')");
    AppServices services(db);
    CustomerViewModel& customers = services.customerViewModel();
    EXPECT_EQ(&customers, &services.customerViewModel());
    ASSERT_EQ(customers.allCustomers().size(), 1);
    db.execute("INSERT INTO customers (id, name, created_at) VALUES ('c-2', 'Ben', '2026-01-01T08:00:00.000')");
    services.refresh().bump();  // no screen listens: only marked stale
    EXPECT_EQ(customers.allCustomers().size(), 1);
    EXPECT_TRUE(customers.isStale());
    customers.refreshIfStale();
    EXPECT_EQ(customers.allCustomers().size(), 2);
    // Nobody is signed in: nothing may change.
    EXPECT_FALSE(customers.access().mayCollect);
    EXPECT_FALSE(customers.access().mayManage);
}
