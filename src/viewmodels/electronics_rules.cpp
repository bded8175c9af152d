/*
 * Turns electronics records into what a screen shows: search matches, summary counts, tab texts,
 * record tiles, document file names and layout widths. The functions are free and keep no state
 * between calls apart from constant texts and one compiled pattern. A search lower-cases the typed
 * text once, then tests it against each record's searchedFields, either as a list or joined into
 * one text. Tiles share small helpers that drop empty parts, and amounts go through whole
 * centavos, so sums and printed decimals agree. Statuses are compared as exact, case-sensitive
 * strings.
 */
#include "viewmodels/electronics_rules.h"

#include <QRegularExpression>
#include <algorithm>

#include "utils/money.h"

namespace qpos::electronics_rules {

// Trimming comes first, so a query of spaces alone becomes empty and keeps every record instead of
// looking for a space.
QString normalizedQuery(const QString& text) { return text.trimmed().toLower(); }

// The fields are tested one at a time, so a query has to fit inside a single field: "acme x200"
// does not match a supplier "Acme" beside a model "X200". An empty field list matches nothing,
// even for an empty query.
bool matches(const QStringList& fields, const QString& query) {
    return std::any_of(fields.cbegin(), fields.cend(),
                       [&query](const QString& f) { return f.contains(query, Qt::CaseInsensitive); });
}

// Works on the joined text from searchText(), so a search runs one contains() per record instead
// of rebuilding the field list each time the query changes.
bool textMatches(const QString& text, const QString& query) {
    if (query.isEmpty()) return true;
    // A query that holds the separator could span two fields: asked field by field.
    if (query.contains(QChar(0))) return matches(text.split(QChar(0)), query);
    // The separators stay in the text and keep neighbours apart: fields "ab" and "cd" are not
    // found by "bc".
    return text.contains(query, Qt::CaseInsensitive);
}

// The order has no effect on matching. The warranty end date is shown on the tile but is not
// searched, so a field added to the tile must be added here too if users should find records by
// it.
QStringList searchedFields(const ElectronicsSerialItem& i) {
    return {i.productName, i.serialNumber, i.imeiNumber, i.modelNumber, i.supplierName, i.status, i.warrantyType};
}

// The contact is searched although the claim tile does not show it, so a hit may have no visible
// reason on the tile. The resolution action is the reverse: shown but not searched.
QStringList searchedFields(const ElectronicsWarrantyClaim& c) {
    return {c.claimNumber,  c.customerName,  c.customerContact, c.productName,
            c.serialNumber, c.reportedIssue, c.warrantyStatus,  c.status};
}

// The contact and the diagnosis are searched but not shown on the repair tile.
QStringList searchedFields(const ElectronicsRepairJob& j) {
    return {j.jobNumber,      j.customerName,  j.customerContact, j.deviceName, j.serialNumber,
            j.technicianName, j.reportedIssue, j.diagnosis,       j.status};
}

// Accessories and both prices appear on the tile but are not searched.
QStringList searchedFields(const ElectronicsTradeIn& t) {
    return {t.tradeNumber,  t.customerName, t.customerContact, t.productName, t.brandModel,
            t.serialNumber, t.imeiNumber,   t.conditionGrade,  t.status};
}

// ---------------------------------------------------------------- summary

Summary summarize(const ElectronicsSnapshot& s) {
    // The comparison is exact, so an unknown, empty or differently cased status is in no list, and
    // the record then counts as open. A new closing status has to be added to the lists below, or
    // its records stay in the open counts.
    auto isOneOf = [](const QString& status, std::initializer_list<const char*> values) {
        return std::any_of(values.begin(), values.end(), [&](const char* v) { return status == QLatin1String(v); });
    };
    Summary out;
    // A serial with any status other than these two is counted in neither figure, so the two need
    // not add up to the number of items.
    for (const auto& i : s.serialItems) {
        if (i.status == QLatin1String("in_stock")) ++out.inStock;
        if (i.status == QLatin1String("sold")) ++out.soldUnits;
    }
    for (const auto& c : s.warrantyClaims)
        if (!isOneOf(c.status, {"released", "closed", "rejected"})) ++out.openClaims;
    for (const auto& j : s.repairJobs) {
        if (!isOneOf(j.status, {"released", "closed", "cancelled"})) ++out.openRepairs;
        // Outside the status test on purpose of the total: a released job with an unpaid balance
        // still adds to it. Summing integer centavos keeps binary rounding errors of doubles from
        // piling up over many jobs.
        out.repairBalanceCentavos += toCentavos(j.balance);
    }
    for (const auto& t : s.tradeIns)
        if (!isOneOf(t.status, {"sold", "rejected", "cancelled"})) ++out.openTradeIns;
    return out;
}

// The list order is the display order. The balance is turned back from centavos before formatting
// because twoDecimals() takes an amount, so 123450 centavos reads "1234.50".
QList<SummaryTile> summaryTiles(const Summary& s) {
    return {
        {QStringLiteral("inStock"), QStringLiteral("In Stock"), QString::number(s.inStock), "package-variant"},
        {QStringLiteral("soldUnits"), QStringLiteral("Sold Units"), QString::number(s.soldUnits), "cash"},
        {QStringLiteral("openClaims"), QStringLiteral("Open Claims"), QString::number(s.openClaims), "shield"},
        {QStringLiteral("openRepairs"), QStringLiteral("Open Repairs"), QString::number(s.openRepairs), "wrench"},
        {QStringLiteral("repairBalance"), QStringLiteral("Repair Balance"),
         twoDecimals(fromCentavos(s.repairBalanceCentavos)), "cash-multiple"},
        {QStringLiteral("tradeIns"), QStringLiteral("Trade-ins"), QString::number(s.openTradeIns), "recycle"},
    };
}

// ---------------------------------------------------------------- tabs

const TabTexts& tabTexts(Tab tab) {
    // The texts are filled by position, and eight of the nine fields are QStrings, so reordering
    // TabTexts would compile and silently swap texts. All six objects are built on the first call,
    // whichever tab is asked for, and live until the program ends, which keeps the returned
    // references valid.
    static const TabTexts serials{
        QStringLiteral("Serials"),
        QStringLiteral("serials"),
        QStringLiteral("Serial / IMEI Inventory"),
        QStringLiteral("Add Serial"),
        QStringLiteral("Stock-in serialized units here"),
        QStringLiteral("Add one record per actual unit. POS will ask for Serial/IMEI during checkout and mark the "
                       "unit sold."),
        QStringLiteral("No serialized items yet"),
        QStringLiteral("Add a product serial number or IMEI after stock-in."),
        "barcode"};
    static const TabTexts warranty{
        QStringLiteral("Warranty"),
        QStringLiteral("warranty"),
        QStringLiteral("Warranty Claims"),
        QStringLiteral("Add Claim"),
        QStringLiteral("Receive and release warranty claims"),
        QStringLiteral("Use this when a customer returns a sold unit. Track issue, approval, resolution, and release "
                       "status."),
        QStringLiteral("No warranty claims yet"),
        QStringLiteral("Create a claim when a customer returns a warranty item."),
        "shield"};
    static const TabTexts repairs{
        QStringLiteral("Repairs"),
        QStringLiteral("repairs"),
        QStringLiteral("Repair Jobs"),
        QStringLiteral("Add Repair"),
        QStringLiteral("Track service work until pickup"),
        QStringLiteral("Record customer device, diagnosis, labor, parts, payments, and balance before release."),
        QStringLiteral("No repair jobs yet"),
        QStringLiteral("Create repair jobs for diagnostics, parts, and pickup."),
        "wrench"};
    static const TabTexts bundles{
        QStringLiteral("Bundles"),
        QStringLiteral("bundles"),
        QStringLiteral("PC / Device Bundles"),
        QStringLiteral("Create Bundle"),
        QStringLiteral("Bundle stock follows component stock"),
        QStringLiteral("Sell one bundle and the included parts are deducted automatically. Use this for PC sets, "
                       "gadget kits, and appliance packages."),
        QStringLiteral("No bundles yet"),
        QStringLiteral("Create PC sets, starter kits, or device packages from existing products."),
        "package-variant-closed"};
    static const TabTexts tradeIns{
        QStringLiteral("Trade-ins"),
        QStringLiteral("tradeIns"),
        QStringLiteral("Trade-ins / Used Items"),
        QStringLiteral("Receive Trade-in"),
        QStringLiteral("Track used units from intake to resale"),
        QStringLiteral("Record customer, condition, accessories, appraisal value, resale price, and status before "
                       "listing or selling."),
        QStringLiteral("No trade-ins yet"),
        QStringLiteral("Receive used phones, laptops, gadgets, or appliances for resale."),
        "recycle"};
    static const TabTexts forms{
        QStringLiteral("A4 Forms"),
        QStringLiteral("forms"),
        QStringLiteral("A4 Warranty / Service Forms"),
        QStringLiteral("Edit"),
        QStringLiteral("Customize print wording before handing forms to customers"),
        QStringLiteral("Edit terms, exclusions, signature label, QR visibility, and active status for warranty, "
                       "claim, and repair documents."),
        QStringLiteral("No templates yet"),
        QStringLiteral("Default A4 templates will be created automatically when this page loads."),
        "file-document"};
    // There is no default case, so a compiler with switch warnings on can point out a Tab value
    // added without its texts.
    switch (tab) {
    case Tab::serials: return serials;
    case Tab::warranty: return warranty;
    case Tab::repairs: return repairs;
    case Tab::bundles: return bundles;
    case Tab::tradeIns: return tradeIns;
    case Tab::forms: return forms;
    }
    // Reached only by a value outside the enumerators; the function must still return a reference
    // to something that lives on.
    return serials;
}

// The sign is taken off first and written separately, because integer division would lose it for
// small amounts: -5 centavos gives whole 0 and cents 5, and so "-0.05". The cents are padded to
// two digits, so 1205 centavos reads "12.05" and not "12.5".
QString twoDecimals(double amount) {
    const qint64 c = toCentavos(amount);
    const qint64 whole = (c < 0 ? -c : c) / 100;
    const qint64 cents = (c < 0 ? -c : c) % 100;
    return QStringLiteral("%1%2.%3")
        .arg(c < 0 ? QStringLiteral("-") : QString())
        .arg(whole)
        .arg(cents, 2, 10, QLatin1Char('0'));
}

// Parts {"Laptop", "", "X200"} with status "received" give "Laptop | X200", a line break, then
// "received".
QString subtitleOf(const QStringList& parts, const QString& statusLine) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    // Without this return the subtitle would start with an empty line when no part is left.
    if (kept.isEmpty()) return statusLine;
    return kept.join(QStringLiteral(" | ")) + QLatin1Char('\n') + statusLine;
}

