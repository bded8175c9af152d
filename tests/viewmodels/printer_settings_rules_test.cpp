/*
 * Checks the rules that turn a stored settings row into what the printer form shows, and the form
 * back into a row. PrinterForm::fromSettings normalises the paper and template, choosePaperSize
 * refits the template to a new paper, snapshot lays the whole form over a base row, and
 * withImmediateChange lays a single field over it. Each test builds its StoreSettings in memory
 * and compares plain values, so the tests share no state and can run in any order.
 */
#include "viewmodels/printer_settings_rules.h"

#include <gtest/gtest.h>

using namespace qpos;
using namespace qpos::printer_settings;

// The paper is settled first and the template is then judged against it. The paper text is
// trimmed, the bond and a4 spellings become A4, and other unknown text falls back to 58mm.
TEST(PrinterSettingsRules, StoredPaperAndTemplateAsTheFormShowsThem) {
    struct Case {
        const char* paper;
        const char* templ;
        const char* shownPaper;
        const char* shownTemplate;
    };
    // Two rows show that order at work: "bond" becomes A4, where premium does not fit, so a4_sales
    // is shown; an empty paper becomes 58mm, where a4_computer does not fit, so standard is shown.
    // An empty or blank template also takes the default of its paper.
    const Case cases[] = {
        {"80mm", "premium", "80mm", "premium"},
        {" 50mm ", "compact", "50mm", "compact"},
        {"bond", "premium", "A4", "a4_sales"},
        {"BondPaper", "a4_computer", "A4", "a4_computer"},
        {"a4", "", "A4", "a4_sales"},
        {"80MM", "detailed", "58mm", "detailed"},  // only the exact names pass
        {"80 mm", "standard", "58mm", "standard"},
        {"", "a4_computer", "58mm", "standard"},
        {"58mm", "  ", "58mm", "standard"},
        {"58mm", "fancy", "58mm", "fancy"},  // unknown roll template kept
    };
    for (const Case& c : cases) {
        StoreSettings s;
        s.printerPaperSize = QString::fromLatin1(c.paper);
        s.receiptTemplate = QString::fromLatin1(c.templ);
        const PrinterForm form = PrinterForm::fromSettings(s);
        EXPECT_EQ(form.paperSize, QString::fromLatin1(c.shownPaper)) << c.paper;
        EXPECT_EQ(form.receiptTemplate, QString::fromLatin1(c.shownTemplate)) << c.paper << " " << c.templ;
    }
}

TEST(PrinterSettingsRules, ChoosingPaperRederivesTheTemplate) {
    StoreSettings s;
    s.printerPaperSize = QStringLiteral("A4");
    s.receiptTemplate = QStringLiteral("premium");
    PrinterForm form = PrinterForm::fromSettings(s);
    EXPECT_EQ(form.receiptTemplate, "a4_sales");
    // The form holds a4_sales by now, which no roll paper offers, so the roll default replaces it.
    // The template is derived from the form's current value and the new paper.
    form.choosePaperSize(QStringLiteral("80mm"));
    EXPECT_EQ(form.receiptTemplate, "standard");  // not the stored premium
    form.receiptTemplate = QStringLiteral("detailed");
    form.choosePaperSize(QStringLiteral("A4"));
    EXPECT_EQ(form.receiptTemplate, "a4_sales");
    // A template that already fits the chosen paper survives, so picking A4 a second time does not
    // reset a4_service to a4_sales.
    form.receiptTemplate = QStringLiteral("a4_service");
    form.choosePaperSize(QStringLiteral("A4"));
    EXPECT_EQ(form.receiptTemplate, "a4_service");
}

TEST(PrinterSettingsRules, TemplateChoicesAndDescriptions) {
    // The positions are checked as well as the texts: index 1 on A4 and index 3 on 58mm, counted
    // from 0. Reordering the choices breaks these lines.
    EXPECT_EQ(receiptTemplateChoices(QStringLiteral("A4")).at(1).label, "A4 Sales Receipt");
    EXPECT_EQ(receiptTemplateChoices(QStringLiteral("58mm")).at(3).value, "premium");
    struct Case {
        const char* templ;
        const char* text;
    };
    // The unknown "fancy" gets the text of standard, which matters because the form keeps an
    // unknown template on roll paper and still has to describe it.
    const Case cases[] = {
        {"compact", "Best for 58mm thermal printers and fast receipts."},
        {"a4_computer", "A4 PDF layout with terms and signature lines for computer shops."},
        {"a4_sales", "A4 PDF sales receipt for regular Windows/system printers."},
        {"standard", "Balanced default layout for 58mm and 80mm receipts."},
        {"fancy", "Balanced default layout for 58mm and 80mm receipts."},
    };
    for (const Case& c : cases) EXPECT_EQ(receiptTemplateDescription(QString::fromLatin1(c.templ)), c.text) << c.templ;
}

TEST(PrinterSettingsRules, LabelSubtitleAndCopies) {
    // While label printing is off, the size and the paper type do not reach the subtitle.
    EXPECT_EQ(labelGroupSubtitle(false, "50x30", "a4"), "Disabled");
    EXPECT_EQ(labelGroupSubtitle(true, "50x30", "thermal"), "Default: 50x30, Thermal Label");
    EXPECT_EQ(labelGroupSubtitle(true, "60x40", "a4"), "Default: 60x40, A4 Sticker Sheet");
    // The count never drops below one: 1 - 1 would be 0 and is held at 1, while 2 - 1 gives 1
    // unaided. Going up, 999 + 1 reaches 1000 unhindered.
    EXPECT_EQ(changedCopies(1, -1), 1);
    EXPECT_EQ(changedCopies(2, -1), 1);
    EXPECT_EQ(changedCopies(999, 1), 1000);
}

