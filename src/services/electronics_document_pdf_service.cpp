/*
 * Lays out a repair job order, a warranty claim form or a warranty certificate and turns it into
 * PDF bytes. Each public layout function gathers its title, body blocks, default terms and QR
 * reference in a Parts value and hands it to build, which puts header, body, terms, QR code and
 * signatures into one A4 section. The functions returning bytes call the layout function of the
 * same document and render its result, so both give the same pages. No state is kept between
 * calls; everything printed comes from the arguments and the logo file.
 */
#include "services/electronics_document_pdf_service.h"

#include "services/documents/document_support.h"
#include "services/documents/receipt_logo_store.h"
#include "utils/app_formatters.h"
#include "utils/doc_layout/barcode_symbol.h"

namespace qpos {

using namespace doc;

namespace {

// Used on all four sides, which leaves 595.28 - 72 = 523.28 pt of the page's width for content.
constexpr double kMargin = 36;
// Cells keep 3 pt above and below their text, blocks 10 pt below them and
// the terms box 16 pt, so that a record with short texts, its QR code and
// the signatures fit one page also under a logo and an address.
constexpr double kCellPadV = 3;
constexpr double kBlockGap = 10;
constexpr double kAfterTerms = 16;
// One grey for table borders, paragraph boxes and the terms box, so the frames of a page match.
const QColor kLine(224, 224, 224);
const QColor kTermsFill(245, 245, 245);

// Keeps a blank field visible as "-" rather than as an empty cell. paragraph also relies on the
// result never being empty, as it makes its boxes from the lines of it.
QString shown(const QString& value) {
    const QString t = value.trimmed();
    return t.isEmpty() ? QStringLiteral("-") : t;
}

// One line of a section's table. The value may be blank, since section passes it through shown;
// the label is printed as given.
struct Row {
    QString label;
    QString value;
};

// The parameter hides the layout function of the same name, so the call needs its doc:: prefix.
BlockPtr cell(const QString& text, bool bold) {
    return pad(doc::text(text, TextStyle{10, bold}), kCellPadV, kCellPadV, 8, 8);
}

// Returns the title, its gap, the table and the closing gap as separate blocks, which the callers
// append straight to the document's body.
std::vector<BlockPtr> section(const QString& title, const std::vector<Row>& rows) {
    DocTable t;
    t.columns = {{1.1, Align::left}, {2.4, Align::left}};
    for (const Row& r : rows) t.rows.push_back({cell(r.label, true), cell(shown(r.value), false)});
    // cell has already padded its text; padding set here as well would add to it and make each row
    // taller.
    t.cellPadding = 0;
    t.borderWidth = 0.7;
    t.borderColor = kLine;
    // The first row holds a field of the record, such as the job number, not column headings, so
    // it must not come again on a following page.
    t.repeatHeader = false;
    return {text(title, TextStyle{12, true}), space(6), table(std::move(t)), space(kBlockGap)};
}

// A free text in a bordered box at least 52 pt high. A text of many lines
// goes in several boxes one under the other, so it can run on to the next
// page.
std::vector<BlockPtr> paragraph(const QString& title, const QString& body) {
    // Counts lines between line feeds, not lines after wrapping. A text of 50 lines gives boxes of
    // 24, 24 and 2 lines.
    constexpr int kLinesPerBox = 24;
    std::vector<BlockPtr> out{text(title, TextStyle{12, true}), space(6)};
    // A blank body has become "-" here, so the list has at least one line and the loop below draws
    // at least one box.
    const QStringList lines = shown(body).split(QLatin1Char('\n'));
    for (qsizetype from = 0; from < lines.size(); from += kLinesPerBox) {
        const QString chunk = lines.mid(from, kLinesPerBox).join(QLatin1Char('\n'));
        // The strut keeps the box at its least height (52 less padding and border).
        BlockPtr inner = row({Cell{space(52 - 2 * 8 - 2, 0), 0, 0}, Cell{text(chunk, TextStyle{10}), 1}});
        // The strut's 34 pt, twice 8 pt of padding and twice 1 pt of border make the 52 pt. No gap
        // goes between boxes, so a long text reads as one stack.
        out.push_back(box(inner, 8, 1, kLine));
    }
    // Added once after the last box, to match the distance that section leaves below its table.
    out.push_back(space(kBlockGap));
    return out;
}

// What differs between the three documents; the rest of the page is the same for all. build takes
// it by value and empties the body, so callers move theirs in and must not use it afterwards.
struct Parts {
    QString title;
    std::vector<BlockPtr> body;
    QString defaultTerms;
    QString reference;
};

// Puts logo, store details and title side by side in one row, centred vertically against each
// other.
BlockPtr header(const StoreSettings& settings, const QString& title) {
    std::vector<BlockPtr> store;
    // The fallback also covers a name of spaces only, so the store column has at least one line.
    const QString name = settings.storeName.trimmed();
    store.push_back(text(name.isEmpty() ? QStringLiteral("Quorvel POS") : name, TextStyle{18, true}));
    // Unlike the record's fields, a blank address or contact prints no "-": its line is left out
    // and the header gets shorter.
    if (!settings.address.trimmed().isEmpty()) store.push_back(text(settings.address.trimmed(), TextStyle{10}));
    if (!settings.contactNumber.trimmed().isEmpty())
        store.push_back(text(settings.contactNumber.trimmed(), TextStyle{10}));
    std::vector<Cell> cells;
    // The gap is added together with the logo, so without a logo the store's name starts right at
    // the margin.
    if (const auto logo = ReceiptLogoStore::load(settings.receiptLogoPath)) {
        cells.push_back(Cell{image(*logo, 58, 58), 0, 58});
        cells.push_back(Cell{space(0, 14), 0, 14});
    }
    cells.push_back(Cell{column(std::move(store)), 1});
    // Only the printed title is in capitals; the name given to toPdf is written separately and
    // keeps its small letters.
    cells.push_back(Cell{text(title.toUpper(), TextStyle{14, true}, Align::right), 0});
    return row(std::move(cells), VAlign::center);
}

// The 38 pt of empty space above the rule is the room to sign in; the label stands centred below
// it.
BlockPtr signature(const QString& label) {
    return column({space(38), rule(0.8, 0.8), pad(text(label, TextStyle{9}, Align::center), 3, 0)});
}

// The order of the pushes is the order on paper. Every read of the template is guarded, since a
// missing one is a normal case.
Document build(const StoreSettings& settings, const ElectronicsDocumentPdfService::Template& tpl, Parts parts) {
    Section s;
    s.pageWidth = documents::kA4Width;
    s.pageHeight = documents::kA4Height;
    s.margins = QMarginsF(kMargin, kMargin, kMargin, kMargin);
    s.blocks.push_back(header(settings, parts.title));
    s.blocks.push_back(space(16));
    s.blocks.push_back(rule(1.2, 1.2));
    s.blocks.push_back(space(14));
    // Only the body is moved out; the default terms and the reference are still read further down.
    for (BlockPtr& b : parts.body) s.blocks.push_back(std::move(b));

    // The template's terms replace the default, they are not added to it. Terms of spaces only
    // count as missing and leave the default in place.
    const QString terms = tpl && !tpl->termsText.trimmed().isEmpty() ? tpl->termsText.trimmed() : parts.defaultTerms;
    std::vector<BlockPtr> termsBlocks{text(terms, TextStyle{9})};
    // Exclusions come from the template alone. They share the box with the terms, 6 pt below them,
    // and there is no default for them.
    if (tpl && !tpl->exclusionsText.trimmed().isEmpty()) {
        termsBlocks.push_back(space(6));
        termsBlocks.push_back(text(QStringLiteral("Exclusions: ") + tpl->exclusionsText.trimmed(), TextStyle{9}));
    }
    s.blocks.push_back(space(4));
    s.blocks.push_back(box(column(std::move(termsBlocks)), 10, 1, kLine, kTermsFill));
    s.blocks.push_back(space(kAfterTerms));

    // Without a template the code is printed; only a template with showQr off drops it, and then
    // the gap below it goes too.
    if (!tpl || tpl->showQr) {
        constexpr double kQr = 54;
        const BlockPtr qr =
            column({barcode(BarcodeSymbol::kQrCode, parts.reference.trimmed(), kQr, kQr, 0, BarcodeSymbol::kQrLevelL),
                    space(4), text(QStringLiteral("Scan reference"), TextStyle{8}, Align::center)});
        // The empty first cell takes up the free width and pushes the code to the right margin.
        // Its column is 64 pt wide, 10 pt more than the code.
        s.blocks.push_back(row({Cell{space(0), 1}, Cell{qr, 0, 64}}));
        s.blocks.push_back(space(16));
    }

    // The template can change only the staff label; the customer's label is fixed.
    const QString staff = tpl && !tpl->signatureName.trimmed().isEmpty() ? tpl->signatureName.trimmed()
                                                                         : QStringLiteral("Authorized Staff");
    // Both signatures have the same share of the width, with 28 pt between them so that the two
    // rules don't run together.
    s.blocks.push_back(row({Cell{signature(QStringLiteral("Customer Signature")), 1}, Cell{space(0, 28), 0, 28},
                            Cell{signature(staff), 1}}));
    Document d;
    d.addSection(std::move(s));
    return d;
}

// Takes the blocks by value, so the temporary vectors from section and paragraph are moved into
// the body and not copied.
template <typename T>
void append(std::vector<BlockPtr>& to, std::vector<T> blocks) {
    for (auto& b : blocks) to.push_back(std::move(b));
}

// A Row holds text only, so amounts get the application's currency format before they reach
// section.
QString money(double amount) { return AppFormatters::currency(amount); }

}  // namespace

// " in_repair " prints as "IN REPAIR". The blank case returns early with the same "-" that shown
// gives other empty fields.
QString ElectronicsDocumentPdfService::statusLabel(const QString& status) {
    const QString t = status.trimmed();
    if (t.isEmpty()) return QStringLiteral("-");
    return t.toUpper().replace(QLatin1Char('_'), QLatin1Char(' '));
}

// With no job number the trailing space is trimmed and "Repair" remains, so the QR code has text
// to encode in any case.
QString ElectronicsDocumentPdfService::repairReference(const ElectronicsRepairJob& job) {
    return (QStringLiteral("Repair ") + job.jobNumber).trimmed();
}
QString ElectronicsDocumentPdfService::claimReference(const ElectronicsWarrantyClaim& claim) {
    return (QStringLiteral("Claim ") + claim.claimNumber).trimmed();
}
// Holds both numbers of the unit, so either can be found from one scan. For a unit without an IMEI
// the trim removes the space left at the end.
QString ElectronicsDocumentPdfService::certificateReference(const ElectronicsSerialItem& unit) {
    return (QStringLiteral("Warranty ") + unit.serialNumber + QLatin1Char(' ') + unit.imeiNumber).trimmed();
}

// The body starts empty in the Parts value and is filled in print order: two tables, two free
// texts, then the charges.
Document ElectronicsDocumentPdfService::repairJobOrder(const ElectronicsRepairJob& job, const StoreSettings& settings,
                                                       const Template& printTemplate) {
    Parts p{QStringLiteral("Repair Job Order"),
            {},
            QStringLiteral("Customer confirms the item condition and authorizes the store to perform diagnosis or "
                           "repair."),
            repairReference(job)};
    // Dates are printed as the record holds them. A job without a release date shows "-" in that
    // row.
    append(p.body, section(QStringLiteral("Job Information"), {{QStringLiteral("Job Number"), job.jobNumber},
                                                               {QStringLiteral("Status"), statusLabel(job.status)},
                                                               {QStringLiteral("Received"), job.receivedAt},
                                                               {QStringLiteral("Released"), job.releasedAt},
                                                               {QStringLiteral("Technician"), job.technicianName}}));
    append(p.body,
           section(QStringLiteral("Customer and Device"), {{QStringLiteral("Customer"), job.customerName},
                                                           {QStringLiteral("Contact"), job.customerContact},
                                                           {QStringLiteral("Device"), job.deviceName},
                                                           {QStringLiteral("Serial / IMEI"), job.serialNumber}}));
    // Issue and diagnosis are free text of any length, so they go into boxes that can run on to
    // the next page and not into table cells.
    append(p.body, paragraph(QStringLiteral("Reported Issue"), job.reportedIssue));
    append(p.body, paragraph(QStringLiteral("Diagnosis"), job.diagnosis));
    // Nothing is added up here: the balance is the job's own stored figure, so it has to be
    // brought up to date before printing.
    append(p.body, section(QStringLiteral("Charges"), {{QStringLiteral("Diagnostic Fee"), money(job.diagnosticFee)},
                                                       {QStringLiteral("Labor Fee"), money(job.laborFee)},
                                                       {QStringLiteral("Parts Total"), money(job.partsTotal)},
                                                       {QStringLiteral("Paid Amount"), money(job.paidAmount)},
                                                       {QStringLiteral("Balance"), money(job.balance)}}));
    return build(settings, printTemplate, std::move(p));
}

// Built like the repair order but without charges, as the claim form prints no amounts.
Document ElectronicsDocumentPdfService::warrantyClaim(const ElectronicsWarrantyClaim& claim,
                                                      const StoreSettings& settings, const Template& printTemplate) {
    Parts p{QStringLiteral("Warranty Claim Form"),
            {},
            QStringLiteral("Customer confirms that warranty claim details are true and complete."),
            claimReference(claim)};
    // Two different states are shown: how far the claim has come and the standing of the warranty
    // itself.
    append(p.body, section(QStringLiteral("Claim Information"),
                           {{QStringLiteral("Claim Number"), claim.claimNumber},
                            {QStringLiteral("Status"), statusLabel(claim.status)},
                            {QStringLiteral("Warranty Status"), statusLabel(claim.warrantyStatus)},
                            {QStringLiteral("Received"), claim.receivedAt},
                            {QStringLiteral("Released"), claim.releasedAt}}));
    append(p.body,
           section(QStringLiteral("Customer and Item"), {{QStringLiteral("Customer"), claim.customerName},
                                                         {QStringLiteral("Contact"), claim.customerContact},
                                                         {QStringLiteral("Product"), claim.productName},
                                                         {QStringLiteral("Serial / IMEI"), claim.serialNumber}}));
    append(p.body, paragraph(QStringLiteral("Reported Issue"), claim.reportedIssue));
    append(p.body, paragraph(QStringLiteral("Resolution / Action"), claim.resolutionAction));
    return build(settings, printTemplate, std::move(p));
}

// Has tables only, no free text. Serial and IMEI get a row each here, while the other two
// documents show a single number.
Document ElectronicsDocumentPdfService::warrantyCertificate(const ElectronicsSerialItem& unit,
                                                            const StoreSettings& settings,
                                                            const Template& printTemplate) {
    Parts p{QStringLiteral("Warranty Certificate"),
            {},
            QStringLiteral("Warranty covers manufacturer defects during the stated period."),
            certificateReference(unit)};
    append(p.body,
           section(QStringLiteral("Customer / Sale"), {{QStringLiteral("Product"), unit.productName},
                                                       {QStringLiteral("Model"), unit.modelNumber},
                                                       {QStringLiteral("Serial Number"), unit.serialNumber},
                                                       {QStringLiteral("IMEI Number"), unit.imeiNumber},
                                                       {QStringLiteral("Sold Date"), unit.soldAt},
                                                       {QStringLiteral("Transaction"), unit.soldTransactionId}}));
    // The status is the unit's stored one. The dates are not compared with today, so an ended
    // warranty prints no differently unless the record says so.
    append(p.body,
           section(QStringLiteral("Warranty Coverage"), {{QStringLiteral("Warranty Type"), unit.warrantyType},
                                                         {QStringLiteral("Start Date"), unit.warrantyStartDate},
                                                         {QStringLiteral("End Date"), unit.warrantyEndDate},
                                                         {QStringLiteral("Status"), statusLabel(unit.status)}}));
    return build(settings, printTemplate, std::move(p));
}

// The layout is built afresh on each call; the name given to toPdf matches the printed title.
QByteArray ElectronicsDocumentPdfService::buildRepairJobOrder(const ElectronicsRepairJob& job,
                                                              const StoreSettings& settings,
                                                              const Template& printTemplate) {
    return repairJobOrder(job, settings, printTemplate).toPdf(QStringLiteral("Repair Job Order"));
}
QByteArray ElectronicsDocumentPdfService::buildWarrantyClaim(const ElectronicsWarrantyClaim& claim,
                                                             const StoreSettings& settings,
                                                             const Template& printTemplate) {
    return warrantyClaim(claim, settings, printTemplate).toPdf(QStringLiteral("Warranty Claim Form"));
}
QByteArray ElectronicsDocumentPdfService::buildWarrantyCertificate(const ElectronicsSerialItem& unit,
                                                                   const StoreSettings& settings,
                                                                   const Template& printTemplate) {
    return warrantyCertificate(unit, settings, printTemplate).toPdf(QStringLiteral("Warranty Certificate"));
}

}  // namespace qpos
