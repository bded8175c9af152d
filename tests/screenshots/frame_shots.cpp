// The shell frame as an owner sees it: the desktop shell with the sidebar
// expanded and folded into the rail, the top bar at desktop and phone widths,
// and the slide-in drawer on a phone.
#include "frame_shots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <memory>

#include "presentation/shell/app_drawer.h"
#include "presentation/shell/app_shell.h"
#include "widgets/page_header.h"
#include "widgets/state_views.h"

using namespace qpos;

namespace {

// Runs the event loop for the full time, even when the queue is empty, because animations advance
// with the clock and not with the number of rounds. Each pass handles events for at most about 20
// ms, so the elapsed time is checked often.
void settle(int ms = 350) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The size is set before the widget is shown, so its first visible layout is already the right
// one. The grab comes after settle, when layout and short animations have had 350 ms to run.
void save(QWidget& w, const QString& folder, const QString& name, QSize size) {
    w.resize(size);
    w.show();
    settle();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The menus receive this function itself as their provider, so each call builds a new value and no
// state is shared between pictures. Permission checks always pass; what differs between entries
// comes from the module keys and the store's switches.
ShellInputs ownerInputs() {
    ShellInputs in;
    in.signedIn = true;
    in.userName = QStringLiteral("Maria Santos");
    in.roleText = QStringLiteral("owner");
    in.isAdmin = true;
    // Static, because the lambda below captures nothing and is still called after this function
    // has returned. It answers true for "reports" and false for a key not listed, such as
    // "open_bills".
    static const QSet<QString> modules = {
        "pos_sales",   "customers",    "products",      "inventory", "restaurant_features",
        "coffee_shop", "laundry_shop", "order_display", "reports",   "settings"};
    in.moduleEnabled = [](const QString& key) { return modules.contains(key); };
    in.can = [](const QString&) { return true; };
    // These switches go with the module keys above: restaurant, coffee shop, laundry and order
    // display are turned on in both places.
    StoreSettings s;
    s.enablePayLater = true;
    s.enableRestaurantFeatures = true;
    s.enableCoffeeShop = true;
    s.enableLaundryShop = true;
    s.enableOrderDisplay = true;
    in.settings = s;
    return in;
}

// The bar has no parent yet; each caller hands it to a shell or adds it to a layout. Every call
// makes a new one, so a title changed for one picture does not reach the next.
AppTopbar* makeTopbar() {
    auto* bar = new AppTopbar(QStringLiteral("Owner Dashboard"));
    TopbarStatus status;
    status.storeName = QStringLiteral("Aling Nena Mini Mart");
    status.terminalLabel = QStringLiteral("Counter 1");
    status.connectionLabel = QStringLiteral("Online");
    status.connection = ShellConnectionState::online;
    status.printerReady = false;
    bar->setStatus(status);
    bar->setActions({new SyncIndicator(ShellConnectionState::online, QStringLiteral("Online")), new NotificationBell});
    return bar;
}

QWidget* makePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    // Makes a plain QWidget paint the background that a style sheet rule gives it; the object name
    // is what such a rule can select.
    page->setAttribute(Qt::WA_StyledBackground, true);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 24, 24, 24);
    auto* add = new QPushButton(QStringLiteral("New sale"));
    auto* exportButton = new QPushButton(QStringLiteral("Export"));
    // Set before the button is first shown, so a style sheet rule that selects on this property
    // applies without a repolish.
    exportButton->setProperty("variant", QStringLiteral("outlined"));
    v->addWidget(new PageHeader(QStringLiteral("Good morning, Maria"),
                                QStringLiteral("Here is how the store is doing today."), QStringLiteral("DASHBOARD"),
                                nullptr, {exportButton, add}));
    v->addSpacing(16);
    // The stretch of 1 gives the empty state all the height left below the header.
    v->addWidget(new EmptyState(QStringLiteral("Dashboard"),
                                QStringLiteral("Sales, stock and shift figures appear here."), "view-dashboard"),
                 1);
    return page;
}

