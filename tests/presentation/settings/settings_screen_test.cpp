/*
 * Runs a real SettingsScreen on a temporary settings store and checks what the user sees and what
 * a save leaves behind. A test usually shapes the stored settings with store(), then open() builds
 * the screen from lambdas over the fixture's fields, and the test drives it by object name or
 * public calls. Results come from the message bar, from widget states and, through stored(), from
 * the repository, which tells a saved value from one that is still only in the form. The message
 * bar is shared by the whole process, so the fixture clears it around each test.
 */
#include "presentation/screens/settings/settings_screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "presentation/screens/settings/settings_blocks.h"
#include "services/documents/receipt_logo_store.h"
#include "services/local_host_control.h"
#include "services/printer_status.h"
#include "support/event_loop.h"
#include "support/theme_scope.h"
#include "app/quorvel_pos_app.h"
#include "utils/app_theme.h"
#include "support/message_bar.h"
#include "support/settings_env.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

// Owns one screen and the objects it is wired to. The screen's lambdas read granted and picked at
// the moment of the call, so a test can grant a right or choose another picture while the screen
// is already open.
class SettingsScreenTest : public ::testing::Test {
protected:
    SettingsScreenTest() { AppMessenger::reset(); }
    // The messenger lets go of the screen first, so that it holds no pointer to a widget being
    // destroyed. The last processEvents runs what is still queued while the view model and the
    // repository exist.
    ~SettingsScreenTest() override {
        AppMessenger::attachHost(nullptr);
        screen.reset();
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }

    // Writes straight to the repository and then has the view model load again, so that a screen
    // opened next starts from these values. The name is set before change runs, so a test can
    // still replace it.
    void store(const std::function<void(StoreSettings&)>& change) {
        StoreSettings s = env.repository.getSettings();
        s.storeName = QStringLiteral("Corner Store");
        change(s);
        env.repository.saveSettings(s);
        settings.loadSettings();
    }

    // Builds, sizes and shows a screen for one role. The role is copied into the lambdas and stays
    // fixed for that screen; another role needs another open().
    void open(QSize size = {1366, 768}, const QString& role = QStringLiteral("owner")) {
        SettingsScreen::Dependencies deps;
        deps.settings = &settings;
        deps.role = [role] { return role; };
        // "manager" is neither of the two, so a manager's rights in these tests depend on what
        // granted contains.
        deps.isAdmin = [role] { return role == QLatin1String("owner") || role == QLatin1String("admin"); };
        deps.can = [this](const QString& key) { return granted.contains(key); };
        deps.modules = [] { return ModuleMap{{"settings", true}, {"inventory", true}, {"laundry_shop", false}}; };
        deps.online = [] { return false; };
        deps.printerStatus = &printer;
        deps.openRoute = [this](const QString& route) { opened << route; };
        // The list takes the addresses of the catalogue's own entries, not copies, so those
        // entries must outlive the screen.
        for (const char* route : {"/user-management", "/role-permissions", "/branch-terminals"})
            deps.links << &catalogRoute(QString::fromLatin1(route));
        deps.pickLogo = [this] { return picked; };
        // A fixed time makes the name of an imported logo known beforehand:
        // receipt_logo_1718000000000.png.
        deps.nowMsecs = [] { return qint64(1718000000000); };
        deps.initialCategory = initialCategory;
        screen = std::make_unique<SettingsScreen>(std::move(deps));
        AppMessenger::attachHost(screen.get());
        screen->resize(size);
        screen->show();
        // Runs the calls queued while the screen was built and shown, so that the test starts from
        // a settled screen.
        test::drainQueuedCalls();
    }

    // Finds a widget by object name and records a failure when it is absent. It uses EXPECT
    // because a gtest ASSERT cannot return from a function with a result, so the caller still gets
    // null. Tests that expect a widget to be absent call findChild themselves.
    template <typename T>
    T* child(const char* name) {
        T* w = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // QImage::save chooses the format from the suffix, so "logo.png" is written as a PNG. The
    // folder is removed together with the fixture.
    QString writeImage(const QString& name, QSize size) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        const QString path = pickedDir.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }

