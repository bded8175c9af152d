// A counter's day through the application's own screens: the cashier and the
// manager sign in, open the shift from the status chip, sell with a discount
// a manager approves, pay by GCash, save an open bill and sell a phone by
// its serial. Clicks on the shift chip go through the window, as a pointer's.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/accounts_wiring.h"
#include "app/core_wiring.h"
#include "app/back_office_wiring.h"
#include "app/counter_wiring.h"
#include "app/app_services.h"
#include "app/bootstrap.h"
#include "app/electronics_part.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "models/electronics_records.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/pos/cashier_components.h"
#include "presentation/screens/pos/pos_cart_panel.h"
#include "presentation/screens/pos/pos_checkout_dialog.h"
#include "presentation/screens/pos/pos_order_controls.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/electronics_repository.h"
#include "repositories/user_repository.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/search_field.h"

using namespace qpos;

namespace {

constexpr const char* kManagerPin = "4321";

// The application on a fresh data folder with a cashier (Joy) and a manager
// (Mara, PIN 4321), a few products, and, where asked, the electronics module
// with a serial-tracked phone, its two units in stock and a bundle holding it.
struct CounterDay {
    test::TempAppData appData;
    StartupResult started = start();
    QuorvelPosApp* app = qobject_cast<QuorvelPosApp*>(started.window.get());

    static StartupResult start() {
        qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", "first-start-secret");
        StartupResult r = bootstrap();
        qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
        return r;
    }
    CounterDay() {
        // The shell's own shift prompt is tested elsewhere: here the counter
        // is reached with the shift still closed.
        OpenShiftPromptFlag::set(true);
        AppServices& s = services();
        s.accounts().users().saveUserLocally(test::makeUser(QStringLiteral("Joy Ramos"), QStringLiteral("joy"),
                                                            QStringLiteral("cashier"), QStringLiteral("1357")),
                                             QStringLiteral("joy-pass-1"));
        s.accounts().users().saveUserLocally(
            test::makeUser(QStringLiteral("Mara Cruz"), QStringLiteral("mara"), QStringLiteral("manager"),
                           QString::fromLatin1(kManagerPin)),
            QStringLiteral("mara-pass-1"));
        addProduct(QStringLiteral("p-rice"), QStringLiteral("Rice 1kg"), 133.75, 40);
        addProduct(QStringLiteral("p-soap"), QStringLiteral("Soap"), 25, 40);
    }
    ~CounterDay() { OpenShiftPromptFlag::set(false); }

    AppServices& services() const { return *started.services; }
    AppDatabase& db() const { return *started.database; }
    Navigator& nav() const { return *app->navigator(); }

    void addProduct(const QString& id, const QString& name, double price, double stock,
                    const std::function<void(Product&)>& more = {}) {
        Product p{.id = id, .name = name, .sellingPrice = price, .stockQty = stock};
        p.categoryName = QStringLiteral("Goods");
        if (more) more(p);
        db().insert(QStringLiteral("products"), p.toMap(), AppDatabase::Conflict::Abort);
    }

