/*
 * Turns one stored sale into an e-invoice document and renders it as JSON, CSV or XML text. The
 * service loads the sale, refuses it when a stored amount is not finite, and fills an InvoiceData
 * from the sale, settings, profile and tax breakdown. fromInvoiceData arranges that into ordered
 * key/value sections, and render picks the writer. JSON and XML write the sections whole, so a key
 * added there reaches both unaided, while CSV picks its columns by key. The einvoice helpers
 * settle number text, quoting, file names and paths without holding state.
 */
#include "services/einvoice_document_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "local_db/app_database.h"
#include "models/bir_profile.h"
#include "models/store_settings.h"
#include "models/tax_breakdown.h"
#include "repositories/transaction_repository.h"
#include "services/bir_profile_service.h"
#include "utils/app_error.h"
#include "utils/json_util.h"
#include "utils/lenient.h"
#include "utils/number_text.h"
#include "utils/xml_text.h"

namespace qpos {

// The json case leaves the switch for the shared return, so a value outside the enum also gives
// "JSON". The extension is this label in lower case, so changing a label also changes export file
// names.
QString eInvoiceFormatLabel(EInvoiceExportFormat format) {
    switch (format) {
    case EInvoiceExportFormat::csv: return QStringLiteral("CSV");
    case EInvoiceExportFormat::xml: return QStringLiteral("XML");
    case EInvoiceExportFormat::json: break;
    }
    return QStringLiteral("JSON");
}

QString eInvoiceFormatExtension(EInvoiceExportFormat format) { return eInvoiceFormatLabel(format).toLower(); }

namespace einvoice {

QString exportHash(const QString& invoiceNumber, double grandTotal) {
    // The bar keeps the two parts apart: invoice SI-1 with a total of 199 hashes the text
    // "SI-1|199.0". Buyer, lines and export format play no part in it.
    const QString text = invoiceNumber + QLatin1Char('|') + numberText(grandTotal);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString valueText(const QVariant& value) {
    // A missing value becomes empty text, so its cell or element is written empty and not left
    // out. Below, only double and float get the ".0" form; an integer variant takes the plain
    // toString.
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) return numberText(value.toDouble());
    return value.toString();
}

QString csvCell(const QVariant& value) {
    QString text = valueText(value);
    // Quotes inside the text are doubled before the outer pair is added; the other order would
    // double the outer pair too. The text 5" pipe becomes "5"" pipe". Commas and line breaks need
    // no treatment, since the whole cell is quoted.
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString xmlEscape(const QString& text) { return xmlText(text); }

QString exportFileName(const QString& invoiceNumber, EInvoiceExportFormat format) {
    QString safe;
    for (const QChar c : invoiceNumber) {
        // Plain ASCII ranges are tested because QChar's own letter test would also accept accented
        // and non-Latin letters. Other characters are dropped, not replaced: "SI/1 a" gives
        // "SI1a". Dots and slashes go too, so the number cannot add a path step or a second
        // extension.
        const bool plain =
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (plain) safe += c;
    }
    return QStringLiteral("e_invoice_") + safe + QLatin1Char('.') + eInvoiceFormatExtension(format);
}

QString pathInsideFolder(const QString& folder, const QString& fileName) {
    // Both paths are made absolute and cleaned first, because the check below compares them as
    // text and a leftover ".." or doubled slash would spoil the match.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(QDir(root).absoluteFilePath(fileName));
    // The parent of the resulting path must be the root itself. With root /data/exports,
    // "../a.json" cleans to /data/a.json, whose parent /data is refused. A name with a subfolder,
    // such as "sub/a.json", is refused as well, and so is an absolute path to another folder.
    if (fileName.isEmpty() || QFileInfo(path).absolutePath() != root)
        throw AppError::state(QStringLiteral("Export file name leaves the export folder."));
    return path;
}

}  // namespace einvoice

namespace {

// A section's members for the ordered JSON writer: doubles stay numbers,
// every other value is written as its text ("" when missing). JSON has no
// Infinity or NaN: such a value stops the export with the field's name
// instead of becoming null or a file no reader accepts.
JsonFields jsonMembers(const EInvoiceFields& fields) {
    JsonFields out;
    out.reserve(fields.size());
    for (const auto& [key, value] : fields) {
        // A float counts as real too and is widened to double when appended. An integer variant is
        // not real here and would come out as quoted text, so figures must enter the sections as
        // double.
        const bool real = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
        if (real && !std::isfinite(value.toDouble()))
            throw AppError::state(
                QStringLiteral("Cannot export as JSON: the value of \"%1\" is not a finite number.").arg(key));
        out.append({key, real ? QVariant(value.toDouble()) : QVariant(einvoice::valueText(value))});
    }
    return out;
}

// Wraps the ordered members so that a section can be the value of a member in the outer document.
// A QVariantMap in its place would sort the keys and lose the written order.
QVariant jsonSection(const EInvoiceFields& fields) { return QVariant::fromValue(jsonMembers(fields)); }

// Appends one element with a child per member. The name and the keys go in unescaped, so they must
// be valid XML element names; only the values are escaped. A missing value leaves an empty element
// such as <tin></tin>.
void xmlSection(QString& out, const QString& name, const EInvoiceFields& fields) {
    out += QLatin1Char('<') + name + QStringLiteral(">\n");
    for (const auto& [key, value] : fields)
        out += QLatin1Char('<') + key + QLatin1Char('>') + einvoice::xmlEscape(einvoice::valueText(value)) +
               QStringLiteral("</") + key + QStringLiteral(">\n");
    out += QStringLiteral("</") + name + QStringLiteral(">\n");
}

// The columns of `table` declared as numbers of any kind but whole ones.
QStringList amountColumns(AppDatabase& db, const QString& table) {
    // Asking the schema, not a fixed list, means an amount column added to the table later is
    // checked without a change here. The table name is joined into the statement, so it must be a
    // fixed name from the code.
    QStringList out;
    for (const QVariantMap& c : db.rawQuery(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'))) {
        // Declared types are free text in SQLite, so they are compared in upper case and by
        // fragment: "decimal(10,2)" matches DEC, while INTEGER and TEXT match none and are passed
        // over.
        const QString type = c.value(QStringLiteral("type")).toString().toUpper();
        if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
            type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("NUM")) ||
            type.contains(QLatin1String("DEC")))
            out << c.value(QStringLiteral("name")).toString();
    }
    return out;
}

std::optional<QString> firstNonFinite(const QVariantMap& row, const QStringList& columns) {
    // Columns are tried in table order and the first bad one is reported; nullopt means none of
    // them was flagged.
    for (const QString& c : columns)
        if (isNonFiniteNumber(row.value(c))) return c;
    return std::nullopt;
}

// The reading of a stored sale takes a non-finite amount for 0, so the
// stored rows are asked first: an export of such a sale stops naming the
// sale and the amount instead of writing a total the sale never had.
void refuseNonFiniteAmounts(AppDatabase& db, const QString& saleId, const QString& invoiceNumber) {
    // A sale with a blank invoice number is named by its id, so the message still points to one
    // sale.
    const QString sale = invoiceNumber.trimmed().isEmpty() ? saleId : invoiceNumber;
    // Throws and so does not return: the first bad amount ends the whole check. The sale row is
    // asked first, then its lines in stored order, then the tax breakdown.
    auto refuse = [&sale](const QString& what) {
        throw AppError::state(QStringLiteral("Cannot export sale %1: %2 is not a finite number.").arg(sale, what));
    };
    const QStringList saleColumns = amountColumns(db, QStringLiteral("transactions"));
    for (const QVariantMap& row : db.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {saleId}))
        if (const auto c = firstNonFinite(row, saleColumns)) refuse(QStringLiteral("its stored \"%1\"").arg(*c));
    const QStringList lineColumns = amountColumns(db, QStringLiteral("transaction_items"));
    for (const QVariantMap& row : db.rawQuery(
             QStringLiteral("SELECT * FROM transaction_items WHERE transaction_id = ? ORDER BY rowid"), {saleId}))
        if (const auto c = firstNonFinite(row, lineColumns))
            refuse(QStringLiteral("the stored \"%1\" of its line \"%2\"")
                       .arg(*c, row.value(QStringLiteral("product_name")).toString()));
    const QStringList taxColumns = amountColumns(db, QStringLiteral("tax_breakdowns"));
    // The same row that invoiceData loads later, the first by rowid, so the check covers the
    // breakdown that is exported.
    for (const QVariantMap& row : db.rawQuery(
             QStringLiteral("SELECT * FROM tax_breakdowns WHERE transaction_id = ? ORDER BY rowid LIMIT 1"), {saleId}))
        if (const auto c = firstNonFinite(row, taxColumns))
            refuse(QStringLiteral("the stored \"%1\" of its tax breakdown").arg(*c));
}

}  // namespace

