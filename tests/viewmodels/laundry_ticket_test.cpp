/*
 * Checks the printed laundry ticket from its text layout to the device that takes it. An order,
 * its charges and a few dates form an Input; lines() turns that into text for a thermal roll,
 * while entries() and document() give the same content for a page. LaundryTicketPrinter then picks
 * the way out: the thermal printer if it can be reached, otherwise the print dialog if there is
 * one, otherwise an answer that no printer is there. Fake links and a fixed clock stand in for
 * devices and time, so the texts can be compared exactly.
 */
#include <gtest/gtest.h>

#include "repositories/laundry_fixture.h"
#include "services/thermal_printer_service.h"
#include "support/escpos_decoder.h"
#include "support/fake_printing.h"
#include "utils/app_error.h"
#include "viewmodels/laundry_ticket.h"

using namespace qpos;
using namespace qpos::laundry_ticket;

namespace {

// The amounts are chosen to leave a rest: 3.5 kg × 60 = 210 for the service and 20 for the add-on
// make 230, while the subtotal is 250. The missing 20 is what the charges must report as included
// supplies.
LaundryOrder sampleOrder() {
    LaundryOrder o;
    o.id = "o1";
    o.orderNumber = "L-7";
    o.customerId = "c1";
    o.customerName = "Bea Santos";
    o.contactNumber = "09170000000";
    o.serviceName = "Wash & Fold";
    o.quantityType = "kilo";
    o.quantity = 3.5;
    o.rate = 60;
    o.subtotal = 250;
    o.total = 250;
    o.paidAmount = 250;
    o.paymentStatus = "paid";
    o.paymentMethod = "Cash";
    o.status = "completed";
    o.createdAt = "2026-03-02T08:00:00.000";
    o.completedAt = "2026-03-02T16:30:00.000";
    o.addOns = {LaundryAddOn{"Fabcon", 20, "", 1, "sachet"}};
    return o;
}

// The print time lies a day after the payment, so a ticket that shows the wrong one of the two
// dates fails its test. The visit number is left unset, and no recipe is passed to the charges.
Input inputFor(const LaundryOrder& o, bool receipt, int width) {
    Input in;
    in.storeName = "Quorvel Laundry";
    in.order = o;
    in.finalReceipt = receipt;
    in.width = width;
    in.charges = chargesFor(o, {}, {});
    in.printedAt = QDateTime(QDate(2026, 3, 3), QTime(9, 15));
    in.paidAt = "2026-03-02T16:30:05.000";
    return in;
}

}  // namespace

TEST(LaundryTicket, WidthAndLineShapes) {
    struct Width {
        const char* paper;
        int width;
    } widths[] = {{"80mm", 48}, {"80MM", 48}, {"58mm", 32}, {"", 32}, {"A4", 32}};
    // Only 80mm paper, in either case, gets 48 characters; an empty or unknown size falls back to
    // the narrow 32.
    for (const Width& w : widths) EXPECT_EQ(receiptWidth(w.paper), w.width) << w.paper;

    // The value is pushed to the right edge: 8 characters of label, 21 blanks and 3 of value make
    // 32.
    EXPECT_EQ(labelValueLine("Order #", "L-7", 32), "Order #:" + QString(21, ' ') + "L-7");
    EXPECT_EQ(labelValueLine("Order #", "L-7", 32).size(), 32);
    // When label and value do not fit, they are joined by one blank and the line runs over the
    // width (10 + 30 = 40); nothing is cut off.
    EXPECT_EQ(labelValueLine("Customer", QString(30, 'x'), 32), "Customer: " + QString(30, 'x'));
    EXPECT_EQ(labelValueLine("A", QString(29, 'x'), 32).size(), 32);  // 2 + 29 + 1 fits exactly
    // The text is trimmed first, then gets half the free space on the left, rounded down: (32 - 7)
    // / 2 = 12. No blanks follow it, and a text wider than the line stays as it is.
    EXPECT_EQ(centerText("  CHARGES ", 32), QString(12, ' ') + "CHARGES");
    EXPECT_EQ(centerText(QString(40, 'y'), 32), QString(40, 'y'));
    // The minus sign goes before the currency, not between the currency and the amount.
    EXPECT_EQ(moneyLine("Discount", -5, 32).right(9), "-PHP 5.00");

    struct Wrap {
        QString text;
        QStringList lines;
    } wraps[] = {
        {"one two three", {"one two", "three"}},
        {"aaaa bbbb cccc", {"aaaa bbbb", "cccc"}},
        {"ab " + QString(12, 'z') + " cd", {"ab", QString(12, 'z'), "cd"}},
        {"first\n\n  second  ", {"first", "second"}},
        {"   ", {""}},
    };
    // Words are filled up to 10 characters: "one two" has 7, and adding " three" would make 13. A
    // longer word stays whole on a line of its own. Empty lines inside a text vanish, but a blank
    // text still gives one empty line, so the result is never an empty list.
    for (const Wrap& w : wraps) EXPECT_EQ(wrapText(w.text, 10), w.lines) << w.text.toStdString();
}

