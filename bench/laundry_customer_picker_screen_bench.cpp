// The laundry counter's customer look-up at a busy shop's size: 5,000
// customers and 50,000 stored laundry orders (a hundred a day for 500 days;
// four in five linked to their customer, the rest taken by name and phone
// only). Each opening of the order dialog or the customer picker reads every
// customer's visits and newest order in one grouped query
// (BM_LaundryCustomerLookupLoad); a keystroke then costs no database read.
// Targets, per keystroke with the view repainted: the picker's search
// (BM_LaundryPickerKeystroke) and the order dialog's name suggestions with
// its visit count, pricing preview and summary (BM_LaundryOrderNameKeystroke)
// under 10 ms. Part of qpos_ui_bench (its main is the cashier screen bench's):
// it needs widgets.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "bench_support.h"
#include "local_db/app_database.h"
#include "presentation/screens/laundry/laundry_customer_picker.h"
#include "presentation/screens/laundry/laundry_order_dialog.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "repositories/customer_repository.h"
#include "repositories/laundry_repository.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/laundry_customer_history.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

constexpr int kLookupCustomers = 5000;
constexpr int kLookupOrders = 50000;
constexpr int kLookupOrdersPerDay = 100;

const char* const kFirstNames[] = {
    "Maria",   "Jose",  "Ana",      "Juan",  "Rosa",   "Pedro",  "Carmen", "Luis",  "Elena", "Ramon",
    "Lourdes", "Carlo", "Bea",      "Marco", "Dina",   "Gio",    "Hana",   "Lorna", "Nena",  "Fe",
    "Rico",    "Tess",  "Joy",      "Mark",  "Grace",  "Paolo",  "Liza",   "Noel",  "Cora",  "Dante",
    "Irene",   "Jun",   "Kristine", "Leo",   "Mylene", "Nestor", "Olivia", "Pia",   "Quino", "Rhea",
    "Sonny",   "Trina", "Ugo",      "Vilma", "Wency",  "Xenia",  "Yolly",  "Zaldy", "Aida",  "Boy"};
const char* const kLastNames[] = {
    "Santos",    "Reyes",      "Cruz",      "Bautista",  "Ocampo",       "Garcia",   "Mendoza",      "Torres",
    "Tomas",     "Andrada",    "Castillo",  "Flores",    "Villanueva",   "Ramos",    "Castro",       "Rivera",
    "Aquino",    "Navarro",    "Salazar",   "Mercado",   "Dela Cruz",    "Lim",      "Tan",          "Uy",
    "Sy",        "Chua",       "Go",        "Co",        "Ong",          "Yap",      "Aguilar",      "Bernardo",
    "Domingo",   "Estrada",    "Fernandez", "Gonzales",  "Hernandez",    "Ignacio",  "Jimenez",      "Lopez",
    "Manalo",    "Natividad",  "Pascual",   "Quiambao",  "Rosales",      "Sison",    "Tolentino",    "Valdez",
    "Yambao",    "Zamora",     "Abad",      "Belmonte",  "Cabrera",      "Dizon",    "Eusebio",      "Francisco",
    "Galang",    "Hizon",      "Ilagan",    "Javier",    "Katigbak",     "Lacson",   "Magsaysay",    "Nepomuceno",
    "Obispo",    "Padilla",    "Quirino",   "Roxas",     "Soriano",      "Tuazon",   "Umali",        "Vergara",
    "Wenceslao", "Ybanez",     "Zabala",    "Alonzo",    "Buenaventura", "Cordero",  "Dimaculangan", "Espiritu",
    "Fajardo",   "Gatchalian", "Herrera",   "Iglesias",  "Jacinto",      "Lualhati", "Macaraeg",     "Nolasco",
    "Orense",    "Panganiban", "Quimpo",    "Rodriguez", "Samonte",      "Trinidad", "Umandap",      "Velasco",
    "Zulueta",   "Arcega",     "Bonifacio"};

QString lookupName(int c) {
    constexpr int firsts = int(std::size(kFirstNames));
    return QString::fromLatin1(kFirstNames[c % firsts]) + QLatin1Char(' ') +
           QString::fromLatin1(kLastNames[(c / firsts) % int(std::size(kLastNames))]);
}

