/*
 * Builds sample shops and saves pictures of the cashier screen as PNG files. The first pass opens
 * a stocked shop at three window sizes and takes the empty cart, a filled cart, and then either
 * the cart sheet or the order options, whichever suits the layout the screen chose. The second
 * pass opens a shop without products that is set up as a client of a local host, and pictures the
 * screen and its action menu. Products and settings go into the fixture before it opens the
 * screen.
 */
#include "pos_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenu>

#include "support/event_loop.h"
#include "support/pos_screen_fixture.h"

using namespace qpos;

namespace {

// Gives sixteen products: fourteen plain ones with ids p1 to p14, one sold by weight and one with
// variants. Their stock runs from 0 and 2 up to 500, so sold-out and nearly sold-out items are in
// the pictures too.
QList<Product> shopProducts() {
    struct Row {
        const char* name;
        double price;
        double stock;
        const char* category;
    };
    const Row rows[] = {
        {"Coca-Cola 1.5L", 75, 40, "Drinks"},
        {"Royal Tru-Orange 1L", 55, 2, "Drinks"},
        {"Nature Spring Water 500ml", 18, 120, "Drinks"},
        {"Kopiko Brown Coffee Twin Pack", 16, 0, "Coffee"},
        {"Nescafe Classic 50g", 98, 14, "Coffee"},
        {"Lucky Me Pancit Canton", 17, 80, "Noodles"},
        {"Nissin Cup Noodles Seafood", 28, 36, "Noodles"},
        {"Gardenia Classic White Bread", 82, 9, "Bakery"},
        {"Pan de Sal (10 pcs)", 50, 25, "Bakery"},
        {"Argentina Corned Beef 150g", 42, 60, "Canned"},
        {"555 Sardines in Tomato Sauce", 24, 75, "Canned"},
        {"Century Tuna Flakes", 38, 48, "Canned"},
        {"Surf Powder 70g", 9, 200, "Household"},
        {"Joy Dishwashing Liquid", 45, 30, "Household"},
    };
    QList<Product> out;
    int i = 0;
    for (const Row& r : rows) {
        // The counter is raised before it is used, so the first row becomes p1 and not p0.
        Product p = test::sampleProduct(QStringLiteral("p%1").arg(++i), QString::fromUtf8(r.name), r.price, r.stock,
                                        QString::fromUtf8(r.category));
        out << p;
    }
    Product rice =
        test::sampleProduct(QStringLiteral("rice"), QStringLiteral("Dinorado Rice"), 58, 500, QStringLiteral("Grains"));
    rice.isWeightedItem = true;
    rice.unit = QStringLiteral("kg");
    rice.requiresQuantityInput = true;
    out << rice;
    Product tea =
        test::sampleProduct(QStringLiteral("tea"), QStringLiteral("Milk Tea"), 45, 30, QStringLiteral("Drinks"));
    tea.hasVariants = true;
    tea.variantOptions = {QStringLiteral("Regular"), QStringLiteral("Large")};
    // Both options name the same group, which makes them alternatives within Size. Only Large has
    // an entry in variantPrices.
    tea.variantGroups.insert(QStringLiteral("Regular"), QStringLiteral("Size"));
    tea.variantGroups.insert(QStringLiteral("Large"), QStringLiteral("Size"));
    tea.variantPrices.insert(QStringLiteral("Large"), 15);
    out << tea;
    return out;
}

// Lets the screen settle, then writes the whole window holding w to folder/name.png. Handling one
// round of events can post more, such as layout requests, hence the four passes. The folder must
// exist, because saving an image creates no directories.
void save(QWidget* w, const QString& folder, const QString& name) {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    // With this variable set, the visible widgets that ask for more than 500 pixels of height are
    // printed, which helps to find what keeps a window from shrinking to the wanted size.
    if (qEnvironmentVariableIsSet("QPOS_SHOT_DEBUG")) {
        qDebug() << name << w->window()->size() << w->window()->minimumSizeHint();
        for (QWidget* c : w->findChildren<QWidget*>())
            if (c->minimumSizeHint().height() > 500 && c->isVisible())
                qDebug() << "  " << c->metaObject()->className() << c->objectName() << c->minimumSizeHint()
                         << c->size();
    }
    w->window()->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

void renderPosShots(const QString& folder, const QString& suffix) {
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // A new fixture for each size keeps the cart, favourite and selection of one round out of
        // the next round's empty picture.
        test::PosScreenFixture fx;
        fx.setProducts(shopProducts());
        PosScreen* screen = fx.open(size);
        save(screen, folder, QStringLiteral("pos-empty-") + tag + suffix);
        const QList<Product>& shown = fx.products->filteredProducts();
        // The fixed positions need at least ten products in the filtered list; shopProducts gives
        // sixteen.
        fx.pos->addToCartWithQuantity(shown.at(0), 2);
        fx.pos->addToCartWithQuantity(shown.at(5), 1);
        fx.pos->addToCartWithQuantity(shown.at(9), 3);
        // The variant product is found by its id, so its place in the list does not matter. The
        // 15.0 repeats the figure stored for Large in variantPrices.
        for (const Product& p : shown)
            if (p.id == QLatin1String("tea")) fx.pos->addToCartWithQuantity(p, 1, QStringLiteral("Large"), 15.0);
        screen->toggleFavorite(shown.at(1).id);
        screen->setSelectedCartIndex(1);
        test::drainQueuedCalls();
        save(screen, folder, QStringLiteral("pos-filled-") + tag + suffix);
        // The screen picks its layout from the window size, so the branch asks the screen instead
        // of repeating its width limits here.
        if (screen->layoutMode() != CashierLayoutMode::desktop) {
            screen->openCartSheet();
            test::drainQueuedCalls();
            save(screen, folder, QStringLiteral("pos-cart-sheet-") + tag + suffix);
        } else {
            screen->setShowOrderOptions(true);
            test::drainQueuedCalls();
            save(screen, folder, QStringLiteral("pos-options-") + tag + suffix);
        }
    }
    // A client of a local host: the empty catalogue offers the host's, the
    // title bar's menu starts with the host sync.
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        test::PosScreenFixture fx;
        fx.changeSettings([](StoreSettings& s) {
            s.kdsConnectionMode = QStringLiteral("local_network");
            s.kdsHostIp = QStringLiteral("192.168.1.20");
            s.kdsLocalHostEnabled = false;
        });
        PosScreen* screen = fx.open(size);
        save(screen, folder, QStringLiteral("pos-host-client-empty-") + tag + suffix);
        QMenu* menu = screen->buildActionMenu();
        // popup() returns at once, where exec() would wait for a choice. It takes global
        // coordinates, so the button's lower left corner is mapped first.
        menu->popup(screen->actionMenuButton()->mapToGlobal(QPoint(0, screen->actionMenuButton()->height())));
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        // The menu is a window of its own and would be missing from a picture of the screen, so it
        // is grabbed directly.
        menu->grab().save(
            QDir(folder).filePath(QStringLiteral("pos-host-client-menu-") + tag + suffix + QStringLiteral(".png")));
        menu->close();
    }
}
