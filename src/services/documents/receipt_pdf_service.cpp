/*
 * Builds the receipt, the kitchen ticket, the temporary bill and the printer test page, as
 * documents or PDF bytes. Free-text settings are first mapped to known paper, template and size
 * choices with a fallback, so an odd setting still prints. The receipt then takes one of two
 * routes, A4 or roll, with its own templates and layout; the other papers share one roll-style
 * layout on a single page. Small helpers return blocks, which are collected in print order and
 * handed over as one section. Amounts come from the sale as stored and are not recalculated.
 */
#include "services/documents/receipt_pdf_service.h"

#include "services/documents/document_support.h"
#include "services/documents/receipt_logo_store.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"

namespace qpos {

using namespace doc;
using documents::kA4Height;
using documents::kA4Width;

namespace {

const QString kBlank;

QString money(double v) { return AppFormatters::currency(v); }

// Null, empty and all-space texts count alike as absent, so an optional line does not print a
// label with nothing beside it.
bool present(const std::optional<QString>& v) { return v.has_value() && !v->trimmed().isEmpty(); }

// variantDetails decides whenever it is set, even if blank; variantName is used when
// variantDetails is null. The result may be empty, which the roll item and the kitchen ticket test
// before adding it.
QString variantText(const TransactionItem& item) {
    return (item.variantDetails ? *item.variantDetails : item.variantName.value_or(QString())).trimmed();
}

TextStyle style(double size, bool bold = false) { return TextStyle{size, bold}; }

BlockPtr fixedSpace(double w) { return space(0, w); }

}  // namespace

// ---- rules and shared blocks ------------------------------------------------

bool ReceiptPdfService::isA4Paper(const QString& paperSetting) {
    // Chooses between the two receipt layouts and is also the first test in _paperFormat, so both
    // agree on what A4 means. Case and outer spaces do not matter: " BondPaper " is A4.
    const QString p = paperSetting.trimmed().toLower();
    return p == QLatin1String("a4") || p == QLatin1String("bondpaper") || p == QLatin1String("bond");
}

// Rolls come back with height 0, where A4 has a real one. The roll names are compared without
// lowering the case, and an unknown or blank setting ends at the 58 mm roll.
QSizeF ReceiptPdfService::_paperFormat(const QString& paperSetting) {
    if (isA4Paper(paperSetting)) return {kA4Width, kA4Height};
    const QString p = paperSetting.trimmed();
    if (p == QLatin1String("80mm")) return {documents::kRoll80, 0};
    if (p == QLatin1String("50mm")) return {documents::kRoll50, 0};
    return {documents::kRoll58, 0};
}

// One setting holds both roll and A4 template names, so an A4 name met on a roll becomes
// "standard", as does any unknown text. The result is one of four lower-case names, which callers
// can compare directly.
QString ReceiptPdfService::_thermalTemplate(const QString& templateSetting) {
    const QString t = templateSetting.trimmed().toLower();
    for (const char* known : {"compact", "standard", "detailed", "premium"})
        if (t == QLatin1String(known)) return t;
    return QStringLiteral("standard");
}

// Counterpart of _thermalTemplate: a roll name such as "premium" ends as "a4_sales". A new A4
// template has to be listed here, or the fallback replaces it.
QString ReceiptPdfService::_a4Template(const QString& templateSetting) {
    const QString t = templateSetting.trimmed().toLower();
    for (const char* known : {"a4_service", "a4_sales", "a4_computer", "a4_detailed"})
        if (t == QLatin1String(known)) return t;
    return QStringLiteral("a4_sales");
}

// Blank and unknown settings get the middle size. In points, roll then A4: small 8 and 9.5, middle
// 9 and 10.5, large 10.5 and 12.
double ReceiptPdfService::_storeDetailsFontSize(const StoreSettings& settings, bool thermal) {
    const QString s = settings.receiptStoreDetailsFontSize.trimmed();
    if (s == QLatin1String("small")) return thermal ? 8 : 9.5;
    if (s == QLatin1String("large")) return thermal ? 10.5 : 12;
    return thermal ? 9 : 10.5;
}

// Width by height. The smaller set serves the 58 mm and 50 mm rolls alike, so its widest box, 118,
// has to fit the narrower page inside its margins.
QSizeF ReceiptPdfService::_thermalLogoBounds(bool is80mm, const QString& logoSize) {
    const QString s = logoSize.trimmed().toLower();
    if (s == QLatin1String("small")) return is80mm ? QSizeF(120, 48) : QSizeF(82, 36);
    if (s == QLatin1String("large")) return is80mm ? QSizeF(168, 76) : QSizeF(118, 56);
    return is80mm ? QSizeF(150, 62) : QSizeF(100, 46);
}

QSizeF ReceiptPdfService::_a4LogoBounds(const QString& logoSize) {
    const QString s = logoSize.trimmed().toLower();
    if (s == QLatin1String("small")) return {110, 48};
    if (s == QLatin1String("large")) return {180, 88};
    return {150, 70};
}

// Anything other than the two listed codes, an empty type included, reads as Dine-in.
QString ReceiptPdfService::_orderTypeLabel(const QString& orderType) {
    if (orderType == QLatin1String("take_out")) return QStringLiteral("Take-out");
    if (orderType == QLatin1String("delivery")) return QStringLiteral("Delivery");
    return QStringLiteral("Dine-in");
}

// Takes what follows the last dash: "INV-01-0042" gives "0042". A number without a dash is
// returned whole, and one that ends in a dash gives an empty text.
QString ReceiptPdfService::orderNumber(const QString& invoiceNumber) {
    const int dash = invoiceNumber.lastIndexOf(QLatin1Char('-'));
    return dash < 0 ? invoiceNumber : invoiceNumber.mid(dash + 1);
}

std::optional<QImage> ReceiptPdfService::_loadReceiptLogo(const StoreSettings& settings) {
    return ReceiptLogoStore::load(settings.receiptLogoPath);
}

// Compares the whole text and does not search in it: "GCash" contains "cash" but must not get the
// cash received and change lines.
bool ReceiptPdfService::isCashSale(const PosTransaction& sale) {
    return sale.paymentMethod.toLower() == QLatin1String("cash");
}

// Either field is enough: a method containing "utang" or "credit", or a type containing "credit",
// in any letter case. The answer selects the status text and the due date and amount due lines.
bool ReceiptPdfService::isCreditSale(const PosTransaction& sale) {
    const QString m = sale.paymentMethod.toLower();
    return m.contains(QLatin1String("utang")) || m.contains(QLatin1String("credit")) ||
           sale.paymentType.toLower().contains(QLatin1String("credit"));
}

// Credit is tested first because a credit sale can also have the status completed: method "Utang"
// with status "completed" gives CREDIT / UTANG, not PAID. Any other status is shown in capitals.
QString ReceiptPdfService::paymentStatusText(const PosTransaction& sale) {
    if (isCreditSale(sale)) return QStringLiteral("CREDIT / UTANG");
    if (sale.status.toLower() == QLatin1String("completed")) return QStringLiteral("PAID");
    return sale.status.toUpper();
}

// Both cells have weight 1, so label and value share the width equally with 8 points between them,
// and a long value has half the line. Invoice and reference numbers go through _numberLine
// instead.
BlockPtr ReceiptPdfService::_line(const QString& label, const QString& value, bool bold, double size) {
    return pad(
        row({{text(label, style(size, bold)), 1}, {fixedSpace(8)}, {text(value, style(size, bold), Align::right), 1}}),
        1.5, 1.5);
}

BlockPtr ReceiptPdfService::_numberLine(const QString& label, const QString& value, bool bold, double size) {
    return pad(labelWholeValue(label, value, style(size, bold)), 1.5, 1.5);
}

BlockPtr ReceiptPdfService::_center(const QString& t, bool bold, double size) {
    return text(t.trimmed(), style(size, bold), Align::center);
}

// The character picks a line weight and is not printed: "=" gives a thicker rule, any other text
// the thin one.
BlockPtr ReceiptPdfService::_divider(const QString& ch) {
    if (ch == QLatin1String("=")) return pad(rule(1.4), 6, 6);
    return pad(rule(0.6, 16), 6, 6);
}

// The two flags are independent: compact shrinks type and gaps, detailed adds the SKU, and the
// temporary bill sets both. The line total is item.total as stored, so it need not equal quantity
// times price.
BlockPtr ReceiptPdfService::_receiptItem(const TransactionItem& item, bool compact, bool detailed) {
    const double nameSize = compact ? 8.5 : 9, detailSize = compact ? 7.5 : 8, totalSize = compact ? 8 : 8.5;
    std::vector<BlockPtr> parts{text(item.productName, style(nameSize, true))};
    const QString variant = variantText(item);
    if (!variant.isEmpty()) parts.push_back(pad(text(variant, style(detailSize)), 1, 0, 8));
    if (detailed && !item.sku.trimmed().isEmpty())
        parts.push_back(pad(text(QStringLiteral("SKU: ") + item.sku, style(detailSize)), 1, 0, 8));
    parts.push_back(
        text(AppFormatters::quantity(item.quantity) + QStringLiteral(" x ") + money(item.price), style(detailSize)));
    parts.push_back(_line(QString(), money(item.total), false, totalSize));
    parts.push_back(space(compact ? 3 : 6));
    return column(std::move(parts));
}

BlockPtr ReceiptPdfService::_logo(const QImage& img, const QString& paperSetting, const QString& logoSize) {
    const QSizeF b = _thermalLogoBounds(paperSetting.trimmed() == QLatin1String("80mm"), logoSize);
    return image(img, b.width(), b.height());
}

// ---- roll receipt ------------------------------------------------------------

std::vector<BlockPtr> ReceiptPdfService::_receipt(const TransactionBundle& bundle, const StoreSettings& settings,
                                                  const std::optional<QImage>& logo, bool reprint) {
    const PosTransaction& sale = bundle.transaction;
    // Premium counts as detailed and adds heavier rules, a larger store name and extra texts.
    // Compact drops the logo, address, header and footer but keeps the contact number, there
    // without bold.
    const QString tpl = _thermalTemplate(settings.receiptTemplate);
    const bool compact = tpl == QLatin1String("compact");
    const bool premium = tpl == QLatin1String("premium");
    const bool detailed = tpl == QLatin1String("detailed") || premium;
    const double nameSize = compact ? 11 : premium ? 14 : 13;
    const double B = compact ? 8 : 9;
    const double totalSize = compact ? 11 : 12;
    const double detailsSize = _storeDetailsFontSize(settings, true);
    const bool detailsBold = settings.receiptStoreDetailsFontSize.trimmed() != QLatin1String("small");
    const QDateTime createdAt = documents::parseIsoDateTimeStrict(sale.createdAt);
    auto bodyRule = [&] { return _divider(premium ? QStringLiteral("=") : QStringLiteral("-")); };
    auto line = [&](const QString& l, const QString& v) { return _line(l, v, false, B); };

    std::vector<BlockPtr> b;
    if (premium) b.push_back(_divider());
    if (!compact && logo) {
        b.push_back(_logo(*logo, settings.printerPaperSize, settings.receiptLogoSize));
        b.push_back(space(6));
    }
    b.push_back(_center(settings.storeName, true, nameSize));
    if (!compact && !settings.address.trimmed().isEmpty())
        b.push_back(_center(settings.address, detailsBold, detailsSize));
    if (!settings.contactNumber.trimmed().isEmpty())
        b.push_back(_center(settings.contactNumber, !compact && detailsBold, detailsSize));
    if (!compact && !settings.receiptHeader.trimmed().isEmpty()) {
        b.push_back(space(6));
        b.push_back(_center(settings.receiptHeader, premium, B));
    }
    // The order number appears when the kitchen display is on and the output mode is anything but
    // "print_kot". It is the tail of the invoice number, so it can be matched to the full one
    // printed below.
    if (settings.enableKitchenDisplay && settings.kitchenOutputMode != QLatin1String("print_kot")) {
        const QString number = orderNumber(sale.invoiceNumber);
        b.push_back(space(compact ? 3 : 7));
        if (compact) {
            b.push_back(_center(QStringLiteral("ORDER NO: ") + number, true, 9));
        } else {
            b.push_back(_center(QStringLiteral("ORDER NO."), true, B + 1));
            b.push_back(_center(number, true, premium ? 20 : 16));
        }
    }
    b.push_back(bodyRule());
    // On a roll the marker is an added line above the invoice data; on A4 it takes the place of
    // the title.
    if (reprint) b.push_back(_center(QStringLiteral("REPRINT COPY"), true, B + 2));
    if (premium) b.push_back(_center(QStringLiteral("OFFICIAL RECEIPT"), true, 10));
    b.push_back(_numberLine(QStringLiteral("Invoice"), sale.invoiceNumber, false, B));
    b.push_back(line(QStringLiteral("Cashier"), sale.cashierName));
    // Standard and compact receipts name the order type for dine-in alone; detailed and premium
    // name it for any type.
    if (detailed || sale.orderType == QLatin1String("dine_in"))
        b.push_back(line(QStringLiteral("Order Type"), _orderTypeLabel(sale.orderType)));
    b.push_back(line(QStringLiteral("Date"), AppFormatters::dateTime(createdAt)));
    if (present(sale.customerName)) b.push_back(line(QStringLiteral("Customer"), *sale.customerName));
    if (detailed) {
        if (present(sale.deliveryPartner)) b.push_back(line(QStringLiteral("Delivery"), *sale.deliveryPartner));
        if (present(sale.riderName)) b.push_back(line(QStringLiteral("Rider"), *sale.riderName));
    }
    b.push_back(bodyRule());
    for (const TransactionItem& item : bundle.items) b.push_back(_receiptItem(item, compact, detailed));
    b.push_back(bodyRule());
    b.push_back(line(QStringLiteral("Subtotal"), money(sale.subtotal)));
    b.push_back(line(QStringLiteral("Discount"), money(sale.discountTotal)));
    b.push_back(line(QStringLiteral("Tax"), money(sale.taxTotal)));
    if (sale.deliveryFee > 0) b.push_back(line(QStringLiteral("Delivery Fee"), money(sale.deliveryFee)));
    if (sale.partnerMarkupAmount > 0) b.push_back(line(QStringLiteral("Markup"), money(sale.partnerMarkupAmount)));
    b.push_back(_line(QStringLiteral("TOTAL"), money(sale.grandTotal), true, totalSize));
    b.push_back(line(QStringLiteral("Payment via"), sale.paymentMethod));
    // The reference on the payment record wins and the sale's own is the fallback, so a bundle
    // without a payment record can still show one. When both are blank the line is left out.
    QString reference = bundle.payment ? bundle.payment->referenceNumber.trimmed() : QString();
    if (reference.isEmpty()) reference = sale.paymentReference.trimmed();
    if (!reference.isEmpty()) b.push_back(_numberLine(QStringLiteral("Reference No."), reference, false, B));
    b.push_back(line(QStringLiteral("Payment Status"), paymentStatusText(sale)));
    if (isCreditSale(sale)) {
        if (!sale.dueDate.trimmed().isEmpty()) b.push_back(line(QStringLiteral("Due Date"), sale.dueDate));
        // An amountDue of zero or less falls back to the full total: with a total of 500,
        // amountDue 200 prints 200 and amountDue 0 prints 500.
        b.push_back(line(QStringLiteral("Amount Due"), money(sale.amountDue > 0 ? sale.amountDue : sale.grandTotal)));
    }
    if (isCashSale(sale)) {
        b.push_back(line(QStringLiteral("Cash"), money(sale.cashReceived)));
        b.push_back(line(QStringLiteral("Change"), money(sale.changeAmount)));
    }
    if (!compact && !settings.receiptFooter.trimmed().isEmpty()) {
        b.push_back(space(8));
        b.push_back(_center(settings.receiptFooter, premium, B));
    }
    if (premium) {
        b.push_back(space(8));
        b.push_back(_center(QStringLiteral("Powered by Quorvel POS"), false, 8));
    }
    return b;
}

// ---- A4 receipt --------------------------------------------------------------

BlockPtr ReceiptPdfService::_a4InfoBlock(const QString& title, const QList<QPair<QString, QString>>& pairs) {
    std::vector<BlockPtr> parts{text(title, style(12, true)), space(4)};
    // Keys sit in a fixed column of 86 points so that the values line up under each other; a value
    // has the remaining width and can wrap without moving the keys.
    for (const auto& [key, value] : pairs)
        parts.push_back(pad(row({{text(key, style(9)), 0, 86}, {text(value, style(9)), 1}}), 0, 2));
    return column(std::move(parts));
}

BlockPtr ReceiptPdfService::_a4TotalLine(const QString& label, const QString& value, bool bold) {
    const TextStyle s = bold ? style(12, true) : style(10);
    return pad(row({{text(label, s), 1}, {text(value, s, Align::right)}}), 2, 2);
}

BlockPtr ReceiptPdfService::_signatureLine(const QString& caption) {
    return column({rule(1, 1, QColor(0x61, 0x61, 0x61)), space(4), text(caption, style(9), Align::center)});
}

// Lays out store and title side by side, two information blocks, the item table, then footer and
// totals. a4_sales is the plain form; the other three templates count as extended and add the
// signature lines and, when there is something to show, the delivery block.
std::vector<BlockPtr> ReceiptPdfService::_a4Receipt(const StoreSettings& settings, const TransactionBundle& bundle,
                                                    const std::optional<QImage>& logo, bool reprint) {
    const PosTransaction& sale = bundle.transaction;
    const QString tpl = _a4Template(settings.receiptTemplate);
    const bool sales = tpl == QLatin1String("a4_sales");
    const bool extended = !sales;
    // The reprint test comes first, so a reprinted service invoice reads REPRINT COPY and not
    // SERVICE INVOICE.
    const QString title = reprint                               ? QStringLiteral("REPRINT COPY")
                          : tpl == QLatin1String("a4_service")  ? QStringLiteral("SERVICE INVOICE")
                          : tpl == QLatin1String("a4_computer") ? QStringLiteral("COMPUTER SHOP RECEIPT")
                          : tpl == QLatin1String("a4_detailed") ? QStringLiteral("DETAILED INVOICE")
                                                                : QStringLiteral("SALES RECEIPT");
    const QDateTime createdAt = documents::parseIsoDateTimeStrict(sale.createdAt);
    const double detailsSize = _storeDetailsFontSize(settings, false);
    const bool detailsBold = settings.receiptStoreDetailsFontSize.trimmed() != QLatin1String("small");

    std::vector<BlockPtr> left;
    if (logo) {
        const QSizeF lb = _a4LogoBounds(settings.receiptLogoSize);
        left.push_back(image(*logo, lb.width(), lb.height()));
        left.push_back(space(8));
    }
    left.push_back(text(settings.storeName, style(20, true), Align::center));
    if (!settings.address.trimmed().isEmpty())
        left.push_back(text(settings.address.trimmed(), style(detailsSize, detailsBold), Align::center));
    if (!settings.contactNumber.trimmed().isEmpty())
        left.push_back(text(settings.contactNumber.trimmed(), style(detailsSize, detailsBold), Align::center));
    BlockPtr right = column({text(title, style(16, true), Align::right),
                             text(QStringLiteral("Invoice: ") + sale.invoiceNumber, style(12), Align::right),
                             text(AppFormatters::dateTime(createdAt), style(12), Align::right)});

    std::vector<BlockPtr> b;
    // The store column carries the weight, so the title column takes what its text needs and a
    // long address wraps in the rest.
    b.push_back(row({{column(std::move(left)), 1}, {right}}));
    b.push_back(space(18));
    if (!settings.receiptHeader.trimmed().isEmpty()) {
        b.push_back(text(settings.receiptHeader.trimmed(), sales ? style(10) : style(11, true), Align::center));
        b.push_back(space(10));
    }
    b.push_back(sales ? rule(1, 1, QColor(0x61, 0x61, 0x61)) : rule(2, 2, QColor(0x19, 0x76, 0xD2)));
    b.push_back(space(14));

    QList<QPair<QString, QString>> txn{{QStringLiteral("Cashier"), sale.cashierName},
                                       {QStringLiteral("Order Type"), _orderTypeLabel(sale.orderType)}};
    if (present(sale.customerName)) txn.append({QStringLiteral("Customer"), *sale.customerName});
    QList<QPair<QString, QString>> pay{{QStringLiteral("Method"), sale.paymentMethod},
                                       {QStringLiteral("Status"), paymentStatusText(sale)}};
    if (isCreditSale(sale)) {
        if (!sale.dueDate.trimmed().isEmpty()) pay.append({QStringLiteral("Due Date"), sale.dueDate});
        pay.append({QStringLiteral("Amount Due"), money(sale.amountDue > 0 ? sale.amountDue : sale.grandTotal)});
    }
    if (isCashSale(sale)) {
        pay.append({QStringLiteral("Cash Received"), money(sale.cashReceived)});
        pay.append({QStringLiteral("Change"), money(sale.changeAmount)});
    }
    b.push_back(row({{_a4InfoBlock(QStringLiteral("Transaction"), txn), 1},
                     {fixedSpace(24)},
                     {_a4InfoBlock(QStringLiteral("Payment"), pay), 1}}));
    // The outer test avoids a Delivery heading with nothing under it; the inner ones allow a
    // partner without a rider, or the reverse.
    if (extended && (present(sale.deliveryPartner) || present(sale.riderName))) {
        QList<QPair<QString, QString>> delivery;
        if (present(sale.deliveryPartner)) delivery.append({QStringLiteral("Partner"), *sale.deliveryPartner});
        if (present(sale.riderName)) delivery.append({QStringLiteral("Rider"), *sale.riderName});
        b.push_back(space(10));
        b.push_back(_a4InfoBlock(QStringLiteral("Delivery"), delivery));
    }
    b.push_back(space(18));

    DocTable t;
    // The weights add up to 6.7, so the item column gets 2.2 / 6.7, about a third of the table,
    // and the quantity about a tenth.
    t.columns = {{2.2, Align::left}, {1.8, Align::left}, {0.7, Align::right}, {1.0, Align::right}, {1.0, Align::right}};
    // c moves along the columns in step with the labels to reuse their alignment. There must be at
    // least as many columns as labels, or the index runs past the end.
    int c = 0;
    for (const char* h : {"Item / Service", "Details", "Qty", "Unit Price", "Total"})
        t.header.push_back(text(QString::fromLatin1(h), style(12, true), t.columns[static_cast<size_t>(c++)].align));
    for (const TransactionItem& item : bundle.items) {
        t.rows.push_back({text(item.productName, style(9)), text(variantText(item), style(9)),
                          text(AppFormatters::quantity(item.quantity), style(9), Align::right),
                          text(money(item.price), style(9), Align::right),
                          text(money(item.total), style(9), Align::right)});
    }
    t.cellPadding = 5;
    t.borderWidth = 1;
    t.headerBackground = QColor(0xE0, 0xE0, 0xE0);
    t.repeatHeader = true;
    b.push_back(table(std::move(t)));
    b.push_back(space(16));

    std::vector<BlockPtr> totals{_a4TotalLine(QStringLiteral("Subtotal"), money(sale.subtotal)),
                                 _a4TotalLine(QStringLiteral("Discount"), money(sale.discountTotal)),
                                 _a4TotalLine(QStringLiteral("Tax"), money(sale.taxTotal))};
    if (sale.deliveryFee > 0) totals.push_back(_a4TotalLine(QStringLiteral("Delivery Fee"), money(sale.deliveryFee)));
    if (sale.partnerMarkupAmount > 0)
        totals.push_back(_a4TotalLine(QStringLiteral("Markup"), money(sale.partnerMarkupAmount)));
    totals.push_back(rule(0.7, 16));
    totals.push_back(_a4TotalLine(QStringLiteral("TOTAL"), money(sale.grandTotal), true));
    // A blank footer setting gets a default text here, so the space beside the totals is not left
    // empty; the roll receipt prints no footer in that case.
    const QString footer = settings.receiptFooter.trimmed().isEmpty() ? QStringLiteral("Thank you for your purchase.")
                                                                      : settings.receiptFooter.trimmed();
    b.push_back(
        row({{text(footer, style(12), Align::center), 1}, {fixedSpace(24)}, {column(std::move(totals)), 0, 220}}));
    if (extended) {
        b.push_back(space(32));
        b.push_back(row({{_signatureLine(QStringLiteral("Prepared by")), 1},
                         {fixedSpace(48)},
                         {_signatureLine(QStringLiteral("Received by / Customer Signature")), 1}}));
    }
    if (tpl == QLatin1String("a4_computer")) {
        b.push_back(space(16));
        b.push_back(text(QStringLiteral("Note: Please keep this receipt for warranty, service, or repair reference."),
                         style(9)));
    }
    return b;
}

// Reads the logo file once per document, then picks the layout by paper. Margins are 32 on A4 and
// 10 on a roll, and a roll passes height 0. Neither section is marked singlePage, unlike those of
// the other papers.
Document ReceiptPdfService::receiptDocument(const TransactionBundle& bundle, const StoreSettings& settings,
                                            bool reprint) const {
    const std::optional<QImage> logo = _loadReceiptLogo(settings);
    Document d;
    if (isA4Paper(settings.printerPaperSize)) {
        d.addSection({kA4Width, kA4Height, QMarginsF(32, 32, 32, 32), _a4Receipt(settings, bundle, logo, reprint)});
    } else {
        d.addSection({_paperFormat(settings.printerPaperSize).width(), 0, QMarginsF(10, 10, 10, 10),
                      _receipt(bundle, settings, logo, reprint)});
    }
    return d;
}

QByteArray ReceiptPdfService::buildReceiptPdf(const TransactionBundle& bundle, const StoreSettings& settings,
                                              bool reprint) const {
    return receiptDocument(bundle, settings, reprint).toPdf(bundle.transaction.invoiceNumber);
}

// ---- kitchen ticket, temporary bill, test page -------------------------------

Document ReceiptPdfService::singlePage(const StoreSettings& settings, std::vector<BlockPtr> blocks) {
    // Shared by the kitchen ticket, the temporary bill and the test page. With A4 set, the same
    // roll-style blocks go on an A4 page with margins of 10, not the receipt's 32. The flag must
    // be set before the section is moved into the document.
    const QSizeF f = _paperFormat(settings.printerPaperSize);
    Document d;
    Section s{f.width(), f.height(), QMarginsF(10, 10, 10, 10), std::move(blocks)};
    s.singlePage = true;
    d.addSection(std::move(s));
    return d;
}

// Leaves out prices and payment, and shows the full invoice number and not the short form from
// orderNumber.
std::vector<BlockPtr> ReceiptPdfService::_kot(const TransactionBundle& bundle, const StoreSettings& settings) {
    const PosTransaction& sale = bundle.transaction;
    const QDateTime createdAt = documents::parseIsoDateTimeStrict(sale.createdAt);
    std::vector<BlockPtr> b{_center(QStringLiteral("KITCHEN ORDER TICKET"), true, 14),
                            _center(settings.storeName, true, 9),
                            _divider(),
                            _numberLine(QStringLiteral("Order"), sale.invoiceNumber),
                            _line(QStringLiteral("Cashier"), sale.cashierName),
                            _line(QStringLiteral("Order Type"), _orderTypeLabel(sale.orderType)),
                            _line(QStringLiteral("Time"), AppFormatters::dateTime(createdAt))};
    if (present(sale.customerName)) b.push_back(_line(QStringLiteral("Customer"), *sale.customerName));
    b.push_back(_divider());
    for (const TransactionItem& item : bundle.items) {
        // Quantity comes first, then the name and, if there is one, the variant: 2 of Iced Tea in
        // Large ends in "Iced Tea - Large" and starts with "x2".
        QString t =
            QStringLiteral("x") + AppFormatters::quantity(item.quantity) + QStringLiteral("  ") + item.productName;
        const QString variant = variantText(item);
        if (!variant.isEmpty()) t += QStringLiteral(" - ") + variant;
        b.push_back(pad(text(t, style(11, true)), 0, 4));
    }
    if (present(sale.notes)) {
        b.push_back(_divider());
        b.push_back(text(QStringLiteral("NOTES:"), style(12, true)));
        b.push_back(text(*sale.notes, style(12)));
    }
    return b;
}

Document ReceiptPdfService::kotDocument(const TransactionBundle& bundle, const StoreSettings& settings) const {
    return singlePage(settings, _kot(bundle, settings));
}

QByteArray ReceiptPdfService::buildKotPdf(const TransactionBundle& bundle, const StoreSettings& settings) const {
    return kotDocument(bundle, settings).toPdf(QStringLiteral("Kitchen order ") + bundle.transaction.invoiceNumber);
}

// The status is a fixed text and not taken from the sale, and no payment lines are printed. Table
// and kitchen labels come ready from the caller. A sale without a customer name reads Walk-in.
Document ReceiptPdfService::temporaryBillDocument(const TransactionBundle& bundle, const QString& kitchenStatusLabel,
                                                  const StoreSettings& settings, const QString& tableLabel) const {
    const PosTransaction& sale = bundle.transaction;
    std::vector<BlockPtr> b{
        _center(QStringLiteral("TEMPORARY BILL"), true, 12),
        _center(settings.storeName, true, 9),
        _center(sale.invoiceNumber, false, 9),
        _divider(),
        _line(QStringLiteral("Table"), tableLabel),
        _line(QStringLiteral("Customer"), present(sale.customerName) ? *sale.customerName : QStringLiteral("Walk-in")),
        _line(QStringLiteral("Status"), QStringLiteral("UNPAID / BILL OUT")),
        _line(QStringLiteral("Kitchen"), kitchenStatusLabel),
        _divider()};
    // Compact and detailed together: small print that still carries the SKU.
    for (const TransactionItem& item : bundle.items) b.push_back(_receiptItem(item, true, true));
    b.push_back(_divider());
    b.push_back(_line(QStringLiteral("Total"), money(sale.grandTotal), true, 11));
    b.push_back(space(8));
    b.push_back(_center(QStringLiteral("Please proceed to cashier."), false, 9));
    return singlePage(settings, std::move(b));
}

QByteArray ReceiptPdfService::buildTemporaryBillPdf(const TransactionBundle& bundle, const QString& kitchenStatusLabel,
                                                    const StoreSettings& settings, const QString& tableLabel) const {
    return temporaryBillDocument(bundle, kitchenStatusLabel, settings, tableLabel)
        .toPdf(QStringLiteral("Temporary bill ") + bundle.transaction.invoiceNumber);
}

// Repeats the store heading of the roll receipt, so logo, font size and template settings show on
// the test print. The roll template is used even when A4 is set, so an A4 template name is treated
// as "standard".
Document ReceiptPdfService::windowsTestDocument(const StoreSettings& settings, const Clock* clock) const {
    const QString tpl = _thermalTemplate(settings.receiptTemplate);
    const bool compact = tpl == QLatin1String("compact");
    const bool premium = tpl == QLatin1String("premium");
    const double detailsSize = _storeDetailsFontSize(settings, true);
    const bool detailsBold = settings.receiptStoreDetailsFontSize.trimmed() != QLatin1String("small");
    const std::optional<QImage> logo = _loadReceiptLogo(settings);
    auto bar = [&] { return _divider(premium ? QStringLiteral("=") : QStringLiteral("-")); };
    std::vector<BlockPtr> b;
    if (!compact && logo) {
        b.push_back(_logo(*logo, settings.printerPaperSize, settings.receiptLogoSize));
        b.push_back(space(6));
    }
    if (premium) b.push_back(_divider(QStringLiteral("=")));
    b.push_back(_center(settings.storeName, true, premium ? 14 : 13));
    if (!compact && !settings.address.trimmed().isEmpty())
        b.push_back(_center(settings.address, detailsBold, detailsSize));
    if (!settings.contactNumber.trimmed().isEmpty())
        b.push_back(_center(settings.contactNumber, !compact && detailsBold, detailsSize));
    b.push_back(space(8));
    b.push_back(bar());
    b.push_back(_center(QStringLiteral("Windows printer test"), true, premium ? 11 : 9));
    b.push_back(_line(QStringLiteral("Printer path"), QStringLiteral("Windows print dialog")));
    // Paper and template are shown as stored and not as resolved, so an unknown value is visible
    // here although the page itself uses the fallback.
    b.push_back(_line(QStringLiteral("Paper"), settings.printerPaperSize));
    b.push_back(_line(QStringLiteral("Template"), settings.receiptTemplate));
    // A null clock means the system clock; a caller that passes its own controls the printed time.
    b.push_back(
        _line(QStringLiteral("Date"), AppFormatters::dateTime((clock ? *clock : Clock::system()).nowDateTime())));
    b.push_back(bar());
    b.push_back(_center(QStringLiteral("If this prints, Windows driver printing is working."), false, 9));
    return singlePage(settings, std::move(b));
}

QByteArray ReceiptPdfService::buildWindowsTestPdf(const StoreSettings& settings, const Clock* clock) const {
    return windowsTestDocument(settings, clock).toPdf(QStringLiteral("Printer test"));
}

}  // namespace qpos
