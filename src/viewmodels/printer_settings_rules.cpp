/*
 * Turns stored printer settings into values the printer form can edit, and form values back into a
 * settings record. Paper size is the root rule: its text is normalized first and the receipt
 * template is then fitted to it, both on loading and when another size is picked. The choice lists
 * use the same keys that these rules compare against. Saving has two routes, one that writes the
 * whole form over a base record and one that copies a single control. Nothing here reads or writes
 * storage; apart from choosePaperSize, the functions return new values.
 */
#include "viewmodels/printer_settings_rules.h"

#include <algorithm>

namespace qpos::printer_settings {

// Accepts raw stored text as well as the normalized "A4", so the template functions give the same
// answer before and after normalizedPaperSize.
bool isA4PaperSize(const QString& paperSize) {
    const QString v = paperSize.trimmed().toLower();
    return v == QLatin1String("a4") || v == QLatin1String("bondpaper") || v == QLatin1String("bond");
}

// Exact names are tried first and the A4 aliases after them, so " Bond " becomes "A4" while an
// empty or unknown text ends at "58mm". The result is one of the keys in paperSizeChoices.
QString normalizedPaperSize(const QString& stored) {
    const QString v = stored.trimmed();
    // This comparison is case-sensitive; "a4" fails here and is picked up by the alias test below.
    for (const char* exact : {"50mm", "58mm", "80mm", "A4"})
        if (v == QLatin1String(exact)) return v;
    return isA4PaperSize(v) ? QStringLiteral("A4") : QStringLiteral("58mm");
}

// The "a4_" prefix alone tells the two template families apart, so a new A4 template needs it and
// a roll template must not have it. "premium" on "A4" gives "a4_sales", and "a4_detailed" on
// "80mm" gives "standard".
QString templateForPaperSize(const QString& receiptTemplate, const QString& paperSize) {
    const bool a4Template = receiptTemplate.startsWith(QLatin1String("a4_"));
    if (isA4PaperSize(paperSize)) return a4Template ? receiptTemplate : QStringLiteral("a4_sales");
    return !a4Template && !receiptTemplate.trimmed().isEmpty() ? receiptTemplate : QStringLiteral("standard");
}

// The keys are spelled as normalizedPaperSize returns them, so a loaded paper size matches an
// entry here.
QList<Choice> paperSizeChoices() {
    return {{QStringLiteral("50mm"), QStringLiteral("50mm compact")},
            {QStringLiteral("58mm"), QStringLiteral("58mm")},
            {QStringLiteral("80mm"), QStringLiteral("80mm")},
            {QStringLiteral("A4"), QStringLiteral("A4 / Bondpaper")}};
}

// Each key carries or lacks the "a4_" prefix to suit its paper, so a template picked here passes
// templateForPaperSize unchanged for the same paper.
QList<Choice> receiptTemplateChoices(const QString& paperSize) {
    if (isA4PaperSize(paperSize))
        return {{QStringLiteral("a4_service"), QStringLiteral("A4 Service Invoice")},
                {QStringLiteral("a4_sales"), QStringLiteral("A4 Sales Receipt")},
                {QStringLiteral("a4_computer"), QStringLiteral("A4 Computer Shop Receipt")},
                {QStringLiteral("a4_detailed"), QStringLiteral("A4 Detailed Invoice")}};
    return {{QStringLiteral("compact"), QStringLiteral("Compact Receipt")},
            {QStringLiteral("standard"), QStringLiteral("Standard Receipt")},
            {QStringLiteral("detailed"), QStringLiteral("Detailed Receipt")},
            {QStringLiteral("premium"), QStringLiteral("Premium Receipt")}};
}

QString receiptTemplateDescription(const QString& receiptTemplate) {
    struct Line {
        const char* key;
        const char* text;
    };
    // A template without a row gets the fallback text at the end; "standard" relies on that. Keep
    // the texts Latin-1, since fromLatin1 reads them byte by byte.
    static const Line kLines[] = {
        {"compact", "Best for 58mm thermal printers and fast receipts."},
        {"detailed", "Includes more order, customer, payment, and item details."},
        {"premium", "Polished thermal layout, best for 80mm branded receipts."},
        {"a4_service", "A4 PDF invoice for repair, service, and job-order shops."},
        {"a4_computer", "A4 PDF layout with terms and signature lines for computer shops."},
        {"a4_detailed", "A4 PDF invoice with fuller transaction detail."},
        {"a4_sales", "A4 PDF sales receipt for regular Windows/system printers."},
    };
    for (const Line& line : kLines)
        if (receiptTemplate == QLatin1String(line.key)) return QString::fromLatin1(line.text);
    return QStringLiteral("Balanced default layout for 58mm and 80mm receipts.");
}

QList<Choice> labelSizeChoices() {
    return {{QStringLiteral("40x30"), QStringLiteral("Small 40mm x 30mm")},
            {QStringLiteral("50x30"), QStringLiteral("Medium 50mm x 30mm")},
            {QStringLiteral("60x40"), QStringLiteral("Large 60mm x 40mm")}};
}

// The key "a4" is the one labelGroupSubtitle compares against; it is lower-case, unlike the "A4"
// of the receipt paper sizes.
QList<Choice> labelPaperTypeChoices() {
    return {{QStringLiteral("thermal"), QStringLiteral("Thermal Label Printer")},
            {QStringLiteral("a4"), QStringLiteral("A4 Sticker Sheet")}};
}

// The exact key "a4" reads as a sticker sheet and any other paper type as thermal. The size is
// shown as passed in, so "60x40" with "a4" gives "Default: 60x40, A4 Sticker Sheet".
QString labelGroupSubtitle(bool enabled, const QString& defaultSize, const QString& paperType) {
    if (!enabled) return QStringLiteral("Disabled");
    return QStringLiteral("Default: ") + defaultSize + QStringLiteral(", ") +
           (paperType == QLatin1String("a4") ? QStringLiteral("A4 Sticker Sheet") : QStringLiteral("Thermal Label"));
}

// A step of -1 from 3 gives 2; from 1 it gives max(1, 0), which stays at 1.
int changedCopies(int copies, int step) { return std::max(1, copies + step); }

// Copies field by field, so a setting added to the form needs a line here and in snapshot, and a
// case in withImmediateChange if it is stored at once. The record passed in is not changed: a
// corrected paper size or template enters a record only through snapshot.
PrinterForm PrinterForm::fromSettings(const StoreSettings& s) {
    PrinterForm f;
    f.paperSize = normalizedPaperSize(s.printerPaperSize);
    // Needs the normalized size from the line above; before it, the form still holds its default
    // "58mm". Stored "bond" with "premium" loads as "A4" with "a4_sales".
    f.receiptTemplate = templateForPaperSize(s.receiptTemplate, f.paperSize);
    f.keepScreenAwake = s.keepScreenAwake;
    f.receiptPreviewAfterPayment = s.receiptPreviewAfterPayment;
    f.autoPrintAfterPayment = s.autoPrintAfterPayment;
    f.cashDrawerOpenTiming = s.cashDrawerOpenTiming;
    f.enableLabelPrinting = s.enableLabelPrinting;
    f.labelDefaultSize = s.labelDefaultSize;
    f.labelDefaultPaperType = s.labelDefaultPaperType;
    // A stored 0 or negative count loads as 1, the same floor as in changedCopies.
    f.labelDefaultCopies = std::max(1, s.labelDefaultCopies);
    f.labelShowPrice = s.labelShowPrice;
    f.labelShowBarcodeImage = s.labelShowBarcodeImage;
    f.labelShowBarcodeNumber = s.labelShowBarcodeNumber;
    f.labelShowStoreName = s.labelShowStoreName;
    f.labelAutoGenerateBarcode = s.labelAutoGenerateBarcode;
    return f;
}

// The size is set first because the template is fitted to it. The previous template is not
// remembered: "premium" on "58mm" becomes "a4_sales" on "A4", and going back to "58mm" gives
// "standard".
void PrinterForm::choosePaperSize(const QString& size) {
    paperSize = normalizedPaperSize(size);
    receiptTemplate = templateForPaperSize(receiptTemplate, paperSize);
}

// Starts from a full copy so that settings the form does not know survive the save. Form values go
// in as they stand, without running the paper, template or copies rules again.
StoreSettings snapshot(const StoreSettings& base, const PrinterForm& f) {
    StoreSettings s = base;
    s.printerPaperSize = f.paperSize;
    s.receiptTemplate = f.receiptTemplate;
    s.keepScreenAwake = f.keepScreenAwake;
    s.receiptPreviewAfterPayment = f.receiptPreviewAfterPayment;
    s.autoPrintAfterPayment = f.autoPrintAfterPayment;
    s.cashDrawerOpenTiming = f.cashDrawerOpenTiming;
    s.enableLabelPrinting = f.enableLabelPrinting;
    s.labelDefaultSize = f.labelDefaultSize;
    s.labelDefaultPaperType = f.labelDefaultPaperType;
    s.labelDefaultCopies = f.labelDefaultCopies;
    s.labelShowPrice = f.labelShowPrice;
    s.labelShowBarcodeImage = f.labelShowBarcodeImage;
    s.labelShowBarcodeNumber = f.labelShowBarcodeNumber;
    s.labelShowStoreName = f.labelShowStoreName;
    s.labelAutoGenerateBarcode = f.labelAutoGenerateBarcode;
    // The form has no fields for the printer connection, so these are taken from the base.
    s.printerName = base.printerName.trimmed();
    s.printerMacAddress = base.printerMacAddress.trimmed();
    s.printerUsbVendorId = base.printerUsbVendorId.trimmed();
    s.printerUsbProductId = base.printerUsbProductId.trimmed();
    s.printerUsbDeviceName = base.printerUsbDeviceName.trimmed();
    return s;
}

// Unlike snapshot, this leaves the connection texts untrimmed. A new ImmediateField needs a case
// here; without one the stored record comes back unchanged.
StoreSettings withImmediateChange(const StoreSettings& stored, const PrinterForm& f, ImmediateField field) {
    StoreSettings s = stored;
    switch (field) {
    case ImmediateField::keepScreenAwake: s.keepScreenAwake = f.keepScreenAwake; break;
    case ImmediateField::receiptPreviewAfterPayment: s.receiptPreviewAfterPayment = f.receiptPreviewAfterPayment; break;
    case ImmediateField::autoPrintAfterPayment: s.autoPrintAfterPayment = f.autoPrintAfterPayment; break;
    case ImmediateField::cashDrawerOpenTiming: s.cashDrawerOpenTiming = f.cashDrawerOpenTiming; break;
    case ImmediateField::enableLabelPrinting: s.enableLabelPrinting = f.enableLabelPrinting; break;
    case ImmediateField::labelDefaultSize: s.labelDefaultSize = f.labelDefaultSize; break;
    case ImmediateField::labelDefaultPaperType: s.labelDefaultPaperType = f.labelDefaultPaperType; break;
    case ImmediateField::labelDefaultCopies: s.labelDefaultCopies = f.labelDefaultCopies; break;
    case ImmediateField::labelShowPrice: s.labelShowPrice = f.labelShowPrice; break;
    case ImmediateField::labelShowBarcodeImage: s.labelShowBarcodeImage = f.labelShowBarcodeImage; break;
    case ImmediateField::labelShowBarcodeNumber: s.labelShowBarcodeNumber = f.labelShowBarcodeNumber; break;
    case ImmediateField::labelShowStoreName: s.labelShowStoreName = f.labelShowStoreName; break;
    case ImmediateField::labelAutoGenerateBarcode: s.labelAutoGenerateBarcode = f.labelAutoGenerateBarcode; break;
    }
    return s;
}

// The values fill Visibility by position, in another order than the parameters:
// openDrawerAfterPrint goes second, to timingSelector, which depends on no permission.
Visibility visibility(bool canOpenDrawer, bool isAdmin, bool canManageSettings, bool openDrawerAfterPrint) {
    return {canOpenDrawer, openDrawerAfterPrint, isAdmin || canManageSettings};
}

// Both branches fill SystemPrinterTexts by position. Its members are all strings, so a swapped
// text would still compile and show up in the wrong place; keep both lists in the order of the
// struct.
SystemPrinterTexts systemPrinterTexts(bool windows) {
    if (windows)
        return {QStringLiteral("Windows Printer Mode"),
                QStringLiteral("Receipts, KOT, and labels print through the Windows print dialog. Install the printer "
                               "driver in Windows first."),
                QStringLiteral("Windows print dialog uses printer drivers/PDF, so ESC/POS drawer pulse is not "
                               "available here. Use a network or Bluetooth ESC/POS printer for drawer pulse."),
                QStringLiteral("Manual cash drawer pulse is not supported by the Windows PDF/system printer path."),
                QStringLiteral("Test Windows Print"),
                QStringLiteral("Windows print dialog opened."),
                QStringLiteral("Windows print dialog failed: "),
                QStringLiteral("Drawer test is unavailable on Windows."),
                QStringLiteral("Windows system printer path does not support pulse."),
                QStringLiteral("Install your thermal printer driver in Windows first, then use Test Windows Print or "
                               "print from Receipt Preview. USB barcode scanners work as keyboard input in the POS "
                               "search field.")};
    // The help text quotes the test button's label, so those two change together. The failure text
    // keeps its trailing space because the error follows it directly.
    return {QStringLiteral("System Printer Mode"),
            QStringLiteral("Receipts, KOT, and labels print through the system print dialog. Install the printer "
                           "driver first."),
            QStringLiteral("The system print dialog uses printer drivers/PDF, so ESC/POS drawer pulse is not "
                           "available here. Use a network or Bluetooth ESC/POS printer for drawer pulse."),
            QStringLiteral("Manual cash drawer pulse is not supported by the system printer path."),
            QStringLiteral("Test System Print"),
            QStringLiteral("Print dialog opened."),
            QStringLiteral("Print dialog failed: "),
            QStringLiteral("Drawer test is unavailable with the system printer."),
            QStringLiteral("System printer path does not support pulse."),
            QStringLiteral("Install your thermal printer driver first, then use Test System Print or print from "
                           "Receipt Preview. USB barcode scanners work as keyboard input in the POS search field.")};
}

}  // namespace qpos::printer_settings