// Maps the invoice data to sections, where the order of the pairs is the order written. The keys
// are a contract: they become JSON names and XML elements, and toCsv looks values up by them, so a
// renamed key must be changed there too.
EInvoiceDocument EInvoiceDocument::fromInvoiceData(const InvoiceData& d) {
    EInvoiceDocument doc;
    doc.exportHash = einvoice::exportHash(d.invoiceNumber, d.grandTotal);
    doc.seller = {{"business_name", d.businessName}, {"trade_name", d.tradeName}, {"tin", d.tin}};
    doc.buyer = {{"customer_name", d.customerName},
                 {"customer_tin", d.customerTin},
                 {"customer_address", d.customerAddress},
                 {"customer_contact", d.customerContact},
                 {"customer_business_name", d.customerBusinessName},
                 {"customer_email", d.customerEmail}};
    doc.invoice = {{"invoice_number", d.invoiceNumber},
                   {"invoice_type", d.invoiceType},
                   {"invoice_date", d.invoiceDate},
                   {"invoice_time", d.invoiceTime},
                   {"status", d.status},
                   {"cashier_id", d.cashierId},
                   {"cashier_name", d.cashierName}};
    doc.tax = {{"gross_sales", d.grossSales},          {"vatable_sales", d.vatableSales},
               {"vat_exempt_sales", d.vatExemptSales}, {"zero_rated_sales", d.zeroRatedSales},
               {"non_vat_sales", d.nonVatSales},       {"tax_total", d.taxTotal},
               {"discount_total", d.discountTotal},    {"grand_total", d.grandTotal}};
    // One section per sale line, in the order given. Without lines the list stays empty: CSV is
    // then the header alone, and JSON and XML keep an empty item list.
    for (const InvoiceLineItem& item : d.lineItems)
        doc.items << EInvoiceFields{{"description", item.description},
                                    {"quantity", item.quantity},
                                    {"unit_price", item.unitPrice},
                                    {"line_total", item.amount},
                                    {"variant_details", item.variantDetails}};
    // The reference loses its surrounding spaces here; the other texts pass through as they come.
    doc.payment = {{"payment_method", d.paymentMethod},
                   {"payment_reference", d.paymentReference.trimmed()},
                   {"amount_tendered", d.cashReceived},
                   {"change_amount", d.change}};
    doc.terminal = {
        {"terminal_id", d.terminalId}, {"terminal_number", d.terminalNumber}, {"machine_number", d.machineNumber}};
    doc.branch = {{"branch_id", d.branchId}, {"branch_code", d.branchCode}, {"branch_address", d.branchAddress}};
    return doc;
}

