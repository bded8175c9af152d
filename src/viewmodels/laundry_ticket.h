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

namespace qpos {

class BluetoothPrinterService;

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
QStringList lines(const Input& input);

// "Laundry receipt printed." / "Laundry claim stub printed."
QString printedMessage(bool finalReceipt);
inline const QString kPrintFailed = QStringLiteral("Unable to print. Please check printer connection.");

}  // namespace laundry_ticket

// Prints one order's stub or receipt, at most one print per order and form at
// a time (the print keys, "<order id>:stub" / "<order id>:receipt"). A
// printer that is not connected is connected once when one is configured;
// without a connection the printer prompt is asked for and nothing prints.
class LaundryTicketPrinter {
public:
    enum class Outcome { busy, noSettings, noPrinter, printed, failed };
    struct Dependencies {
        std::function<std::optional<StoreSettings>()> settings{};
        BluetoothPrinterService* printer = nullptr;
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
    // The outcome arrives once the printer answered (at once where none is asked).
    QFuture<Outcome> print(const LaundryOrder& order, bool finalReceipt);

private:
    Dependencies deps_;
    QSet<QString> running_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();  // the printer's answers end with this
};

}  // namespace qpos
