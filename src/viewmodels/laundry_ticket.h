#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "models/laundry_models.h"
#include "models/store_settings.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

class BluetoothPrinterService;
class PrintService;

// The laundry order as plain text lines for the thermal receipt printer: the
// claim stub the customer keeps while the laundry is in the shop, and the
// final receipt of a completed order. Lines are composed for 48 columns on
// 80 mm paper and 32 otherwise; the printer service styles and sends them.
namespace laundry_ticket {

// 48 when the paper size, lower-cased, contains "80"; else 32.
int receiptWidth(const QString& paperSize);
// The trimmed text preceded by half the free room; a text as wide as the
// line or wider stays as it is (never cut, never padded on the right).
QString centerText(const QString& text, int width);
// "label:" and the value right-aligned to exactly `width` characters; when
// both with one blank do not fit, "label: value" (longer than the line).
QString labelValueLine(const QString& label, const QString& value, int width);
QString moneyLine(const QString& label, double amount, int width);
// Words joined by single blanks while the line stays within `width`; a word
// longer than the line stands alone, uncut. Line breaks start new pieces,
// blank pieces give no line; nothing at all gives one empty line.
QStringList wrapText(const QString& text, int width);

// What the order's charges come to on the ticket.
struct Charges {
    double serviceAmount = 0;
    double addOnsTotal = 0;
    double orderFee = 0;
    double includedSupplies = 0;
    bool operator==(const Charges&) const = default;
};
// The service amount is the meta "service_total" above 0, else the rate of a
// fixed order, else quantity × rate. Included supplies are the priced recipe
// supplies for the order's quantity; without any, what the subtotal holds
// beyond the service, the add-ons and the fee (never below 0).
Charges chargesFor(const LaundryOrder& order, const QList<LaundryRecipeItem>& recipe,
                   const QList<LaundrySupply>& supplies);

struct Input {
    QString storeName;
    QString storeAddress;
    QString storeContact;
    LaundryOrder order;
    bool finalReceipt = false;
    int visitNumber = 0;  // 0: no visit line
    Charges charges;
    QDateTime printedAt;  // the "Date" of a stub
    // The time the order's sale was recorded (completed and paid), the
    // "Date Paid" of a receipt; none prints "-".
    std::optional<QString> paidAt;
    int width = 32;
};
// One line of the ticket before it is shaped for a paper: the store name,
// a centred heading ("CHARGES") or closing line, a label with its value, a
// wrapped text or the rule.
struct Entry {
    enum class Kind { title, heading, centred, labelValue, wrapped, rule };
    Kind kind = Kind::wrapped;
    QString text;   // the label of a labelValue entry
    QString value;  // labelValue only
    bool operator==(const Entry&) const = default;
};
QList<Entry> entries(const Input& input);
// The entries as text lines of `input.width` columns (the thermal printer's).
QStringList lines(const Input& input);
// The same entries as a document for the system print dialog: a roll as wide
// as the paper size (A4 pages for "a4" / "bond"), the logo first when given.
doc::Document document(const Input& input, const QString& paperSize, const std::optional<QImage>& logo = {});
// "laundry_claim_stub_<order number>.pdf" / "laundry_receipt_<order number>.pdf".
QString jobName(const LaundryOrder& order, bool finalReceipt);

// "Laundry receipt printed." / "Laundry claim stub printed."
QString printedMessage(bool finalReceipt);
inline const QString kPrintFailed = QStringLiteral("Unable to print. Please check printer connection.");

}  // namespace laundry_ticket

// Prints one order's stub or receipt, at most one print per order and form at
// a time (the print keys, "<order id>:stub" / "<order id>:receipt"). The
// thermal receipt printer takes it when it is connected, or connects once
// when one is configured; otherwise it goes through the system print dialog
// as a document, the way receipts print. Only with neither is the printer
// prompt asked for, and nothing prints.
class LaundryTicketPrinter {
public:
    // cancelled: the print dialog was closed without printing.
    enum class Outcome { busy, noSettings, noPrinter, printed, failed, cancelled };
    struct Dependencies {
        std::function<std::optional<StoreSettings>()> settings{};
        BluetoothPrinterService* printer = nullptr;
        // The system print dialog.
        PrintService* office = nullptr;
        // The recipe of a service and the active supplies with their costs.
        std::function<QList<LaundryRecipeItem>(const QString& serviceId)> recipe{};
        std::function<QList<LaundrySupply>()> supplies{};
        // The number of stored orders of a customer (this one included).
        std::function<int(const QString& customerId)> visitCount{};
        // The recorded time of a sale, none when it is not found.
        std::function<std::optional<QString>(const QString& saleId)> saleTime{};
        std::function<QDateTime()> now{};
        // Runs when a print starts or ends (the cards show it as busy).
        std::function<void()> changed{};
    };
    explicit LaundryTicketPrinter(Dependencies deps);

    static QString keyOf(const QString& orderId, bool finalReceipt);
    bool isPrinting(const QString& key) const { return running_.contains(key); }
    const QSet<QString>& running() const { return running_; }

    // The lines this order prints now (no printer touched); none without settings.
    std::optional<QStringList> compose(const LaundryOrder& order, bool finalReceipt) const;
    // What it prints now, before it is shaped for a paper; none without settings.
    std::optional<laundry_ticket::Input> input(const LaundryOrder& order, bool finalReceipt) const;
    // The outcome arrives once the printer answered (at once where none is asked).
    QFuture<Outcome> print(const LaundryOrder& order, bool finalReceipt);

private:
    Outcome printOnOffice(const LaundryOrder& order, bool finalReceipt, const StoreSettings& settings);

    Dependencies deps_;
    QSet<QString> running_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();  // the printer's answers end with this
};

}  // namespace qpos