    // The phone shop: electronics on, a phone whose units carry serials, two
    // units in stock, and a starter kit bundling one phone with a case.
    void openPhoneShop() {
        changeSettings([](StoreSettings& st) { st.enableElectronicsAppliances = true; });
        addProduct(QStringLiteral("p-phone"), QStringLiteral("C55 Phone"), 7999, 5, [](Product& p) {
            p.isSerializedItem = p.serialNumberRequired = true;
            p.defaultWarrantyDays = 365;
            p.warrantyType = QStringLiteral("store");
        });
        addProduct(QStringLiteral("p-case"), QStringLiteral("Phone Case"), 199, 9);
        addProduct(QStringLiteral("p-kit"), QStringLiteral("C55 Starter Kit"), 8099, 0,
                   [](Product& p) { p.productType = QStringLiteral("combo"); });
        for (const char* part : {"p-phone", "p-case"})
            db().insert(QStringLiteral("combo_components"),
                        {{QStringLiteral("id"), QStringLiteral("cc-") + QString::fromLatin1(part)},
                         {QStringLiteral("combo_product_id"), QStringLiteral("p-kit")},
                         {QStringLiteral("component_product_id"), QString::fromLatin1(part)},
                         {QStringLiteral("qty_used"), 1.0},
                         {QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00.000")},
                         {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T00:00:00.000")}},
                        AppDatabase::Conflict::Abort);
        services().electronics().repository().availableSerialItemsForProduct(QStringLiteral("p-phone"),
                                                                             {});  // its tables
        for (const char* serial : {"SN-1001", "SN-1002", "SN-1003"}) {
            ElectronicsSerialItem unit;
            unit.id = QStringLiteral("u-") + QString::fromLatin1(serial);
            unit.productId = QStringLiteral("p-phone");
            unit.productName = QStringLiteral("C55 Phone");
            unit.serialNumber = QString::fromLatin1(serial);
            unit.createdAt = unit.updatedAt = QStringLiteral("2026-01-01T00:00:00.000");
            QVariantMap row = unit.toMap();
            for (auto it = row.begin(); it != row.end(); ++it)
                if (it.value().typeId() == QMetaType::QString && it.value().toString().isNull())
                    it.value() = QString("");
            db().insert(QStringLiteral("electronics_serial_items"), row, AppDatabase::Conflict::Abort);
        }
    }

    void changeSettings(const std::function<void(StoreSettings&)>& change) {
        SettingsViewModel& vm = services().core().settings();
        if (!vm.settings()) vm.loadSettings();
        ASSERT_TRUE(test::waitUntil([&] { return vm.settings().has_value() && !vm.isLoading(); }));
        StoreSettings st = *vm.settings();
        change(st);
        vm.save(st);
        ASSERT_TRUE(test::waitUntil([&] { return !vm.isLoading(); }));
    }

    // Signs in through the sign-in screen and waits for the counter with its products.
    PosScreen* signIn(const QString& username, const QString& password) {
        app->resize(1366, 768);
        app->show();
        app->activateWindow();
        if (!test::waitUntil([&] { return nav().currentRoute() == "/login" && app->findChild<LoginScreen*>(); }))
            return nullptr;
        app->findChild<AppTextField*>(QStringLiteral("loginUsernameField"))->setText(username);
        app->findChild<AppTextField*>(QStringLiteral("loginPasswordField"))->setText(password);
        app->findChild<LoginScreen*>()->submit();
        if (!test::waitUntil([&] {
                return nav().currentRoute() == "/home" && !services().backOffice().productViewModel().isLoading() &&
                       services().backOffice().productViewModel().products().size() >= 2;
            }))
            return nullptr;
        test::drainQueuedCalls();
        return openPos();
    }
    PosScreen* shownPos() const {
        for (PosScreen* s : app->findChildren<PosScreen*>())
            if (s->isVisible()) return s;
        return nullptr;
    }
    // The counter: the cashier's home, or "/pos" for the others.
    PosScreen* openPos() {
        if (PosScreen* shown = shownPos()) return shown;
        nav().push(QStringLiteral("/pos"));
        PosScreen* pos = nullptr;
        test::waitUntil([&] { return (pos = shownPos()) != nullptr; });
        test::drainQueuedCalls();
        return pos;
    }

    ModalPanel* panel(const char* name) const {
        for (ModalPanel* p : app->findChildren<ModalPanel*>())
            if (p->objectName() == QLatin1String(name) && !p->isClosed() && p->isVisible()) return p;
        return nullptr;
    }
    ModalPanel* waitPanel(const char* name) const {
        ModalPanel* found = nullptr;
        test::waitUntil([&] { return (found = panel(name)) != nullptr; });
        return found;
    }
    static void type(QWidget* root, const char* field, const QString& text) {
        auto* f = root->findChild<AppTextField*>(QString::fromLatin1(field));
        ASSERT_NE(f, nullptr) << field;
        f->setText(text);
    }
    static void press(QWidget* root, const char* button) {
        auto* b = root->findChild<QAbstractButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->isEnabled()) << button;
        b->click();
        test::drainQueuedCalls();
    }
    // A left click at the widget's centre delivered to the window, as the
    // window system delivers a pointer's: the window finds the widget there.
    void clickThroughWindow(QWidget* w) const {
        QWidget* top = w->window();
        const QPoint at = w->mapTo(top, w->rect().center());
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
        test::drainQueuedCalls();
    }
    bool searchHasFocus(PosScreen* pos) const {
        return test::waitUntil([&] { return QApplication::focusWidget() == pos->searchField(); }, 2000);
    }
    void openShiftFromChip(PosScreen* pos) {
        StatusItem* chip = pos->statusBar()->items().at(0);
        ASSERT_EQ(chip->label(), "Shift Closed");
        clickThroughWindow(chip);
        ModalPanel* open = waitPanel("openShiftPanel");
        ASSERT_NE(open, nullptr) << "the chip's click opened nothing";
        type(open, "openShiftOpeningCashField", QStringLiteral("1000"));
        press(open, "openShiftStart");
        ASSERT_TRUE(services().counter().cashierShifts().hasActiveShift());
    }
    void addToCart(PosScreen* pos, const QString& productId, int times = 1) {
        const std::optional<Product> p = [&]() -> std::optional<Product> {
            for (const Product& q : services().backOffice().productViewModel().products())
                if (q.id == productId) return q;
            return std::nullopt;
        }();
        ASSERT_TRUE(p.has_value()) << productId.toStdString();
        for (int i = 0; i < times; ++i) pos->tapProduct(*p);
        test::drainQueuedCalls();
    }
    PosCheckoutDialog* openCheckout(PosScreen* pos) {
        pos->visibleCartSection()->checkoutButton()->click();
        test::drainQueuedCalls();
        ModalPanel* checkout = waitPanel("posCheckoutPanel");
        return checkout ? checkout->findChild<PosCheckoutDialog*>() : nullptr;
    }
    int count(const QString& sql, const QVariantList& args = {}) const {
        return static_cast<int>(db().rawQuery(sql, args).size());
    }
};

}  // namespace

// The closed shift's chip, clicked in the window, opens "Open Cashier Shift";
// once the shift is started the scanner's field has the focus, so the first
// scan lands in it.
TEST(PosCounterDay, TheShiftChipOpensTheShiftAndTheSearchTakesTheFocus) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    PosScreen* pos = day.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1"));
    ASSERT_NE(pos, nullptr);
    ASSERT_FALSE(day.services().counter().cashierShifts().hasActiveShift());
    day.openShiftFromChip(pos);
    EXPECT_TRUE(day.searchHasFocus(pos));
    EXPECT_EQ(pos->statusBar()->items().at(0)->label(), "Shift Open");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Soap"));
    EXPECT_EQ(pos->searchField()->text(), "Soap");
}

// Signed in as a cashier the shell asks for the shift at once; after "Start
// Shift" there the counter's search has the focus.
TEST(PosCounterDay, AfterTheShellsShiftPromptTheSearchHasTheFocus) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    OpenShiftPromptFlag::set(false);
    PosScreen* pos = day.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1"));
    ASSERT_NE(pos, nullptr);
    ModalPanel* prompt = day.waitPanel("openShiftPanel");
    ASSERT_NE(prompt, nullptr);
    CounterDay::type(prompt, "openShiftOpeningCashField", QStringLiteral("1000"));
    CounterDay::press(prompt, "openShiftStartButton");
    ASSERT_TRUE(day.services().counter().cashierShifts().hasActiveShift());
    EXPECT_TRUE(day.searchHasFocus(pos));
}