namespace {
// "<prefix><value>" when the value is not empty, else nothing.
QString labelled(const char* prefix, const QString& value) {
    return value.isEmpty() ? QString() : QString::fromUtf8(prefix) + value;
}
// Any other value, the empty one included, gives false, which a tile still keeps apart from having
// no sync mark at all.
bool isSynced(const QString& syncStatus) { return syncStatus == QLatin1String("synced"); }
}  // namespace

Tile tileOf(const ElectronicsSerialItem& i) {
    Tile t;
    t.id = i.id;
    t.title = i.productName.isEmpty() ? QStringLiteral("Unnamed item") : i.productName;
    // Serial, IMEI and model carry labels because the bare numbers would be hard to tell apart;
    // the supplier name stands alone.
    t.subtitle =
        subtitleOf({labelled("Serial ", i.serialNumber), labelled("IMEI ", i.imeiNumber),
                    labelled("Model ", i.modelNumber), i.supplierName, labelled("Warranty until ", i.warrantyEndDate)},
                   i.status);
    t.synced = isSynced(i.syncStatus);
    t.printable = true;
    return t;
}

Tile tileOf(const ElectronicsWarrantyClaim& c) {
    Tile t;
    t.id = c.id;
    // Without a claim number the product name becomes the title and also stays in the subtitle. If
    // both are empty the title is empty, as there is no fixed fallback here.
    t.title = c.claimNumber.isEmpty() ? c.productName : c.claimNumber;
    t.subtitle = subtitleOf({c.customerName, c.productName, c.serialNumber, c.reportedIssue, c.resolutionAction},
                            c.status + QStringLiteral(" / ") + c.warrantyStatus);
    t.synced = isSynced(c.syncStatus);
    t.printable = true;
    return t;
}

