// The home shell's menus over a stand-in shell page, for looking at them in
// both themes.
#include "menus_shots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>
#include <memory>

#include "presentation/screens/home/home_shell_context.h"
#include "presentation/screens/home/home_shell_menus.h"
#include "widgets/app_messenger.h"

using namespace qpos;

namespace {

// Handles events in slices of at most 20 ms until the time is up. One call to processEvents
// returns as soon as nothing is pending, so the loop is what gives timers and animations that
// start later their chance to run.
void settle(int ms = 150) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The context the menus are opened with. It owns the page they are drawn over and ignores
// navigation, shift and logout requests, so a click in a picture cannot lead away from the menu.
class ShotContext : public HomeShellContext {
public:
    ShotContext() {
        host.setObjectName(QStringLiteral("page"));
        // A plain QWidget needs this attribute to paint a background that comes from a style
        // sheet.
        host.setAttribute(Qt::WA_StyledBackground, true);
        auto* v = new QVBoxLayout(&host);
        auto* title = new QLabel(QStringLiteral("Dashboard"));
        title->setProperty("role", QStringLiteral("headline"));
        v->addWidget(title);
        auto* body = new QLabel(QStringLiteral("Today's sales, low stock and recent activity appear here."));
        body->setWordWrap(true);
        v->addWidget(body);
        v->addStretch(1);
    }
    const ShellEnvironment& environment() const override { return env; }
    QWidget* hostWidget() override { return &host; }
    void openGuardedRoute(const QString&) override {}
    void pushRoute(const QString&) override {}
    // The menus are therefore pictured as they look with no shift open.
    bool hasActiveShift() const override { return false; }
    void showOpenShiftDialog() override {}
    void showCloseShiftDialog() override {}
    void showAdminShiftReport() override {}
    void showDrawerClosingDialog() override {}
    void logoutToLogin() override {}

    // Handed out by reference from environment(), so it has to live as long as the context.
    ShellEnvironment env;
    QWidget host;
};

// Inputs for a signed-in owner who holds every right. Only the module list varies, so a difference
// between two menus built this way comes from the modules: with {"customers"}, moduleEnabled
// answers true for "customers" and false for "inventory".
ShellInputs ownerInputs(const QStringList& modules) {
    ShellInputs in;
    in.signedIn = true;
    in.roleText = QStringLiteral("owner");
    const QSet<QString> set(modules.begin(), modules.end());
    // The set is captured by value because the function is called after this one has returned.
    in.moduleEnabled = [set](const QString& k) { return set.contains(k); };
    in.can = [](const QString&) { return true; };
    StoreSettings s;
    s.enableCoffeeShop = true;
    s.enableLaundryShop = true;
    s.enablePayLater = true;
    in.settings = s;
    in.advancedMode = true;
    return in;
}

// The host page with the open panel drawn over it.
void shoot(ShotContext& ctx, ModalPanel* panel, const QString& folder, const QString& name) {
    // The panel has just been opened and needs time to be laid out and painted before the grab.
    // After reject() the shorter wait lets it disappear, so that it is not in the next picture.
    settle();
    // The panel is drawn inside the host's window, so the window's picture holds it.
    QPixmap shot = panel->window()->grab();
    shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    panel->reject();
    settle(50);
}

// The page gets its size and is shown before a menu opens, so the menu finds the final window
// size.
void showHost(ShotContext& ctx, QSize size) {
    ctx.host.resize(size);
    ctx.host.show();
    settle();
}

}  // namespace

void renderMenusShots(const QString& folder, const QString& suffix) {
    // "inventory" is left out on purpose: its entry in the More sheet is the one clicked below for
    // the locked picture.
    const QStringList modules = {"settings",    "customers",    "products", "reports",
                                 "coffee_shop", "laundry_shop", "pos_sales"};
    {
        ShotContext ctx;
        showHost(ctx, {390, 844});
        shoot(ctx, showMoreMenu(ctx, ownerInputs(modules)), folder, QStringLiteral("menus-more-390x844") + suffix);
        ModalPanel* locked = showMoreMenu(ctx, ownerInputs(modules));
        settle();
        if (auto* b = locked->findChild<QAbstractButton*>(QStringLiteral("moreEntry-inventory"))) b->click();
        shoot(ctx, locked, folder, QStringLiteral("menus-more-locked-390x844") + suffix);
        // Clears what the click on the locked entry may have left in the shared messenger, before
        // the next pictures.
        AppMessenger::reset();
        shoot(ctx, showScreenHelp(ctx, QStringLiteral("pos")), folder,
              QStringLiteral("menus-help-pos-390x844") + suffix);
        shoot(ctx, showAdminToolsMenu(ctx, ownerInputs({"customers"})), folder,
              QStringLiteral("menus-admin-tools-390x844") + suffix);
    }
    {
        ShotContext ctx;
        showHost(ctx, {1366, 768});
        shoot(ctx, showGlobalSearch(ctx, ownerInputs(modules)), folder,
              QStringLiteral("menus-search-1366x768") + suffix);
        ModalPanel* search = showGlobalSearch(ctx, ownerInputs(modules));
        // The spaces and capitals show how the search treats untidy input. The field is found by
        // its object name, which has to stay the same in the dialog.
        search->findChild<QLineEdit*>(QStringLiteral("globalSearchField"))->setText(QStringLiteral("  REP  "));
        shoot(ctx, search, folder, QStringLiteral("menus-search-rep-1366x768") + suffix);
        shoot(ctx, showScreenHelp(ctx, QStringLiteral("dashboard")), folder,
              QStringLiteral("menus-help-1366x768") + suffix);
        shoot(ctx, showAdminToolsMenu(ctx, ownerInputs({"customers"})), folder,
              QStringLiteral("menus-admin-tools-1366x768") + suffix);
    }
    {
        // The bars: both bottom navigations and the header actions at 1400
        // and 1399 wide (and on mobile).
        ShotContext ctx;
        // The bars are drawn on a window of their own, not on the context's page, so that all of
        // them fit into one picture.
        QWidget strip;
        strip.setObjectName(QStringLiteral("page"));
        strip.setAttribute(Qt::WA_StyledBackground, true);
        auto* v = new QVBoxLayout(&strip);
        v->setSpacing(16);
        auto* wide = new QHBoxLayout;
        for (QWidget* w : buildAdminHeaderActions(ctx, 1400, false)) wide->addWidget(w);
        wide->addStretch(1);
        // Adding the row to the strip's layout also makes the strip the parent of the buttons,
        // which had none from the row alone.
        v->addLayout(wide);
        auto* narrow = new QHBoxLayout;
        for (QWidget* w : buildAdminHeaderActions(ctx, 1399, false)) narrow->addWidget(w);
        for (QWidget* w : buildAdminHeaderActions(ctx, 390, true)) narrow->addWidget(w);
        narrow->addWidget(headerActionButton("logout", {}, QStringLiteral("Disabled")));
        narrow->addStretch(1);
        v->addLayout(narrow);
        v->addStretch(1);
        auto* navs = new QHBoxLayout;
        navs->setSpacing(24);
        for (bool cashier : {true, false}) {
            QWidget* bar = buildBottomNavigation(ctx, cashier);
            // Phone width. Two bars and the gap take 390 + 24 + 390 = 804 pixels, which fits the
            // strip's 1000.
            bar->setFixedWidth(390);
            navs->addWidget(bar);
        }
        navs->addStretch(1);
        v->addLayout(navs);
        strip.resize(1000, 260);
        strip.show();
        settle();
        strip.grab().save(QDir(folder).filePath(QStringLiteral("menus-bars") + suffix + QStringLiteral(".png")));
    }
}