TEST(LaundryTicket, ChargesFromMetaRecipeAndSubtotal) {
    LaundryOrder o = sampleOrder();
    // Without priced supplies the subtotal's rest beyond service and add-ons is included: 250 - 210 - 20.
    EXPECT_EQ(chargesFor(o, {}, {}), (Charges{210, 20, 0, 20}));
    o.notes = "[LaundryMeta]service_total=215.50|fee=10[/LaundryMeta]";
    // The service total and the fee come from the block in the notes, and the rest shrinks
    // accordingly: 250 - 215.50 - 20 - 10 = 4.50.
    EXPECT_EQ(chargesFor(o, {}, {}), (Charges{215.5, 20, 10, 4.5}));
    // Figures that cannot be read count as absent: the service goes back to quantity times rate,
    // 210, and the fee to 0.
    o.notes = "[LaundryMeta]service_total=abc|fee=x[/LaundryMeta]";
    o.subtotal = 100;  // less than the parts: nothing included
    EXPECT_EQ(chargesFor(o, {}, {}), (Charges{210, 20, 0, 0}));
    // With a fixed price the rate is the whole service amount, whatever the quantity: 60 and not
    // 210.
    o.quantityType = "fixed";
    EXPECT_EQ(chargesFor(o, {}, {}).serviceAmount, 60);

    LaundryRecipeItem perKilo;
    perKilo.supplyId = "det";
    perKilo.quantityPerUnit = 10;
    perKilo.usageBasis = "per_kilo";
    LaundryRecipeItem perOrder = perKilo;
    perOrder.supplyId = "bag";
    perOrder.quantityPerUnit = 1;
    perOrder.usageBasis = "per_order";
    perOrder.stage = "ready";
    // The last value is the cost per unit, the only figure of the supply that enters the sum
    // below.
    LaundrySupply det{"det", "Detergent", "ml", 0, 0, true, 0.05};
    LaundrySupply bag{"bag", "Bag", "pcs", 0, 0, true, 3};
    LaundrySupply free{"free", "Free", "pcs", 0, 0, true, 0};
    // A supply without a cost adds nothing, and it must not push the calculation back to the rest
    // of the subtotal.
    LaundryRecipeItem unpriced = perOrder;
    unpriced.supplyId = "free";
    o.quantityType = "kilo";
    // 10 ml × 4 kg (3.5 rounded up) × 0.05 + 1 bag × 3.
    EXPECT_DOUBLE_EQ(chargesFor(o, {perKilo, perOrder, unpriced}, {det, bag, free}).includedSupplies, 5);
}