Tile tileOf(const ElectronicsRepairJob& j) {
    Tile t;
    t.id = j.id;
    t.title = j.jobNumber.isEmpty() ? j.deviceName : j.jobNumber;
    t.subtitle =
        subtitleOf({j.customerName, j.deviceName, j.serialNumber, j.technicianName, j.reportedIssue}, j.status);
    // The test is made in centavos, the same unit the text is printed from, so a tiny remainder
    // cannot show as "Balance 0.00". Zero and negative balances leave the side note empty.
    if (toCentavos(j.balance) > 0) t.sideNote = QStringLiteral("Balance ") + twoDecimals(j.balance);
    t.synced = isSynced(j.syncStatus);
    t.printable = true;
    return t;
}

Tile tileOf(const ElectronicsTradeIn& x) {
    Tile t;
    t.id = x.id;
    // The first non-empty of trade number and product name wins, then the fixed text, so this
    // title is never empty.
    t.title = !x.tradeNumber.isEmpty()   ? x.tradeNumber
              : !x.productName.isEmpty() ? x.productName
                                         : QStringLiteral("Trade-in item");
    t.subtitle = subtitleOf(
        {x.customerName, x.productName, x.brandModel, labelled("SN ", x.serialNumber), labelled("IMEI ", x.imeiNumber),
         QStringLiteral("Grade ") + x.conditionGrade, x.accessoriesIncluded},
        x.status);
    // Both amounts are filled in by one arg() call and are shown even when zero, as "Buy 0.00 /
    // Sell 0.00". The printable flag is left false for trade-ins.
    t.sideNote = QStringLiteral("Buy %1 / Sell %2").arg(twoDecimals(x.appraisalValue), twoDecimals(x.resalePrice));
    t.synced = isSynced(x.syncStatus);
    return t;
}