// The desktop shell: top bar over the sidebar and the page.
AppShell* makeDesktopShell(bool collapsed) {
    // Returned without a parent; the callers hold it in a unique_ptr, which deletes the shell
    // after its picture.
    auto* shell = new AppShell;
    shell->setTopBar(makeTopbar());
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // The callback ignores the route it is given, so the page beside the menu stays the same in
    // every picture.
    auto* sidebar = new SidebarMenu(
        {}, QStringLiteral("/home"), [](const QString&) {}, true);
    sidebar->drawer()->setInputsProvider(ownerInputs);
    sidebar->drawer()->toggleGroup(QStringLiteral("inventory"));
    sidebar->setCollapsed(collapsed);
    h->addWidget(sidebar);
    // Only the page stretches, so the width freed by folding the sidebar goes to it.
    h->addWidget(makePage(), 1);
    shell->setBody(row);
    return shell;
}

}  // namespace

// Every block builds its own shell or window, so a folded menu or a search text never carries over
// into the next block.
void renderFrameShots(const QString& folder, const QString& suffix) {
    for (bool collapsed : {false, true}) {
        std::unique_ptr<AppShell> shell(makeDesktopShell(collapsed));
        // The size stands in the file name as text and is passed to save separately; the two have
        // to be changed together.
        save(*shell, folder, QString::fromLatin1(collapsed ? "frame-rail-1366x860" : "frame-sidebar-1366x860") + suffix,
             {1366, 860});
    }
    {
        // The sidebar searched for "stock".
        std::unique_ptr<AppShell> shell(makeDesktopShell(false));
        // The sidebar is not returned by makeDesktopShell, so its drawer is found by type inside
        // the shell.
        shell->findChild<AppDrawer*>()->setSearchQuery(QStringLiteral("stock"));
        save(*shell, folder, QStringLiteral("frame-sidebar-search-1366x860") + suffix, {1366, 860});
    }
    for (int width : {1366, 1000, 390}) {
        QWidget window;
        window.setObjectName(QStringLiteral("page"));
        window.setAttribute(Qt::WA_StyledBackground, true);
        auto* v = new QVBoxLayout(&window);
        v->setContentsMargins(0, 0, 0, 0);
        // The layout makes the window the bar's parent, so the bar is deleted with the window at
        // the end of each pass.
        v->addWidget(makeTopbar());
        // Takes up the height the bar leaves free in the 80 pixel window, so the bar is not
        // stretched to fill it.
        v->addStretch(1);
        save(window, folder, QStringLiteral("frame-topbar-%1").arg(width) + suffix, {width, 80});
    }
    {
        AppShell shell;
        auto* bar = makeTopbar();
        bar->setTitle(QStringLiteral("Dashboard"));
        shell.setTopBar(bar);
        shell.setBody(makePage());
        auto* drawer = new DrawerMenu({}, QStringLiteral("/home"), [](const QString&) {});
        drawer->setInputsProvider(ownerInputs);
        shell.setDrawer(drawer);
        save(shell, folder, QStringLiteral("frame-phone-390x844") + suffix, {390, 844});
        // The same shell is saved twice, so the two phone pictures differ only by the drawer,
        // which slides in during save's 350 ms.
        shell.openDrawer();
        save(shell, folder, QStringLiteral("frame-phone-drawer-390x844") + suffix, {390, 844});
    }
    for (QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        // The slide-in menu searched, then closed without a choice and opened again: whole.
        AppShell shell;
        auto* bar = makeTopbar();
        bar->setTitle(QStringLiteral("Dashboard"));
        shell.setTopBar(bar);
        shell.setBody(makePage());
        auto* drawer = new DrawerMenu({}, QStringLiteral("/home"), [](const QString&) {});
        drawer->setInputsProvider(ownerInputs);
        shell.setDrawer(drawer);
        const QString dims = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        shell.openDrawer();
        drawer->setSearchQuery(QStringLiteral("stock"));
        save(shell, folder, QStringLiteral("frame-drawer-search-") + dims + suffix, size);
        shell.closeDrawer();
        // No picture is taken while the drawer is closed, so nothing else waits for the slide.
        // Without this pause the drawer would be opened again halfway through closing.
        settle(AppShell::kDrawerAnimationMs + 150);
        shell.openDrawer();
        // The search text is not cleared here: the picture shows what closing and reopening have
        // made of the "stock" search.
        save(shell, folder, QStringLiteral("frame-drawer-reopened-") + dims + suffix, size);
    }
}
