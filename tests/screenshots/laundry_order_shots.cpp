/*
 * Renders the laundry order dialogs over a real laundry screen and writes each state as a PNG.
 * OrderShop seeds its data in the constructor, and one OrderShop serves both window sizes. Each
 * size gets a new host and screen; panels are then opened on that host, filled through their own
 * fields, grabbed and rejected. A grab takes the whole host, so a panel left open would show up in
 * the next picture. The details, payment and text message views read the stored showcase order,
 * which is why the seeding must be finished before the first panel opens.
 */
#include "laundry_order_shots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "presentation/screens/laundry/laundry_customer_picker.h"
#include "presentation/screens/laundry/laundry_order_details.h"
#include "presentation/screens/laundry/laundry_order_dialog.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "presentation/screens/laundry/laundry_sms_sheets.h"
#include "repositories/laundry_fixture.h"
#include "shot_support.h"
#include "support/customer_fixture.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "viewmodels/laundry_order_form.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// What the event loop does before the next frame: widgets a rebuild let go
// are deleted, layouts settle.
void settleOrderShot() {
    // One pass is not enough, because deleting a widget or laying one out can post further events.
    // Four passes let such follow-up work run before the grab.
    for (int i = 0; i < 4; ++i) {
        // processEvents() alone can leave deleteLater() requests waiting when no event loop is
        // running, so they are sent explicitly. Without this, widgets already replaced could still
        // be painted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Settles first, so that a field changed just before the call is already painted. The file name
// comes from the base, the size and the suffix together, which keeps the two sizes from
// overwriting each other.
void saveOrderShot(QWidget& w, const QString& folder, const char* base, QSize size, const QString& suffix) {
    settleOrderShot();
    w.grab().save(QDir(folder).filePath(shots::sized(base, size, suffix) + QStringLiteral(".png")));
}

void closeOrderPanels(QWidget& host) {
    // The newest first: a picker closes before the dialog it belongs to.
    QList<ModalPanel*> panels = host.findChildren<ModalPanel*>();
    // isClosed() is asked again for each panel, since rejecting one may already have closed
    // another in the list.
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if (!(*it)->isClosed()) (*it)->reject();
    // The closed panels have to be gone before the next one opens, as later lookups search the
    // host by type and could find an old one.
    settleOrderShot();
    AppMessenger::reset();
    // The reset comes first and the host is attached again after it, so the next view starts with
    // the messenger on this window.
    AppMessenger::attachHost(&host);
}

// Picks an entry by its stored data and not by its label, so the shots don't depend on wording. A
// value that isn't in the box leaves the selection alone; passing the -1 from findData() on would
// clear it.
void chooseData(QComboBox* box, const QString& value) {
    const int index = box->findData(value);
    if (index >= 0) box->setCurrentIndex(index);
}

// A laundry shop a few months into the year: three services (the kilo one
// with its recipe), the supplies, ten customers with their history of
// orders (one customer's earlier orders were never linked to the record) and
// the morning's orders on the board. Ana, a laundry cashier, is signed in.
struct OrderShop : test::LaundryFixture {
    // The order of the steps matters: services before the orders that use them, customers and past
    // orders before loadCustomers(), and vm.load() before the showcase order, whose form is set up
    // from the view models.
    OrderShop() {
        clerk.id = "u-ana";
        clerk.name = "Ana";
        clerk.role = "laundry_cashier";
        customers.signInAs(QStringLiteral("laundry_cashier"));
        row("laundry_services", {{"id", "wash"},
                                 {"name", "Wash, Dry & Fold"},
                                 {"price", 60},
                                 {"pricing_type", "per_kilo"},
                                 {"turnaround_hours", 24}});
        row("laundry_services", {{"id", "comforter"},
                                 {"name", "Comforter / Blanket"},
                                 {"price", 250},
                                 {"pricing_type", "fixed"},
                                 {"turnaround_hours", 48}});
        row("laundry_services", {{"id", "press"},
                                 {"name", "Iron / Press"},
                                 {"price", 25},
                                 {"pricing_type", "per_piece"},
                                 {"turnaround_hours", 6}});
        addSupply("det", "Liquid Detergent", "ml", 18000, 0.35);
        addSupply("fab", "Fabric Conditioner", "ml", 9000, 0.4);
        addSupply("bag", "Plastic Bag", "pcs", 300, 2);
        addSupply("hang", "Hanger", "pcs", 120, 8);
        addRecipe("r-det", "wash", "det", 25, "per_kilo", "washing");
        addRecipe("r-fab", "wash", "fab", 15, "per_kilo", "washing");
        addRecipe("r-bag", "wash", "bag", 1, "per_order", "ready");

        struct Person {
            const char* id;
            const char* name;
            const char* mobile;
            int visits;
        };
        const Person people[] = {
            {"c-bea", "Bea Santos", "+639171234501", 6},
            {"c-carlo", "Carlo Reyes", "+639181112233", 3},
            {"c-dina", "Dina Cruz", "+639209876543", 1},
            {"c-eli", "Eli Mendoza", "", 0},
            {"c-fe", "Fe Lim", "+639175550101", 12},
            {"c-gio", "Gio Tan", "+639998887766", 2},
            {"c-hana", "Hana Uy", "+639053334444", 0},
            {"c-lorna", "Lorna Santos", "+639271112222", 4},
            {"c-marco", "Marco Santos", "+639351234567", 1},
            {"c-nena", "Aling Nena Santos-Villanueva", "+639163216549", 8},
        };
        // Read back from the table once, so the past orders use the same price as the stored
        // service.
        const LaundryService wash = service("wash");
        int n = 0;
        for (const Person& p : people) {
            customers.addCustomer({.id = QString::fromLatin1(p.id),
                                   .name = QString::fromLatin1(p.name),
                                   .mobile = QString::fromLatin1(p.mobile)});
            // n runs on across customers while i restarts for each, which spreads the dates. Bea's
            // first three orders lie 3 + 0 + 0 = 3, 3 + 4 + 11 = 18 and 3 + 8 + 22 = 33 days back.
            // Customers with 0 visits get a record but no linked order.
            for (int i = 0; i < p.visits; ++i) history(wash, p.id, p.name, p.mobile, 3 + (n++ % 9) * 4 + i * 11);
        }
        // Eli's orders were taken by name only, before the record existed.
        history(wash, "", "Eli Mendoza", "09171110000", 9);
        history(wash, "", "Eli Mendoza", "09171110000", 40);
        customers.viewModel.loadCustomers();

        // The morning's board.
        open(wash, "c-carlo", "Carlo Reyes", "+639181112233", 5.2, "washing");
        // The three board orders stand at different stages: one washing, one ready and one still
        // new.
        open(wash, "c-fe", "Fe Lim", "+639175550101", 7, "ready");
        open(service("comforter"), "c-gio", "Gio Tan", "+639998887766", 1, "new");
        vm.load();
        // Kept in the member because the text message rows below copy its id, number, name and
        // phone, and the render function opens it later.
        showcase = takeShowcaseOrder();
        // The texts the shop's phone sent about it before the terminal took over.
        for (const auto& [id, type, status, at] : {std::tuple{"sms-1", "created", "sent", "2026-03-02T08:41:00.000"},
                                                   std::tuple{"sms-2", "payment", "failed", "2026-03-02T09:05:00.000"}})
            row("laundry_sms_logs", {{"id", id},
                                     {"laundry_order_id", showcase.id},
                                     {"order_no", showcase.orderNumber},
                                     {"customer_name", showcase.customerName},
                                     {"phone_number", showcase.contactNumber},
                                     {"message_type", type},
                                     {"message_body", "Hi Bea Santos"},
                                     {"selected_sim", "default"},
                                     {"status", status},
                                     {"error_message", ""},
                                     {"sent_by", ""},
                                     {"sent_at", at}});
    }

    // The id must belong to a service already inserted, because the first row is taken without
    // asking whether there is one.
    LaundryService service(const QString& id) {
        return LaundryService::fromMap(sql().select("SELECT * FROM laundry_services WHERE id = ?", {id}).first());
    }

    // Stores one finished, fully paid order. An empty customerId gives an order that carries a
    // name and number but no link to a customer record.
    void history(const LaundryService& s, const char* customerId, const char* name, const char* mobile, int daysBack) {
        // The extra 617 seconds per day back vary the time of day. For daysBack = 3 the base is 26
        // February 10:00, plus 1851 seconds, giving 10:30:51. From 82 days on the extra time
        // passes midnight, so the date is one day later than the plain subtraction.
        const QDateTime at = QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addDays(-daysBack).addSecs(daysBack * 617);
        LaundryOrder o;
        // The counter goes up before it is used, so the first order is L-20000001. open() draws on
        // the same counter, which keeps the numbers distinct.
        o.orderNumber = QStringLiteral("L-%1").arg(20000000 + ++made);
        o.customerId = QString::fromLatin1(customerId);
        o.customerName = QString::fromLatin1(name);
        o.contactNumber = QString::fromLatin1(mobile);
        o.quantityType = QStringLiteral("kilo");
        // made was already raised above, so the first order has 4 + 1 = 5 kilos and, at 60 a kilo,
        // a total of 300. The weights run from 4 to 8 kilos.
        o.quantity = o.kilos = 4 + made % 5;
        o.rate = s.price;
        o.subtotal = o.total = o.quantity * s.price;
        o.paidAmount = o.total;
        o.paymentStatus = QStringLiteral("paid");
        o.paymentMethod = QStringLiteral("Cash");
        o.status = QStringLiteral("completed");
        o.createdAt = isoTimestamp(at);
        o.completedAt = isoTimestamp(at.addDays(1));
        laundry->createOrder(o, s);
    }

    // Stores an unpaid order of the morning as new, then moves it forward until it reaches the
    // given status. That status should be new or one of the four stages in the loop; another value
    // would run through to ready.
    void open(const LaundryService& s, const char* customerId, const char* name, const char* mobile, double quantity,
              const char* status) {
        LaundryOrder o;
        o.orderNumber = QStringLiteral("L-%1").arg(20000000 + ++made);
        o.customerId = QString::fromLatin1(customerId);
        o.customerName = QString::fromLatin1(name);
        o.contactNumber = QString::fromLatin1(mobile);
        o.quantity = quantity;
        // Anything that isn't fixed counts as kilos here, which fits the callers: they pass the
        // per-kilo wash and the fixed-price comforter.
        o.quantityType = s.pricingType == QLatin1String("fixed") ? QStringLiteral("fixed") : QStringLiteral("kilo");
        o.rate = s.price;
        // A fixed service costs its price whatever the quantity, so the comforter is 250. Carlo's
        // wash is 5.2 * 60 = 312.
        o.subtotal = o.total = s.pricingType == QLatin1String("fixed") ? s.price : quantity * s.price;
        o.paymentStatus = QStringLiteral("unpaid");
        o.paymentMethod = QStringLiteral("Pay Later");
        o.status = QStringLiteral("new");
        // The minute stays between 10 and 49, so it has two digits without padding. The 39 past
        // orders come first, so the board orders have made = 40, 41 and 42 and times 07:10, 07:11
        // and 07:12.
        o.createdAt = QStringLiteral("2026-03-02T07:%1:00.000").arg(10 + made % 40);
        o.pickupAt = QStringLiteral("2026-03-03T17:00:00.000");
        const LaundryOrder stored = laundry->createOrder(o, s);
        for (const char* stage : {"washing", "drying", "folding", "ready"}) {
            // A new order leaves before the first update. For washing the loop stops after one
            // update, for ready after four.
            if (QString::fromLatin1(status) == QLatin1String("new")) break;
            laundry->updateOrderStatus(stored.id, stage, ana);
            if (QString::fromLatin1(status) == QLatin1String(stage)) break;
        }
    }

    // Bea's delivery order, taken through the order dialog's rules: 6.5 kilos,
    // two add-ons, a fee, a discount and a part payment by GCash.
    LaundryOrder takeShowcaseOrder() {
        LaundryOrderForm::Setup setup;
        // The form works from what the view models hold at this moment, so both must have been
        // loaded by now.
        setup.services = vm.services();
        setup.supplies = vm.supplies();
        setup.sms = vm.smsSettings();
        setup.paymentMethods = {QStringLiteral("Cash"), QStringLiteral("GCash"), QStringLiteral("Maya")};
        setup.customers = LaundryCustomerSearch(customers.viewModel.allCustomers());
        setup.history = vm.customerHistory();
        // Taken from the fake clock, 2 March 2026 at 09:30, which makes the schedule day set below
        // the next day on whatever date the shots are run.
        setup.now = clock.nowDateTime();
        LaundryOrderForm form(setup);
        form.chooseService(QStringLiteral("wash"));
        // The recipe is fetched from the view model and handed over under the service's id, as the
        // setup above doesn't carry it.
        form.setRecipe(QStringLiteral("wash"), vm.getRecipe(QStringLiteral("wash")));
        for (const Customer& c : customers.viewModel.allCustomers())
            if (c.id == QLatin1String("c-bea")) form.linkCustomer(c);
        form.setQuantityText(QStringLiteral("6.5"));
        form.setOrderType(QStringLiteral("delivery"));
        form.setAddressText(QStringLiteral("Blk 4 Lot 12, Purok 2, San Isidro, Cainta"));
        form.setFeeText(QStringLiteral("50"));
        form.setDeliveryNoteText(QStringLiteral("Call at the gate"));
        form.setScheduleDay(QDate(2026, 3, 3));
        // The type is set before the fields that belong to it, and addAddOn() closes each entry
        // before the next type is chosen.
        form.setAddOnType(QStringLiteral("supply"));
        form.chooseSupply(QStringLiteral("hang"));
        form.setAddOnQuantityText(QStringLiteral("5"));
        form.addAddOn();
        form.setAddOnType(QStringLiteral("manual"));
        form.setAddOnNameText(QStringLiteral("Stain treatment"));
        form.setAddOnPriceText(QStringLiteral("45"));
        form.addAddOn();
        form.setDiscountText(QStringLiteral("20"));
        form.setNotesText(QStringLiteral("Separate the whites. Hang the barong."));
        form.setPaymentOption(QStringLiteral("pay_now"));
        form.setPaidText(QStringLiteral("300"));
        form.setPaymentMethod(QStringLiteral("GCash"));
        const LaundryOrderSaveOutcome out = saveLaundryOrder(form, {vm, &customers.viewModel, &clock, {}});
        // If the save gives no order, an empty one is returned and the seeding goes on with blank
        // order details.
        return out.order.value_or(LaundryOrder{});
    }

    test::DrawerUser clerk;
    // Holds the address of clerk, so clerk is declared above it: members are built from top to
    // bottom and destroyed in reverse.
    LaundryViewModel vm{*laundry, &clerk};
    test::CustomerFixture customers;
    // A fixed time keeps the form's dates the same from run to run.
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 30))};
    LaundryOrder showcase;
    // Number of orders made by history() and open(); it drives their order numbers, weights and
    // minutes.
    int made = 0;
};

}  // namespace