// Most numbers as the dialog stores them; some typed the old way; a few none.
QString lookupMobile(int c) {
    if (c % 20 == 7) return {};
    const QString digits = QStringLiteral("9%1").arg(170000000 + c * 1637, 9, 10, QLatin1Char('0'));
    return c % 10 == 3 ? QStringLiteral("0") + digits : QStringLiteral("+63") + digits;
}

struct LaundryLookupShop {
    LaundryLookupShop() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("laundry-lookup-bench.db")));
        db->initialize();
        db->repairSchema();
        db->ensureCustomerLedgerSchema();
        fill();
        audit = std::make_unique<AuditTrailService>(*db);
        ledger = std::make_unique<CustomerLedgerService>(CustomerLedgerService::Dependencies{*db, *audit});
        customerStore = std::make_unique<CustomerRepository>(
            CustomerRepository::Dependencies{.db = *db, .audit = *audit, .ledger = *ledger, .user = &user});
        customers = std::make_unique<CustomerViewModel>(
            CustomerViewModel::Dependencies{.repository = *customerStore, .user = &user});
        laundryStore = std::make_unique<LaundryRepository>(LaundryRepository::Dependencies{*db});
        laundry = std::make_unique<LaundryViewModel>(*laundryStore, &user);
        laundry->load();
        customers->loadCustomers();
    }

    void fill() {
        QSqlDatabase& conn = db->instance().connection();
        db->transaction([&] {
            db->execute(
                QStringLiteral("INSERT INTO laundry_services (id, name, price, pricing_type) "
                               "VALUES ('wash', 'Wash, Dry & Fold', 60, 'per_kilo')"));
            bench::Insert customer(conn, QStringLiteral("customers"),
                                   {"id", "name", "mobile_number", "notes", "credit_enabled", "credit_limit",
                                    "current_balance", "available_credit", "credit_status", "created_at"});
            for (int c = 0; c < kLookupCustomers; ++c)
                customer.run({QStringLiteral("cust-%1").arg(c), lookupName(c), lookupMobile(c),
                              QStringLiteral("Laundry Customer"), 1, 0, 0.0, 0.0, QStringLiteral("active"),
                              QStringLiteral("2025-01-01T08:00:00.000")});
            const QVariantMap shape = LaundryOrder{}.toMap();
            const QStringList columns = shape.keys();
            bench::Insert order(conn, QStringLiteral("laundry_orders"), columns);
            const QDateTime today(QDate::currentDate(), QTime(7, 0));
            for (int i = 0; i < kLookupOrders; ++i) {
                const int c = int((qint64(i) * 7919) % kLookupCustomers);
                const int daysBack = (kLookupOrders - 1 - i) / kLookupOrdersPerDay;
                LaundryOrder o;
                o.id = QStringLiteral("lo-%1").arg(i, 6, 10, QLatin1Char('0'));
                o.orderNumber = QStringLiteral("L-%1").arg(i, 8, 10, QLatin1Char('0'));
                o.customerId = (i / kLookupCustomers) % 5 == 4 ? QString() : QStringLiteral("cust-%1").arg(c);
                o.customerName = lookupName(c);
                o.contactNumber = lookupMobile(c);
                o.serviceId = o.serviceName = QStringLiteral("wash");
                o.quantityType = QStringLiteral("kilo");
                o.quantity = o.kilos = 3 + i % 5;
                o.rate = 60;
                o.subtotal = o.total = o.paidAmount = o.quantity * 60;
                o.paymentStatus = QStringLiteral("paid");
                o.status = QStringLiteral("completed");
                o.createdAt = isoTimestamp(today.addDays(-daysBack).addSecs(qint64(i % kLookupOrdersPerDay) * 300));
                o.completedAt = o.createdAt;
                const QVariantMap row = o.toMap();
                QVariantList values;
                for (const QString& column : columns) values << row.value(column);
                order.run(values);
            }
        });
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    bench::AllRights user;
    std::unique_ptr<AuditTrailService> audit;
    std::unique_ptr<CustomerLedgerService> ledger;
    std::unique_ptr<CustomerRepository> customerStore;
    std::unique_ptr<CustomerViewModel> customers;
    std::unique_ptr<LaundryRepository> laundryStore;
    std::unique_ptr<LaundryViewModel> laundry;
};

std::unique_ptr<LaundryLookupShop> g_lookupShop;

// The shop goes with the application object, before the statics: its
// database connection must close while Qt is still up.
void dropLookupShop() { g_lookupShop.reset(); }

