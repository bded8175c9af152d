#pragma once

#include <QList>
#include <QString>

#include "models/store_settings.h"
#include "viewmodels/dropdown_choice.h"

namespace qpos::printer_settings {

using Choice = DropDownChoice;

// ---- paper and template --------------------------------------------------

// The trimmed, lower-cased text is "a4", "bondpaper" or "bond".
bool isA4PaperSize(const QString& paperSize);
// The trimmed text when it is exactly "50mm", "58mm", "80mm" or "A4"; "A4"
// for another A4 name; else "58mm" (so "80MM" and "80 mm" fall back too).
QString normalizedPaperSize(const QString& stored);
// A4 paper keeps an "a4_" template, else "a4_sales"; roll paper keeps any
// non-blank template that is not an A4 one, else "standard". An unknown roll
// template is kept as stored.
QString templateForPaperSize(const QString& receiptTemplate, const QString& paperSize);

QList<Choice> paperSizeChoices();
// The four templates of that paper (A4 or roll).
QList<Choice> receiptTemplateChoices(const QString& paperSize);
QString receiptTemplateDescription(const QString& receiptTemplate);

// ---- labels --------------------------------------------------------------

QList<Choice> labelSizeChoices();
QList<Choice> labelPaperTypeChoices();
// "Disabled" while label printing is off, else "Default: 50x30, Thermal Label".
QString labelGroupSubtitle(bool enabled, const QString& defaultSize, const QString& paperType);
// Copies never go below 1; there is no upper limit.
int changedCopies(int copies, int step);

// ---- the form ------------------------------------------------------------

// What the printer form edits. Loaded from the stored settings with the
// paper and template rules applied; the drawer policy is separate.
struct PrinterForm {
    QString paperSize = QStringLiteral("58mm");
    QString receiptTemplate = QStringLiteral("standard");
    bool keepScreenAwake = false;
    bool receiptPreviewAfterPayment = true;
    bool autoPrintAfterPayment = false;
    QString cashDrawerOpenTiming = QStringLiteral("after_print");
    bool enableLabelPrinting = false;
    QString labelDefaultSize = QStringLiteral("50x30");
    QString labelDefaultPaperType = QStringLiteral("thermal");
    int labelDefaultCopies = 1;
    bool labelShowPrice = true;
    bool labelShowBarcodeImage = true;
    bool labelShowBarcodeNumber = true;
    bool labelShowStoreName = false;
    bool labelAutoGenerateBarcode = true;

    static PrinterForm fromSettings(const StoreSettings& settings);
    // Choosing a paper size re-derives the template for it.
    void choosePaperSize(const QString& paperSize);
};

// The base record with the form's values put in and the printer connection
// texts trimmed; everything else stays as in the base.
StoreSettings snapshot(const StoreSettings& base, const PrinterForm& form);

// The controls that store at once, each on its own.
enum class ImmediateField {
    keepScreenAwake,
    receiptPreviewAfterPayment,
    autoPrintAfterPayment,
    cashDrawerOpenTiming,
    enableLabelPrinting,
    labelDefaultSize,
    labelDefaultPaperType,
    labelDefaultCopies,
    labelShowPrice,
    labelShowBarcodeImage,
    labelShowBarcodeNumber,
    labelShowStoreName,
    labelAutoGenerateBarcode,
};
// The stored record with that one control's value taken from the form.
// Unsaved paper, template and every other edit stay out until the common save.
StoreSettings withImmediateChange(const StoreSettings& stored, const PrinterForm& form, ImmediateField field);

// ---- who sees what -------------------------------------------------------

struct Visibility {
    bool manualOpenButton;  // holders of cash_drawer.open
    bool timingSelector;    // while the drawer opens after a print
    bool drawerPolicy;      // administrators and holders of admin.manage_settings
};
Visibility visibility(bool canOpenDrawer, bool isAdmin, bool canManageSettings, bool openDrawerAfterPrint);

// ---- texts ---------------------------------------------------------------

inline const QString kSectionTitle = QStringLiteral("Printer & Cash Drawer");
inline const QString kTestPrintJob = QStringLiteral("quorvel_pos_windows_printer_test.pdf");
inline const QString kDrawerTestReason = QStringLiteral("Drawer test");
inline const QString kSaving = QStringLiteral("Saving settings...");
inline const QString kSaved = QStringLiteral("Settings saved successfully.");
inline const QString kSaveFailed = QStringLiteral("Settings save failed: ");

// The texts of the system-printer path on the desktop this runs on: the
// Windows wording on Windows, the system print dialog's elsewhere; each
// wording is written here once. Neither names the phone and tablet builds'
// printer paths.
struct SystemPrinterTexts {
    QString noticeTitle;
    QString noticeText;
    QString drawerSwitchNote;
    QString manualOpenNote;
    QString testPrintLabel;
    QString testPrintOpened;
    QString testPrintFailed;  // followed by the error
    QString drawerTestMessage;
    QString drawerTestError;
    QString helpText;
};
SystemPrinterTexts systemPrinterTexts(bool windows);

}  // namespace qpos::printer_settings
