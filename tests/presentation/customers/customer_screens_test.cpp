/*
 * Tests the customer directory, profile, payment dialog and form as live widgets, and the rules
 * behind them as plain functions. A widget test writes rows through the fixture, calls
 * loadCustomers so that the view model picks them up, and only then builds a widget on that view
 * model. Payments and saves go back through the same view model, and the tests read the result
 * from its customers or from the open profile. The signed-in role is set before the widget it
 * should affect is built or used.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/customers/customer_line_list.h"
#include "presentation/screens/customers/customer_profile_panel.h"
#include "presentation/screens/customers/record_payment_dialog.h"
#include "support/customer_fixture.h"
#include "viewmodels/customer_screen_rules.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "support/theme_scope.h"
#include "app/quorvel_pos_app.h"
#include "utils/app_theme.h"

using namespace qpos;
using qpos::test::CustomerFixture;

namespace {

// Three customers with distinct debts: "a" owes 800 of a 1000 limit, "b" owes nothing but has a
// cash sale to search by, and "c" owes 300 on the ledger plus 200 for laundry, 500 in all. The
// load comes last, so rows a test adds afterwards need another loadCustomers.
void seed(CustomerFixture& f) {
    f.addCustomer({.id = "a", .name = "Aling Nena", .creditLimit = 1000, .balance = 800, .notes = "vip"});
    f.addCustomer({.id = "b", .name = "Ben", .balance = 0});
    f.addCustomer({.id = "c", .name = "Cora", .creditLimit = 1000, .balance = 300});
    f.addLaundry({.id = "l", .customerId = "c", .total = 200, .paid = 0});
    f.addSale({.id = "s1",
               .customerId = "b",
               .grandTotal = 50,
               .paymentMethod = "cash",
               .paymentType = "Cash",
               .invoiceNumber = "SI-000777"});
    f.viewModel.loadCustomers();
}

}  // namespace

TEST(CustomerListScreen, SearchFiltersLayoutsAndRoles) {
    CustomerFixture f;
    seed(f);
    CustomerListScreen screen({&f.viewModel, {}});
    screen.resize(1366, 768);
    screen.show();
    EXPECT_EQ(screen.countText(), "3 customers");
    screen.setSearchText("000777");  // an invoice number finds its customer
    ASSERT_EQ(screen.model().rowCount(), 1);
    EXPECT_EQ(screen.model().summaries()[0].customer.id, "b");
    EXPECT_EQ(screen.countText(), "1 customer");
    screen.setSearchText("nobody");
    EXPECT_EQ(screen.body(), CustomerListScreen::Body::empty);
    // Clears the search first, so that the filter below picks from all three customers and not
    // from a search that matches none.
    screen.setSearchText({});
    screen.findChild<QPushButton*>("customersFilterHighBalance")->click();
    ASSERT_EQ(screen.model().rowCount(), 1);  // 800 of 1000; Cora's 500 is not
    EXPECT_EQ(screen.model().summaries()[0].customer.id, "a");
    // The card button comes last, which is why the view mode checked after the loop is cards.
    for (const char* name : {"customersListViewButton", "customersCompactViewButton", "customersCardViewButton"}) {
        screen.findChild<QAbstractButton*>(name)->click();
        EXPECT_EQ(screen.body(), CustomerListScreen::Body::directory);
    }
    EXPECT_EQ(screen.viewMode(), CustomerViewMode::cards);
    EXPECT_TRUE(screen.findChild<QPushButton*>("customersAddButton")->isVisibleTo(&screen));

    f.signInAs("cashier");
    CustomerListScreen cashier({&f.viewModel, {}});
    // This screen is never shown, so isVisible would be false for the button in any role.
    // isVisibleTo asks whether it would show if the screen did.
    EXPECT_FALSE(cashier.findChild<QPushButton*>("customersAddButton")->isVisibleTo(&cashier));
}

TEST(CustomerListScreen, AFailedLoadShowsTheErrorWithARetry) {
    CustomerFixture f;
    f.addCustomer({.id = "a", .name = "Ana"});
    // Renaming the table makes the load's query fail. It fails before the screen exists, so the
    // screen has to pick up the error from the view model's state, not from a signal.
    f.db().execute("ALTER TABLE customers RENAME TO customers_gone");
    f.viewModel.loadCustomers();
    CustomerListScreen screen({&f.viewModel, {}});
    EXPECT_EQ(screen.body(), CustomerListScreen::Body::failed);
    f.db().execute("ALTER TABLE customers_gone RENAME TO customers");
    screen.findChild<QPushButton*>("customersRetryButton")->click();
    EXPECT_EQ(screen.body(), CustomerListScreen::Body::directory);
}

TEST(CustomerProfilePanel, RolesDecideCollectAndEdit) {
    struct Case {
        QString role;
        bool collect, edit;
    };
    for (const Case& c : std::vector<Case>{
             {"owner", true, true}, {"cashier", true, false}, {"viewer", false, false}, {"auditor", false, false}}) {
        // A new fixture for each role keeps one role's sign-in and data from reaching the next.
        CustomerFixture f;
        seed(f);
        f.signInAs(c.role);
        // Customer "a" owes 800 on the ledger, so a disabled collect button can only come from the
        // role.
        CustomerProfilePanel panel({&f.viewModel, {}, *f.viewModel.summaryFor("a")});
        EXPECT_EQ(panel.collectButton()->isEnabled(), c.collect) << c.role.toStdString();
        EXPECT_EQ(panel.editButton()->isVisibleTo(&panel), c.edit) << c.role.toStdString();
        EXPECT_EQ(panel.tabs()->count(), 6);
    }
    // Only the laundry balance is owed: nothing to collect through the ledger.
    CustomerFixture f;
    f.addCustomer({.id = "l", .name = "Lola"});
    f.addLaundry({.id = "o", .customerId = "l", .total = 200});
    f.viewModel.loadCustomers();
    CustomerProfilePanel panel({&f.viewModel, {}, *f.viewModel.summaryFor("l")});
    EXPECT_FALSE(panel.collectButton()->isEnabled());
}

TEST(RecordPaymentDialog, CollectsTheLedgerBalanceAndRefreshesTheProfile) {
    CustomerFixture f;
    seed(f);
    f.signInAs("cashier");
    QWidget window;
    window.resize(1366, 768);
    // The window owns the profile and deletes it. The fixture is declared before the window, so
    // the view model outlives both.
    CustomerProfilePanel* profile = new CustomerProfilePanel({&f.viewModel, {}, *f.viewModel.summaryFor("c")}, &window);
    window.show();
    ModalPanel* panel = profile->collectPayment();
    ASSERT_NE(panel, nullptr);
    auto* dialog = panel->findChild<RecordPaymentDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->amountField()->text(), "300.00");  // the ledger balance, not the 500 with laundry
    EXPECT_EQ(dialog->selectedMethodName(), "Cash");
    // One centavo over the 300 balance is tolerated, while 310 is refused as soon as it is typed,
    // before any save.
    dialog->amountField()->setText("300.01");
    EXPECT_EQ(dialog->amountField()->errorText(), "");
    dialog->amountField()->setText("310");
    EXPECT_EQ(dialog->amountField()->errorText(), "Payment cannot exceed the current balance.");
    EXPECT_FALSE(dialog->save());
    dialog->amountField()->setText("abc");
    EXPECT_FALSE(dialog->save());
    dialog->amountField()->setText("120");
    EXPECT_EQ(dialog->remainingText(), "PHP 180.00");
    EXPECT_TRUE(dialog->save());
    // The panel is still read after the save has closed it, so closing must not delete it at once.
    EXPECT_TRUE(panel->isClosed());
    // The 120 comes off the ledger only: 300 - 120 = 180. The 200 for laundry stays owed, so the
    // total goes from 500 to 380.
    EXPECT_DOUBLE_EQ(profile->summary().ledgerBalance, 180);
    EXPECT_DOUBLE_EQ(profile->summary().outstandingBalance, 380);
}

TEST(CustomerFormScreen, RefusesBadInputAndSavesOnlyValidCustomers) {
    CustomerFixture f;
    int closed = 0;
    // Without a customer the form creates a new one. The callback counts how often the form asks
    // to be closed, which a refused save must not do.
    CustomerFormScreen form({&f.viewModel, std::nullopt, [&] { ++closed; }, &f.clock});
    EXPECT_FALSE(form.save());
    EXPECT_EQ(form.field("customerNameField")->errorText(), "Customer name is required");
    form.field("customerNameField")->setText("  Mang Kanor ");
    form.field("customerCreditLimitField")->setText("abc");
    EXPECT_FALSE(form.save());
    EXPECT_FALSE(form.field("customerCreditLimitField")->errorText().isEmpty());
    EXPECT_EQ(f.viewModel.allCustomers().size(), 0);
    // A thousands comma is accepted, so this reads as 1500.5. With the name and the limit now
    // good, the due days are the only reason left for the next refusal.
    form.field("customerCreditLimitField")->setText("1,500.5");
    // Due days that do not read are refused under the field, not saved as 30.
    form.field("customerDueDaysField")->setText("x");
    EXPECT_FALSE(form.save());
    EXPECT_EQ(form.field("customerDueDaysField")->errorText(),
              "Enter the default due days as a whole number of 0 or more.");
    EXPECT_EQ(f.viewModel.allCustomers().size(), 0);
    form.field("customerDueDaysField")->setText("30");
    EXPECT_TRUE(form.save());
    // Three saves were refused before this one, yet the form closed once.
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(f.viewModel.allCustomers().size(), 1);
    const Customer saved = f.viewModel.allCustomers().first();
    EXPECT_EQ(saved.name, "Mang Kanor");
    EXPECT_DOUBLE_EQ(saved.creditLimit, 1500.5);
    EXPECT_DOUBLE_EQ(saved.availableCredit, 1500.5);
    EXPECT_EQ(saved.defaultDueDays, 30);

    form.resize(1366, 768);
    form.show();
    // The column layout is checked after the pending resize events have been handled.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.twoColumns());
    form.resize(390, 844);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.twoColumns());

    // A cashier cannot edit: the save is refused and the form stays open.
    f.signInAs("cashier");
    CustomerFormScreen edit({&f.viewModel, saved, [&] { ++closed; }, &f.clock});
    EXPECT_FALSE(edit.save());
    EXPECT_EQ(closed, 1);
}

TEST(CustomerScreenRules, PaymentMethodsAndRefusals) {
    using namespace customer_rules;
    EXPECT_EQ(offeredMethods(std::nullopt).first().name, "Cash");
    PaymentMethodConfig gcash = PaymentMethodConfig::fromName("GCash");
    gcash.requiresReferenceNumber = true;
    gcash.referenceLabel = "GCash Ref No.";
    PaymentMethodConfig off = PaymentMethodConfig::fromName("Cash");
    off.enabled = false;
    // Three entries leave one: the disabled Cash is dropped and the repeated GCash is offered
    // once.
    const auto offered = offeredMethods(QList<PaymentMethodConfig>{off, gcash, gcash});
    ASSERT_EQ(offered.size(), 1);
    // A method that is not on offer gives way to one that is, so the dialog always has a valid
    // selection here.
    EXPECT_EQ(selectedMethod(offered, "Cash").name, "GCash");
    // With every configured method disabled, Cash is offered all the same, so the list is not left
    // empty.
    EXPECT_EQ(offeredMethods(QList<PaymentMethodConfig>{off}).first().name, "Cash");

    struct Case {
        QString amount, reference;
        bool needsRef;
        std::optional<QString> refusal;
    };
    // All cases run against a balance of 100. The limit has a tolerance of one centavo, so 100.01
    // passes and 100.02 does not. "1,5" is refused rather than read as 15 or 1.5, and a reference
    // of blanks counts as missing when the method requires one.
    const std::vector<Case> cases{{"abc", "", false, "Enter a valid payment amount."},
                                  {"1,5", "", false, "Enter a valid payment amount."},
                                  {"-5", "", false, "Enter a valid payment amount."},
                                  {"0", "", false, "Enter a valid payment amount."},
                                  {"100.02", "", false, "Payment cannot exceed the current balance."},
                                  {"100.01", "", false, std::nullopt},
                                  {"50", " ", true, "GCash Ref No. is required."},
                                  {"50", "R-1", true, std::nullopt}};
    for (const Case& c : cases) {
        // The disabled Cash serves as the method without a reference: paymentRefusal judges the
        // input and does not ask whether the method is enabled.
        PaymentInput in{c.amount, c.reference, c.needsRef ? gcash : off, 100};
        EXPECT_EQ(paymentRefusal(in), c.refusal) << c.amount.toStdString();
    }
    EXPECT_EQ(amountText(1234.5), "1234.50");
    // A blank limit reads as 0, and 0 is the value that the label further down shows as
    // "Unlimited". A negative limit is refused, not turned into 0.
    EXPECT_EQ(parseCreditLimit(" "), 0.0);
    EXPECT_EQ(parseCreditLimit("-5"), std::nullopt);
    // Due days are whole numbers of 0 or more; what does not read is refused, not saved as 30.
    const std::pair<const char*, std::optional<int>> dueDays[] = {{"30", 30},
                                                                  {" 0 ", 0},
                                                                  {"1,000", 1000},
                                                                  {"-5", std::nullopt},
                                                                  {"30.5", std::nullopt},
                                                                  {"abc", std::nullopt},
                                                                  {"", std::nullopt},
                                                                  {"99999999999", std::nullopt}};
    // The parser and the error text have to agree on each input, or the form could refuse a value
    // without saying why. The last entry is made of digits only but exceeds the largest 32-bit
    // int, 2147483647, and is refused rather than wrapped.
    for (const auto& [text, days] : dueDays) {
        EXPECT_EQ(parseDueDays(text), days) << text;
        EXPECT_EQ(dueDaysError(text).isEmpty(), days.has_value()) << text;
    }
    FormInput form;
    form.name = "Lita";
    form.defaultDueDays = "abc";
    // The name is valid, so the due days alone hold back the customer. A refused outcome carries
    // an error text and no customer.
    const FormOutcome refused = buildCustomer(form, std::nullopt, "2025-01-01T00:00:00");
    EXPECT_FALSE(refused.customer);
    EXPECT_FALSE(refused.dueDaysError.isEmpty());
    form.defaultDueDays = "45";
    form.creditLimit = "1,500.00";
    const FormOutcome saved = buildCustomer(form, std::nullopt, "2025-01-01T00:00:00");
    ASSERT_TRUE(saved.customer);
    EXPECT_EQ(saved.customer->defaultDueDays, 45);
    EXPECT_EQ(saved.customer->creditLimit, 1500.0);
    EXPECT_EQ(creditLimitLabel(0), "Unlimited");
    EXPECT_EQ(availableCreditLabel(1000, 500), "PHP 500.00");
}

TEST(CustomerListScreen, ClicksOpenTheProfileOrTheFormByRole) {
    struct Case {
        QString role;
        bool formOpens;
    };
    for (const Case& c : std::vector<Case>{{"admin", true}, {"cashier", false}}) {
        CustomerFixture f;
        seed(f);
        f.signInAs(c.role);
        QList<QString> opened;
        CustomerScreenHooks hooks;
        // Records which customer the form was asked to open for, or "new" when there is none.
        hooks.openForm = [&](const std::optional<Customer>& customer) { opened << (customer ? customer->id : "new"); };
        QWidget window;
        window.resize(1366, 768);
        auto* screen = new CustomerListScreen({&f.viewModel, hooks}, &window);
        screen->resize(window.size());
        window.show();
        screen->setViewMode(CustomerViewMode::list);
        QCoreApplication::processEvents();
        QListView* list = screen->listView();
        const QModelIndex first = list->model()->index(0, 0);
        // The click positions come from the laid-out row, so the window has to be shown and its
        // events handled before this is read.
        const QRect item = list->visualRect(first);
        auto* delegate = qobject_cast<CustomerDirectoryDelegate*>(list->itemDelegate());
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->actionToolTip(), c.formOpens ? "Edit customer" : "");
        // The same spot on the row acts by role: it asks for the form for an admin and opens the
        // profile for a cashier.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, delegate->actionRect(item).center());
        EXPECT_EQ(opened, c.formOpens ? QList<QString>{"a"} : QList<QString>{}) << c.role.toStdString();
        if (!c.formOpens) {  // the chevron opens the profile instead
            auto* profile = window.findChild<CustomerProfilePanel*>();
            ASSERT_NE(profile, nullptr);
            EXPECT_EQ(profile->summary().customer.id, "a");
        }
        // A point near the row's top left corner lies outside the action area, and clicking there
        // opens the profile even for a role that may edit.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.topLeft() + QPoint(20, 20));
        EXPECT_FALSE(window.findChildren<CustomerProfilePanel*>().isEmpty());
    }
}

TEST(CustomerProfilePanel, PaymentsSwitchBetweenTableAndCardsAt720) {
    CustomerFixture f;
    seed(f);
    // Recorded before the summary is fetched, so the panel starts with it: 800 - 100 leaves the
    // 700 in the table's last checked column.
    f.viewModel.recordLedgerPayment({}, "a", {}, "GCash", "G-7", 100, {});
    CustomerProfilePanel panel({&f.viewModel, {}, *f.viewModel.summaryFor("a")});
    // 720 is the narrowest width that still gets the table; one pixel less switches to cards.
    panel.resize(720, 600);
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.paymentsAsTable());
    panel.resize(719, 600);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.paymentsAsTable());
    // Looked up while the cards are showing, so the table must stay among the panel's children
    // when it is not the current layout.
    auto* table = panel.findChild<QTableWidget*>("customerPaymentsTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->item(0, 1)->text(), "G-7");
    EXPECT_EQ(table->item(0, 3)->text(), "PHP 100.00");
    EXPECT_EQ(table->item(0, 4)->text(), "PHP 700.00");
}

TEST(CustomerProfilePanel, TabsListTheCustomersRowsAndSaveTheStatement) {
    CustomerFixture f;
    seed(f);
    // A credit sale of 300 with nothing left due. It has to stay in the ledger as paid instead of
    // dropping out of the list.
    f.addSale({.id = "cr", .customerId = "c", .grandTotal = 300, .amountDue = 0, .dueDate = ""});
    f.viewModel.loadCustomers();
    CustomerProfilePanel panel({&f.viewModel, {}, *f.viewModel.summaryFor("c")});
    auto* ledger = panel.findChild<CustomerLineList*>("customerLedgerList");
    ASSERT_NE(ledger, nullptr);
    ASSERT_EQ(ledger->lines().size(), 2);  // the credit sale, then the laundry order
    EXPECT_EQ(ledger->lines()[0].title, "INV-cr - POS Credit");
    EXPECT_TRUE(ledger->lines()[0].subtitle.endsWith(" | Due not set"));
    EXPECT_EQ(ledger->lines()[0].trailing, "Paid");  // collected in full: owes nothing
    EXPECT_EQ(ledger->lines()[1].trailingSub, "Balance PHP 200.00");
    EXPECT_NE(panel.findChild<QWidget*>("customerStatementList"), nullptr);
    EXPECT_NE(panel.findChild<QWidget*>("customerPurchasesList"), nullptr);

    QTemporaryDir dir;
    const QString path = dir.filePath("soa.pdf");
    ASSERT_TRUE(panel.saveStatement(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4) == "%PDF");
    // The parent folders do not exist. The save reports false and does not create them.
    EXPECT_FALSE(panel.saveStatement(dir.filePath("missing/folder/soa.pdf")));
}

// A theme switch recolours the directory's cards and its checked view-mode
// button with nothing rebuilt.
TEST(CustomerListScreen, ASwitchOfThemeRecoloursCardsAndTheViewModeButton) {
    test::ThemeScope theme(false);
    CustomerFixture f;
    seed(f);
    CustomerListScreen screen({&f.viewModel, {}});
    screen.resize(1366, 768);
    screen.show();
    QCoreApplication::processEvents();
    // Both pointers are taken once and read again after the switch, so replacing these widgets on
    // a theme change would leave the pointers dangling.
    auto* card = screen.findChild<QWidget*>("customerDirectoryCard");
    auto* mode = screen.findChild<QAbstractButton*>("customersCardViewButton");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(mode->isChecked());
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        // Three pixels below the top edge the sample hits the card's fill, clear of its border and
        // text.
        const QPoint inside(card->width() / 2, 3);
        EXPECT_TRUE(test::nearColor(test::shownPixel(*card, inside), t.card))
            << test::shownPixel(*card, inside).name().toStdString();
        EXPECT_TRUE(test::nearColor(test::shownPixel(*mode, {3, mode->height() / 2}), t.primaryContainer))
            << test::shownPixel(*mode, {3, mode->height() / 2}).name().toStdString();
    };
    expect(false);
    applyTheme(true);
    QCoreApplication::processEvents();
    expect(true);
}