TEST(LaundryTicket, ReceiptAndStubLines) {
    const LaundryOrder o = sampleOrder();
    const QStringList receipt = lines(inputFor(o, true, 32));
    const QString rule(32, '-');
    EXPECT_EQ(receipt.first(), QString(8, ' ') + "Quorvel Laundry");
    EXPECT_TRUE(receipt.contains(QString(5, ' ') + "LAUNDRY FINAL RECEIPT"));
    EXPECT_TRUE(receipt.contains(labelValueLine("Date Paid", "Mar 02, 2026 04:30 PM", 32)));
    EXPECT_TRUE(receipt.contains(labelValueLine("Completed", "Mar 02, 2026 04:30 PM", 32)));
    // A name is printed after its label with one blank and is not pushed to the right edge.
    EXPECT_TRUE(receipt.contains("Customer: Bea Santos"));
    EXPECT_TRUE(receipt.contains(labelValueLine("Quantity", "3.5 kg", 32)));
    EXPECT_TRUE(receipt.contains(labelValueLine("Status", "Completed", 32)));
    // The add-on with its price has 33 characters, one more than the line holds, so the amount
    // wraps to the next line.
    const qsizetype addOn = receipt.indexOf("Add-on: Fabcon 1 sachet PHP");
    ASSERT_GE(addOn, 0);
    EXPECT_EQ(receipt.value(addOn + 1), "20.00");
    EXPECT_TRUE(receipt.contains(moneyLine("Included Supplies", 20, 32)));
    EXPECT_TRUE(receipt.contains(labelValueLine("Payment", "Paid / Cash", 32)));
    EXPECT_TRUE(receipt.contains(moneyLine("Balance", 0, 32)));
    EXPECT_TRUE(receipt.contains(centerText("Thank you for choosing us.", 32)));
    EXPECT_FALSE(receipt.contains(labelValueLine("Laundry Visit No.", "0", 32)));
    EXPECT_EQ(receipt.last(), rule);
    // Customer and add-on lines are left out of the check because they hold free text; the
    // remaining lines must fit the paper.
    for (const QString& line : receipt)
        if (!line.startsWith("Customer") && !line.startsWith("Add-on"))
            EXPECT_LE(line.size(), 32) << line.toStdString();

    // The claim stub is for an order still in work. The stored status "received" is shown as
    // "New", and the pickup is printed as a day without a time.
    LaundryOrder washing = o;
    washing.status = "received";
    washing.pickupAt = "2026-03-04T10:00:00.000";
    Input stubIn = inputFor(washing, false, 48);
    stubIn.visitNumber = 3;
    const QStringList stub = lines(stubIn);
    EXPECT_TRUE(stub.contains(centerText("LAUNDRY CLAIM STUB", 48)));
    // The stub carries the time of printing, since there may be no payment to date it by.
    EXPECT_TRUE(stub.contains(labelValueLine("Date", "Mar 03, 2026 09:15 AM", 48)));
    EXPECT_TRUE(stub.contains(labelValueLine("Pickup", "Mar 04, 2026", 48)));
    EXPECT_TRUE(stub.contains(labelValueLine("Status", "New", 48)));
    EXPECT_TRUE(stub.contains(labelValueLine("Laundry Visit No.", "3", 48)));
    EXPECT_TRUE(stub.contains(centerText("when claiming your laundry.", 48)));
    // The stub must not show amounts or dates that belong to the receipt, even though this order
    // carries them.
    for (const QString& line : stub) {
        EXPECT_FALSE(line.startsWith("Completed:")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("Total:") || line.startsWith("Paid:") || line.startsWith("Balance:"))
            << line.toStdString();
        EXPECT_FALSE(line.startsWith("Date Paid"));
    }

    // A receipt whose sale is not found prints no date of payment; a word
    // longer than the line prints whole on its own line.
    Input noSale = inputFor(o, true, 32);
    noSale.paidAt.reset();
    noSale.order.notes = "Notes go " + QString(40, 'w') + " end";
    const QStringList r2 = lines(noSale);
    EXPECT_TRUE(r2.contains(labelValueLine("Date Paid", "-", 32)));
    // The note begins beside its label; the 40-character word then takes a full line and the last
    // word moves to the next.
    const qsizetype at = r2.indexOf("Notes: Notes go");
    ASSERT_GE(at, 0);
    EXPECT_EQ(r2.value(at + 1), QString(40, 'w'));
    EXPECT_EQ(r2.value(at + 2), "end");
}

namespace {

// Adds a store with a narrow Bluetooth printer and a fake link to the laundry fixture; one service
// is ready to order.
struct PrintRig : test::LaundryFixture {
    PrintRig() {
        settings.storeName = "Quorvel Laundry";
        settings.printerConnectionType = "bluetooth";
        settings.printerMacAddress = "AA:BB:CC:DD:EE:FF";
        settings.printerPaperSize = "58mm";
        service = addService("s1");
    }
    // The functions read the rig when they are called, so a test can change the settings after the
    // printer has been built. They hold the address of the rig, which therefore has to outlive the
    // printer. The clock is set a week after the sale, so a payment dated by the print time would
    // show.
    LaundryTicketPrinter::Dependencies deps() {
        LaundryTicketPrinter::Dependencies d;
        d.settings = [this] { return std::optional<StoreSettings>(settings); };
        d.printer = &printer;
        d.visitCount = [this](const QString& id) { return laundry->customerOrderCount(id); };
        d.saleTime = [this](const QString& id) { return laundry->saleRecordedAt(id); };
        d.now = [] { return QDateTime(QDate(2026, 3, 9), QTime(12, 0)); };
        return d;
    }
    StoreSettings settings;
    test::FakePrinterLink link;
    BluetoothPrinterService printer{{link}};
    LaundryService service;
};

}  // namespace