    // The spy is created before the import starts, so a finish that comes at once is counted too.
    // The result says only that the import ended: a refused file also gives true, and false means
    // the wait ran out.
    bool importPicked() {
        QSignalSpy done(screen.get(), &SettingsScreen::logoImportFinished);
        screen->pickLogo();
        return test::waitUntil([&] { return done.count() > 0; });
    }

    // Reads the repository and not the form or the view model, so it shows what a save really
    // wrote.
    StoreSettings stored() { return env.repository.getSettings(); }

    test::SettingsEnv env;
    NoLocalHostControl host;
    // Built from env and host, so it has to stay declared after both of them.
    SettingsViewModel settings{env.repository, host};
    PrinterStatus printer;
    QSet<QString> granted;
    QStringList opened;
    QString picked;
    // Takes effect only when set before open(), which copies it into the dependencies.
    QString initialCategory;
    QTemporaryDir pickedDir;
    // Declared last, because the screen refers to the members above and must never outlive them.
    std::unique_ptr<SettingsScreen> screen;
};

}  // namespace

TEST_F(SettingsScreenTest, CommonSaveStoresTheFormAndItsMessages) {
    store([](StoreSettings& s) {
        s.syncGroupKey = QStringLiteral("north");
        // Emptied so that the six methods expected after the save cannot come from this call.
        s.paymentMethodConfigs = {};
    });
    open();
    screen->save();
    EXPECT_EQ(test::messageBarText(), "Settings saved successfully.");
    StoreSettings s = stored();
    // The key was stored as "north"; the save turns it into capitals.
    EXPECT_EQ(s.syncGroupKey, "NORTH");
    EXPECT_EQ(s.syncDeviceRole, "cashier");
    int credit = 0;
    // The comparison adds 1 for a match and 0 otherwise, so a credit method added twice would give
    // 2 and fail.
    for (const auto& m : s.paymentMethodConfigs) credit += m.code == kCreditMethodCode;
    EXPECT_EQ(s.paymentMethodConfigs.size(), 6);
    EXPECT_EQ(credit, 1);

    // A blank store name on screen blocks the save; elsewhere it does not count.
    screen->selectCategory("store");
    auto* name = child<AppTextField>("settingsStoreNameField");
    // Three spaces count as an empty name, so a test for an empty string alone would not be enough
    // to refuse them.
    name->setText("   ");
    // Removes the message of the first save, so that the text read next belongs to the second one.
    AppMessenger::reset();
    screen->save();
    EXPECT_EQ(test::messageBarText(), "Please complete the required settings fields first.");
    EXPECT_EQ(name->errorText(), "Store name is required");
    EXPECT_EQ(stored().storeName, "Corner Store");
    name->setText("Corner Store Two");
    screen->save();
    EXPECT_EQ(stored().storeName, "Corner Store Two");
}

TEST_F(SettingsScreenTest, ASecondTapDuringASaveDoesNothingAndAFailureSaysWhy) {
    open();
    int saves = 0;
    // The view model announces the change while it is still loading, which is the moment a second
    // tap could arrive. A nested save that got through would announce itself here again and raise
    // the count above 1. With the screen as context object, the connection ends when the screen is
    // destroyed.
    QObject::connect(&settings, &SettingsViewModel::changed, screen.get(), [&] {
        if (!settings.isLoading()) return;
        ++saves;
        EXPECT_TRUE(screen->isSaving());
        screen->save();  // the second tap, while the first is storing
    });
    screen->save();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(screen->isSaving());

    // From here on SQLite aborts an update of the settings table with this text, so the save fails
    // inside the database and the message has to carry the cause.
    env.sql().exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON settings "
                       "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    AppMessenger::reset();
    screen->save();
    EXPECT_TRUE(test::messageBarText().startsWith("Settings save failed: ")) << test::messageBarText().toStdString();
    EXPECT_TRUE(test::messageBarText().contains("disk is full")) << test::messageBarText().toStdString();
    // The flag must fall after a failure as well, or the guard against a second tap would block
    // each later try.
    EXPECT_FALSE(screen->isSaving());
}