LaundryLookupShop& lookupShop() {
    if (!g_lookupShop) {
        g_lookupShop = std::make_unique<LaundryLookupShop>();
        qAddPostRoutine(dropLookupShop);
    }
    return *g_lookupShop;
}

// What a counter types, one keystroke at a time: names, a stored number's
// digits, a name nobody has, and back to the empty search.
QStringList lookupKeystrokes() {
    QStringList out;
    for (const QString word : {QStringLiteral("maria"), QStringLiteral("santos"), QStringLiteral("9171"),
                               QStringLiteral("dela cruz"), QStringLiteral("zzq")}) {
        for (int n = 1; n <= word.size(); ++n) out << word.left(n);
        out << QString();
    }
    return out;
}

struct KeystrokeClock {
    void add(qint64 ns) {
        worst = std::max(worst, ns);
        total += ns;
        ++count;
    }
    void report(benchmark::State& state) const {
        state.counters["worst_ms"] = double(worst) / 1e6;
        state.counters["keystrokes"] = double(count);
    }
    qint64 worst = 0;
    qint64 total = 0;
    int count = 0;
};

}  // namespace

// One opening's read: every customer's visits and newest order from one
// grouped query, and the search texts of the customer list.
static void BM_LaundryCustomerLookupLoad(benchmark::State& state) {
    LaundryLookupShop& s = lookupShop();
    int groups = 0;
    for (auto _ : state) {
        const LaundryCustomerHistory history = s.laundry->customerHistory();
        const LaundryCustomerSearch search(s.customers->allCustomers());
        groups = int(history.groups().size());
        benchmark::DoNotOptimize(search.size());
    }
    state.counters["orders"] = kLookupOrders;
    state.counters["customers"] = kLookupCustomers;
    state.counters["groups"] = groups;
}
BENCHMARK(BM_LaundryCustomerLookupLoad)->Unit(benchmark::kMillisecond);

// One keystroke in "Select Customer": up to 25 rows with their visits and
// last order, the sheet repainted.
static void BM_LaundryPickerKeystroke(benchmark::State& state) {
    LaundryLookupShop& s = lookupShop();
    QWidget host;
    host.resize(1366, 768);
    host.show();
    ModalPanel* sheet = showLaundryCustomerPicker(&host, s.customers->allCustomers(), s.laundry->customerHistory(), {});
    auto* picker = sheet->findChild<LaundryCustomerPicker*>();
    QCoreApplication::processEvents();
    const QStringList keys = lookupKeystrokes();
    KeystrokeClock clock;
    int at = 0;
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        picker->searchField()->setText(keys.at(at++ % keys.size()));
        // What the event loop runs after a keystroke: removed rows go, layouts settle.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        host.repaint();
        clock.add(timer.nsecsElapsed());
        rows += picker->list()->count();
    }
    clock.report(state);
    state.counters["rows_per_key"] = double(rows) / double(std::max(1, clock.count));
    state.counters["customers"] = kLookupCustomers;
    state.counters["orders"] = kLookupOrders;
    sheet->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_LaundryPickerKeystroke)->Unit(benchmark::kMillisecond);

// One keystroke in the order dialog's name field: the first 3 suggestions,
// the visit count, the pricing preview and the summary, the dialog repainted.
static void BM_LaundryOrderNameKeystroke(benchmark::State& state) {
    LaundryLookupShop& s = lookupShop();
    QWidget host;
    host.resize(1366, 768);
    host.show();
    LaundryOrderScreenContext context;
    context.laundry = s.laundry.get();
    context.customers = s.customers.get();
    ModalPanel* panel = showLaundryOrderDialog(&host, context);
    auto* dialog = panel->findChild<LaundryOrderDialog*>();
    QCoreApplication::processEvents();
    const QStringList keys = lookupKeystrokes();
    KeystrokeClock clock;
    int at = 0;
    int suggested = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        dialog->nameField()->setText(keys.at(at++ % keys.size()));
        // What the event loop runs after a keystroke: removed rows go, layouts settle.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        host.repaint();
        clock.add(timer.nsecsElapsed());
        suggested += int(dialog->suggestionTexts().size());
    }
    clock.report(state);
    state.counters["suggestions_per_key"] = double(suggested) / double(std::max(1, clock.count));
    state.counters["customers"] = kLookupCustomers;
    state.counters["orders"] = kLookupOrders;
    panel->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_LaundryOrderNameKeystroke)->Unit(benchmark::kMillisecond);