TEST(LaundryTicketPrinter, PrintsOnceAndDatesThePaymentByItsSale) {
    PrintRig rig;
    LaundryOrder paid = rig.order(rig.service, 2, 100, 100);
    // Only one order exists at this point, so the update needs no condition; the one for L-2 does.
    rig.sql().exec("UPDATE laundry_orders SET customer_id = 'c1'");
    rig.order(rig.service, 1, 50, 0, "L-2");
    rig.sql().exec("UPDATE laundry_orders SET customer_id = 'c1' WHERE order_number = 'L-2'");
    ASSERT_EQ(rig.moveTo(paid.id, "completed"), std::nullopt);
    // Completing the order changes the stored row and links it to a sale, so the local copy has to
    // be read again.
    paid = *rig.laundry->getOrder(paid.id);
    ASSERT_TRUE(paid.salesTransactionId.has_value());
    // The sale gets a time found nowhere else in the order, which proves that "Date Paid" comes
    // from the sale.
    rig.sql().exec("UPDATE transactions SET created_at = '2026-03-02T11:45:00.000'");
    EXPECT_EQ(rig.laundry->customerOrderCount("c1"), 2);
    // A blank customer id belongs to nobody and must not count the orders without a customer.
    EXPECT_EQ(rig.laundry->customerOrderCount(" "), 0);

    int changes = 0;
    LaundryTicketPrinter::Dependencies d = rig.deps();
    // The callback must call the printer that is built from these very dependencies, so it goes
    // through a pointer that is filled in before the first print.
    LaundryTicketPrinter* self = nullptr;
    QList<LaundryTicketPrinter::Outcome> nested;
    d.changed = [&] {
        ++changes;
        // A second tap while the first print runs is ignored.
        if (changes == 1) nested << self->print(paid, true).result();
    };
    LaundryTicketPrinter printer(d);
    self = &printer;

    // Not connected and none connects: nothing prints.
    rig.link.nextConnect = LinkConnectOutcome::failed("refused");
    EXPECT_EQ(printer.print(paid, true).result(), LaundryTicketPrinter::Outcome::noPrinter);
    EXPECT_TRUE(rig.link.writes.isEmpty());
    // Exactly one nested call was made, and it was turned away as busy while the outer one was
    // still running.
    EXPECT_EQ(nested, QList<LaundryTicketPrinter::Outcome>{LaundryTicketPrinter::Outcome::busy});

    rig.link.nextConnect = LinkConnectOutcome::connected();
    EXPECT_EQ(printer.print(paid, true).result(), LaundryTicketPrinter::Outcome::printed);
    ASSERT_EQ(rig.link.writes.size(), 1);
    // The key joins the order and the kind of ticket, and it must be free again once the print is
    // over, or the button would stay blocked.
    EXPECT_FALSE(printer.isPrinting(LaundryTicketPrinter::keyOf(paid.id, true)));
    // The bytes sent to the printer are decoded back to text, so this covers the whole way and not
    // only the layout.
    const QStringList printed = test::decodeEscPos(rig.link.writes.first()).texts();
    const QString paidLine = laundry_ticket::labelValueLine("Date Paid", "Mar 02, 2026 11:45 AM", 32);
    EXPECT_TRUE(printed.contains(paidLine)) << printed.join('|').toStdString();
    EXPECT_TRUE(printed.contains(laundry_ticket::labelValueLine("Laundry Visit No.", "2", 32)));

    rig.link.writeSucceeds = false;
    EXPECT_EQ(printer.print(paid, false).result(), LaundryTicketPrinter::Outcome::failed);
    EXPECT_EQ(laundry_ticket::printedMessage(false), "Laundry claim stub printed.");
    EXPECT_EQ(laundry_ticket::printedMessage(true), "Laundry receipt printed.");

    LaundryTicketPrinter::Dependencies none = rig.deps();
    none.settings = [] { return std::optional<StoreSettings>(); };
    EXPECT_EQ(LaundryTicketPrinter(none).print(paid, false).result(), LaundryTicketPrinter::Outcome::noSettings);
}

