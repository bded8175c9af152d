#include "customers_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QTabWidget>

#include "shot_support.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/customers/customer_profile_panel.h"
#include "support/customer_fixture.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

void seed(test::CustomerFixture& f) {
    f.addCustomer({.id = "c1",
                   .name = "Aling Nena Santos",
                   .creditLimit = 5000,
                   .balance = 4200,
                   .notes = "VIP since 2019",
                   .mobile = "0917 555 0101"});
    f.addCustomer({.id = "c2",
                   .name = "Corner Store Trading",
                   .creditLimit = 0,
                   .balance = 1250,
                   .businessName = "Corner Store Trading",
                   .mobile = "0918 222 3344"});
    f.addCustomer({.id = "c3", .name = "Mang Juan", .balance = 0, .mobile = ""});
    f.addCustomer({.id = "c4", .name = "Lola Remy", .creditLimit = 2000, .balance = 300, .notes = "laundry weekly"});
    f.addCustomer({.id = "c5", .name = "Bea Lim", .status = "inactive", .creditEnabled = false});
    f.addSale({.id = "s1",
               .customerId = "c1",
               .grandTotal = 2500,
               .amountDue = 2500,
               .dueDate = "2026-12-10",
               .createdAt = "2026-11-20T10:00:00.000"});
    f.addSale({.id = "s2",
               .customerId = "c1",
               .grandTotal = 1700,
               .amountDue = 1700,
               .dueDate = "2026-12-15",
               .createdAt = "2026-12-01T15:00:00.000"});
    f.addSale({.id = "s3",
               .customerId = "c2",
               .grandTotal = 1250,
               .amountDue = 1250,
               .dueDate = "2026-12-30",
               .createdAt = "2026-12-12T11:00:00.000"});
    f.addSale({.id = "s4",
               .customerId = "c3",
               .grandTotal = 320.5,
               .createdAt = "2026-12-15T09:10:00.000",
               .paymentMethod = "cash",
               .paymentType = "Cash"});
    f.addSale({.id = "s5",
               .customerId = "c4",
               .grandTotal = 300,
               .amountDue = 300,
               .dueDate = "2026-12-20",
               .createdAt = "2026-12-05T08:00:00.000"});
    f.addLaundry({.id = "l1", .customerId = "c4", .total = 450, .paid = 200, .pickupAt = "2026-12-14T17:00:00.000"});
    f.addLaundry({.id = "l2", .customerId = "c4", .total = 280, .paid = 280, .createdAt = "2026-12-02T09:00:00.000"});
    f.viewModel.recordLedgerPayment({}, "c1", "Partial", "GCash", "GC-88213", 500, {});
}

CustomerScreenHooks hooks() {
    CustomerScreenHooks h;
    h.storeName = [] { return QStringLiteral("Tindahan ni Aling Nena"); };
    return h;
}

}  // namespace

void renderCustomersShots(const QString& folder, const QString& suffix) {
    test::CustomerFixture f;
    seed(f);
    f.viewModel.loadCustomers();
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        CustomerListScreen screen({&f.viewModel, hooks()});
        shots::grabScreen(screen, folder, shots::sized("customers-directory", size, suffix), size);
        screen.setViewMode(CustomerViewMode::list);
        shots::grabScreen(screen, folder, shots::sized("customers-directory-list", size, suffix), size);
        screen.setViewMode(CustomerViewMode::compact);
        screen.setFilter(CustomerDirectoryFilter::credit);
        shots::grabScreen(screen, folder, shots::sized("customers-directory-compact-credit", size, suffix), size);
        screen.setFilter(CustomerDirectoryFilter::all);
        screen.setViewMode(CustomerViewMode::cards);

        for (const char* id : {"c1", "c4"}) {
            ModalPanel* panel = screen.openProfile(QString::fromLatin1(id));
            const QString base = QStringLiteral("customers-profile-") + QString::fromLatin1(id);
            shots::grabScreen(screen, folder, shots::sized(base.toLatin1().constData(), size, suffix), size);
            auto* profile = panel ? panel->findChild<CustomerProfilePanel*>() : nullptr;
            if (profile) {
                for (int tab : {1, 2, 4}) {
                    profile->tabs()->setCurrentIndex(tab);
                    const QString name = base + QStringLiteral("-") + profile->tabs()->tabText(tab).toLower();
                    shots::grabScreen(screen, folder, shots::sized(name.toLatin1().constData(), size, suffix), size);
                }
                if (QString::fromLatin1(id) == QLatin1String("c4")) {
                    ModalPanel* pay = profile->collectPayment();
                    shots::grabScreen(screen, folder, shots::sized("customers-record-payment", size, suffix), size);
                    if (pay) pay->reject();
                }
            }
            if (panel) panel->reject();
            QCoreApplication::processEvents();
        }

        CustomerFormScreen add({&f.viewModel, std::nullopt, {}, &f.clock});
        shots::grabScreen(add, folder, shots::sized("customers-form-new", size, suffix), size);
        CustomerFormScreen edit({&f.viewModel, f.viewModel.summaryFor("c2")->customer, {}, &f.clock});
        shots::grabScreen(edit, folder, shots::sized("customers-form-edit", size, suffix), size);
    }
}