// The save button keeps the focus through a save: the search field at the
// top of the list never takes it (nor scrolls the list to it).
TEST_F(SettingsScreenTest, SaveButtonKeepsTheFocusThroughASave) {
    open();
    auto* save = child<QPushButton>("settingsSaveButton");  // the list's own, under the search field
    auto* search = child<QLineEdit>("settingsSearchField");
    ASSERT_TRUE(save->isVisible());
    save->setFocus(Qt::TabFocusReason);
    // focusWidget() names the child that has the focus within this window, even when the window
    // itself is not active, so the check does not depend on the desktop.
    ASSERT_EQ(screen->focusWidget(), save);
    // Qt moves the focus on when the focused widget is disabled. The flag catches a visit to the
    // search field in the middle of the save, which the check at the end would miss if the focus
    // had come back by then.
    bool searchFocusedWhileSaving = false;
    QObject::connect(&settings, &SettingsViewModel::changed, screen.get(), [&] {
        if (settings.isLoading() && screen->focusWidget() == search) searchFocusedWhileSaving = true;
    });
    save->click();
    EXPECT_EQ(test::messageBarText(), "Settings saved successfully.");
    EXPECT_FALSE(searchFocusedWhileSaving);
    EXPECT_EQ(screen->focusWidget(), save);
}

TEST_F(SettingsScreenTest, SavingNeedsTheSettingsRight) {
    store([](StoreSettings&) {});
    // A manager with nothing granted: the refused save must leave the stored name as it was.
    open({1366, 768}, QStringLiteral("manager"));
    screen->selectCategory("store");
    child<AppTextField>("settingsStoreNameField")->setText("Renamed");
    screen->save();
    EXPECT_EQ(test::messageBarText(), "You do not have permission to change the settings.");
    EXPECT_EQ(stored().storeName, "Corner Store");
    // The right arrives while the screen is open. The typed "Renamed" is still in the field, so
    // the next save stores it without new input.
    granted.insert(QStringLiteral("admin.manage_settings"));
    screen->save();
    EXPECT_EQ(stored().storeName, "Renamed");
    EXPECT_EQ(stored().syncDeviceRole, "cashier");
}

// Every way to the printer leads to "/printer-setup"; what it stores there
// survives a later common save.
TEST_F(SettingsScreenTest, PrinterLinksOpenThePrinterSetupAndItsFieldsSurvive) {
    open();
    // Sends the card's signal directly, without a mouse click. Together with the navigation button
    // and the two search results this makes four ways, hence the list of four equal routes below.
    screen->findChild<SettingsHubCard*>("settingsHubCardPrinter")->activated();
    child<QPushButton>("settingsNavPrinterDrawer")->click();
    screen->setSearchQuery("printer");
    child<QPushButton>("settingsSearchResultPrintersetup")->click();
    child<QPushButton>("settingsSearchResultCashdrawer")->click();
    EXPECT_EQ(opened, QStringList(4, "/printer-setup"));
    EXPECT_EQ(screen->selectedCategory(), "overview");

    // The printer setup stores its fields through the same view model.
    StoreSettings fromPrinter = *settings.settings();
    // The form was filled before these three fields changed. A save that wrote that older copy
    // back would undo them.
    fromPrinter.printerPaperSize = QStringLiteral("80mm");
    fromPrinter.printerName = QStringLiteral("XP-58");
    fromPrinter.autoPrintAfterPayment = true;
    settings.save(fromPrinter);
    // Leaving the screen and coming back is imitated by a hide and a show, before the save that
    // must keep the printer fields.
    screen->hide();
    screen->show();
    screen->save();
    EXPECT_EQ(stored().printerPaperSize, "80mm");
    EXPECT_EQ(stored().printerName, "XP-58");
    EXPECT_TRUE(stored().autoPrintAfterPayment);
}