// A cashier's discount: "Complete Sale" asks for the approving manager and
// their PIN (as a void does). A wrong PIN is refused under the field and the
// sale waits; Cancel keeps the cart; the manager's PIN completes the sale
// with its discount, and the approval names the manager.
TEST(PosCounterDay, ACashiersDiscountIsApprovedByAManagerAtTheCheckout) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    PosScreen* pos = day.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1"));
    ASSERT_NE(pos, nullptr);
    day.openShiftFromChip(pos);
    PosViewModel& vm = day.services().counter().posViewModel();
    day.addToCart(pos, QStringLiteral("p-rice"));
    vm.setOrderDiscount(26.75);
    ASSERT_TRUE(vm.hasUnapprovedDiscount());

    PosCheckoutDialog* checkout = day.openCheckout(pos);
    ASSERT_NE(checkout, nullptr);
    EXPECT_EQ(checkout->state().total, 107.0);
    CounterDay::press(checkout, "checkoutComplete");
    ModalPanel* approval = day.waitPanel("discountApprovalPanel");
    ASSERT_NE(approval, nullptr) << "nothing asked for a manager";
    auto* approvers = approval->findChild<QComboBox*>(QStringLiteral("discountApproverBox"));
    ASSERT_NE(approvers, nullptr);
    QStringList names;
    for (int i = 0; i < approvers->count(); ++i) names << approvers->itemText(i);
    EXPECT_TRUE(names.contains("Mara Cruz")) << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains("Joy Ramos"));
    approvers->setCurrentIndex(approvers->findText(QStringLiteral("Mara Cruz")));

    // A wrong PIN: said under the field, the form stays, nothing is stored.
    CounterDay::type(approval, "discountManagerPinField", QStringLiteral("0000"));
    CounterDay::press(approval, "discountApprovalApprove");
    auto* pin = approval->findChild<AppTextField*>(QStringLiteral("discountManagerPinField"));
    ASSERT_TRUE(test::waitUntil([&] { return !pin->errorText().isEmpty(); }));
    EXPECT_EQ(pin->errorText(), "Manager approval failed. Check the PIN.");
    EXPECT_TRUE(pin->text().isEmpty());
    EXPECT_FALSE(approval->isClosed());
    EXPECT_EQ(day.count("SELECT 1 FROM transactions"), 0);
    EXPECT_EQ(day.count("SELECT 1 FROM audit_logs WHERE action = 'MANAGER_PIN_FAILED'"), 1);

    // Cancel: the checkout and the cart stay as they were.
    CounterDay::press(approval, "discountApprovalCancel");
    EXPECT_EQ(day.panel("discountApprovalPanel"), nullptr);
    ASSERT_NE(day.panel("posCheckoutPanel"), nullptr);
    EXPECT_EQ(vm.cart().size(), 1);
    EXPECT_DOUBLE_EQ(vm.orderDiscount(), 26.75);
    EXPECT_EQ(day.count("SELECT 1 FROM transactions"), 0);

    // The manager's PIN: the sale completes with its discount.
    CounterDay::press(checkout, "checkoutComplete");
    approval = day.waitPanel("discountApprovalPanel");
    ASSERT_NE(approval, nullptr);
    approvers = approval->findChild<QComboBox*>(QStringLiteral("discountApproverBox"));
    approvers->setCurrentIndex(approvers->findText(QStringLiteral("Mara Cruz")));
    CounterDay::type(approval, "discountManagerPinField", QString::fromLatin1(kManagerPin));
    CounterDay::press(approval, "discountApprovalApprove");
    ASSERT_NE(day.waitPanel("saleSuccessPanel"), nullptr);
    const auto sales = day.db().rawQuery(QStringLiteral("SELECT grand_total, discount_total FROM transactions"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_DOUBLE_EQ(sales.first().value("grand_total").toDouble(), 107.0);
    EXPECT_DOUBLE_EQ(sales.first().value("discount_total").toDouble(), 26.75);
    const auto approved = day.db().rawQuery(
        QStringLiteral("SELECT user_name FROM audit_logs WHERE action = 'DISCOUNT_OVERRIDE_APPROVED'"));
    ASSERT_EQ(approved.size(), 1);
    EXPECT_EQ(approved.first().value("user_name").toString(), "Mara Cruz");
    EXPECT_TRUE(vm.cart().isEmpty());
}

// The cart line's discount asks for the manager on Enter; once approved the
// checkout completes without asking again.
TEST(PosCounterDay, ALineDiscountAsksForTheManagerOnEnter) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    PosScreen* pos = day.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1"));
    ASSERT_NE(pos, nullptr);
    day.openShiftFromChip(pos);
    day.addToCart(pos, QStringLiteral("p-soap"), 2);
    QList<CartLineCard*> cards = pos->visibleCartSection()->cards();
    ASSERT_EQ(cards.size(), 1);
    QLineEdit* discount = cards.first()->discountField();
    discount->setFocus();
    QTest::keyClicks(discount, QStringLiteral("5"));
    QTest::keyClick(discount, Qt::Key_Return);
    test::drainQueuedCalls();
    ModalPanel* approval = day.waitPanel("discountApprovalPanel");
    ASSERT_NE(approval, nullptr);
    auto* approvers = approval->findChild<QComboBox*>(QStringLiteral("discountApproverBox"));
    approvers->setCurrentIndex(approvers->findText(QStringLiteral("Mara Cruz")));
    CounterDay::type(approval, "discountManagerPinField", QString::fromLatin1(kManagerPin));
    CounterDay::press(approval, "discountApprovalApprove");
    EXPECT_TRUE(test::waitUntil([&] { return day.panel("discountApprovalPanel") == nullptr; }));
    EXPECT_FALSE(day.services().counter().posViewModel().hasUnapprovedDiscount());
    EXPECT_TRUE(day.searchHasFocus(pos)) << "the next scan goes to the search, not into the line's discount";

    PosCheckoutDialog* checkout = day.openCheckout(pos);
    ASSERT_NE(checkout, nullptr);
    CounterDay::press(checkout, "checkoutComplete");
    EXPECT_EQ(day.panel("discountApprovalPanel"), nullptr);
    ASSERT_NE(day.waitPanel("saleSuccessPanel"), nullptr);
    const auto sales = day.db().rawQuery(QStringLiteral("SELECT grand_total FROM transactions"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_DOUBLE_EQ(sales.first().value("grand_total").toDouble(), 45.0);
}

// A manager holds the discount right: the same discount completes at once.
TEST(PosCounterDay, AManagersDiscountNeedsNoOtherApproval) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    PosScreen* pos = day.signIn(QStringLiteral("mara"), QStringLiteral("mara-pass-1"));
    ASSERT_NE(pos, nullptr);
    day.openShiftFromChip(pos);
    day.addToCart(pos, QStringLiteral("p-rice"));
    QLineEdit* line = pos->visibleCartSection()->cards().first()->discountField();
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("6.75"));
    QTest::keyClick(line, Qt::Key_Return);
    test::drainQueuedCalls();
    EXPECT_EQ(day.panel("discountApprovalPanel"), nullptr);
    EXPECT_TRUE(day.searchHasFocus(pos));
    day.services().counter().posViewModel().setOrderDiscount(20.0);
    EXPECT_FALSE(day.services().counter().posViewModel().hasUnapprovedDiscount());
    PosCheckoutDialog* checkout = day.openCheckout(pos);
    ASSERT_NE(checkout, nullptr);
    CounterDay::press(checkout, "checkoutComplete");
    EXPECT_EQ(day.panel("discountApprovalPanel"), nullptr);
    ASSERT_NE(day.waitPanel("saleSuccessPanel"), nullptr);
    EXPECT_EQ(day.count("SELECT 1 FROM transactions WHERE grand_total = 107.0"), 1);
}