// Returns the first member with that key. An unknown key gives an invalid variant, which valueText
// writes as "", so a mistyped key in toCsv shows up as an empty column and not as an error.
QVariant EInvoiceDocument::field(const EInvoiceFields& section, const QString& key) const {
    for (const auto& [k, v] : section)
        if (k == key) return v;
    return {};
}

// Nests the sections as values of one ordered list of members. A figure that is not finite throws
// out of jsonMembers, so the caller gets no partial text. This is also the one rendering that
// carries the export hash.
QString EInvoiceDocument::toJson() const {
    QVariantList itemList;
    itemList.reserve(items.size());
    for (const EInvoiceFields& item : items) itemList << jsonSection(item);
    const JsonFields doc{{QStringLiteral("schema"), QString::fromLatin1(kSchema)},
                         {QStringLiteral("export_hash"), exportHash},
                         {QStringLiteral("seller_information"), jsonSection(seller)},
                         {QStringLiteral("buyer_information"), jsonSection(buyer)},
                         {QStringLiteral("invoice_information"), jsonSection(invoice)},
                         {QStringLiteral("tax_breakdown"), jsonSection(tax)},
                         {QStringLiteral("item_details"), itemList},
                         {QStringLiteral("payment_information"), jsonSection(payment)},
                         {QStringLiteral("terminal_information"), jsonSection(terminal)},
                         {QStringLiteral("branch_information"), jsonSection(branch)}};
    return writeOrdered(doc, 2);
}