TEST_F(SettingsScreenTest, NavigationSearchAndHub) {
    open({1366, 768}, QStringLiteral("manager"));
    EXPECT_EQ(screen->findChild<QPushButton*>("settingsNavCompliance"), nullptr);
    EXPECT_EQ(screen->findChild<SettingsHubCard*>("settingsHubCardCompliance"), nullptr);
    // The search still offers the invoice page to a manager, but choosing it stays on the overview
    // and empties the search field.
    screen->setSearchQuery("bir");
    child<QPushButton>("settingsSearchResultBIRprofileandinvoice")->click();
    EXPECT_EQ(screen->selectedCategory(), "overview");
    EXPECT_EQ(child<QLineEdit>("settingsSearchField")->text(), "");

    screen->setSearchQuery("gcash");
    EXPECT_NE(screen->findChild<QPushButton*>("settingsSearchResultPaymentmethods"), nullptr);
    // Collects the titles of the cards that the search left showing. isVisibleTo looks at hiding
    // up to the screen, so a card outside the scrolled area still counts.
    QStringList shown;
    for (SettingsHubCard* card : screen->findChildren<SettingsHubCard*>())
        if (card->isVisibleTo(screen.get())) shown << card->card().title;
    EXPECT_EQ(shown, QStringList{"Payment Methods"});

    screen->setSearchQuery("users");
    child<QPushButton>("settingsSearchResultUsers")->click();
    EXPECT_EQ(opened, QStringList{"/user-management"});
    // A result that opens a route leaves the search text in place, unlike the one above that stays
    // within the settings.
    EXPECT_EQ(child<QLineEdit>("settingsSearchField")->text(), "users");

    screen->setSearchQuery("zzz");
    EXPECT_EQ(child<QLabel>("settingsSearchNoResult")->text(), "No settings found for \"zzz\".");
    EXPECT_TRUE(child<QLabel>("settingsHubEmpty")->isVisibleTo(screen.get()));

    // A category of a later section shows the pages it has today.
    screen->setSearchQuery("");
    screen->selectCategory("users_permissions");
    EXPECT_TRUE(screen->isCategoryBuilt("users_permissions"));
    child<QPushButton>("settingsLinkuser-management")->click();
    EXPECT_EQ(opened.last(), "/user-management");
    // Never selected in this test, so it must not be built: a category's page is made when it is
    // first needed.
    EXPECT_FALSE(screen->isCategoryBuilt("modules"));
}

TEST_F(SettingsScreenTest, HubCardsPerRowAndPanelsFollowTheWidth) {
    SettingsHubGrid grid;
    for (const auto& c : settings_nav::hubCards(true)) grid.addCard(new SettingsHubCard(c));
    // Each limit is tried on both sides: 1180 still gives four columns and 1179 two, 760 still two
    // and 759 one.
    for (const auto& [width, columns] : QList<QPair<int, int>>{{1180, 4}, {1179, 2}, {760, 2}, {759, 1}}) {
        grid.resize(width, 800);
        grid.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.columns(), columns) << width;
    }
    SettingsPanelGrid panels({new QWidget, new QWidget});
    // The panels stand side by side from 920 on; one pixel less puts them below each other.
    for (const auto& [width, side] : QList<QPair<int, bool>>{{920, true}, {919, false}}) {
        panels.resize(width, 300);
        panels.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(panels.isSideBySide(), side) << width;
    }
}

// Each navigation title keeps its one line whole at the tablet width (the
// panel is 224 wide there) and on the desktop, in the theme's fonts.
TEST_F(SettingsScreenTest, NavigationTitlesAreNeverCut) {
    const test::ThemeScope theme;
    for (QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        open(size);
        const QList<ElidedLabel*> titles = screen->findChildren<ElidedLabel*>(QStringLiteral("navText"));
        // Without a least number of titles, a changed object name would leave the loop empty and
        // the test would pass without checking anything.
        ASSERT_GE(titles.size(), 10) << size.width();
        for (ElidedLabel* title : titles)
            EXPECT_FALSE(title->isElided()) << size.width() << " px: " << title->text().toStdString();
    }
}