// "More" and "Hide Options" go with the band they switch: the next scan still
// lands in the search.
TEST(PosCounterDay, TheOrderOptionsButtonsLeaveTheKeysInTheSearch) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    PosScreen* pos = day.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1"));
    ASSERT_NE(pos, nullptr);
    day.openShiftFromChip(pos);
    auto* more = pos->findChild<QAbstractButton*>(QStringLiteral("orderMoreButton"));
    ASSERT_NE(more, nullptr);
    day.clickThroughWindow(more);
    QAbstractButton* hide = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        hide = pos->findChild<QAbstractButton*>(QStringLiteral("orderHideOptionsButton"));
        return hide && hide->isVisible();
    }));
    EXPECT_TRUE(day.searchHasFocus(pos)) << "after More";
    day.clickThroughWindow(hide);
    EXPECT_TRUE(day.searchHasFocus(pos)) << "after Hide Options";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Soap"));
    EXPECT_EQ(pos->searchField()->text(), "Soap");
}

// Choosing GCash puts the focus in its reference field: what the cashier
// types next is the reference, and the sale completes with it.
TEST(PosCounterDay, GCashTakesTheTypingIntoItsReference) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    PosScreen* pos = day.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1"));
    ASSERT_NE(pos, nullptr);
    day.openShiftFromChip(pos);
    day.addToCart(pos, QStringLiteral("p-soap"));
    PosCheckoutDialog* checkout = day.openCheckout(pos);
    ASSERT_NE(checkout, nullptr);
    QPushButton* gcash = checkout->chip(QStringLiteral("GCash"));
    ASSERT_NE(gcash, nullptr);
    day.clickThroughWindow(gcash);
    ASSERT_TRUE(checkout->state().referenceRequired());
    EXPECT_EQ(QApplication::focusWidget(), checkout->referenceField()->lineEdit());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("GC-778812"));
    EXPECT_EQ(checkout->state().reference, "GC-778812");
    CounterDay::press(checkout, "checkoutComplete");
    ASSERT_NE(day.waitPanel("saleSuccessPanel"), nullptr);
    EXPECT_EQ(day.count("SELECT 1 FROM transactions WHERE payment_reference = 'GC-778812'"), 1);
}

