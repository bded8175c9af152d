/*
 * Renders the branch and terminal screen, its two editors and the register dialog at a desktop and
 * a phone size. A store is first built through BranchTerminalService in a fixture database, with
 * the owner as the acting user, and one direct update then adds what the inputs here do not set.
 * Branches must be saved before terminals, because a terminal refers to its branch by id. Each
 * size then gets a new screen over the same service, and each dialog is closed before the next
 * picture is taken.
 */
#include "branch_terminal_shots.h"

#include <QCoreApplication>

#include "platform/in_memory_secret_store.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "services/branch_terminal_service.h"
#include "services/session_service.h"
#include "shot_support.h"
#include "support/auth_fixture.h"
#include "widgets/modal_panel.h"

using namespace qpos;
using qpos::shots::grabScreen;
using qpos::shots::sized;

void renderBranchTerminalShots(const QString& folder, const QString& suffix) {
    test::AuthFixture f;
    const User owner = f.addUser(QStringLiteral("Olivia Santos"), QStringLiteral("olivia"), QStringLiteral("owner"),
                                 QStringLiteral("owner-pass"));
    const User ana = f.addUser(QStringLiteral("Ana Reyes"), QStringLiteral("ana"), QStringLiteral("cashier"),
                               QStringLiteral("ana-pass"));
    InMemorySecretStore secrets;
    SessionService session(secrets);
    FakeClock clock;
    // The clock is a fake and the network address a fixed string, so neither the time nor the
    // machine running this changes the pictures.
    BranchTerminalService service({.db = f.db,
                                   .session = session,
                                   .audit = f.audit,
                                   .roles = f.roles,
                                   .clock = &clock,
                                   .uuid = {},
                                   .networkAddress = [] { return QStringLiteral("192.168.1.20"); }});
    // A store with two branches and four terminals; this device is not registered.
    BranchInput north;
    north.name = QStringLiteral("North Branch");
    north.code = QStringLiteral("NORTH");
    north.address = QStringLiteral("12 Session Road, Baguio City");
    north.managerName = QStringLiteral("Marco Dela Cruz");
    service.saveBranch(owner, north);
    // An inactive branch with no address or manager set, so the list also shows a sparse row.
    BranchInput old;
    old.name = QStringLiteral("Old Market Stall");
    old.code = QStringLiteral("OLD");
    old.status = QStringLiteral("inactive");
    service.saveBranch(owner, old);
    // Shortens the four saves below. An empty series argument leaves the terminal without an
    // invoice series.
    const auto terminal = [&](const QString& name, const QString& code, const QString& branch, const QString& type,
                              const QString& status, const QString& series) {
        TerminalInput t;
        t.name = name;
        t.code = code;
        t.branchId = branch;
        t.deviceType = type;
        t.status = status;
        t.invoiceSeriesId = series;
        service.saveTerminal(owner, t);
    };
    // The branch id is not known in advance, so it is found by code after saving. If no branch had
    // the code NORTH, the id would stay empty and the terminal below would be saved with an empty
    // branch.
    QString northId;
    for (const QVariantMap& b : service.branches())
        if (b.value(QStringLiteral("code")).toString() == QLatin1String("NORTH")) northId = b.value("id").toString();
    // The returned list is not used. Keep the call ahead of the first terminal, which refers to a
    // series by the id default-series.
    service.invoiceSeries();
    terminal(QStringLiteral("Front Counter"), QStringLiteral("001"), QStringLiteral("MAIN"),
             QStringLiteral("cashier_pos"), QStringLiteral("online"), QStringLiteral("default-series"));
    terminal(QStringLiteral("Kitchen Screen"), QStringLiteral("KDS1"), QStringLiteral("MAIN"), QStringLiteral("kds"),
             QStringLiteral("offline"), {});
    terminal(QStringLiteral("North Cashier"), QStringLiteral("N01"), northId, QStringLiteral("cashier_pos"),
             QStringLiteral("inactive"), {});
    terminal(QStringLiteral("Lobby Kiosk"), QStringLiteral("K1"), QStringLiteral("MAIN"), QStringLiteral("kiosk"),
             QStringLiteral("disabled"), {});
    // Written straight to the table, since the terminal helper sets neither column. It must come
    // after the saves: the update matches on code 001 and would change no row before that terminal
    // exists. The time comes from the same fake clock the service uses.
    f.db.execute(
        QStringLiteral("UPDATE terminals SET ip_address = '192.168.1.21', last_seen_at = ? WHERE code = '001'"),
        {clock.now().toIso()});

    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        BranchTerminalScreen::Dependencies deps;
        deps.service = &service;
        // The users are captured by value, so these callbacks hold their own copies.
        deps.actor = [owner] { return std::optional<User>(owner); };
        deps.users = [owner, ana] { return QList<User>{owner, ana}; };
        BranchTerminalScreen screen(deps);
        grabScreen(screen, folder, sized("branch-terminals-branches", size, suffix), size);
        // value(0) gives a default-constructed row when the list is empty, where at(0) would be an
        // error.
        ModalPanel* branch = screen.editBranch(screen.branchRows().value(0));
        grabScreen(screen, folder, sized("branch-editor", size, suffix), size);
        // Closes the editor so that it does not cover the tab shot that follows. The pointer is
        // checked because a null result is allowed for here.
        if (branch) branch->reject();
        screen.setCurrentTab(1);
        grabScreen(screen, folder, sized("branch-terminals-terminals", size, suffix), size);
        ModalPanel* editor = screen.editTerminal(screen.terminalRows().value(0));
        grabScreen(screen, folder, sized("terminal-editor", size, suffix), size);
        if (editor) editor->reject();
        ModalPanel* reg = screen.registerThisDevice();
        grabScreen(screen, folder, sized("register-device", size, suffix), size);
        if (reg) reg->reject();
        // Lets events posted by the closed dialogs run while the screen still exists, before it is
        // destroyed at the end of this pass.
        QCoreApplication::processEvents();
    }
}