TEST_F(SettingsScreenTest, PhoneOverviewHeaderShowsThePrinterState) {
    open({390, 844});
    EXPECT_TRUE(screen->isPhone());
    EXPECT_EQ(child<QLabel>("settingsPrinterChipText")->text(), "Printer Idle");
    EXPECT_EQ(child<QLabel>("settingsOnlineChipText")->text(), "Offline");
    // A recorded success must reach both the header chip and the hub card, through calls that are
    // drained before reading them.
    printer.record(true);
    test::drainQueuedCalls();
    EXPECT_EQ(child<QLabel>("settingsPrinterChipText")->text(), "Printer Connected");
    EXPECT_EQ(screen->findChild<SettingsHubCard*>("settingsHubCardPrinter")->statusText(), "Connected");
    EXPECT_TRUE(child<QWidget>("settingsStickyBar")->isVisibleTo(screen.get()));
    EXPECT_FALSE(child<QWidget>("settingsNavigation")->isVisibleTo(screen.get()));
    // The store card starts open on a phone; the receipt card closed.
    screen->selectCategory("store");
    screen->selectCategory("receipt");
    auto* receipt = screen->findChild<SettingsSectionCard*>("settingsSectionReceipt");
    ASSERT_NE(receipt, nullptr);
    EXPECT_FALSE(receipt->isOpen());
    EXPECT_TRUE(screen->findChild<SettingsSectionCard*>("settingsSectionStoreDetails")->isOpen());
}

TEST_F(SettingsScreenTest, LogoUploadStoresTheFileAndTheSaveItsPath) {
    store([](StoreSettings&) {});
    open();
    screen->selectCategory("receipt");
    // A null path stands for a file dialog that was closed without a choice. There is no import to
    // wait for, so pickLogo() is called directly.
    picked = QString();
    screen->pickLogo();
    EXPECT_EQ(test::messageBarText(), "No image selected.");

    picked = writeImage("logo.png", {600, 400});
    ASSERT_TRUE(importPicked());
    EXPECT_EQ(test::messageBarText(), "Logo uploaded successfully.");
    EXPECT_TRUE(screen->form().receiptLogoPath.endsWith("receipt_logo_1718000000000.png"));
    EXPECT_EQ(child<QLabel>("settingsLogoStatus")->text(), "Logo uploaded: receipt_logo_1718000000000.png");
    EXPECT_EQ(stored().receiptLogoPath, "");  // only the save stores the path
    screen->save();
    EXPECT_EQ(stored().receiptLogoPath, screen->form().receiptLogoPath);

    const QString before = screen->form().receiptLogoPath;
    // The suffix says PNG but the content is plain text, so the import must judge by loading the
    // file and must leave the earlier logo in the form.
    picked = pickedDir.filePath("text.png");
    QFile text(picked);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    AppMessenger::reset();
    ASSERT_TRUE(importPicked());
    EXPECT_EQ(test::messageBarText(), "Could not load logo. Please try another PNG or JPG image.");
    EXPECT_EQ(screen->form().receiptLogoPath, before);

    screen->removeLogo();
    EXPECT_EQ(test::messageBarText(), "Receipt logo removed.");
    EXPECT_EQ(child<QLabel>("settingsLogoStatus")->text(), "No logo uploaded. Recommended: PNG or JPG under 2MB.");
    EXPECT_TRUE(QFile::exists(before));  // the file stays
}

TEST_F(SettingsScreenTest, AMissingLogoFileShowsThePlaceholderAndKeepsRemove) {
    test::TempAppData& appData = env.fresh.appData();
    // Nothing creates this file, so the stored path points to a logo that is gone.
    const QString gone = QDir(appData.appDataFolder()).filePath("receipt_logos/receipt_logo_1.png");
    store([&](StoreSettings& s) {
        s.receiptLogoPath = gone;
        // Surrounding spaces and capitals are tidied to "large", while the unknown "huge" below
        // falls back to "medium".
        s.receiptLogoSize = QStringLiteral(" LARGE ");
        s.receiptStoreDetailsFontSize = QStringLiteral("huge");
    });
    open();
    screen->selectCategory("receipt");
    auto* preview = child<QLabel>("settingsLogoPreview");
    // The preview gets its text some time after the category is shown, so the test waits for it.
    ASSERT_TRUE(test::waitUntil([&] { return !preview->text().isEmpty(); }));
    EXPECT_EQ(preview->text(), "Logo file is missing. Upload the logo again.");
    EXPECT_TRUE(child<QWidget>("settingsRemoveLogoButton")->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->form().receiptLogoSize, "large");
    EXPECT_EQ(screen->form().receiptStoreDetailsFontSize, "medium");
}