// "Pay Later" without a shift offers "Open Cashier Shift"; the bill is not
// saved in that run, even once the shift is open: the cart stays, the
// search has the focus, and the next "Pay Later" asks to save the bill.
// (Open bills are a restaurant's: the manager holds its module.)
TEST(PosCounterDay, PayLaterWithoutAShiftOpensTheShiftAndKeepsTheCart) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    day.changeSettings([](StoreSettings& st) { st.enablePayLater = st.enableRestaurantFeatures = true; });
    PosScreen* pos = day.signIn(QStringLiteral("mara"), QStringLiteral("mara-pass-1"));
    ASSERT_NE(pos, nullptr);
    day.addToCart(pos, QStringLiteral("p-soap"));
    QPushButton* payLater = pos->visibleCartSection()->payLaterButton();
    ASSERT_NE(payLater, nullptr);
    ASSERT_TRUE(payLater->isVisible());
    payLater->click();
    ModalPanel* open = day.waitPanel("openShiftPanel");
    ASSERT_NE(open, nullptr);
    CounterDay::type(open, "openShiftOpeningCashField", QStringLiteral("500"));
    CounterDay::press(open, "openShiftStart");
    ASSERT_TRUE(day.services().counter().cashierShifts().hasActiveShift());
    EXPECT_EQ(day.count("SELECT 1 FROM transactions"), 0);
    EXPECT_EQ(day.panel("saveOpenBillDialog"), nullptr);
    EXPECT_EQ(day.services().counter().posViewModel().cart().size(), 1);
    EXPECT_TRUE(day.searchHasFocus(pos));

    payLater->click();
    ModalPanel* save = day.waitPanel("saveOpenBillDialog");
    ASSERT_NE(save, nullptr);
    CounterDay::press(save, "saveOpenBillDialogConfirm");
    EXPECT_EQ(day.count("SELECT 1 FROM transactions WHERE status = 'unpaid'"), 1);
}