// The shop is built once and outlives both hosts, since the screen and the dialogs hold pointers
// into it. The dialogs are rejected at the end of each step, so the second size starts from the
// same seeded orders.
void renderLaundryOrderShots(const QString& folder, const QString& suffix) {
    OrderShop shop;
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        QWidget host;
        host.setObjectName(QStringLiteral("laundryOrderShotHost"));
        // Lets the host paint a background set by a style sheet, so the area around the screen
        // isn't left bare.
        host.setAttribute(Qt::WA_StyledBackground, true);
        host.resize(size);
        AppMessenger::attachHost(&host);
        LaundryScreen::Dependencies deps;
        deps.laundry = &shop.vm;
        deps.clock = &shop.clock;
        auto* screen = new LaundryScreen(std::move(deps), &host);
        screen->resize(size);
        host.show();
        settleOrderShot();
        // Loaded after the host is shown and settled, so the content is laid out at the final
        // size.
        screen->reload();
        settleOrderShot();

        LaundryOrderScreenContext context;
        context.laundry = &shop.vm;
        context.customers = &shop.customers.viewModel;
        context.clock = &shop.clock;

        // A new order: the name typed, three suggestions.
        ModalPanel* panel = showLaundryOrderDialog(&host, context);
        auto* dialog = panel->findChild<LaundryOrderDialog*>();
        dialog->nameField()->setText(QStringLiteral("Santos"));
        saveOrderShot(host, folder, "laundry-order", size, suffix);

        // The customer picker over it: everyone, a search, nobody found.
        dialog->openCustomerPicker();
        auto* picker = host.findChild<LaundryCustomerPicker*>();
        // Cleared explicitly, because the name field behind the picker still holds Santos and this
        // picture is meant to list everyone.
        picker->setSearchText(QString());
        saveOrderShot(host, folder, "laundry-picker", size, suffix);
        // Typed in lower case; four seeded names contain it: Bea, Lorna, Marco and Aling Nena.
        picker->setSearchText(QStringLiteral("santos"));
        saveOrderShot(host, folder, "laundry-picker-search", size, suffix);
        // No seeded customer has this name, which brings up the empty state.
        picker->setSearchText(QStringLiteral("Rosario"));
        saveOrderShot(host, folder, "laundry-picker-empty", size, suffix);
        closeOrderPanels(host);

        // "Save" with nothing typed: the field errors.
        panel = showLaundryOrderDialog(&host, context);
        dialog = panel->findChild<LaundryOrderDialog*>();
        // Emptied by hand, so the error doesn't depend on the quantity a new dialog starts with.
        dialog->quantityField()->setText(QString());
        dialog->saveButton()->click();
        saveOrderShot(host, folder, "laundry-order-errors", size, suffix);
        closeOrderPanels(host);

        // A delivery order for a returning customer, paid in part.
        panel = showLaundryOrderDialog(&host, context);
        dialog = panel->findChild<LaundryOrderDialog*>();
        dialog->nameField()->setText(QStringLiteral("Bea"));
        // Bea is part of just one seeded name, so index 0 is Bea Santos. The name has to be typed
        // first, as it is what produces the suggestions.
        dialog->chooseSuggestion(0);
        // From here the dialog gets the same values as the form in takeShowcaseOrder(); a change
        // to one should be made in the other to keep the pictures consistent.
        chooseData(dialog->serviceBox(), QStringLiteral("wash"));
        dialog->quantityField()->setText(QStringLiteral("6.5"));
        chooseData(dialog->paymentOptionBox(), QStringLiteral("pay_now"));
        dialog->paidField()->setText(QStringLiteral("300"));
        chooseData(dialog->methodBox(), QStringLiteral("GCash"));
        chooseData(dialog->orderTypeBox(), QStringLiteral("delivery"));
        // The day is set on the form directly, while the values around it go in through widgets.
        dialog->form().setScheduleDay(QDate(2026, 3, 3));
        dialog->addressField()->setText(QStringLiteral("Blk 4 Lot 12, Purok 2, San Isidro, Cainta"));
        dialog->feeField()->setText(QStringLiteral("50"));
        dialog->findChild<AppTextField*>(QStringLiteral("laundryOrderDeliveryNoteField"))
            ->setText(QStringLiteral("Call at the gate"));
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("laundryOrderScroll"));
        // The delivery choice changes the layout, and the position read on the next line is right
        // only once that has settled.
        settleOrderShot();
        // Scrolls until the order type box sits 60 pixels below the top edge: a box at y = 500
        // gives the value 440. A result below zero is held at the scroll bar's minimum.
        scroll->verticalScrollBar()->setValue(dialog->orderTypeBox()->mapTo(scroll->widget(), QPoint()).y() - 60);
        saveOrderShot(host, folder, "laundry-order-delivery", size, suffix);

        // More Options: two add-ons, a discount and notes; the summary.
        dialog->findChild<AppButton*>(QStringLiteral("laundryOrderMoreOptions"))->click();
        chooseData(dialog->addOnTypeBox(), QStringLiteral("supply"));
        chooseData(dialog->supplyBox(), QStringLiteral("hang"));
        dialog->addOnQuantityField()->setText(QStringLiteral("5"));
        dialog->addAddOnButton()->click();
        chooseData(dialog->addOnTypeBox(), QStringLiteral("manual"));
        dialog->addOnNameField()->setText(QStringLiteral("Stain treatment"));
        dialog->addOnPriceField()->setText(QStringLiteral("45"));
        dialog->addAddOnButton()->click();
        dialog->discountField()->setText(QStringLiteral("20"));
        dialog->notesField()->setText(QStringLiteral("Separate the whites. Hang the barong."));
        // The added rows make the content taller, and the scroll bar's maximum follows only after
        // the layout. Without this the scroll could stop short of the summary.
        settleOrderShot();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        saveOrderShot(host, folder, "laundry-order-summary", size, suffix);
        closeOrderPanels(host);

        // The stored order: its details, a payment, a text message.
        showLaundryOrderDetails(&host, context, shop.showcase);
        saveOrderShot(host, folder, "laundry-details", size, suffix);
        closeOrderPanels(host);

        panel = showLaundrySettlePayment(&host, context, shop.showcase);
        auto* payment = panel->findChild<LaundrySettlePaymentDialog*>();
        chooseData(payment->methodBox(), QStringLiteral("GCash"));
        // Typed but not submitted; the panel is rejected after the picture, so the showcase order
        // keeps its balance for the next size.
        payment->amountField()->setText(QStringLiteral("200"));
        payment->referenceField()->setText(QStringLiteral("1029 384 756"));
        saveOrderShot(host, folder, "laundry-payment", size, suffix);
        closeOrderPanels(host);

        panel = showLaundrySmsDialog(&host, context, shop.showcase, QStringLiteral("ready"));
        saveOrderShot(host, folder, "laundry-sms", size, suffix);
        // Sends from the panel just pictured, so the second picture shows the same message after
        // the attempt.
        panel->findChild<LaundrySmsDialog*>()->send();
        saveOrderShot(host, folder, "laundry-sms-refused", size, suffix);
        closeOrderPanels(host);

        panel = showLaundrySmsSettings(&host, context);
        saveOrderShot(host, folder, "laundry-sms-settings", size, suffix);
        // Called on the open sheet, so the before and after pictures differ just by the attempt to
        // switch texting on.
        panel->findChild<LaundrySmsSettingsSheet*>()->toggleEnabled(true);
        saveOrderShot(host, folder, "laundry-sms-settings-refused", size, suffix);
        closeOrderPanels(host);

        // The host dies at the end of this pass, so the messenger must let go of it first.
        AppMessenger::attachHost(nullptr);
        // Deleting the screen by hand is fine although the host is its parent: a child removes
        // itself from its parent when it is destroyed, so it isn't deleted twice.
        delete screen;
    }
}