TEST_F(SettingsScreenTest, RestaurantSwitchHidesAndClearsItsDependants) {
    store([](StoreSettings& s) {
        s.enableRestaurantFeatures = true;
        s.enablePayLater = true;
        s.enableKitchenDisplay = true;
        s.enableOrderDisplay = true;
    });
    open();
    screen->selectCategory("modules");
    // Switching the restaurant features off takes the dependent switches out of the widget tree.
    // Switching them on again must bring them back unchecked, not with their earlier values. The
    // switches are looked up by name each time, because a pointer kept from before could be stale.
    child<SwitchButton>("settingsModuleSwitch_restaurant_features")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->findChild<SwitchButton*>("settingsModuleSwitch_pay_later"), nullptr);
    child<SwitchButton>("settingsModuleSwitch_restaurant_features")->click();
    QCoreApplication::processEvents();
    for (const char* key : {"pay_later", "kitchen_display", "order_display"})
        EXPECT_FALSE(child<SwitchButton>((QByteArray("settingsModuleSwitch_") + key).constData())->isChecked()) << key;
    EXPECT_FALSE(child<SwitchButton>("settingsModuleSwitch_loyalty_points")->isEnabled());

    // Does not belong to the restaurant features, so it shows that the save stores an ordinary
    // switch along with the cleared ones.
    child<SwitchButton>("settingsModuleSwitch_wholesale")->click();
    screen->save();
    const StoreSettings s = stored();
    EXPECT_TRUE(s.enableWholesale);
    EXPECT_TRUE(s.enableRestaurantFeatures);
    EXPECT_FALSE(s.enablePayLater);
    EXPECT_FALSE(s.enableKitchenDisplay);
    EXPECT_EQ(s.kdsConnectionMode, "backend");
}

TEST_F(SettingsScreenTest, AnInitialCategoryIsShownFirstWhenTheUserHasIt) {
    initialCategory = QStringLiteral("compliance");
    open();
    EXPECT_EQ(screen->selectedCategory(), "compliance");
    EXPECT_TRUE(screen->isCategoryBuilt("compliance"));
    // A manager has no Compliance category: the screen starts on the hub.
    screen.reset();
    open({1366, 768}, QStringLiteral("manager"));
    EXPECT_EQ(screen->selectedCategory(), "overview");
    EXPECT_FALSE(screen->isCategoryBuilt("compliance"));
}

// A theme switch recolours the phone header's status chips in their tones and
// the section cards, with nothing rebuilt; the brand header stays the brand's.
TEST_F(SettingsScreenTest, ASwitchOfThemeRecoloursChipsAndCards) {
    test::ThemeScope theme(false);
    open({390, 844});
    auto* chip = child<QLabel>("settingsOnlineChipText");
    auto* header = child<QWidget>("settingsOverviewHeader");
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(header, nullptr);
    // Accepts the text colour of any status tone in the given theme, so the test does not fix
    // which tone "Offline" has.
    auto inTheme = [](const QColor& c, bool dark) {
        for (StatusTone tone : kStatusTones)
            if (AppTheme::statusTextColor(AppTheme::tokens(dark), tone) == c) return true;
        return false;
    };
    const QColor lightChip = test::textColorOf(*chip);
    // Taken in the middle, two pixels below the top edge, and compared with the same spot after
    // the switch.
    const QColor lightHeader = test::shownPixel(*header, {header->width() / 2, 2});
    EXPECT_TRUE(inTheme(lightChip, false)) << lightChip.name().toStdString();
    applyTheme(true);
    QCoreApplication::processEvents();
    // The label found before the switch is used again, which works because the header is
    // recoloured and not rebuilt.
    EXPECT_TRUE(inTheme(test::textColorOf(*chip), true)) << test::textColorOf(*chip).name().toStdString();
    for (auto* card : screen->findChildren<SettingsSectionCard*>())
        EXPECT_EQ(card->decoration().fill, AppTheme::tokens(true).surface);
    EXPECT_TRUE(test::nearColor(test::shownPixel(*header, {header->width() / 2, 2}), lightHeader));
}