Tile tileOf(const ElectronicsPrintTemplate& p) {
    Tile t;
    t.id = p.id;
    t.title = p.name.isEmpty() ? p.templateKey : p.name;
    // The paper size and the QR mark are always parts, even when empty.
    QStringList parts{p.paperSize, p.showQr ? QStringLiteral("QR shown") : QStringLiteral("QR hidden")};
    if (!p.signatureName.isEmpty()) parts << QStringLiteral("Signature: ") + p.signatureName;
    if (!p.termsText.isEmpty()) parts << p.termsText;
    // Joined here and not through subtitleOf(), which would drop an empty paper size. A template
    // with all parts reads like "A4 | QR shown | Signature: Manager | terms", then "active" on the
    // next line.
    t.subtitle = parts.join(QStringLiteral(" | ")) + QLatin1Char('\n') +
                 (p.isActive ? QStringLiteral("active") : QStringLiteral("inactive"));
    t.synced = isSynced(p.syncStatus);
    return t;
}

// ---------------------------------------------------------------- printing

QString safeName(const QString& text) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString name = text.trimmed();
    if (name.isEmpty()) name = QStringLiteral("document");
    return name.replace(unsafe, QStringLiteral("_"));
}

// With neither serial number nor IMEI the name is "warranty_document.pdf", so such items share one
// name.
QString warrantyDocumentName(const ElectronicsSerialItem& item) {
    const QString number = item.serialNumber.isEmpty() ? item.imeiNumber : item.serialNumber;
    return QStringLiteral("warranty_") + safeName(number) + QStringLiteral(".pdf");
}

// A claim numbered "WC/001" gives "claim_WC_001.pdf"; numbers that differ only in replaced
// characters end up with the same name.
QString claimDocumentName(const ElectronicsWarrantyClaim& claim) {
    return QStringLiteral("claim_") + safeName(claim.claimNumber) + QStringLiteral(".pdf");
}

QString repairDocumentName(const ElectronicsRepairJob& job) {
    return QStringLiteral("repair_") + safeName(job.jobNumber) + QStringLiteral(".pdf");
}

// ---------------------------------------------------------------- widths

int contentWidth(int windowWidth) {
    if (windowWidth >= 1200) return 1040;
    if (windowWidth >= 700) return windowWidth - 48;
    return std::max(0, windowWidth - 32);
}

// For a limit of 760, a window of 390 gives 0 to 350, so the dialog may shrink, while 700 gives
// 660 for both ends and 1000 gives 760 for both. From 700 up a non-negative limit makes the two
// ends equal, which fixes the width.
DialogWidth dialogWidth(int windowWidth, int maxWidth) {
    DialogWidth out;
    out.maximum = std::max(0, std::min(windowWidth - 40, maxWidth));
    if (windowWidth >= 700) out.minimum = std::min(std::max(out.maximum, 560), maxWidth);
    return out;
}

}  // namespace qpos::electronics_rules
