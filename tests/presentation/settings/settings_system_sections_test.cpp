/*
 * Runs the settings screen with its system sections: sync, kitchen display, sessions on the local
 * host, promotions, the Advanced category and the danger zone. The screen works on a test database
 * with a real reset service, a real local host and a clock the test controls. A test stores its
 * settings, opens one category directly, acts on visible widgets by name and then reads labels,
 * the message bar, stored settings or table rows. What the screen receives is fixed in open(), so
 * a test that needs other parts, such as its own sync view model, must replace them first.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/in_memory_secret_store.h"
#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "repositories/settings_repository.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/failed_attempt_throttle.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "services/printer_status.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/tls_local_host.h"
#include "utils/clock.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

using namespace qpos;
using namespace std::chrono_literals;

namespace {

// Holds the whole chain from the database to the screen. Many members keep references to earlier
// ones, so the order of their declarations is part of the design.
class SettingsSystemSectionsTest : public ::testing::Test {
protected:
    // Adds an owner and a cashier. The owner's PIN 4321 is the secret that the danger zone tests
    // type later.
    SettingsSystemSectionsTest() {
        AppMessenger::reset();
        auth.addUser(QStringLiteral("Olive Owner"), QStringLiteral("olive"), QStringLiteral("owner"),
                     QStringLiteral("olive-pass"), QStringLiteral("4321"));
        auth.addUser(QStringLiteral("Ana Cruz"), QStringLiteral("ana"), QStringLiteral("cashier"),
                     QStringLiteral("ana-pass"), QStringLiteral("1111"));
        DataResetService::Dependencies deps{auth.db, check, auth.audit};
        // Writes a tiny file in place of a real backup. Its presence afterwards shows that the
        // reset asked for a backup.
        deps.writeSafetyBackup = [this](DataResetService::Kind) {
            const QString path = backups.filePath(QStringLiteral("safety.json"));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("{}");
            return path;
        };
        // Clearing goes through the view model, so the loaded settings and the screen's form can
        // follow what happens in the database.
        deps.clearSalesData = [this] { settings.clearOperationalData(); };
        deps.clearLocalData = [this] { settings.clearLocalData(); };
        reset = std::make_unique<DataResetService>(std::move(deps));
    }
    // The messenger is detached before the screen goes, and the queue is emptied while the
    // services the screen used are still alive.
    ~SettingsSystemSectionsTest() override {
        AppMessenger::attachHost(nullptr);
        screen.reset();
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }

    // Saves to the repository and reloads the view model. The default name comes before change, so
    // a test may set another, as the one with "Kept Store" does.
    void store(const std::function<void(StoreSettings&)>& change) {
        StoreSettings s = repository.getSettings();
        s.storeName = QStringLiteral("Corner Store");
        change(s);
        repository.saveSettings(s);
        settings.loadSettings();
    }

    // Opens the screen directly on one category. It passes plain pointers to sync, host and reset,
    // so these must be set before the call and must live as long as the screen.
    void open(const QString& category, const QString& role = QStringLiteral("owner"), QSize size = {1366, 768}) {
        SettingsScreen::Dependencies deps;
        deps.settings = &settings;
        deps.role = [role] { return role; };
        deps.isAdmin = [role] { return role == QLatin1String("owner") || role == QLatin1String("admin"); };
        deps.can = [this](const QString& key) { return granted.contains(key); };
        deps.modules = [] { return ModuleMap{{"settings", true}}; };
        deps.online = [] { return false; };
        deps.printerStatus = &printer;
        deps.openRoute = [this](const QString& route) { opened << route; };
        // The fake clock decides the ids of added media, so a test can work them out exactly.
        deps.nowMsecs = [this] { return clock.nowDateTime().toMSecsSinceEpoch(); };
        deps.initialCategory = category;
        deps.sync = sync.get();
        deps.localNetwork = &host;
        deps.dataReset = reset.get();
        // The signed-in user stays the owner whatever role is passed to open(). A refusal for a
        // "manager" therefore comes from the role and rights lambdas, not from this user.
        deps.currentUser = [] {
            User u;
            u.id = QStringLiteral("u-olive");
            u.name = QStringLiteral("Olive Owner");
            u.role = QStringLiteral("owner");
            return std::optional<User>(u);
        };
        // Records both passwords as "current>next" and refuses a new one with fewer than four
        // characters after trimming. The future is already finished, so the answer is there
        // without a wait; an empty optional carries no reason for refusal.
        deps.changePassword = [this](const QString& current, const QString& next) {
            passwords << current + QLatin1Char('>') + next;
            std::optional<QString> reason;
            if (next.trimmed().size() < 4) reason = QStringLiteral("Password must be at least 4 characters.");
            return QtFuture::makeReadyFuture(reason);
        };
        deps.logoutToLogin = [this] { ++loggedOut; };
        // Ignores its argument and returns the paths the test has put in picked, in place of a
        // file dialog.
        deps.pickMedia = [this](const QString&) { return picked; };
        deps.mediaFolder = mediaDir.path();
        screen = std::make_unique<SettingsScreen>(std::move(deps));
        AppMessenger::attachHost(screen.get());
        screen->resize(size);
        screen->show();
        test::drainQueuedCalls();
    }

    // The Advanced category with its gate opened by the user.
    void openAdvanced(const QString& role = QStringLiteral("owner")) {
        open(QStringLiteral("advanced"), role);
        // A failed ASSERT leaves only this helper and not the test that called it, so the test
        // would go on with the gate closed.
        ASSERT_NE(screen->advancedGate(), nullptr);
        ASSERT_FALSE(screen->advancedGate()->isExpanded());
        click(QStringLiteral("advancedSettingsGateToggle"));
        ASSERT_TRUE(screen->advancedGate()->isExpanded());
    }
    template <typename T>
    T* child(const QString& name) {
        T* w = screen->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // The same object name can appear in more than one category; the session tiles, for example,
    // are shown in two. This returns the first match that is not hidden, and null without a
    // failure, so tests can use it to prove that something is not shown.
    template <typename T>
    T* visibleChild(const QString& name) {
        for (T* w : screen->findChildren<T*>(name))
            if (w->isVisibleTo(screen.get())) return w;
        return nullptr;
    }
    // Reaches the line edit inside a named field, so that text can be set as if typed. A missing
    // field records a failure and gives null.
    QLineEdit* editor(const QString& fieldName) {
        auto* f = visibleChild<AppTextField>(fieldName);
        EXPECT_NE(f, nullptr) << fieldName.toStdString();
        return f ? f->lineEdit() : nullptr;
    }
    QString labelText(const QString& name) {
        auto* l = visibleChild<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Clicks as a user could: the button has to be visible and enabled, or the helper fails. Qt
    // ignores click() on a disabled button, which would otherwise surface later as a puzzling
    // result. The queue is drained afterwards so that dialogs and updates are in place.
    void click(const QString& name) {
        auto* b = visibleChild<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        ASSERT_TRUE(b->isEnabled()) << name.toStdString();
        b->click();
        test::drainQueuedCalls();
    }
    // The screen has no parent here, so its window is the screen itself. That is why click() and
    // editor() can also find the widgets inside an open dialog.
    ModalPanel* dialog(const QString& name) { return screen->window()->findChild<ModalPanel*>(name); }
    StoreSettings stored() { return repository.getSettings(); }

    test::AuthFixture auth;
    InMemorySecretStore secrets;
    SessionService session{secrets};
    // Needs the database and the session, so both are declared above it; the view model below
    // needs the repository in turn.
    SettingsRepository repository{auth.db, session, auth.audit};
    NoLocalHostControl noHost;
    SettingsViewModel settings{repository, noHost};
    // Stands still until a test advances it. Session ages and media ids depend on it.
    FakeClock clock{QDateTime(QDate(2025, 2, 3), QTime(12, 0))};
    LocalHostHttp http;
    LocalHostNetwork host{LocalHostNetwork::Dependencies{
        *auth.users, clock, QDir(auth.fresh.appData().path()).filePath(QStringLiteral("local_host")), &auth.audit,
        &http, QHostAddress(QHostAddress::LocalHost), [] { return QStringLiteral("192.168.1.25"); }}};
    UserPinVerifier pins{*auth.users};
    FailedAttemptThrottle throttle{systemNow, 5, 30};
    // Verifies the secret typed in the danger zone against the users added in the constructor.
    DeviceAdminCheck check{{*auth.users, pins, &throttle}};
    std::unique_ptr<DataResetService> reset;
    // Built without any steps by default. A test that needs backend answers assigns another one
    // before open().
    std::unique_ptr<BackendSyncViewModel> sync = std::make_unique<BackendSyncViewModel>();
    PrinterStatus printer;
    QSet<QString> granted;
    QStringList opened;
    QStringList passwords;
    QStringList picked;
    int loggedOut = 0;
    QTemporaryDir mediaDir;
    QTemporaryDir pickedDir;
    QTemporaryDir backups;
    // Last, so that it is destroyed before the objects it points to, even without the explicit
    // reset in the destructor.
    std::unique_ptr<SettingsScreen> screen;
};

}  // namespace

// ---- sync and backend

TEST_F(SettingsSystemSectionsTest, OfflineOnlyDisablesEverySyncControl) {
    // The screen is opened as owner, so the disabled controls come from this setting and not from
    // a missing right.
    store([](StoreSettings& s) { s.enableBackendSync = false; });
    open(QStringLiteral("sync_backend"));
    EXPECT_FALSE(visibleChild<SwitchButton>(QStringLiteral("settingsAutoSyncSwitch"))->isEnabled());
    EXPECT_FALSE(visibleChild<AppTextField>(QStringLiteral("settingsSyncIntervalField"))->isEnabled());
    for (const char* chip : {"settingsSyncOnSaleChip", "settingsSyncOnStartChip", "settingsSyncOnReconnectChip"})
        EXPECT_FALSE(visibleChild<QAbstractButton>(QString::fromLatin1(chip))->isEnabled()) << chip;
    EXPECT_TRUE(
        labelText(QStringLiteral("settingsAutoSyncSubtitle")).startsWith(QStringLiteral("Offline Only is active.")));
    EXPECT_EQ(labelText(QStringLiteral("settingsSyncStatusLabel")), "Offline");
}

TEST_F(SettingsSystemSectionsTest, AStoredBackendAddressSyncReplacesGetsANoteUnderTheStatus) {
    // Both addresses are loopback addresses and differ in one digit, so the note must depend on
    // the stored address itself and not on its being local.
    for (const auto& [endpoint, noted] : {std::pair{"http://127.0.0.1:8000/api", true},
                                          std::pair{"http://127.0.0.2:8000/api", false}}) {
        SCOPED_TRACE(endpoint);
        store([&](StoreSettings& s) { s.apiEndpoint = QString::fromLatin1(endpoint); });
        open(QStringLiteral("sync_backend"));
        auto* note = screen->findChild<QLabel*>(QStringLiteral("settingsBackendReplacedNote"));
        // No note at all and a hidden note are both fine for the second address.
        EXPECT_EQ(note != nullptr && note->isVisibleTo(screen.get()), noted);
        if (noted) EXPECT_TRUE(labelText(QStringLiteral("settingsBackendReplacedNote")).contains(QLatin1String(endpoint)));
    }
}

TEST_F(SettingsSystemSectionsTest, AnIntervalOutOfRangeStopsTheCommonSave) {
    store([](StoreSettings& s) {
        s.enableBackendSync = true;
        s.syncIntervalMinutes = 10;
    });
    open(QStringLiteral("sync_backend"));
    // One below the range, one above it and a word. Each must leave the stored 10 untouched, while
    // 1440, the upper limit and a full day in minutes, is accepted afterwards.
    for (const char* typed : {"0", "1441", "often"}) {
        editor(QStringLiteral("settingsSyncIntervalField"))->setText(QString::fromLatin1(typed));
        screen->save();
        EXPECT_EQ(visibleChild<AppTextField>(QStringLiteral("settingsSyncIntervalField"))->errorText(),
                  "Use 1 to 1440 minutes.")
            << typed;
        EXPECT_EQ(stored().syncIntervalMinutes, 10) << typed;
    }
    editor(QStringLiteral("settingsSyncIntervalField"))->setText(QStringLiteral("1440"));
    screen->save();
    EXPECT_EQ(stored().syncIntervalMinutes, 1440);
}

TEST_F(SettingsSystemSectionsTest, RefreshAccessWithoutAnEndpointKeepsTheSavedAccess) {
    open(QStringLiteral("sync_backend"));
    click(QStringLiteral("settingsRefreshAccessButton"));
    ASSERT_TRUE(test::waitUntil([] { return test::messageBarText() != QLatin1String("<none>"); }));
    EXPECT_EQ(test::messageBarText(), "Unable to sync account. Using last saved access.");
}

TEST_F(SettingsSystemSectionsTest, ABackendAnsweringWithoutASignInShowsLoginRequired) {
    // The backend answers and a remote session is wanted, but there is no token. Each step returns
    // a fixed value and the connection check is already finished, so no network is involved.
    BackendSyncViewModel::Steps steps;
    steps.syncEnabled = [] { return true; };
    steps.usesRemoteSession = [] { return true; };
    steps.storedEndpoint = [] { return QStringLiteral("https://pos.example.ph"); };
    steps.hasToken = [] { return false; };
    steps.checkConnection = [](QString) { return QtFuture::makeReadyFuture(true); };
    // Has to happen before open(), which hands the pointer to the screen.
    sync = std::make_unique<BackendSyncViewModel>(steps);
    open(QStringLiteral("sync_backend"));
    sync->refreshEndpoint();
    ASSERT_TRUE(
        test::waitUntil([&] { return labelText(QStringLiteral("settingsSyncStatusLabel")) == "Login Required"; }))
        << qPrintable(labelText(QStringLiteral("settingsSyncStatusLabel"))) << " / " << qPrintable(sync->statusText());
    // Being reachable and being signed in are separate: the label asks for a login while the view
    // model still counts as online.
    EXPECT_TRUE(sync->isOnline());
}

// ---- kitchen display

TEST_F(SettingsSystemSectionsTest, ADisplayThatIsOffShowsOnlyItsSwitchAndSavesNoHost) {
    // Settings of a working local host are stored on purpose, with the display switched off, so
    // that the save has something to clear.
    store([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enableKitchenDisplay = false;
        s.kdsConnectionMode = QStringLiteral("local_network");
        s.kdsHostIp = QStringLiteral("10.0.0.9");
        s.kdsLocalHostEnabled = true;
    });
    open(QStringLiteral("appearance_notifications"));
    EXPECT_NE(visibleChild<SwitchButton>(QStringLiteral("settingsKitchenDisplaySwitch")), nullptr);
    EXPECT_EQ(visibleChild<QComboBox>(QStringLiteral("settingsKdsConnectionMode")), nullptr);
    EXPECT_EQ(visibleChild<AppTextField>(QStringLiteral("settingsReadySecondsField")), nullptr);
    EXPECT_EQ(labelText(QStringLiteral("settingsPromotionsHintText")),
              "Enable Kitchen Display to use Order Display Promotions.");
    screen->save();
    const StoreSettings s = stored();
    // Saving with the display off falls back to the backend mode, empties the host address and
    // turns the local host off, so no old host stays behind unseen.
    EXPECT_EQ(s.kdsConnectionMode, "backend");
    EXPECT_EQ(s.kdsHostIp, "");
    EXPECT_FALSE(s.kdsLocalHostEnabled);
}

TEST_F(SettingsSystemSectionsTest, TheHostSwitchShowsTheHostBoxAndTheBackendModeNoHostFields) {
    store([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enableKitchenDisplay = true;
        s.kdsConnectionMode = QStringLiteral("backend");
    });
    open(QStringLiteral("appearance_notifications"));
    EXPECT_EQ(visibleChild<SwitchButton>(QStringLiteral("settingsKdsHostSwitch")), nullptr);
    EXPECT_EQ(visibleChild<AppTextField>(QStringLiteral("settingsKdsPortField")), nullptr);
    auto* mode = visibleChild<QComboBox>(QStringLiteral("settingsKdsConnectionMode"));
    ASSERT_NE(mode, nullptr);
    // Setting the index from code does not send activated(), which Qt keeps for a choice by the
    // user, so the signal is sent by hand on the next line.
    mode->setCurrentIndex(mode->findData(QStringLiteral("local_network")));
    emit mode->activated(mode->currentIndex());
    test::drainQueuedCalls();
    EXPECT_NE(visibleChild<AppTextField>(QStringLiteral("settingsKdsHostIpField")), nullptr);
    // With the port left empty, the host box must fall back to 8456, as the port line below shows.
    editor(QStringLiteral("settingsKdsPortField"))->setText(QString());
    visibleChild<SwitchButton>(QStringLiteral("settingsKdsHostSwitch"))->click();
    test::drainQueuedCalls();
    EXPECT_EQ(labelText(QStringLiteral("settingsKdsHostIpLine")), "Host IP: Detect after saving");
    EXPECT_EQ(labelText(QStringLiteral("settingsKdsPortLine")), "Port: 8456");
    // A running host shows its address and the certificate it serves.
    host.server().startHost(0);
    ASSERT_TRUE(host.server().isRunning());
    test::drainQueuedCalls();
    EXPECT_EQ(labelText(QStringLiteral("settingsKdsHostIpLine")), "Host IP: 192.168.1.25");
    EXPECT_TRUE(
        labelText(QStringLiteral("settingsKdsFingerprintLine")).contains(host.server().certificateFingerprint()));
}

TEST_F(SettingsSystemSectionsTest, ReadySecondsAndPortAreCheckedByTheCommonSave) {
    store([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enableKitchenDisplay = true;
        s.kdsConnectionMode = QStringLiteral("local_network");
        s.kdsReadyAutoCompleteSeconds = 30;
        s.kdsPort = 8456;
    });
    open(QStringLiteral("appearance_notifications"));
    // Zero, a negative number and a word are refused alike: the value must be a whole number above
    // zero.
    for (const char* typed : {"0", "-5", "soon"}) {
        editor(QStringLiteral("settingsReadySecondsField"))->setText(QString::fromLatin1(typed));
        screen->save();
        EXPECT_EQ(visibleChild<AppTextField>(QStringLiteral("settingsReadySecondsField"))->errorText(),
                  "Enter a valid number of seconds")
            << typed;
    }
    editor(QStringLiteral("settingsReadySecondsField"))->setText(QStringLiteral("300"));
    // The seconds are valid now but the port is above 65535, so the save as a whole is refused and
    // the stored port stays 8456.
    editor(QStringLiteral("settingsKdsPortField"))->setText(QStringLiteral("70000"));
    screen->save();
    EXPECT_EQ(visibleChild<AppTextField>(QStringLiteral("settingsKdsPortField"))->errorText(),
              "Use a port from 1 to 65535.");
    EXPECT_EQ(stored().kdsPort, 8456);
    editor(QStringLiteral("settingsKdsPortField"))->setText(QStringLiteral("9100"));
    screen->save();
    EXPECT_EQ(stored().kdsPort, 9100);
    // The 300 was typed before the refused save and stayed in the form, so it is stored together
    // with the corrected port.
    EXPECT_EQ(stored().kdsReadyAutoCompleteSeconds, 300);
}

TEST_F(SettingsSystemSectionsTest, TheHostTestNeedsAnAddressAndAHostThatAnswersBelow400) {
    store([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enableKitchenDisplay = true;
        s.kdsConnectionMode = QStringLiteral("local_network");
        s.kdsHostIp.clear();
    });
    // A second host with scripted answers that records what it is asked, so the test can also
    // prove that no request was sent.
    test::TlsLocalHost other;
    ASSERT_TRUE(other.isListening());
    open(QStringLiteral("appearance_notifications"));
    click(QStringLiteral("settingsKdsTestButton"));
    EXPECT_EQ(test::messageBarText(), "Enter the Host Device IP first.");
    // An empty address is caught before anything goes over the network.
    EXPECT_TRUE(other.requests().isEmpty());

    // Runs one connection test against the given port and returns its message. Within the lambda
    // test:: still means the namespace, because C++ ignores variables when it looks up a name
    // before "::".
    const auto test = [&](const QString& port) {
        AppMessenger::reset();
        AppMessenger::attachHost(screen.get());
        // Counting from the number already done makes the wait end with this test and not with an
        // earlier one.
        const int before = screen->hostTestsDone();
        editor(QStringLiteral("settingsKdsHostIpField"))->setText(QStringLiteral("127.0.0.1"));
        editor(QStringLiteral("settingsKdsPortField"))->setText(port);
        click(QStringLiteral("settingsKdsTestButton"));
        EXPECT_TRUE(test::waitUntil([&] { return screen->hostTestsDone() > before; }));
        return test::messageBarText();
    };
    // The scripted host answers 404 to everything.
    EXPECT_EQ(test(QString::number(other.port())), "Unable to reach the host device. Check Wi-Fi, IP, and port.");
    // A 404 arrives over a working connection and still counts as unreachable; the recorded
    // request proves that the host was really asked, and only once.
    EXPECT_EQ(other.requests().size(), 1);
    EXPECT_EQ(other.requests().first().path, "/kds/ping");
    // The real local host takes the place of the scripted one and answers the same ping, so the
    // message turns to success.
    host.server().startHost(0);
    EXPECT_EQ(test(QString::number(host.server().port())), "Connected to host successfully.");
}

// ---- active sessions

TEST_F(SettingsSystemSectionsTest, SessionsShowTheirStatusAndAForcedLogoutEndsOne) {
    store([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enableKitchenDisplay = true;
        s.kdsConnectionMode = QStringLiteral("local_network");
        s.kdsLocalHostEnabled = true;
    });
    // The sessions are entered directly in the host's book, without a client or a running server.
    auto& book = host.server().sessions();
    book.open(QStringLiteral("ana"), QStringLiteral("u-ana"), QStringLiteral("cashier"), QStringLiteral("dev-a"),
              QStringLiteral("Till A"));
    // No user name and no device id: the tile must show "Unknown user" and leave out the device
    // line.
    book.open(QString(), QStringLiteral("u-x"), QStringLiteral("cashier"), QString(), QStringLiteral("Till X"));
    const QString benToken = book.open(QStringLiteral("ben"), QStringLiteral("u-ben"), QStringLiteral("cashier"),
                                       QStringLiteral("dev-b"), QStringLiteral("Till B"))
                                 .token;
    // Five minutes pass for all three sessions, but ben then sends a heartbeat. So ben stays
    // "Online" while the other two turn "Idle".
    clock.advance(5min);
    book.heartbeat(QStringLiteral("ben"), QStringLiteral("dev-b"), benToken);
    open(QStringLiteral("appearance_notifications"));
    // Puts each tile into one string such as "ana|Idle|force|id": the user, the status without its
    // first two characters, "force" or "-" for an enabled or disabled logout button, and "id" when
    // a device line exists. A missing tile is skipped, so a wrong number of tiles shows up in the
    // comparison.
    auto tiles = [&] {
        QStringList out;
        for (int i = 0; i < 3; ++i) {
            auto* tile = visibleChild<QWidget>(QStringLiteral("settingsSessionTile%1").arg(i));
            if (!tile) continue;
            out << tile->findChild<QLabel*>(QStringLiteral("settingsSessionUser"))->text() + QLatin1Char('|') +
                       tile->findChild<QLabel*>(QStringLiteral("settingsSessionStatus"))->text().mid(2) +
                       QLatin1Char('|') +
                       (tile->findChild<QAbstractButton*>(QStringLiteral("settingsForceLogoutButton"))->isEnabled()
                            ? QStringLiteral("force")
                            : QStringLiteral("-")) +
                       (tile->findChild<QWidget*>(QStringLiteral("settingsSessionDevice")) ? QStringLiteral("|id")
                                                                                           : QString());
        }
        return out;
    };
    EXPECT_EQ(tiles(), (QStringList{"ana|Idle|force|id", "Unknown user|Idle|force", "ben|Online|force|id"}));
    auto* first = visibleChild<QWidget>(QStringLiteral("settingsSessionTile0"));
    first->findChild<QAbstractButton*>(QStringLiteral("settingsForceLogoutButton"))->click();
    test::drainQueuedCalls();
    ASSERT_NE(dialog(QStringLiteral("settingsForceLogoutDialog")), nullptr);
    click(QStringLiteral("settingsForceLogoutConfirm"));
    EXPECT_EQ(test::messageBarText(), "ana session lock cleared.");
    // The session is not removed from the list. It keeps its place and device line, gets the new
    // status, and its button is disabled so that it cannot be ended twice.
    EXPECT_EQ(tiles().first(), "ana|Force Logged Out|-|id");
}

TEST_F(SettingsSystemSectionsTest, AnotherRoleCannotForceALogoutOnThisTerminal) {
    store([](StoreSettings& s) {
        s.kdsConnectionMode = QStringLiteral("local_network");
        s.kdsLocalHostEnabled = true;
    });
    host.server().sessions().open(QStringLiteral("ana"), QStringLiteral("u-ana"), QStringLiteral("cashier"),
                                  QStringLiteral("dev-a"), QStringLiteral("Till A"));
    // A manager with the settings right sees Devices & Terminals with the list.
    open(QStringLiteral("devices_terminals"), QStringLiteral("manager"));
    auto* tile = visibleChild<QWidget>(QStringLiteral("settingsSessionTile0"));
    ASSERT_NE(tile, nullptr);
    // The button works for a manager and the dialog opens; the refusal comes only with the
    // confirmation.
    tile->findChild<QAbstractButton*>(QStringLiteral("settingsForceLogoutButton"))->click();
    test::drainQueuedCalls();
    click(QStringLiteral("settingsForceLogoutConfirm"));
    EXPECT_EQ(test::messageBarText(), "Only an owner or administrator can force a logout.");
    // The message alone would not prove much, so the session itself is checked: it must still be
    // active in the host's book.
    EXPECT_EQ(host.server().sessions().sessions().first().status, "active");
}

// ---- order display promotions

TEST_F(SettingsSystemSectionsTest, TurningPromotionsOnPicksTheAutoLayoutInOneSave) {
    store([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enableKitchenDisplay = true;
        s.enableOrderDisplay = true;
        s.orderDisplayLayoutMode = QStringLiteral("orders_only");
    });
    open(QStringLiteral("appearance_notifications"));
    // How pictures are fitted has no effect without promotions, so the box cannot be used until
    // they are on.
    EXPECT_FALSE(visibleChild<QComboBox>(QStringLiteral("settingsMediaFitCombo"))->isEnabled());
    visibleChild<SwitchButton>(QStringLiteral("settingsPromotionsSwitch"))->click();
    test::drainQueuedCalls();
    // The switch stores at once, without the common save. Turning promotions on also moves the
    // layout from "orders_only" to "auto", and both changes must arrive in a single save.
    EXPECT_EQ(screen->promotionSaves(), 1);
    StoreSettings s = stored();
    EXPECT_TRUE(s.orderDisplayPromotionsEnabled);
    EXPECT_EQ(s.orderDisplayLayoutMode, "auto");
    EXPECT_EQ(s.orderDisplayMediaFitMode, "contain");
    // Choosing a layout brings its own way of fitting: this one changes the stored "contain" to
    // "cover", again in one save.
    click(QStringLiteral("settingsLayoutCard_fullscreen_ticker"));
    EXPECT_EQ(screen->promotionSaves(), 2);
    EXPECT_EQ(stored().orderDisplayMediaFitMode, "cover");
}

TEST_F(SettingsSystemSectionsTest, PickedPicturesAreCopiedNumberedAndEditable) {
    store([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enableKitchenDisplay = true;
        s.enableOrderDisplay = true;
    });
    // The three files have PNG content whatever their names say, and the last has no suffix, so
    // the copy needs one of its own: it gets ".jpg".
    for (const char* name : {"one.png", "two.jpg", "three"}) {
        QImage img(QSize(40, 30), QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        const QString path = pickedDir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(img.save(path, "PNG"));
        picked << path;
    }
    open(QStringLiteral("appearance_notifications"));
    QSignalSpy added(screen.get(), &SettingsScreen::mediaAdded);
    click(QStringLiteral("settingsAddImagesButton"));
    ASSERT_TRUE(test::waitUntil([&] { return added.count() > 0; }));
    test::drainQueuedCalls();
    const QList<OrderDisplayMediaItem> media = stored().orderDisplayMedia;
    ASSERT_EQ(media.size(), 3);
    // An id is the clock's milliseconds times 1000, an underscore and the position in the
    // selection. Pictures added in the same moment therefore differ in the ending _0, _1 or _2.
    const QString stamp = QString::number(clock.nowDateTime().toMSecsSinceEpoch() * 1000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(media[i].id, stamp + QLatin1Char('_') + QString::number(i));
        EXPECT_EQ(media[i].sortOrder, i);
        EXPECT_EQ(media[i].durationSeconds, 5);
        // The stored path must lead to the copy in the media folder. With the picked path, the
        // promotion would lose its picture when the user moves the file.
        EXPECT_TRUE(media[i].filePath.startsWith(mediaDir.path())) << media[i].filePath.toStdString();
        EXPECT_TRUE(QFile::exists(media[i].filePath));
    }
    EXPECT_TRUE(media[2].filePath.endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(labelText(QStringLiteral("settingsMediaSummaryText")).startsWith(QStringLiteral("3 active of 3")));

    auto* tile = visibleChild<QWidget>(QStringLiteral("settingsMediaTile_") + media[0].id);
    ASSERT_NE(tile, nullptr);
    // The first picture cannot move further up.
    EXPECT_FALSE(tile->findChild<QAbstractButton*>(QStringLiteral("settingsMediaUp"))->isEnabled());
    tile->findChild<QAbstractButton*>(QStringLiteral("settingsMediaEdit"))->click();
    test::drainQueuedCalls();
    ASSERT_NE(dialog(QStringLiteral("settingsEditMediaDialog")), nullptr);
    // Text that is not a number is refused and the dialog stays open. A number that is too high is
    // not refused below but limited: 5000 becomes 3600.
    editor(QStringLiteral("settingsEditMediaDurationField"))->setText(QStringLiteral("x"));
    click(QStringLiteral("settingsEditMediaConfirm"));
    EXPECT_EQ(visibleChild<AppTextField>(QStringLiteral("settingsEditMediaDurationField"))->errorText(),
              "Enter the display duration as a whole number of seconds.");
    editor(QStringLiteral("settingsEditMediaDurationField"))->setText(QStringLiteral("5000"));
    click(QStringLiteral("settingsEditMediaConfirm"));
    EXPECT_EQ(stored().orderDisplayMedia.first().durationSeconds, 3600);
}

// ---- actions and the danger zone

// The Advanced category opens behind its gate, closed: the sync section,
// the account actions and the danger zone show only once it is opened, and
// it is closed again whenever the category is opened anew.
TEST_F(SettingsSystemSectionsTest, TheAdvancedCategoryStandsBehindAClosedGate) {
    open(QStringLiteral("advanced"));
    AdvancedSettingsGate* gate = screen->advancedGate();
    ASSERT_NE(gate, nullptr);
    EXPECT_FALSE(gate->isExpanded());
    EXPECT_EQ(labelText(QStringLiteral("advancedSettingsGateTitle")), "Advanced Settings");
    EXPECT_EQ(labelText(QStringLiteral("advancedSettingsGateSubtitle")),
              "Developer, sync, storage maintenance, and destructive actions");
    const QStringList behind{"settingsClearSalesButton", "settingsFactoryResetButton", "settingsAction_password"};
    // Null here means not visible: the widgets may already exist behind the gate, but the user
    // must not reach them before opening it.
    for (const QString& name : behind) EXPECT_EQ(visibleChild<QAbstractButton>(name), nullptr) << name.toStdString();
    click(QStringLiteral("advancedSettingsGateToggle"));
    for (const QString& name : behind) EXPECT_NE(visibleChild<QAbstractButton>(name), nullptr) << name.toStdString();
    screen->selectCategory(QStringLiteral("store"));
    screen->selectCategory(QStringLiteral("advanced"));
    // The pointer from the first visit is used again: coming back closes the same gate and does
    // not build another.
    EXPECT_FALSE(gate->isExpanded());
    EXPECT_EQ(visibleChild<QAbstractButton>(QStringLiteral("settingsClearSalesButton")), nullptr);
    // The sync section of its own category is not gated.
    screen->selectCategory(QStringLiteral("sync_backend"));
    EXPECT_FALSE(settings_nav::behindAdvancedGate(QStringLiteral("sync_backend")));
    EXPECT_TRUE(settings_nav::behindAdvancedGate(QStringLiteral("advanced")));
}

TEST_F(SettingsSystemSectionsTest, AShortNewPasswordIsRefused) {
    openAdvanced();
    click(QStringLiteral("settingsAction_password"));
    editor(QStringLiteral("settingsCurrentPasswordField"))->setText(QStringLiteral("olive-pass"));
    editor(QStringLiteral("settingsNewPasswordField"))->setText(QStringLiteral("abc"));
    click(QStringLiteral("settingsChangePasswordConfirm"));
    EXPECT_EQ(test::messageBarText(), "Password must be at least 4 characters.");
    // The screen hands the short password on and does not judge its length itself; the reason
    // shown above is the one returned by the changePassword lambda.
    EXPECT_EQ(passwords, (QStringList{"olive-pass>abc"}));
    // A refusal also closes the dialog, so the reason is read in the message bar.
    EXPECT_EQ(dialog(QStringLiteral("settingsChangePasswordDialog")), nullptr);
}

TEST_F(SettingsSystemSectionsTest, UsersAndPermissionsFollowTheManageUsersRight) {
    struct Case {
        const char* role;
        bool grant;
        // A manager is allowed through the granted right, a supervisor without it is not, and an
        // owner needs no grant at all.
        bool allowed;
    } cases[] = {{"manager", true, true}, {"supervisor", false, false}, {"owner", false, true}};
    for (const Case& c : cases) {
        granted = c.grant ? QSet<QString>{QStringLiteral("admin.manage_users")} : QSet<QString>{};
        screen.reset();
        open(QStringLiteral("users_permissions"), QString::fromLatin1(c.role));
        // The button must exist for a refused role too: it is shown disabled, next to a text that
        // says why.
        auto* button = visibleChild<QAbstractButton>(QStringLiteral("settingsLinkuser-management"));
        ASSERT_NE(button, nullptr) << c.role;
        EXPECT_EQ(button->isEnabled(), c.allowed) << c.role;
        EXPECT_EQ(labelText(QStringLiteral("settingsUsersText")),
                  c.allowed ? "Manage staff accounts, roles, permissions, and manager approval rules."
                            : "User and permission settings are restricted for your role.");
        if (c.allowed) {
            button->click();
            EXPECT_EQ(opened.last(), "/user-management");
        }
    }
}

TEST_F(SettingsSystemSectionsTest, TheDangerZoneIsAnOwnersOrAdministratorsOnly) {
    openAdvanced(QStringLiteral("manager"));
    EXPECT_EQ(visibleChild<QAbstractButton>(QStringLiteral("settingsClearSalesButton")), nullptr);
    // Shows that the gate is open and its actions are visible, so the missing danger zone is due
    // to the role. The users action is missing as well, since this manager was granted nothing.
    EXPECT_NE(visibleChild<QAbstractButton>(QStringLiteral("settingsAction_shortcuts")), nullptr);
    EXPECT_EQ(visibleChild<QAbstractButton>(QStringLiteral("settingsAction_users")), nullptr);
}

TEST_F(SettingsSystemSectionsTest, ClearSalesDataKeepsCatalogueUsersAndSettings) {
    store([](StoreSettings& s) { s.storeName = QStringLiteral("Kept Store"); });
    auth.db.execute(QStringLiteral(
        "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total, "
        "tax_total, grand_total, payment_method, cash_received, change_amount, status, sync_status, created_at) "
        "VALUES ('t-1', 'SI-1', 'u-1', 'Carl', 1, 0, 0, 1, 'Cash', 1, 0, 'completed', 'pending', "
        "'2025-02-03T09:00:00.000')"));
    // Counted before the clearing, so the test does not depend on how many users the fixture adds.
    const int users = test::countRows(auth.db, QStringLiteral("users"));
    openAdvanced();
    click(QStringLiteral("settingsClearSalesButton"));
    ASSERT_NE(dialog(QStringLiteral("settingsClearSalesDialog")), nullptr);
    editor(QStringLiteral("settingsClearSalesSecretField"))->setText(QStringLiteral("4321"));
    // The secret is right but the phrase is incomplete, so only the phrase can cause the refusal.
    // The dialog stays open with its error and the sale is still there.
    editor(QStringLiteral("settingsClearSalesPhraseField"))->setText(QStringLiteral("CLEAR SALES"));
    click(QStringLiteral("settingsClearSalesConfirm"));
    EXPECT_EQ(labelText(QStringLiteral("settingsClearSalesError")), "Type CLEAR SALES DATA to confirm.");
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transactions")), 1);
    // The secret is entered anew for the second try, so the test does not rely on the field
    // keeping it.
    editor(QStringLiteral("settingsClearSalesSecretField"))->setText(QStringLiteral("4321"));
    editor(QStringLiteral("settingsClearSalesPhraseField"))->setText(QStringLiteral("CLEAR SALES DATA"));
    // Set up before the click, so a finish that comes at once is not missed.
    QSignalSpy done(screen.get(), &SettingsScreen::dangerActionFinished);
    click(QStringLiteral("settingsClearSalesConfirm"));
    ASSERT_TRUE(test::waitUntil([&] { return done.count() > 0; }));
    EXPECT_EQ(test::messageBarText(), "Sales data cleared. Products and settings were kept.");
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transactions")), 0);
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("users")), users);
    EXPECT_EQ(stored().storeName, "Kept Store");
    // The open form must agree with the store afterwards, or the next common save could write
    // other values over it.
    EXPECT_EQ(screen->form().storeName, "Kept Store");
    // Exactly one audit entry: the refused try must not leave one, and the clearing itself must.
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("audit_logs"), QStringLiteral("action = 'SALES_DATA_CLEARED'")),
              1);
}

TEST_F(SettingsSystemSectionsTest, SalesLockedByAZReadingAreNotCleared) {
    // The same kind of sale as in the test before, but marked as locked and tied to a Z-Reading.
    auth.db.execute(QStringLiteral(
        "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, discount_total, "
        "tax_total, grand_total, payment_method, cash_received, change_amount, status, sync_status, created_at, "
        "is_locked, z_reading_id) VALUES ('t-1', 'SI-1', 'u-1', 'Carl', 1, 0, 0, 1, 'Cash', 1, 0, 'completed', "
        "'pending', '2025-02-03T09:00:00.000', 1, 'z-1')"));
    openAdvanced();
    click(QStringLiteral("settingsClearSalesButton"));
    editor(QStringLiteral("settingsClearSalesSecretField"))->setText(QStringLiteral("4321"));
    // Secret and phrase are both correct here, so the refusal can only come from the locked sale.
    editor(QStringLiteral("settingsClearSalesPhraseField"))->setText(QStringLiteral("CLEAR SALES DATA"));
    click(QStringLiteral("settingsClearSalesConfirm"));
    EXPECT_EQ(labelText(QStringLiteral("settingsClearSalesError")), "Sales covered by a Z-Reading cannot be cleared.");
    EXPECT_EQ(test::countRows(auth.db, QStringLiteral("transactions")), 1);
}

TEST_F(SettingsSystemSectionsTest, FactoryResetEndsOnTheLoginScreen) {
    openAdvanced();
    click(QStringLiteral("settingsFactoryResetButton"));
    ASSERT_NE(dialog(QStringLiteral("settingsFactoryResetDialog")), nullptr);
    editor(QStringLiteral("settingsFactoryResetSecretField"))->setText(QStringLiteral("4321"));
    editor(QStringLiteral("settingsFactoryResetPhraseField"))->setText(QStringLiteral("FACTORY RESET"));
    QSignalSpy done(screen.get(), &SettingsScreen::dangerActionFinished);
    click(QStringLiteral("settingsFactoryResetConfirm"));
    ASSERT_TRUE(test::waitUntil([&] { return done.count() > 0; }));
    EXPECT_EQ(test::messageBarText(), "Local data cleared. Please log in again.");
    // The logout runs once. A second call would mean that the end of the reset was handled twice.
    EXPECT_EQ(loggedOut, 1);
    // In this test only the backup lambda creates the file, so its presence proves that the reset
    // asked for a backup.
    EXPECT_TRUE(QFile::exists(backups.filePath(QStringLiteral("safety.json"))));
}