QString EInvoiceDocument::toCsv() const {
    QStringList lines{QString::fromLatin1(einvoice::kCsvHeader)};
    for (const EInvoiceFields& item : items) {
        // The cells must stay in step with kCsvHeader, column by column, because nothing ties a
        // cell to its heading but its place. Invoice, tax, payment and seller values repeat on
        // each line: a sale of two items with a grand total of 199.0 gives two lines that both
        // show 199.0, so summing that column counts the sale twice.
        const QVariantList cells{field(invoice, "invoice_number"),
                                 field(invoice, "invoice_date"),
                                 field(buyer, "customer_name"),
                                 field(item, "description"),
                                 field(item, "quantity"),
                                 field(item, "unit_price"),
                                 field(item, "line_total"),
                                 field(tax, "tax_total"),
                                 field(tax, "discount_total"),
                                 field(tax, "grand_total"),
                                 field(payment, "payment_method"),
                                 field(payment, "payment_reference"),
                                 field(seller, "tin")};
        QStringList quoted;
        for (const QVariant& cell : cells) quoted << einvoice::csvCell(cell);
        lines << quoted.join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n'));
}

QString EInvoiceDocument::toXml() const {
    // The declaration holds as long as the caller encodes the text as UTF-8, which exportInvoice
    // does with toUtf8.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out += QStringLiteral("<quorvel_e_invoice schema=\"") + QString::fromLatin1(kSchema) + QStringLiteral("\">\n");
    xmlSection(out, QStringLiteral("seller_information"), seller);
    xmlSection(out, QStringLiteral("buyer_information"), buyer);
    xmlSection(out, QStringLiteral("invoice_information"), invoice);
    xmlSection(out, QStringLiteral("tax_breakdown"), tax);
    out += QStringLiteral("<item_details>\n");
    // Each line becomes its own item element inside item_details, which is written even when there
    // are no lines.
    for (const EInvoiceFields& item : items) xmlSection(out, QStringLiteral("item"), item);
    out += QStringLiteral("</item_details>\n");
    xmlSection(out, QStringLiteral("payment_information"), payment);
    xmlSection(out, QStringLiteral("terminal_information"), terminal);
    xmlSection(out, QStringLiteral("branch_information"), branch);
    out += QStringLiteral("</quorvel_e_invoice>\n");
    return out;
}

// As with the label, json is the fallback for a value outside the enum, so text and extension
// agree in that case too.
QString EInvoiceDocument::render(EInvoiceExportFormat format) const {
    switch (format) {
    case EInvoiceExportFormat::xml: return toXml();
    case EInvoiceExportFormat::csv: return toCsv();
    case EInvoiceExportFormat::json: break;
    }
    return toJson();
}

// Keeps references, so the database, the repository and the profile service must outlive this
// object.
EInvoiceDocumentService::EInvoiceDocumentService(AppDatabase& db, TransactionRepository& transactions,
                                                 BirProfileService& profiles)
    : db_(db), transactions_(transactions), profiles_(profiles) {}

InvoiceData EInvoiceDocumentService::invoiceData(const QString& saleId) {
    db_.ensureEInvoiceSchema();
    // The bundle comes first: an unknown id stops here, and the refusal below needs its invoice
    // number for the message. The refusal asks the stored rows themselves, since the bundle's
    // amounts have already been read and would hide a bad one.
    const std::optional<TransactionBundle> bundle = transactions_.getTransactionBundle(saleId);
    if (!bundle) throw AppError::state(QString::fromLatin1(kTransactionNotFound));
    refuseNonFiniteAmounts(db_, saleId, bundle->transaction.invoiceNumber);
    const QList<QVariantMap> settingsRows =
        db_.query(QStringLiteral("settings"), {}, {}, {}, QStringLiteral("rowid"), 1);
    // With no settings row the settings are built from an empty map, so a missing row does not
    // stop the export.
    const StoreSettings settings =
        StoreSettings::fromMap(settingsRows.isEmpty() ? QVariantMap{} : settingsRows.first());
    // Reading the profile can store a default one, so it comes after the checks above and a
    // refused sale does not cause that write.
    const BirProfile profile = profiles_.getProfile();
    InvoiceTaxpayerHeader header;
    header.registeredBusinessName = profile.registeredBusinessName;
    header.tradeName = profile.tradeName;
    header.tin = profile.tin;
    header.branchCode = profile.branchCode;
    header.branchAddress = profile.branchAddress;
    header.machineIdentificationNumber = profile.machineIdentificationNumber;
    header.terminalSerialNumber = profile.terminalSerialNumber;
    header.invoiceFooterNotes = profile.invoiceFooterNotes;
    const QList<QVariantMap> breakdown =
        db_.query(QStringLiteral("tax_breakdowns"), {}, QStringLiteral("transaction_id = ?"), {saleId},
                  QStringLiteral("rowid"), 1);
    // Stays empty when the sale has no stored breakdown, which keeps that case apart from a
    // breakdown whose amounts are all zero.
    std::optional<TaxBreakdown> tax;
    if (!breakdown.isEmpty()) tax = TaxBreakdown::fromMap(breakdown.first());
    return InvoiceData::fromTransactionBundle(*bundle, header, settings, QStringLiteral("normal"), tax);
}

}  // namespace qpos