TEST(PrinterSettingsRules, WhoSeesTheDrawerControls) {
    struct Case {
        bool canOpen, admin, manage, afterPrint;
        bool button, timing, policy;
    };
    // Being admin or having the manage right is each enough for the policy, yet neither brings the
    // open button. canOpen and afterPrint are set together in one row, so the timing selector is
    // checked with both on and both off.
    const Case cases[] = {
        {false, false, false, false, false, false, false},
        {true, false, false, true, true, true, false},
        {false, true, false, false, false, false, true},
        {false, false, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        const Visibility v = visibility(c.canOpen, c.admin, c.manage, c.afterPrint);
        EXPECT_EQ(v.manualOpenButton, c.button);
        EXPECT_EQ(v.timingSelector, c.timing);
        EXPECT_EQ(v.drawerPolicy, c.policy);
    }
}

TEST(PrinterSettingsRules, SnapshotKeepsTheRestAndTrimsTheConnection) {
    StoreSettings base;
    base.storeName = QStringLiteral("Corner Store");
    base.printerMacAddress = QStringLiteral("  AA:BB:CC:DD:EE:FF ");
    base.printerName = QStringLiteral(" TM-20 ");
    base.printerConnectionType = QStringLiteral(" usb ");
    PrinterForm form = PrinterForm::fromSettings(base);
    form.choosePaperSize(QStringLiteral("A4"));
    form.labelDefaultCopies = 3;
    // Columns the form does not change, such as the store name, come from base; the paper,
    // template and copies come from the form.
    const StoreSettings s = snapshot(base, form);
    EXPECT_EQ(s.storeName, "Corner Store");
    EXPECT_EQ(s.printerPaperSize, "A4");
    EXPECT_EQ(s.receiptTemplate, "a4_sales");
    EXPECT_EQ(s.labelDefaultCopies, 3);
    EXPECT_EQ(s.printerMacAddress, "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(s.printerName, "TM-20");
    EXPECT_EQ(s.printerConnectionType, " usb ");  // written back as loaded
}

// A control saved at once carries only its own column over the stored row.
TEST(PrinterSettingsRules, AnImmediateChangeStoresOnlyItsOwnColumn) {
    StoreSettings stored;
    stored.printerPaperSize = QStringLiteral("80mm");
    stored.receiptTemplate = QStringLiteral("premium");
    stored.storeName = QStringLiteral("Corner Store");
    PrinterForm form = PrinterForm::fromSettings(stored);
    // Every value of the form differs from the stored one.
    form.choosePaperSize(QStringLiteral("A4"));
    // Flags are flipped against the stored row instead of being set to fixed values, so they
    // differ whatever the defaults are.
    form.keepScreenAwake = !stored.keepScreenAwake;
    form.receiptPreviewAfterPayment = !stored.receiptPreviewAfterPayment;
    form.autoPrintAfterPayment = !stored.autoPrintAfterPayment;
    form.cashDrawerOpenTiming = stored.cashDrawerOpenTiming == "before_print" ? "after_print" : "before_print";
    form.enableLabelPrinting = !stored.enableLabelPrinting;
    // These two literals must differ from the StoreSettings defaults; if a default became equal,
    // the list of changed columns would be empty and its case would fail.
    form.labelDefaultSize = QStringLiteral("60x40");
    form.labelDefaultPaperType = QStringLiteral("a4");
    form.labelDefaultCopies = stored.labelDefaultCopies + 2;
    form.labelShowPrice = !stored.labelShowPrice;
    form.labelShowBarcodeImage = !stored.labelShowBarcodeImage;
    form.labelShowBarcodeNumber = !stored.labelShowBarcodeNumber;
    form.labelShowStoreName = !stored.labelShowStoreName;
    form.labelAutoGenerateBarcode = !stored.labelAutoGenerateBarcode;

    struct Case {
        ImmediateField field;
        const char* column;
    };
    // Paper and template were changed in the form too but have no row here, so either one leaking
    // into an immediate save shows up as an extra column. A new ImmediateField needs a row here
    // and a differing form value above.
    const Case cases[] = {
        {ImmediateField::keepScreenAwake, "keep_screen_awake"},
        {ImmediateField::receiptPreviewAfterPayment, "receipt_preview_after_payment"},
        {ImmediateField::autoPrintAfterPayment, "auto_print_after_payment"},
        {ImmediateField::cashDrawerOpenTiming, "cash_drawer_open_timing"},
        {ImmediateField::enableLabelPrinting, "enable_label_printing"},
        {ImmediateField::labelDefaultSize, "label_default_size"},
        {ImmediateField::labelDefaultPaperType, "label_default_paper_type"},
        {ImmediateField::labelDefaultCopies, "label_default_copies"},
        {ImmediateField::labelShowPrice, "label_show_price"},
        {ImmediateField::labelShowBarcodeImage, "label_show_barcode_image"},
        {ImmediateField::labelShowBarcodeNumber, "label_show_barcode_number"},
        {ImmediateField::labelShowStoreName, "label_show_store_name"},
        {ImmediateField::labelAutoGenerateBarcode, "label_auto_generate_barcode"},
    };
    const SettingsRow before = stored.toMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Each case starts again from the untouched stored row, so changes do not pile up from one
        // case to the next.
        const SettingsRow after = withImmediateChange(stored, form, c.field).toMap();
        // The loop below indexes both rows by position, so unequal sizes must stop the test before
        // after[i] runs past the end.
        ASSERT_EQ(after.size(), before.size());
        QStringList changed;
        for (qsizetype i = 0; i < before.size(); ++i)
            if (before[i].second != after[i].second) changed << before[i].first;
        EXPECT_EQ(changed, QStringList{QString::fromLatin1(c.column)});
    }
}
