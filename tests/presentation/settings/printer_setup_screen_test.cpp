/*
 * Checks the printer settings screen: which controls store at once, which wait for Save, and how
 * it reports refused or failed actions. Store settings go through the fixture's settings store,
 * while the drawer policy and the drawer events are kept in members of the test class, which the
 * screen reaches through callbacks. A test arranges settings and flags, calls build() for an admin
 * or a cashier, then works the widgets and compares stored values with the form. The last tests
 * look at icon fonts and theme colours, which need a theme applied before the screen is built.
 */
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "presentation/screens/settings/printer_setup_screen.h"
#include "support/message_bar.h"
#include "support/printer_setup_fixture.h"
#include "support/theme_scope.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/icons.h"
#include "widgets/section_card.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

// Fails before it calls the document callback, so the screen has to handle an exception from the
// print call itself.
class ThrowingPrintService : public PrintService {
public:
    bool printDocument(const QString&, const std::function<doc::Document()>&) override {
        throw AppError::state(QStringLiteral("No printer installed"));
    }
};

// One recorded call of the drawer callback; the fields stand in the order of its arguments, and
// push_back relies on that.
struct DrawerEvent {
    QString action, status, reason, error;
};

class PrinterSetupScreenTest : public ::testing::Test, protected test::PrinterSetupFixture {
protected:
    // Runs before build(), so the screen opens with 80mm paper, the premium template and labels
    // off. Tests that need other settings store them before they call build().
    void SetUp() override {
        storeSettings([](StoreSettings& s) {
            s.printerPaperSize = QStringLiteral("80mm");
            s.receiptTemplate = QStringLiteral("premium");
            s.enableLabelPrinting = false;
        });
    }
    void build(bool admin, PrintService* print = nullptr) {
        PrinterSetupScreen::Dependencies deps = dependencies();
        if (print) deps.print = print;
        // An admin gets this single permission and a cashier gets none; any other key is refused,
        // even for an admin.
        deps.can = [admin](const QString& key) { return admin && key == QLatin1String("cash_drawer.open"); };
        deps.isAdmin = [admin] { return admin; };
        // Copied when the screen is built, so a test has to set windows before build(). In
        // contrast, refused is read on each call and may be flipped while the screen is open.
        deps.windowsDesktop = windows;
        deps.loadDrawerPolicy = [this] { return storedPolicy; };
        deps.saveDrawerPolicy = [this](const CashDrawerSettings& p) {
            // Throws before storing, so a refused save leaves both storedPolicy and the save
            // counter as they were.
            if (refused) throw AppError::state(QStringLiteral("Not allowed."));
            storedPolicy = p;
            ++policySaves;
        };
        deps.recordDrawerEvent = [this](const QString& a, const QString& s, const QString& r, const QString& e) {
            if (refused) throw AppError::state(QStringLiteral("Not allowed."));
            events.push_back({a, s, r, e});
        };
        open(std::move(deps));
    }
    // Picks an entry by its data, not by its text. Qt emits activated just for a choice made by
    // the user, so it is emitted by hand after the index is set. The ASSERT leaves this helper but
    // not the calling test.
    void choose(const char* comboName, const QString& value) {
        auto* combo = child<QComboBox>(comboName);
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Starts with manual opening off and the manager PIN required, the pair that shows a switch
    // which is on but cannot be changed.
    CashDrawerSettings storedPolicy{false, true, false, true};
    int policySaves = 0;
    bool refused = false;  // the service refuses the policy save and the drawer test
    bool windows = true;  // the wording of the Windows desktop unless a test says otherwise
    std::vector<DrawerEvent> events;
};

// Paper and template wait for "Save Settings"; a switch stores only itself at once.
TEST_F(PrinterSetupScreenTest, PaperWaitsForSaveWhileSwitchesStoreAtOnce) {
    build(true);
    EXPECT_EQ(child<QComboBox>("printerPaperSizeCombo")->currentText(), "80mm");
    EXPECT_EQ(child<QComboBox>("printerTemplateCombo")->currentText(), "Premium Receipt");

    choose("printerPaperSizeCombo", QStringLiteral("A4"));
    // The premium template does not stay selected with A4 paper, so the form moves to the A4
    // receipt by itself while the store still says 80mm.
    EXPECT_EQ(child<QComboBox>("printerTemplateCombo")->currentText(), "A4 Sales Receipt");
    EXPECT_EQ(child<QLabel>("printerTemplateDescription")->text(),
              "A4 PDF sales receipt for regular Windows/system printers.");
    EXPECT_EQ(stored().printerPaperSize, "80mm");

    choose("printerPaperSizeCombo", QStringLiteral("58mm"));
    child<QPushButton>("printerSaveButton")->click();
    EXPECT_EQ(test::messageBarText(), "Settings saved successfully.");
    // Save takes the form as it stands now: the passing visit to A4 leaves no trace, and the
    // template has gone from premium through the A4 receipt to standard.
    EXPECT_EQ(stored().printerPaperSize, "58mm");
    EXPECT_EQ(stored().receiptTemplate, "standard");  // not back to premium

    choose("printerPaperSizeCombo", QStringLiteral("A4"));
    choose("printerTemplateCombo", QStringLiteral("a4_detailed"));
    // At this point the form says A4 and a4_detailed while the store says 58mm and standard.
    // Writing the whole form on a switch would leak the first pair into the store.
    child<SwitchButton>("printerAutoPrintSwitch")->click();
    EXPECT_TRUE(stored().autoPrintAfterPayment);
    EXPECT_EQ(stored().printerPaperSize, "58mm");  // the unsaved paper and template stay out
    EXPECT_EQ(stored().receiptTemplate, "standard");
    // The store name is not edited here, so it shows that storing one switch keeps the other
    // settings.
    EXPECT_EQ(stored().storeName, "Corner Store");
    EXPECT_EQ(child<QComboBox>("printerPaperSizeCombo")->currentText(), "A4 / Bondpaper");  // still on screen

    child<QPushButton>("printerSaveButton")->click();
    EXPECT_EQ(stored().printerPaperSize, "A4");
    EXPECT_EQ(stored().receiptTemplate, "a4_detailed");
    // Saving the form must not undo a switch that was stored on its own in between.
    EXPECT_TRUE(stored().autoPrintAfterPayment);
}

TEST_F(PrinterSetupScreenTest, LabelGroupShowsItsDefaultsOnlyWhileEnabled) {
    build(true);
    // Opens the group first, so that the size combo is hidden because labels are off and not
    // because the group is folded.
    child<QPushButton>("printerLabelGroupHeader")->click();
    EXPECT_EQ(child<QLabel>("printerLabelSubtitle")->text(), "Disabled");
    EXPECT_FALSE(child<QComboBox>("printerLabelSizeCombo")->isVisible());

    child<SwitchButton>("printerEnableLabelsSwitch")->click();
    EXPECT_TRUE(stored().enableLabelPrinting);
    EXPECT_TRUE(child<QComboBox>("printerLabelSizeCombo")->isVisible());
    // One copy is the lower limit, so minus is disabled at the start; two clicks on plus then give
    // 1 + 1 + 1 = 3, stored without Save.
    EXPECT_FALSE(child<QPushButton>("printerCopiesMinus")->isEnabled());
    child<QPushButton>("printerCopiesPlus")->click();
    child<QPushButton>("printerCopiesPlus")->click();
    EXPECT_EQ(stored().labelDefaultCopies, 3);
    choose("printerLabelPaperCombo", QStringLiteral("a4"));
    EXPECT_EQ(stored().labelDefaultPaperType, "a4");
    // The subtitle follows the new paper type at once, next to the untouched default size of
    // 50x30.
    EXPECT_EQ(child<QLabel>("printerLabelSubtitle")->text(), "Default: 50x30, A4 Sticker Sheet");
}

// The policy loads after the first frame; the dependent switches stay but cannot change
// while manual opening is off; the drawer test only logs a failure.
TEST_F(PrinterSetupScreenTest, DrawerPolicyAndDrawerTest) {
    build(true);
    auto* pin = child<SwitchButton>("printerRequirePinSwitch");
    EXPECT_TRUE(pin->isChecked());
    // The switch keeps showing the stored value when disabled, so the user sees what will apply
    // once manual opening is allowed.
    EXPECT_FALSE(pin->isEnabled());
    EXPECT_TRUE(child<QPushButton>("printerManualOpenButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>("printerManualOpenButton")->isEnabled());

    child<SwitchButton>("printerAllowManualSwitch")->click();
    EXPECT_EQ(policySaves, 1);
    EXPECT_TRUE(storedPolicy.allowManualOpen);
    // The callback receives the whole policy, so changing one switch has to carry the PIN setting
    // along unchanged.
    EXPECT_TRUE(storedPolicy.requireManagerPin);
    EXPECT_TRUE(pin->isEnabled());

    child<QPushButton>("printerTestDrawerButton")->click();
    EXPECT_EQ(test::messageBarText(), "Drawer test is unavailable on Windows.");
    // Stops the test here when nothing was recorded, since indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].action, "test_open");
    EXPECT_EQ(events[0].status, "failed");
    EXPECT_EQ(events[0].reason, "Drawer test");
    EXPECT_EQ(events[0].error, "Windows system printer path does not support pulse.");
}

// A policy change or drawer test the service refuses says so; the switches show the stored policy.
TEST_F(PrinterSetupScreenTest, ARefusedPolicyChangeOrDrawerTestIsReported) {
    build(true);
    // Set after build(), so loading the policy succeeds and just the later save and drawer test
    // are refused.
    refused = true;
    auto* allow = child<SwitchButton>("printerAllowManualSwitch");
    allow->click();
    EXPECT_EQ(test::messageBarText(), "Not allowed.");
    // The click has already flipped the switch by the time the save fails, so the screen has to
    // put it back to the stored value.
    EXPECT_FALSE(allow->isChecked());
    EXPECT_FALSE(storedPolicy.allowManualOpen);
    EXPECT_FALSE(screen->drawerPolicy().allowManualOpen);

    child<QPushButton>("printerTestDrawerButton")->click();
    EXPECT_EQ(test::messageBarText(), "Not allowed.");
    // The callback throws before it records the event, so the list stays empty and the message is
    // the one sign of the attempt.
    EXPECT_TRUE(events.empty());
}

// The drawer-after-print switch only shows the stored value; the timing stores at once.
TEST_F(PrinterSetupScreenTest, DrawerTimingWhileTheDrawerOpensAfterPrinting) {
    StoreSettings s = stored();
    // The timing buttons are shown just when the drawer opens after printing, so this is stored
    // before the screen is built.
    s.openCashDrawerAfterPrint = true;
    settings.save(s);
    build(true);
    auto* openDrawer = child<SwitchButton>("printerOpenDrawerSwitch");
    EXPECT_TRUE(openDrawer->isChecked());
    EXPECT_FALSE(openDrawer->isEnabled());
    auto* before = child<QPushButton>("printerBeforePrintingButton");
    ASSERT_TRUE(before->isVisible());
    // Without a stored choice the timing stands on after printing, which makes the click on the
    // other button a real change.
    EXPECT_TRUE(child<QPushButton>("printerAfterPrintingButton")->isChecked());
    before->click();
    EXPECT_EQ(stored().cashDrawerOpenTiming, "before_print");
    EXPECT_TRUE(stored().openCashDrawerAfterPrint);
}

TEST_F(PrinterSetupScreenTest, ACashierSeesNoDrawerControls) {
    // Both the permission callback and the admin callback answer false here.
    build(false);
    EXPECT_FALSE(child<QPushButton>("printerManualOpenButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>("printerTestDrawerButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>("printerBeforePrintingButton")->isVisible());  // drawer does not open after print
}

TEST_F(PrinterSetupScreenTest, TheSystemPrintTestIsNamedForTheDesktop) {
    for (bool onWindows : {true, false}) {
        SCOPED_TRACE(onWindows ? "Windows" : "Linux");
        // Takes the screen of the previous round down before the next one is built with the other
        // wording.
        screen.reset();
        windows = onWindows;
        build(true);
        EXPECT_EQ(child<QPushButton>("printerTestPrintButton")->text(),
                  onWindows ? "Test Windows Print" : "Test System Print");
        // findChildren also returns hidden labels, so text in folded groups is checked as well.
        for (QLabel* l : screen->findChildren<QLabel*>())
            EXPECT_FALSE(l->text().contains("Android")) << l->text().toStdString();
        child<QPushButton>("printerTestPrintButton")->click();
        EXPECT_EQ(test::messageBarText(), onWindows ? "Windows print dialog opened." : "Print dialog opened.");
    }
}

TEST_F(PrinterSetupScreenTest, TestPrintUsesTheFormAndReportsAFailure) {
    build(true);
    choose("printerPaperSizeCombo", QStringLiteral("A4"));
    child<QPushButton>("printerTestPrintButton")->click();
    // Compares the whole list, so a second job from the same click would fail the test too.
    EXPECT_EQ(printer.jobNames, QStringList{"quorvel_pos_windows_printer_test.pdf"});
    EXPECT_EQ(test::messageBarText(), "Windows print dialog opened.");
    EXPECT_EQ(stored().printerPaperSize, "80mm");  // printing stores nothing

    screen.reset();
    ThrowingPrintService failing;
    build(true, &failing);
    child<QPushButton>("printerTestPrintButton")->click();
    // The screen puts its own words first and appends the text of the thrown error.
    EXPECT_EQ(test::messageBarText(), "Windows print dialog failed: No printer installed");
    // The busy state has to be cleared on the failing path as well, or the button would stay
    // disabled and the user could not try again.
    EXPECT_FALSE(screen->isBusy());
    EXPECT_TRUE(child<QPushButton>("printerTestPrintButton")->isEnabled());
}

}  // namespace

// The section's title, the notice and the label group show their glyphs at
// their own size, and "Test System Print" carries the printer glyph: each is
// a code point the icon font draws (text-font glyphs showed as empty boxes,
// and icons that took the text size shrank to a speck).
TEST_F(PrinterSetupScreenTest, TheSectionTitleTheNoticeAndTheTestPrintShowTheirGlyphs) {
    const test::ThemeScope theme;  // its style sheet sets the labels' fonts
    // Set before build() to get the wording "Test System Print" that is expected below.
    windows = false;
    build(true);
    const auto drawnByTheIconFont = [](const QString& text, const QFont& font) {
        // Counts code points, not QChars, because a glyph outside the basic plane takes two
        // QChars. Requiring exactly one also rejects empty or ordinary text.
        const QList<uint> codes = text.toUcs4();
        return codes.size() == 1 && QFontMetrics(font).inFontUcs4(codes.first());
    };
    IconLabel* title = child<SectionCard>("printerSectionCard")->titleIcon();
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(drawnByTheIconFont(title->text(), title->font()));
    const QList<IconLabel*> icons = screen->findChildren<IconLabel*>();
    EXPECT_GE(icons.size(), 3);  // the title, the notice and the label group
    for (IconLabel* icon : icons) {
        SCOPED_TRACE(icon->parentWidget()->objectName().toStdString());
        EXPECT_TRUE(drawnByTheIconFont(icon->text(), icon->font()));
        // pixelSize() is -1 for a font sized in points, so this also fails when a style sheet
        // replaces the icon's pixel size.
        EXPECT_GE(icon->font().pixelSize(), 20);
    }

    auto* test = child<AppButton>("printerTestPrintButton");
    EXPECT_EQ(test->text(), "Test System Print");
    ASSERT_NE(test->glyph(), nullptr);
    // The button's own font draws its text, so the glyph is checked against the icon font instead;
    // the icon below shows that it was really put on the button.
    EXPECT_TRUE(drawnByTheIconFont(iconText(test->glyph()), iconFont(18)));
    EXPECT_FALSE(test->icon().isNull());
}

TEST_F(PrinterSetupScreenTest, ASwitchOfThemeRecoloursTheTimingSegments) {
    // Starts from the light theme whatever ran before, so the later switch to dark is a real
    // change.
    test::ThemeScope theme(false);
    StoreSettings s = stored();
    s.openCashDrawerAfterPrint = true;
    settings.save(s);
    build(true);
    auto* after = child<QPushButton>("printerAfterPrintingButton");
    ASSERT_TRUE(after->isChecked());
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        // Samples the middle of the button four pixels below its top edge, to compare the fill and
        // not the text.
        const QColor fill = test::shownPixel(*after, QPoint(after->width() / 2, 4));
        EXPECT_TRUE(test::nearColor(fill, t.secondaryContainer)) << fill.name().toStdString();
    };
    expect(false);
    // The same button is looked at again without a rebuild, so colours fixed at construction would
    // fail. The events are processed first to let the restyling finish.
    applyTheme(true);
    QCoreApplication::processEvents();
    expect(true);
}