// Without a thermal printer it can reach, the stub and the receipt go through
// the system print dialog as a document, the way receipts print; the printer
// prompt is left for a terminal with neither.
TEST(LaundryTicketPrinter, WithoutAReachableThermalPrinterItGoesThroughThePrintDialog) {
    PrintRig rig;
    const LaundryOrder o = rig.order(rig.service, 2, 100, 0);
    test::FakePrintService office;
    LaundryTicketPrinter::Dependencies d = rig.deps();
    d.office = &office;
    LaundryTicketPrinter printer(d);
    using Outcome = LaundryTicketPrinter::Outcome;

    // No thermal printer set up ("System Printer Mode").
    rig.settings.printerMacAddress.clear();
    // Without an address the printer must not even try to connect, as the empty list of connection
    // attempts shows.
    EXPECT_EQ(printer.print(o, false).result(), Outcome::printed);
    EXPECT_EQ(office.jobNames, QStringList{"laundry_claim_stub_L-00000001.pdf"});
    EXPECT_EQ(office.pageCounts, QList<int>{1});
    EXPECT_TRUE(rig.link.connectAddresses.isEmpty());
    // One set up that does not connect.
    rig.settings.printerMacAddress = "AA:BB:CC:DD:EE:FF";
    rig.link.nextConnect = LinkConnectOutcome::failed("refused");
    EXPECT_EQ(printer.print(o, false).result(), Outcome::printed);
    EXPECT_EQ(office.jobNames.size(), 2);
    EXPECT_TRUE(rig.link.writes.isEmpty());
    // The dialog closed without printing, and a document that cannot be built.
    office.answer = false;
    EXPECT_EQ(printer.print(o, false).result(), Outcome::cancelled);
    office.answer = true;
    office.whilePrinting = [] { throw AppError::plain(QStringLiteral("no paper")); };
    EXPECT_EQ(printer.print(o, false).result(), Outcome::failed);
    // The key is released after a failure too, so the user can try again.
    EXPECT_FALSE(printer.isPrinting(LaundryTicketPrinter::keyOf(o.id, false)));
    office.whilePrinting = nullptr;
    // A connected thermal printer still takes it.
    rig.link.nextConnect = LinkConnectOutcome::connected();
    EXPECT_EQ(printer.print(o, false).result(), Outcome::printed);
    EXPECT_EQ(rig.link.writes.size(), 1);
    // Four jobs reached the dialog: two printed, one cancelled and one failed. The thermal print
    // adds none.
    EXPECT_EQ(office.jobNames.size(), 4);
    // Neither: the printer prompt.
    rig.link.connected = false;
    // The last print left the link connected, so it was cut first; otherwise the ticket would go
    // out there and the prompt would not be reached.
    rig.link.nextConnect = LinkConnectOutcome::failed("refused");
    d.office = nullptr;
    EXPECT_EQ(LaundryTicketPrinter(d).print(o, false).result(), Outcome::noPrinter);
}

// The document carries the same entries as the thermal lines, on a roll as
// wide as the paper size, or on A4.
TEST(LaundryTicket, TheDocumentIsTheTicketOnItsPaper) {
    const Input in = inputFor(sampleOrder(), true, 32);
    const QList<Entry> all = entries(in);
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first(), (Entry{Entry::Kind::title, "Quorvel Laundry", {}}));
    EXPECT_TRUE(all.contains(Entry{Entry::Kind::heading, "LAUNDRY FINAL RECEIPT", {}}));
    EXPECT_TRUE(all.contains(Entry{Entry::Kind::labelValue, "Payment", "Paid / Cash"}));
    // Widths are in points, 72 to the inch: 58 mm / 25.4 × 72 = 164.41. The paper name is accepted
    // in lower case as well.
    const struct {
        const char* paper;
        double width;
    } papers[] = {{"58mm", 164.41}, {"80mm", 226.77}, {"a4", 595.28}};
    for (const auto& p : papers) {
        SCOPED_TRACE(p.paper);
        const doc::Document d = document(in, QString::fromLatin1(p.paper));
        // The page count has to stop the test here, because taking the first page of an empty
        // document is not allowed.
        ASSERT_GE(d.pageCount(), 1);
        EXPECT_NEAR(d.pages().front().size.width(), p.width, 0.01);
    }
    EXPECT_EQ(jobName(sampleOrder(), true), "laundry_receipt_L-7.pdf");
    EXPECT_EQ(jobName(sampleOrder(), false), "laundry_claim_stub_L-7.pdf");
}
