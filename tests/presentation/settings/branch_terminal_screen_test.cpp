/*
 * Drives the branch and terminal settings screen through its widgets, with a real service on a
 * test database, and checks what is shown as well as what the terminal and audit rows hold. A test
 * first stores the rows it needs, then calls build(), which makes and shows the screen for a given
 * actor. The helpers look widgets up by object name, so renaming an object breaks the tests that
 * use it. Rows changed behind the screen's back after that need load() or a retry before they
 * show.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTabBar>

#include "platform/in_memory_secret_store.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "services/branch_terminal_service.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "support/message_bar.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/state_views.h"

using namespace qpos;

namespace {

class BranchTerminalScreenTest : public ::testing::Test {
protected:
    // The messenger's state is static, not part of the fixture, so a message left by one test
    // could otherwise be read by the next.
    void SetUp() override { AppMessenger::reset(); }
    void TearDown() override {
        // The screen was the messenger's host, so the host is detached as well. The last
        // processEvents runs what closing has queued while service and f still exist, because the
        // members are destroyed after TearDown.
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    void build(const User& actor) {
        BranchTerminalScreen::Dependencies deps;
        deps.service = &service;
        // The actor is captured by value, so the screen does not depend on the caller's User. The
        // service pointer and the captured this refer to the fixture, which has to outlive the
        // screen.
        deps.actor = [actor] { return std::optional<User>(actor); };
        deps.users = [this] { return QList<User>{owner}; };
        screen = std::make_unique<BranchTerminalScreen>(std::move(deps));
        screen->resize(1366, 768);
        // A child of a window that was not shown reports isVisible() as false, so the visibility
        // checks need this call.
        screen->show();
        AppMessenger::attachHost(screen.get());
        QCoreApplication::processEvents();
    }
    // Searches the whole subtree for an object with both this name and type T. A miss is recorded
    // as a failure but does not stop the test, so a caller has to test the pointer or accept a
    // crash on use. For a widget that should be absent, call findChild directly.
    template <typename T = QWidget>
    T* find(QWidget* root, const QString& name) {
        auto* w = root->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Clicking a disabled button does nothing in Qt and is not reported here; it shows up as a
    // failure in the expectations that follow.
    void click(QWidget* root, const QString& name) {
        if (auto* b = find<QAbstractButton>(root, name)) b->click();
        QCoreApplication::processEvents();
    }
    // Replaces the whole text of the field, including any default the dialog filled in.
    void type(QWidget* root, const QString& name, const QString& text) {
        if (auto* f = find<AppTextField>(root, name)) f->setText(text);
    }
    // A missing label gives an empty string on top of the failure that find records.
    QString labelText(QWidget* root, const QString& name) {
        auto* l = find<QLabel>(root, name);
        return l ? l->text() : QString();
    }
    // The lines of the card of a terminal code.
    QStringList cardLines(const QString& code) {
        QWidget* card = find(screen.get(), QStringLiteral("terminalCard_") + code);
        if (!card) return {};
        QStringList out;
        for (const char* name : {"terminalTitle", "terminalLine1", "terminalLine2", "terminalLine3"})
            out << labelText(card, QString::fromLatin1(name));
        return out;
    }
    // Reads the row past the screen and the service, so it shows what was really stored. When no
    // row has the code, value(0) gives an empty map and its fields read as empty strings.
    QVariantMap terminalRow(const QString& code) {
        return f.db.rawQuery(QStringLiteral("SELECT * FROM terminals WHERE code = ?"), {code}).value(0);
    }

    // Members are constructed in the order of their declaration, and later ones use earlier ones:
    // owner is added through f, session takes secrets, and service takes f.db, session and the
    // address of clock. Keep that order.
    test::AuthFixture f;
    User owner = f.addUser(QStringLiteral("Olivia"), QStringLiteral("olivia"), QStringLiteral("owner"),
                           QStringLiteral("owner-pass"));
    InMemorySecretStore secrets;
    SessionService session{secrets};
    FakeClock clock;
    BranchTerminalService service{{.db = f.db,
                                   .session = session,
                                   .audit = f.audit,
                                   .roles = f.roles,
                                   .clock = &clock,
                                   .uuid = {},
                                   .networkAddress = [] { return QStringLiteral("192.0.2.7"); }}};
    std::unique_ptr<BranchTerminalScreen> screen;
};

}  // namespace

TEST_F(BranchTerminalScreenTest, TheAddButtonFollowsTheTabAndOpensItsEditor) {
    build(owner);
    ASSERT_EQ(screen->state(), BranchTerminalScreen::State::shown);
    auto* add = find<QAbstractButton>(screen.get(), "branchTerminalAddButton");
    auto* tabs = find<QTabBar>(screen.get(), "branchTerminalTabs");
    ASSERT_TRUE(add && tabs);
    EXPECT_EQ(tabs->tabText(0), "Branches");
    EXPECT_EQ(tabs->tabText(1), "Devices / Terminals");
    // Tab 0 comes twice so that the way back from the terminals is checked too, not just the first
    // switch.
    const QList<std::pair<int, QString>> cases{{0, "Add Branch"}, {1, "Add Terminal"}, {0, "Add Branch"}};
    for (const auto& [tab, text] : cases) {
        tabs->setCurrentIndex(tab);
        EXPECT_EQ(add->text(), text);
        add->click();
        ModalPanel* panel = nullptr;
        // The third round looks for the same dialog name as the first, and a rejected panel may
        // still be a child of the window, so closed panels are passed over.
        for (ModalPanel* p :
             screen->window()->findChildren<ModalPanel*>(tab == 0 ? "branchEditorDialog" : "terminalEditorDialog"))
            if (!p->isClosed()) panel = p;
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(labelText(panel, tab == 0 ? "branchEditorTitle" : "terminalEditorTitle"), text);
        panel->reject();
        QCoreApplication::processEvents();
    }
}

TEST_F(BranchTerminalScreenTest, AnUnregisteredDeviceIsRegisteredIntoTheMainBranch) {
    // "Aurora" lists before "Main Branch"; the dialog still starts on MAIN.
    BranchInput aurora;
    aurora.name = "Aurora";
    aurora.code = "AUR";
    // Stored before build() so that the first load already lists two branches.
    service.saveBranch(owner, aurora);
    build(owner);
    screen->setCurrentTab(1);
    EXPECT_EQ(labelText(screen.get(), "thisDeviceHeadline"), "No terminal registered for this device.");
    EXPECT_EQ(labelText(screen.get(), "deviceValue_terminal_id"), "terminal_id: -");
    EXPECT_NE(find(screen.get(), "noTerminalsCard"), nullptr);
    EXPECT_EQ(find<QAbstractButton>(screen.get(), "repairTerminalButton")->text(), "Repair Terminal Registration");

    click(screen.get(), "registerDeviceButton");
    ModalPanel* dialog = screen->window()->findChild<ModalPanel*>("registerDeviceDialog");
    ASSERT_NE(dialog, nullptr);
    auto* branch = find<QComboBox>(dialog, "registerBranchCombo");
    ASSERT_NE(branch, nullptr);
    // Aurora and Main Branch. The item data holds the branch id, which is compared here instead of
    // the shown name.
    EXPECT_EQ(branch->count(), 2);
    EXPECT_EQ(branch->currentData().toString(), "MAIN");
    EXPECT_EQ(find<AppTextField>(dialog, "registerTerminalNameField")->text(), "POS Device (001)");
    EXPECT_EQ(find<AppTextField>(dialog, "registerTerminalCodeField")->text(), "001");
    click(dialog, "registerDeviceConfirm");

    EXPECT_EQ(labelText(screen.get(), "thisDeviceHeadline"), "This device is an active POS terminal.");
    EXPECT_EQ(labelText(screen.get(), "thisDeviceDetail"), "POS Device (001) \u2022 Main Branch");
    EXPECT_EQ(find<QAbstractButton>(screen.get(), "repairTerminalButton")->text(), "Repair Binding");
    // Uses findChild directly because the button must be gone, and find would count a null result
    // as a failure.
    EXPECT_EQ(screen->window()->findChild<QAbstractButton*>("registerDeviceButton"), nullptr);
    EXPECT_EQ(test::messageBarText(), "Terminal activated successfully.");
    // One confirmed registration leaves exactly one audit row; a second save behind the same click
    // would show here.
    EXPECT_EQ(f.auditRows("TERMINAL_CREATED").size(), 1);
}

TEST_F(BranchTerminalScreenTest, TerminalCardsSayNoBranchNotAssignedAndNeverSeen) {
    TerminalInput t;
    t.name = "Lobby Kiosk";
    t.code = "K1";
    t.branchId = "MAIN";
    t.deviceType = "kiosk";
    service.saveTerminal(owner, t);
    // Points the terminal at an id that no branch has. Writing it with SQL goes past the service,
    // and doing so before build() lets the first load meet the dangling id, which the card words
    // as "No branch".
    f.db.execute("UPDATE terminals SET branch_id = 'GONE'");
    build(owner);
    screen->setCurrentTab(1);
    EXPECT_EQ(cardLines("K1"), QStringList({"Lobby Kiosk (K1)", "No branch | Kiosk",
                                            "Status: Inactive | Series: Not assigned", "IP: - | Last seen: -"}));
    EXPECT_EQ(screen->window()->findChild<QWidget*>("noTerminalsCard"), nullptr);
}

TEST_F(BranchTerminalScreenTest, TheTerminalEditorSavesWhatWasTypedAndKeepsAStatusItDoesNotOffer) {
    build(owner);
    screen->setCurrentTab(1);
    ModalPanel* editor = screen->editTerminal(std::nullopt);
    ASSERT_NE(editor, nullptr);
    type(editor, "terminalNameField", "Front Counter");
    // The blanks and the lower case are deliberate: " t5 " has to be stored as "T5", the code that
    // the card and the row are looked up by below.
    type(editor, "terminalCodeField", " t5 ");
    EXPECT_EQ(find<QComboBox>(editor, "terminalStatusCombo")->currentData().toString(), "inactive");
    click(editor, "moduleChip_reports");
    click(editor, "moduleChip_pos_sales");
    click(editor, "terminalEditorConfirm");
    EXPECT_TRUE(editor->isClosed());
    EXPECT_EQ(cardLines("T5").value(2), "Status: Inactive | Series: Not assigned");
    // The modules are stored as a JSON array of their keys, with reports before pos_sales as they
    // were clicked.
    EXPECT_EQ(terminalRow("T5").value("assigned_modules_json").toString(), R"(["reports","pos_sales"])");

    // A stored "active" stays when no status is chosen; another branch clears the series.
    f.db.execute("UPDATE terminals SET status = 'active', assigned_invoice_series_id = 'default-series'");
    // The status and the series were changed by SQL, so the rows the screen holds are out of date
    // until it loads again; the editor is then filled from the fresh row.
    screen->load();
    editor = screen->editTerminal(screen->terminalRows().value(0));
    auto* series = find<QComboBox>(editor, "terminalSeriesCombo");
    EXPECT_EQ(series->currentData().toString(), "default-series");
    EXPECT_EQ(find<QComboBox>(editor, "terminalStatusCombo")->currentData().toString(), "active");
    // Confirms without touching a field, so status and series have to survive a plain round trip
    // through the editor.
    click(editor, "terminalEditorConfirm");
    EXPECT_EQ(terminalRow("T5").value("status").toString(), "active");
    EXPECT_EQ(terminalRow("T5").value("assigned_invoice_series_id").toString(), "default-series");

    BranchInput north;
    north.name = "North";
    north.code = "N";
    service.saveBranch(owner, north);
    // North was saved through the service, not the screen, so without this load the editor would
    // not offer it.
    screen->load();
    editor = screen->editTerminal(screen->terminalRows().value(0));
    series = find<QComboBox>(editor, "terminalSeriesCombo");
    auto* branch = find<QComboBox>(editor, "terminalBranchCombo");
    // Setting the index from code emits currentIndexChanged but not activated, so the editor has
    // to follow the former to refill the series list.
    branch->setCurrentIndex(branch->findText("North"));
    // North has no series of its own, which leaves the "Not assigned" entry alone in the list and
    // drops default-series from the choice.
    EXPECT_EQ(series->count(), 1);
    EXPECT_EQ(series->currentText(), "Not assigned");
    editor->reject();
}

TEST_F(BranchTerminalScreenTest, ADuplicateCodeIsWordedAndTheEditorStaysOpen) {
    TerminalInput t;
    t.name = "Front";
    t.code = "T1";
    t.branchId = "MAIN";
    service.saveTerminal(owner, t);
    build(owner);
    ModalPanel* editor = screen->editTerminal(std::nullopt);
    type(editor, "terminalNameField", "Second");
    // Typed in lower case, "t1" still collides with the stored "T1", because codes are compared in
    // their stored form.
    type(editor, "terminalCodeField", "t1");
    click(editor, "terminalEditorConfirm");
    EXPECT_FALSE(editor->isClosed());
    // Just the beginning is compared, so text that follows this sentence does not matter.
    EXPECT_TRUE(test::messageBarText().startsWith("Terminal already exists.")) << test::messageBarText().toStdString();
    EXPECT_EQ(terminalRow("T1").value("name").toString(), "Front");
    editor->reject();
}

TEST_F(BranchTerminalScreenTest, DisableAndResetAskFirst) {
    TerminalInput t;
    t.name = "Front";
    t.code = "T1";
    t.branchId = "MAIN";
    t.status = "online";
    service.saveTerminal(owner, t);
    build(owner);
    // The actions take the row's id, not the code printed on the card.
    const QString id = terminalRow("T1").value("id").toString();
    struct Case {
        QString action;
        bool confirm;
        QString status;
    };
    // The cases run in order on one terminal, each starting from the status the last one left:
    // online stays online after a cancel, becomes disabled, then inactive, and a forced logout
    // leaves it inactive. Reordering them changes the expected values.
    const QList<Case> cases{{"disable_device", false, "online"},
                            {"disable_device", true, "disabled"},
                            {"reset_device", true, "inactive"},
                            {"force_logout", false, "inactive"}};
    for (const Case& c : cases) {
        const QString before = terminalRow("T1").value("status").toString();
        // Returns the panel that asks, or null for an action that needs no question and has
        // already run.
        ModalPanel* ask = screen->runTerminalAction(id, c.action);
        if (c.action == "force_logout") {
            EXPECT_EQ(ask, nullptr);  // runs at once
        } else {
            ASSERT_NE(ask, nullptr) << c.action.toStdString();
            // Nothing happens while it asks.
            EXPECT_EQ(terminalRow("T1").value("status").toString(), before) << c.action.toStdString();
            click(ask, c.confirm ? "terminalActionConfirmConfirm" : "terminalActionConfirmCancel");
        }
        EXPECT_EQ(terminalRow("T1").value("status").toString(), c.status) << c.action.toStdString() << c.confirm;
    }
    // Two cases ask to disable the device but one is cancelled, so a single audit row proves that
    // cancelling logs nothing.
    EXPECT_EQ(f.auditRows("DISABLE_DEVICE").size(), 1);
    EXPECT_EQ(f.auditRows("FORCE_LOGOUT").size(), 1);
}

TEST_F(BranchTerminalScreenTest, ARefusedChangeShowsTheServicesWords) {
    const User cashier = f.addUser("Ana", "ana", "cashier", "ana-pass");
    build(cashier);
    // The editor opens for a cashier too; the refusal comes from the service on confirm, and the
    // screen passes its wording on unchanged.
    ModalPanel* editor = screen->editBranch(std::nullopt);
    type(editor, "branchNameField", "North");
    type(editor, "branchCodeField", "N");
    click(editor, "branchEditorConfirm");
    EXPECT_EQ(test::messageBarText(), BranchTerminalService::kRefused);
    // The one row is the main branch, so the refused branch was not added to the list.
    EXPECT_EQ(screen->branchRows().size(), 1);
    editor->reject();
}

TEST_F(BranchTerminalScreenTest, AFailedLoadShowsTheErrorWithRetry) {
    service.terminals();  // the tables are ensured once; then one goes away
    // With the table renamed the screen's load fails on a real database error, and renaming it
    // back later lets the same screen recover.
    f.db.execute("ALTER TABLE invoice_series RENAME TO invoice_series_away");
    build(owner);
    EXPECT_EQ(screen->state(), BranchTerminalScreen::State::failed);
    auto* error = find<EmptyState>(screen.get(), "branchTerminalLoadError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(error->messageLabel()->text().isEmpty());
    // Adding stays blocked as long as there is no loaded data behind the screen.
    EXPECT_FALSE(find<QAbstractButton>(screen.get(), "branchTerminalAddButton")->isEnabled());

    f.db.execute("ALTER TABLE invoice_series_away RENAME TO invoice_series");
    click(screen.get(), "branchTerminalRetry");
    EXPECT_EQ(screen->state(), BranchTerminalScreen::State::shown);
    // The error view is hidden after a good retry, not deleted, so the pointer taken before is
    // still usable.
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(screen->branchRows().size(), 1);
}