// The phone shop's till: the checkout asks for each unit's serial (the
// kit's phone too), the units are sold in the sale with their warranty, and
// a unit once sold is refused.
TEST(PosCounterDay, ThePosCheckoutAsksForEachSerialAndSellsAUnitOnce) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    day.openPhoneShop();
    PosScreen* pos = day.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1"));
    ASSERT_NE(pos, nullptr);
    day.openShiftFromChip(pos);
    day.addToCart(pos, QStringLiteral("p-phone"));
    day.addToCart(pos, QStringLiteral("p-kit"));
    PosCheckoutDialog* checkout = day.openCheckout(pos);
    ASSERT_NE(checkout, nullptr);
    CounterDay::press(checkout, "checkoutComplete");

    // The phone's unit, scanned into the focused serial field.
    ModalPanel* capture = day.waitPanel("serialCapturePanel");
    ASSERT_NE(capture, nullptr) << "the checkout never asked for the serial";
    auto* serial = capture->findChild<AppTextField*>(QStringLiteral("serialCaptureSerialField"));
    ASSERT_EQ(QApplication::focusWidget(), serial->lineEdit());
    QTest::keyClicks(serial->lineEdit(), QStringLiteral("SN-1001"));
    QTest::keyClick(serial->lineEdit(), Qt::Key_Return);
    test::drainQueuedCalls();
    // The kit's phone: SN-1001 is taken in this sale already.
    capture = day.waitPanel("serialCapturePanel");
    ASSERT_NE(capture, nullptr);
    auto* bundle = capture->findChild<QLabel*>(QStringLiteral("serialCaptureBundle"));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->text(), "Part of C55 Starter Kit");
    CounterDay::type(capture, "serialCaptureSerialField", QStringLiteral("sn-1001"));
    CounterDay::press(capture, "serialCaptureUse");
    EXPECT_EQ(capture->findChild<QLabel*>(QStringLiteral("serialCaptureProblem"))->text(),
              "This serial is already selected.");
    CounterDay::type(capture, "serialCaptureSerialField", QStringLiteral("SN-1002"));
    CounterDay::press(capture, "serialCaptureUse");
    ASSERT_NE(day.waitPanel("saleSuccessPanel"), nullptr);

    const auto sale = day.db().rawQuery(QStringLiteral("SELECT id, created_at FROM transactions"));
    ASSERT_EQ(sale.size(), 1);
    const QString saleId = sale.first().value("id").toString();
    const auto sold = day.db().rawQuery(
        QStringLiteral("SELECT serial_number, status, sold_transaction_id, warranty_start_date, warranty_end_date "
                       "FROM electronics_serial_items ORDER BY serial_number"));
    ASSERT_EQ(sold.size(), 3);
    for (int i : {0, 1}) {
        SCOPED_TRACE(sold.at(i).value("serial_number").toString().toStdString());
        EXPECT_EQ(sold.at(i).value("status").toString(), "sold");
        EXPECT_EQ(sold.at(i).value("sold_transaction_id").toString(), saleId);
        const QDate start = QDate::fromString(sold.at(i).value("warranty_start_date").toString(), Qt::ISODate);
        EXPECT_TRUE(start.isValid());
        EXPECT_EQ(sold.at(i).value("warranty_end_date").toString(), start.addDays(365).toString(Qt::ISODate));
    }
    EXPECT_EQ(sold.at(2).value("status").toString(), "in_stock");

    // The next customer: a sold unit is refused, the one in stock is sold.
    day.panel("saleSuccessPanel")->reject();
    test::drainQueuedCalls();
    day.addToCart(pos, QStringLiteral("p-phone"));
    checkout = day.openCheckout(pos);
    ASSERT_NE(checkout, nullptr);
    CounterDay::press(checkout, "checkoutComplete");
    capture = day.waitPanel("serialCapturePanel");
    ASSERT_NE(capture, nullptr);
    auto* pick = capture->findChild<QComboBox*>(QStringLiteral("serialCapturePick"));
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->findText(QStringLiteral("SN-1001")), -1) << "a sold unit is not offered";
    CounterDay::type(capture, "serialCaptureSerialField", QStringLiteral("SN-1001"));
    CounterDay::press(capture, "serialCaptureUse");
    EXPECT_EQ(capture->findChild<QLabel*>(QStringLiteral("serialCaptureProblem"))->text(),
              "This serial was already sold.");
    // Cancel keeps the checkout and stores nothing.
    CounterDay::press(capture, "serialCaptureCancel");
    EXPECT_EQ(day.count("SELECT 1 FROM transactions"), 1);
    ASSERT_NE(day.panel("posCheckoutPanel"), nullptr);
    EXPECT_EQ(day.services().counter().posViewModel().cart().size(), 1);
}

