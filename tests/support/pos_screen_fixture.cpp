/*
 * Runs the cashier screen over view models and shell sources that the fixture owns. The
 * constructor builds the view models, stores settings and signs a cashier in; a test then adds
 * products or changes settings, and open builds the screen on top. The callbacks given to the
 * screen read the fixture's lists at the moment of the call and write counts, routes and messages
 * back into it.
 */
#include "support/pos_screen_fixture.h"

#include <QCoreApplication>

#include "support/event_loop.h"

namespace qpos::test {

Product sampleProduct(const QString& id, const QString& name, double price, double stock, const QString& category) {
    Product p;
    p.id = id;
    p.name = name;
    p.sellingPrice = price;
    p.stockQty = stock;
    p.lowStockLevel = 2;
    p.categoryName = category;
    p.trackStockQuantity = true;
    return p;
}

PosScreenFixture::PosScreenFixture() {
    catalog.user.grantAll();
    products = std::make_unique<ProductViewModel>(*catalog.repo, &catalog.user);
    PosViewModel::Dependencies deps;
    deps.products = catalog.repo.get();
    deps.settings = &shell.repository;
    deps.activePromos = [this] {
        // Reads by the view model here and by the screen in open raise the same counter.
        ++promoReads;
        return promos;
    };
    pos = std::make_unique<PosViewModel>(deps);
    // Stores the VAT defaults unchanged; this also initialises pos, so pos must already exist.
    changeSettings([](StoreSettings&) {});
    signIn({QStringLiteral("pos_sales")});
    hostSync.settings = [this]() -> const StoreSettings* {
        const auto& loaded = shell.settings.settings();
        return loaded ? &*loaded : nullptr;
    };
}

PosScreenFixture::~PosScreenFixture() {
    // The screen holds pointers to other members, so it goes first, and pending events run while
    // those members still exist.
    screen.reset();
    QCoreApplication::processEvents();
}

void PosScreenFixture::setProducts(const QList<Product>& list) {
    for (const Product& p : list) catalog.insertProduct(p);
    products->loadProducts();
    pos->initialize();
}

void PosScreenFixture::changeSettings(const std::function<void(StoreSettings&)>& change) {
    shell.changeSettings([&](StoreSettings& s) {
        // Set before the caller's change runs, so a test can override the tax mode or rate.
        s.taxMode = QStringLiteral("vat_registered");
        s.taxRate = 0.12;
        change(s);
    });
    pos->initialize();
}

void PosScreenFixture::signIn(const QStringList& modules, const QString& role) {
    shell.access.signInAs(role);
    QSet<QString> set;
    for (const QString& m : modules) set.insert(m);
    // Replaces the earlier modules instead of adding to them; the signal is emitted by hand
    // because the field is assigned directly.
    shell.access.modules = set;
    emit shell.access.changed();
}

PosScreen* PosScreenFixture::open(QSize size, bool embedded) {
    screen.reset();
    PosScreen::Dependencies deps;
    deps.pos = pos.get();
    deps.catalog = products.get();
    deps.settings = &shell.settings;
    deps.access = &shell.access;
    deps.shifts = &shell.shifts;
    deps.sync = &shell.sync;
    deps.customers = [this] {
        ++customerReads;
        return customers;
    };
    deps.activePromos = [this] {
        ++promoReads;
        return promos;
    };
    deps.openRoute = [this](const QString& route) { routes << route; };
    deps.flows = &flows;
    // Assigned by value, so a test alters hostSync before calling open.
    deps.hostSync = hostSync;
    deps.notify = [this](const QString& text) { messages << text; };
    deps.embedded = embedded;
    screen = std::make_unique<PosScreen>(std::move(deps));
    screen->resize(size);
    screen->show();
    drainQueuedCalls();
    QCoreApplication::processEvents();
    return screen.get();
}

void PosScreenFixture::resize(QSize size) {
    screen->resize(size);
    drainQueuedCalls();
    QCoreApplication::processEvents();
}

}  // namespace qpos::test