// The next customer's order shows nothing of the last one: the band's
// discount, table and note are empty once a sale is stored, the checkout
// (the same dialog, shown again) shows the new cart only, and a cashier's
// new discount asks for the manager again.
TEST(PosCounterDay, TheNextSaleShowsNothingOfTheLast) {
    // The cashier's discounts need the manager; the manager's restaurant
    // counter has the table and the note (open bills are the manager's).
    for (const bool cashier : {true, false}) {
        SCOPED_TRACE(cashier ? "cashier" : "manager");
        CounterDay day;
        ASSERT_TRUE(day.app);
        day.changeSettings([](StoreSettings& st) { st.enablePayLater = st.enableRestaurantFeatures = true; });
        PosScreen* pos = cashier ? day.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1"))
                                 : day.signIn(QStringLiteral("mara"), QStringLiteral("mara-pass-1"));
        ASSERT_NE(pos, nullptr);
        day.openShiftFromChip(pos);
        pos->setShowOrderOptions(true);
        test::drainQueuedCalls();
        PosViewModel& vm = day.services().counter().posViewModel();
        PosCheckoutDialog* first = nullptr;
        const struct {
            const char* product;
            const char* discount;
            double total;
        } sales[] = {{"p-rice", "26.75", 107.0}, {"p-soap", "5", 20.0}};
        for (const auto& sale : sales) {
            SCOPED_TRACE(sale.product);
            PosOrderControls* band = pos->orderBand();
            ASSERT_NE(band->discountField(), nullptr);
            EXPECT_EQ(band->discountField()->text(), "");
            day.addToCart(pos, QString::fromLatin1(sale.product));
            QTest::keyClicks(band->discountField(), QString::fromLatin1(sale.discount));
            if (!cashier) {
                ASSERT_NE(band->tableField(), nullptr);
                ASSERT_NE(band->noteField(), nullptr);
                EXPECT_EQ(band->tableField()->text(), "");
                EXPECT_EQ(band->noteField()->text(), "");
                QTest::keyClicks(band->tableField(), QStringLiteral("5"));
                QTest::keyClicks(band->noteField(), QStringLiteral("no onions"));
                EXPECT_EQ(vm.notes(), "Table: 5 | no onions");
            }
            EXPECT_EQ(vm.hasUnapprovedDiscount(), cashier);

            PosCheckoutDialog* checkout = day.openCheckout(pos);
            ASSERT_NE(checkout, nullptr);
            if (!first) first = checkout;
            EXPECT_EQ(checkout, first);
            EXPECT_EQ(checkout->state().total, sale.total);
            EXPECT_EQ(checkout->amountField()->text(), QString::number(sale.total, 'f', 2));
            CounterDay::press(checkout, "checkoutComplete");
            if (cashier) {
                ModalPanel* approval = day.waitPanel("discountApprovalPanel");
                ASSERT_NE(approval, nullptr) << "nothing asked for a manager";
                auto* approvers = approval->findChild<QComboBox*>(QStringLiteral("discountApproverBox"));
                approvers->setCurrentIndex(approvers->findText(QStringLiteral("Mara Cruz")));
                CounterDay::type(approval, "discountManagerPinField", QString::fromLatin1(kManagerPin));
                CounterDay::press(approval, "discountApprovalApprove");
            }
            ASSERT_NE(day.waitPanel("saleSuccessPanel"), nullptr);
            day.panel("saleSuccessPanel")->reject();
            test::drainQueuedCalls();

            band = pos->orderBand();
            EXPECT_EQ(band->discountField()->text(), "");
            if (!cashier) {
                EXPECT_EQ(band->tableField()->text(), "");
                EXPECT_EQ(band->noteField()->text(), "");
            }
            EXPECT_EQ(vm.orderDiscount(), 0);
            EXPECT_EQ(vm.notes(), "");
        }
        const auto stored = day.db().rawQuery(
            QStringLiteral("SELECT discount_total FROM transactions ORDER BY grand_total DESC"));
        ASSERT_EQ(stored.size(), 2);
        EXPECT_DOUBLE_EQ(stored.at(0).value("discount_total").toDouble(), 26.75);
        EXPECT_DOUBLE_EQ(stored.at(1).value("discount_total").toDouble(), 5);
        EXPECT_EQ(day.count("SELECT 1 FROM audit_logs WHERE action = 'DISCOUNT_OVERRIDE_APPROVED'"),
                  cashier ? 2 : 0);
    }
}

// A scanner types its digits into the search field and ends with Enter: the
// product goes to the cart and the grid never filters for any part of the
// code. A person's typed search filters the grid once the keys pause; text
// the screen sets (the field emptied) filters at once.
TEST(PosCounterDay, AScannedCodeNeverFiltersTheGridAndTypedSearchFiltersOnThePause) {
    CounterDay day;
    ASSERT_TRUE(day.app);
    day.addProduct(QStringLiteral("p-milk"), QStringLiteral("Fresh Milk"), 95, 12,
                   [](Product& p) { p.barcode = QStringLiteral("4800016000017"); });
    day.addProduct(QStringLiteral("p-bread"), QStringLiteral("Pandesal Pack"), 60, 12,
                   [](Product& p) { p.barcode = QStringLiteral("4800016000024"); });
    PosScreen* pos = day.signIn(QStringLiteral("joy"), QStringLiteral("joy-pass-1"));
    ASSERT_NE(pos, nullptr);
    day.openShiftFromChip(pos);
    ASSERT_TRUE(day.searchHasFocus(pos));
    ProductViewModel& catalog = day.services().backOffice().productViewModel();
    QStringList filtered;  // every search the catalogue (the grid) was given
    QObject::connect(&catalog, &ProductViewModel::changed, pos, [&] {
        if (!catalog.searchQuery().isEmpty() && (filtered.isEmpty() || filtered.last() != catalog.searchQuery()))
            filtered << catalog.searchQuery();
    });
    const QString shownBefore = pos->catalogCountText();

    int lines = 0;
    for (const char* code : {"4800016000017", "4800016000024"}) {
        SCOPED_TRACE(code);
        QTest::keyClicks(pos->searchField(), QString::fromLatin1(code));
        QTest::keyClick(pos->searchField(), Qt::Key_Return);
        ++lines;
        ASSERT_TRUE(test::waitUntil([&] { return day.services().counter().posViewModel().cart().size() == lines; }));
        test::drainQueuedCalls();
        EXPECT_EQ(pos->searchField()->text(), "");
        EXPECT_TRUE(filtered.isEmpty()) << filtered.join(", ").toStdString();
        EXPECT_EQ(pos->catalogCountText(), shownBefore);
    }

    QTest::keyClicks(pos->searchField(), QStringLiteral("Soa"));
    EXPECT_EQ(catalog.searchQuery(), "") << "not before the keys pause";
    ASSERT_TRUE(test::waitUntil([&] { return catalog.searchQuery() == "Soa"; }));
    EXPECT_EQ(filtered, QStringList{"Soa"}) << "once, for the whole text";
    pos->searchField()->clear();
    EXPECT_EQ(catalog.searchQuery(), "");
    EXPECT_EQ(day.services().counter().posViewModel().cart().size(), 2);
}
