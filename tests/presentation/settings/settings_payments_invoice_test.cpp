// The settings screen's payment methods, delivery partners, invoice settings
// and invoice series, driven through their widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSemaphore>
#include <QToolButton>
#include <atomic>

#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/settings/invoice_series_dialog.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/compliance_configuration_service.h"
#include "services/invoice_number_service.h"
#include "services/local_host_control.h"
#include "services/printer_status.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/settings_env.h"
#include "utils/app_error.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

// Fixture for tests that drive a real settings screen over the database in env. A test prepares
// stored settings or a compliance configuration, calls open(), then finds widgets by object name
// and acts on them. Edits land in the working copy, screen->form(), and reach the database through
// screen->save(), so the tests compare form() or working() with stored() to tell the two apart.
// The invoice series are the exception: their dialog writes through the invoice number service
// without the common save. AppMessenger is static state shared between tests, so it is reset on
// both ends and attached to the screen in between.
class PaymentInvoiceSettingsTest : public ::testing::Test {
protected:
    PaymentInvoiceSettingsTest() {
        AppMessenger::reset();
        user.role = QStringLiteral("owner");
    }
    // The messenger was handed a raw pointer to the screen, so it lets go of its host before the
    // screen is destroyed. Resetting the screen here, not leaving it to member destruction, also
    // puts its end before the last round of events.
    ~PaymentInvoiceSettingsTest() override {
        AppMessenger::attachHost(nullptr);
        screen.reset();
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }

    // Changes the stored settings before a screen is opened. The store name is set before change
    // runs, so a test may still override it. The reload at the end is needed because the save goes
    // straight to the repository, past the view model the screen works with.
    void store(const std::function<void(StoreSettings&)>& change) {
        StoreSettings s = env.repository.getSettings();
        s.storeName = QStringLiteral("Corner Store");
        change(s);
        env.repository.saveSettings(s);
        settings.loadSettings();
    }

    // withConfiguration: the loaded compliance configuration decides the blocks.
    void open(const QString& category, bool withConfiguration = false, QSize size = {1366, 768}) {
        // Loaded before the screen is built, so the blocks are decided from a finished
        // configuration when the widgets first appear. Without the flag the screen gets a null
        // compliance view model.
        if (withConfiguration) compliance.load();
        SettingsScreen::Dependencies deps;
        deps.settings = &settings;
        deps.role = [] { return QStringLiteral("owner"); };
        deps.isAdmin = [] { return true; };
        deps.can = [](const QString&) { return true; };
        deps.modules = [] { return ModuleMap{{"settings", true}}; };
        deps.online = [] { return false; };
        deps.printerStatus = &printer;
        deps.compliance = withConfiguration ? &compliance : nullptr;
        deps.invoiceNumbers = &numbers;
        // Taken over at this moment, so a test must set seriesReader before open(); a later
        // assignment does not reach the screen. Left empty, the screen reads the panel without a
        // reader from the test.
        deps.readSeriesPanel = seriesReader;
        deps.initialCategory = category;
        screen = std::make_unique<SettingsScreen>(std::move(deps));
        AppMessenger::attachHost(screen.get());
        screen->resize(size);
        screen->show();
        // Runs calls queued while the screen was built and shown, so a test can look at the
        // widgets right after open().
        test::drainQueuedCalls();
    }

    // Reports a widget that is not found but still returns null, because a fatal assertion cannot
    // be used in a function that returns a value. Callers that use the result at once therefore
    // rely on the name existing.
    template <typename T>
    T* child(const QString& name) {
        T* w = screen->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    AppTextField* textField(const QString& name) { return child<AppTextField>(name); }
    // Requires the button to be visible and enabled first: Qt ignores click() on a disabled button
    // but carries it out on a hidden one, so either state would give a misleading result. A failed
    // assertion leaves this helper, not the test that called it.
    void click(const QString& name) {
        auto* b = child<QAbstractButton>(name);
        ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << name.toStdString();
        b->click();
        test::drainQueuedCalls();
    }
    void type(const QString& field, const QString& text) { textField(field)->setText(text); }

    // The shown list: one "name|code|type|chips" line per method.
    QStringList methodRows() {
        // Rows are numbered from 0 without gaps, so the first number that finds no widget ends the
        // list. A line is the row's accessible name, a bar and its three chip texts joined by
        // slashes, as in "Cash|Cash/Reference Optional/Enabled".
        QStringList out;
        for (int i = 0;; ++i) {
            auto* row = screen->findChild<QWidget*>(QStringLiteral("settingsPaymentMethodRow%1").arg(i));
            if (!row) break;
            QStringList chips;
            for (int c = 0; c < 3; ++c)
                chips << row->findChild<QLabel*>(QStringLiteral("settingsPaymentMethodChip%1").arg(c))->text();
            out << row->accessibleName() + QLatin1Char('|') + chips.join(QLatin1Char('/'));
        }
        return out;
    }
    // Looks the row up afresh by its accessible name, since its number depends on the list at that
    // moment. Gives -1 when no row has the name.
    int rowOf(const QString& name) {
        for (int i = 0;; ++i) {
            auto* row = screen->findChild<QWidget*>(QStringLiteral("settingsPaymentMethodRow%1").arg(i));
            if (!row) return -1;
            if (row->accessibleName() == name) return i;
        }
    }
    void methodAction(const QString& name, const char* action) {
        // For an unknown name rowOf() gives -1, no widget is called "settingsPaymentMethodRow-1",
        // and the assertion below reports the name.
        auto* row = screen->findChild<QWidget*>(QStringLiteral("settingsPaymentMethodRow%1").arg(rowOf(name)));
        ASSERT_NE(row, nullptr) << name.toStdString();
        auto* menu = row->findChild<QMenu*>(QStringLiteral("settingsPaymentMethodMenu"));
        ASSERT_NE(menu, nullptr);
        // Triggers the action directly, without popping up the menu. An action name that matches
        // nothing triggers nothing, so the caller's own checks have to notice it.
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(action)) a->trigger();
        test::drainQueuedCalls();
    }
    void add(const QString& typed) {
        AppMessenger::reset();
        type(QStringLiteral("settingsPaymentMethodField"), typed);
        click(QStringLiteral("settingsAddPaymentMethodButton"));
    }
    // Searches the unsaved form, not the database. An unknown code gives a default
    // PaymentMethodConfig, so an empty name in the result means that no method has the code.
    PaymentMethodConfig working(const QString& code) {
        for (const auto& m : screen->form().paymentMethodConfigs)
            if (m.code == code) return m;
        return {};
    }

    // Collects label texts for prefix0, prefix1 and so on until a number is not found. The order
    // is the order on screen, which lets tests pick one chip by its index.
    QStringList chips(const char* prefix) {
        QStringList out;
        for (int i = 0;; ++i) {
            auto* chip = screen->findChild<QLabel*>(QString::fromLatin1(prefix) + QString::number(i));
            if (!chip) return out;
            out << chip->text();
        }
    }
    // Null while no dialog is open, which is how the tests tell a save that closed the dialog from
    // one that was refused.
    InvoiceSeriesDialog* seriesDialog() { return screen->findChild<InvoiceSeriesDialog*>(); }
    // Takes five values in the order branch, terminal, prefix, starting number, padding. A null
    // QString leaves its field as it is, whereas an empty but non-null one would clear it. The
    // dialog must already be open.
    void fillSeries(const QStringList& values) {
        const QStringList names = {"invoiceSeriesBranchField", "invoiceSeriesTerminalField", "invoiceSeriesPrefixField",
                                   "invoiceSeriesStartingField", "invoiceSeriesPaddingField"};
        for (int i = 0; i < names.size(); ++i)
            if (!values[i].isNull()) seriesDialog()->findChild<AppTextField*>(names[i])->setText(values[i]);
    }
    // Reads the table directly, so a check does not depend on what the service or the panel
    // reports. The condition is inserted as SQL text and its values go in args. No match gives an
    // empty map, otherwise the first row is returned.
    QVariantMap seriesRow(const QString& where, const QVariantList& args = {}) {
        const auto rows = env.db().rawQuery(QStringLiteral("SELECT * FROM invoice_series WHERE ") + where, args);
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }

    // Reads the repository again on each call, so it shows what was really saved and never the
    // unsaved form.
    StoreSettings stored() { return env.repository.getSettings(); }

    // The order of these members matters. The later ones are built from references or pointers to
    // env, host, user and complianceService, and C++ destroys members in reverse, so what they
    // refer to outlives them. A new member belongs below whatever it uses.
    test::SettingsEnv env;
    NoLocalHostControl host;
    SettingsViewModel settings{env.repository, host};
    PrinterStatus printer;
    test::FakePermissions user;
    InvoiceNumberService numbers{{.db = env.db(), .audit = &env.audit, .signedIn = &user}};
    // Set: the series panel reads through it on a worker, as the application does.
    std::function<settings_invoice::SeriesPanelRead()> seriesReader;
    ComplianceConfigurationService complianceService{env.db(), env.audit};
    ComplianceConfigurationViewModel compliance{complianceService};
    std::unique_ptr<SettingsScreen> screen;
};

}  // namespace

// New methods are matched against the existing ones by more than their exact name: "Credit Card"
// is refused beside Card and "GCash QR" beside GCash, while "Store Voucher" matches nothing and
// gets the code store_voucher.
TEST_F(PaymentInvoiceSettingsTest, AddingPaymentMethodsFollowsTheirCodes) {
    store([](StoreSettings& s) { s.paymentMethodConfigs = {}; });
    open(QStringLiteral("payment_methods"));
    EXPECT_EQ(screen->selectedCategory(), "payment_methods");
    // An empty stored list shows the six defaults.
    EXPECT_EQ(methodRows(),
              QStringList({"Cash|Cash/Reference Optional/Enabled", "GCash|E-Wallet/Reference Required/Enabled",
                           "Maya|E-Wallet/Reference Required/Enabled", "Card|Card/Reference Optional/Enabled",
                           "Bank Transfer|Bank/Reference Required/Enabled",
                           "Utang / Credit|Credit/Reference Optional/Enabled"}));
    struct Case {
        const char* typed;
        bool exists;
    };
    for (const Case& c : {Case{"Credit Card", true}, Case{"GCash QR", true}, Case{" Cash on Delivery ", true},
                          Case{"Store Voucher", false}}) {
        // Measured anew for each case because an accepted entry makes the list longer for the
        // cases after it.
        const qsizetype before = screen->form().paymentMethodConfigs.size();
        add(QString::fromLatin1(c.typed));
        EXPECT_EQ(test::messageBarText(), c.exists ? "Payment method already exists." : "<none>") << c.typed;
        EXPECT_EQ(screen->form().paymentMethodConfigs.size(), before + (c.exists ? 0 : 1)) << c.typed;
        // The field is emptied after a refusal too, so the next case starts from a blank field.
        EXPECT_TRUE(textField("settingsPaymentMethodField")->text().isEmpty()) << c.typed;
    }
    // The code comes from the typed name: "Store Voucher" becomes lower case with an underscore
    // for the space. A name that fits no known kind gets the type "Other", with no reference
    // required.
    const PaymentMethodConfig voucher = working("store_voucher");
    EXPECT_EQ(voucher.name, "Store Voucher");
    EXPECT_EQ(voucher.type, "Other");
    EXPECT_TRUE(voucher.enabled);
    EXPECT_FALSE(voucher.requiresReferenceNumber);
    EXPECT_TRUE(voucher.referenceLabel.isEmpty());
    EXPECT_EQ(methodRows().last(), "Store Voucher|Other/Reference Optional/Enabled");
    // A blank entry does nothing.
    add(QStringLiteral("   "));
    // Six defaults plus the voucher make seven; the three refused names and the blank entry added
    // nothing.
    EXPECT_EQ(screen->form().paymentMethodConfigs.size(), 7);

    // Nothing is stored until the common save.
    for (const auto& m : stored().paymentMethodConfigs) EXPECT_NE(m.code, "store_voucher");
    // The save writes the whole working list, so the defaults that were merely shown so far are
    // stored along with the new method, in the order of the rows.
    screen->save();
    QStringList codes;
    for (const auto& m : stored().paymentMethodConfigs) codes << m.code;
    EXPECT_EQ(codes,
              QStringList({"cash", "gcash", "maya", "card", "bank_transfer", kCreditMethodCode, "store_voucher"}));
}

TEST_F(PaymentInvoiceSettingsTest, EditingAndArchivingPaymentMethods) {
    store([](StoreSettings& s) { s.paymentMethodConfigs = {}; });
    open(QStringLiteral("payment_methods"));
    // Opens the edit dialog of one method through its menu, lets fill change the fields, then
    // saves. It expects the dialog to be gone afterwards whatever the outcome, so a refused edit
    // has to be recognised by the message and the unchanged list.
    auto dialogDo = [&](const QString& method, const std::function<void(QWidget*)>& fill) {
        methodAction(method, "settingsPaymentMethodEdit");
        auto* dialog = screen->findChild<QWidget*>(QStringLiteral("paymentMethodDialog"));
        ASSERT_TRUE(dialog && dialog->isVisible()) << method.toStdString();
        fill(dialog);
        // Comes after fill and before the click, so any message read later stems from the save
        // itself.
        AppMessenger::reset();
        dialog->findChild<QPushButton*>(QStringLiteral("paymentMethodSaveButton"))->click();
        test::drainQueuedCalls();
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("paymentMethodDialog")), nullptr);
    };
    // GCash set to "Other" with the reference off keeps its code.
    dialogDo(QStringLiteral("GCash"), [](QWidget* d) {
        auto* box = d->findChild<QComboBox*>(QStringLiteral("paymentMethodTypeBox"));
        box->setCurrentText(QStringLiteral("Other"));
        // QComboBox sends textActivated for a choice by the user, not for setCurrentText(), so the
        // signal is emitted by hand to make the dialog react as it would to a real pick.
        emit box->textActivated(QStringLiteral("Other"));
        d->findChild<SwitchButton*>(QStringLiteral("paymentMethodReferenceSwitch"))->setChecked(false);
    });
    // Looked up under the old code on purpose: if the new type had changed the code, working()
    // would return an empty config and this would fail.
    EXPECT_EQ(working("gcash").type, "Other");
    EXPECT_FALSE(working("gcash").requiresReferenceNumber);
    // Maya keeps its reference required: it is an e-wallet.
    dialogDo(QStringLiteral("Maya"), [](QWidget* d) {
        d->findChild<SwitchButton*>(QStringLiteral("paymentMethodReferenceSwitch"))->setChecked(false);
    });
    EXPECT_EQ(working("maya").type, "E-Wallet");
    // The switch was off when the dialog was saved, yet the requirement is back. The type decides
    // here, and for GCash above the same switch took effect because its type had become "Other".
    EXPECT_TRUE(working("maya").requiresReferenceNumber);
    // Picking "Bank" turns the reference on and fills its label.
    add(QStringLiteral("Store Voucher"));
    dialogDo(QStringLiteral("Store Voucher"), [](QWidget* d) {
        auto* box = d->findChild<QComboBox*>(QStringLiteral("paymentMethodTypeBox"));
        box->setCurrentText(QStringLiteral("Bank"));
        emit box->textActivated(QStringLiteral("Bank"));
        // Checked inside fill, before the save, so it proves that the open dialog reacts to the
        // type at once.
        EXPECT_TRUE(d->findChild<SwitchButton*>(QStringLiteral("paymentMethodReferenceSwitch"))->isChecked());
        EXPECT_EQ(d->findChild<AppTextField*>(QStringLiteral("paymentMethodReferenceLabelField"))->text(),
                  "Store Voucher Reference Number");
        // Goes back to "Other" before switching the reference off, since picking "Bank" has just
        // turned it on.
        box->setCurrentText(QStringLiteral("Other"));
        emit box->textActivated(QStringLiteral("Other"));
        d->findChild<SwitchButton*>(QStringLiteral("paymentMethodReferenceSwitch"))->setChecked(false);
        // "Pay Later!" is stored as "pay_later": lower case, an underscore for the space and no
        // exclamation mark.
        d->findChild<AppTextField*>(QStringLiteral("paymentMethodCodeField"))->setText(QStringLiteral("Pay Later!"));
    });
    // A custom code is stored normalised.
    EXPECT_EQ(working("pay_later").name, "Store Voucher");
    // The empty name comes from the default config that working() returns for an unknown code. It
    // shows that the method was moved to its new code and not copied.
    EXPECT_EQ(working("store_voucher").name, "");
    // A code of another method is refused and the list stays.
    const QList<PaymentMethodConfig> before = screen->form().paymentMethodConfigs;
    dialogDo(QStringLiteral("Store Voucher"), [](QWidget* d) {
        d->findChild<AppTextField*>(QStringLiteral("paymentMethodCodeField"))->setText(QStringLiteral("cash"));
    });
    EXPECT_EQ(test::messageBarText(), "Payment method already exists.");
    // Compares the complete lists, so a change to the name, type or order of any method would be
    // noticed too.
    EXPECT_EQ(screen->form().paymentMethodConfigs, before);
    // "Cancel" changes nothing.
    methodAction(QStringLiteral("Cash"), "settingsPaymentMethodEdit");
    screen->findChild<QPushButton*>(QStringLiteral("paymentMethodCancelButton"))->click();
    test::drainQueuedCalls();
    EXPECT_EQ(screen->form().paymentMethodConfigs, before);

    // An archived Cash stays listed, disabled, and blocks a new "cash".
    methodAction(QStringLiteral("Cash"), "settingsPaymentMethodArchive");
    EXPECT_EQ(methodRows().first(), "Cash|Cash/Reference Optional/Disabled");
    auto* row = child<QWidget>(QStringLiteral("settingsPaymentMethodRow0"));
    EXPECT_TRUE(row->findChild<QWidget*>(QStringLiteral("settingsPaymentMethodIcon"))->property("archived").toBool());
    // Archiving leaves the method in the list, so its code stays taken. The refused entry must not
    // switch the method on again either, as the check of enabled below shows.
    add(QStringLiteral("cash"));
    EXPECT_EQ(test::messageBarText(), "Payment method already exists.");
    EXPECT_EQ(working("cash").enabled, false);
    screen->save();
    for (const auto& m : stored().paymentMethodConfigs)
        if (m.code == QLatin1String("cash")) EXPECT_FALSE(m.enabled);
}

TEST_F(PaymentInvoiceSettingsTest, DeliveryPartnersAddRefuseAndRemove) {
    open(QStringLiteral("payment_methods"));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("settingsNoPartners"))->isVisible());
    // Fills all three fields each time, so a call does not depend on whether the one before it
    // cleared them.
    auto addPartner = [&](const char* name, const char* fee, const char* markup) {
        type(QStringLiteral("settingsPartnerNameField"), QString::fromUtf8(name));
        type(QStringLiteral("settingsPartnerFeeField"), QString::fromUtf8(fee));
        type(QStringLiteral("settingsPartnerMarkupField"), QString::fromUtf8(markup));
        click(QStringLiteral("settingsAddPartnerButton"));
    };
    auto labels = [&] {
        QStringList out;
        for (int i = 0;; ++i) {
            auto* chip = screen->findChild<QWidget*>(QStringLiteral("settingsPartnerChip%1").arg(i));
            if (!chip) return out;
            out << chip->findChild<ElidedLabel*>(QStringLiteral("settingsPartnerLabel"))->text();
        }
    };
    addPartner("Grab", "49", "10");
    // The label formats the typed numbers: the fee gets two decimals, "49" to 49.00, and the
    // markup one, "10" to 10.0%.
    EXPECT_EQ(labels(), QStringList({QStringLiteral("Grab • 49.00 fee • 10.0%")}));
    EXPECT_TRUE(textField("settingsPartnerNameField")->text().isEmpty());
    // Beside Grab, "grab" clears the fields and adds nothing.
    addPartner("grab", "10", "0");
    // Names are compared without regard to case. The different fee and markup do not make "grab" a
    // new partner, and they do not update Grab either.
    EXPECT_EQ(labels().size(), 1);
    EXPECT_TRUE(textField("settingsPartnerFeeField")->text().isEmpty());
    // A fee that cannot be read is refused under its field and the fields keep their text.
    addPartner("Foodpanda", "abc", "5");
    EXPECT_EQ(labels().size(), 1);
    EXPECT_EQ(textField("settingsPartnerFeeField")->errorText(), "Enter the fee as a number, for example 49.00.");
    EXPECT_EQ(textField("settingsPartnerNameField")->text(), "Foodpanda");
    // Just the fee is typed again. The name and the 5 for the markup are still in their fields
    // after the refusal, so this click adds a complete partner.
    type(QStringLiteral("settingsPartnerFeeField"), QStringLiteral("35.5"));
    click(QStringLiteral("settingsAddPartnerButton"));
    EXPECT_TRUE(textField("settingsPartnerFeeField")->errorText().isEmpty());
    EXPECT_EQ(labels(), QStringList({QStringLiteral("Grab • 49.00 fee • 10.0%"),
                                     QStringLiteral("Foodpanda • 35.50 fee • 5.0%")}));
    screen->save();
    ASSERT_EQ(stored().riderPartners.size(), 2);
    // Index 1 is Foodpanda, as partners are stored in the order they were added.
    EXPECT_DOUBLE_EQ(stored().riderPartners[1].deliveryFee, 35.5);
    // The chip's delete removes that partner.
    child<QWidget>(QStringLiteral("settingsPartnerChip0"))
        ->findChild<QToolButton*>(QStringLiteral("settingsPartnerRemove"))
        ->click();
    test::drainQueuedCalls();
    // labels() counts from chip 0, so finding Foodpanda also shows that the remaining chips were
    // numbered anew after the removal.
    EXPECT_EQ(labels(), QStringList({QStringLiteral("Foodpanda • 35.50 fee • 5.0%")}));
    screen->save();
    EXPECT_EQ(stored().riderPartners.size(), 1);
}

TEST_F(PaymentInvoiceSettingsTest, ANewStoreShowsTheBusinessPosBlocksAndTheDefaultSeries) {
    open(QStringLiteral("compliance"), true);
    EXPECT_EQ(screen->selectedCategory(), "compliance");
    EXPECT_EQ(textField("settingsInvoiceTitleField")->text(), "SALES INVOICE");
    EXPECT_EQ(textField("settingsInvoiceFooterField")->text(), "BIR Compliance Preparation");
    EXPECT_TRUE(child<QLabel>(QStringLiteral("settingsBirReadyNote"))->isVisible());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("settingsTaxBlock"))->isVisible());
    for (const char* name : {"settingsShowCustomerInfoSwitch", "settingsPrintPreviewSwitch"})
        EXPECT_TRUE(child<SwitchButton>(QString::fromLatin1(name))->isChecked()) << name;
    // The customer block starts collapsed, which is why the toggle is clicked further down before
    // its switches are used.
    EXPECT_FALSE(child<QWidget>(QStringLiteral("settingsCustomerInvoiceBody"))->isVisible());
    // The next number joins prefix, branch, terminal and the current number plus one, filled with
    // zeros to the padding: current 0 with padding 7 gives SI-MAIN-001-0000001.
    EXPECT_EQ(chips("settingsSeriesChip"), QStringList({"Branch: MAIN", "Terminal: 001", "Prefix: SI", "Current: 0",
                                                        "Next: SI-MAIN-001-0000001", "Padding: 7", "Status: active"}));
    EXPECT_EQ(chips("settingsReportChip"),
              QStringList({"Beginning: -", "Ending: -", "Used: 0", "Cancelled: 0", "Voided: 0", "Refunded: 0"}));
    // An active series exists, so the button offers to edit it. With none left it reads "Create
    // Series".
    EXPECT_EQ(child<QPushButton>(QStringLiteral("settingsInvoiceSeriesButton"))->text().trimmed(), "Edit");

    // The dependent customer switches keep their values while checkout is off.
    click(QStringLiteral("settingsCustomerInvoiceInfoToggle"));
    auto* tin = child<SwitchButton>(QStringLiteral("settingsRequireCustomerTinSwitch"));
    tin->click();
    EXPECT_TRUE(screen->form().customerInvoiceRequireTin);
    // This click turns checkout off. The TIN switch is then disabled but stays checked, and its
    // value is still saved, as the last two checks show.
    child<SwitchButton>(QStringLiteral("settingsCustomerCheckoutSwitch"))->click();
    EXPECT_FALSE(tin->isEnabled());
    EXPECT_TRUE(tin->isChecked());
    // A rebuild, a category switch or a save reads no series again.
    screen->selectCategory(QStringLiteral("store"));
    screen->selectCategory(QStringLiteral("compliance"));
    screen->save();
    // The single load is the one from open(). A second one here would mean that a rebuild or the
    // save reads the series again.
    EXPECT_EQ(screen->invoiceSeriesLoads(), 1);
    EXPECT_TRUE(stored().customerInvoiceRequireTin);
    EXPECT_FALSE(stored().customerInvoiceCheckoutEnabled);
}

TEST_F(PaymentInvoiceSettingsTest, VatRateMustBeAFraction) {
    // Without a loaded configuration every block shows.
    open(QStringLiteral("compliance"));
    ASSERT_TRUE(child<QWidget>(QStringLiteral("settingsTaxBlock"))->isVisible());
    auto* pricing = child<QComboBox>(QStringLiteral("settingsPricingModeBox"));
    // The pricing mode can be chosen once the tax mode is vat_registered, so it starts disabled
    // here.
    EXPECT_FALSE(pricing->isEnabled());
    auto* taxMode = child<QComboBox>(QStringLiteral("settingsTaxModeBox"));
    // Selects by the item's data, not its visible text, so a changed caption does not break the
    // test.
    taxMode->setCurrentIndex(taxMode->findData(QStringLiteral("vat_registered")));
    EXPECT_TRUE(pricing->isEnabled());
    // The rate is entered as a fraction: 12 percent is "0.12", and "12" is refused. Zero is a
    // valid rate, while an empty field gets an error of its own.
    struct Case {
        const char* typed;
        const char* error;  // nullptr: stored
        double rate;
    };
    for (const Case& c : {Case{"12", "VAT rate must be a valid positive number", 0},
                          Case{"-0.12", "VAT rate must be a valid positive number", 0},
                          Case{"abc", "VAT rate must be a valid positive number", 0},
                          Case{"", "VAT rate is required", 0}, Case{"0", nullptr, 0}, Case{"0.12", nullptr, 0.12}}) {
        // Read before the save in each round, so a refused value can be shown to leave the stored
        // rate as it was.
        const double before = stored().taxRate;
        AppMessenger::reset();
        type(QStringLiteral("settingsVatRateField"), QString::fromLatin1(c.typed));
        screen->save();
        if (c.error) {
            EXPECT_EQ(test::messageBarText(), "Please complete the required settings fields first.") << c.typed;
            EXPECT_EQ(textField("settingsVatRateField")->errorText(), c.error) << c.typed;
            EXPECT_DOUBLE_EQ(stored().taxRate, before) << c.typed;
        } else {
            EXPECT_EQ(test::messageBarText(), "Settings saved successfully.") << c.typed;
            // The case before "0" left an error under the field, so this also shows that a
            // successful save clears it.
            EXPECT_TRUE(textField("settingsVatRateField")->errorText().isEmpty()) << c.typed;
            EXPECT_DOUBLE_EQ(stored().taxRate, c.rate) << c.typed;
        }
    }
    EXPECT_EQ(stored().taxMode, "vat_registered");
}

// Takes one series through its life: edited while unused, refused once used, closed, then replaced
// by a new one. The steps build on each other through the same database row, so their order cannot
// be changed freely.
TEST_F(PaymentInvoiceSettingsTest, SeriesDialogSavesCleanedSeriesAndKeepsARefusedInput) {
    open(QStringLiteral("compliance"), true);
    // Unused default series: its identity may change; the service cleans it.
    click(QStringLiteral("settingsInvoiceSeriesButton"));
    ASSERT_NE(seriesDialog(), nullptr);
    EXPECT_EQ(seriesDialog()->findChild<QLabel*>(QStringLiteral("invoiceSeriesDialogTitle"))->text(),
              "Edit Invoice Series");
    EXPECT_TRUE(seriesDialog()
                    ->findChild<AppTextField*>(QStringLiteral("invoiceSeriesCurrentField"))
                    ->lineEdit()
                    ->isReadOnly());
    // These values are cleaned, not refused: "main-2" becomes MAIN2, "or" becomes OR, the starting
    // number 0 is raised to 1 and the padding 20 is lowered to 12.
    fillSeries({"main-2", "2", "or", "0", "20"});
    click(QStringLiteral("invoiceSeriesSaveButton"));
    EXPECT_EQ(seriesDialog(), nullptr);
    EXPECT_EQ(test::messageBarText(), "Invoice series saved.");
    QVariantMap row = seriesRow(QStringLiteral("id = 'default-series'"));
    EXPECT_EQ(row.value("branch_id"), "MAIN2");
    EXPECT_EQ(row.value("terminal_id"), "2");
    EXPECT_EQ(row.value("prefix"), "OR");
    EXPECT_EQ(row.value("number_padding").toInt(), 12);
    EXPECT_EQ(row.value("starting_number").toInt(), 1);
    // Chip 4 is the "Next" chip. With padding 12 the first number is written as 000000000001.
    EXPECT_EQ(chips("settingsSeriesChip").at(4), "Next: OR-MAIN2-2-000000000001");
    // Opening the screen was the first load; a successful save reads the panel once more to show
    // the new values.
    EXPECT_EQ(screen->invoiceSeriesLoads(), 2);

    click(QStringLiteral("settingsInvoiceSeriesButton"));
    // The four null values keep what the dialog already shows. The padding 2 is raised to 4, the
    // lower end of the range whose upper end was 12 above.
    fillSeries({QString(), QString(), QString(), QString(), "2"});
    click(QStringLiteral("invoiceSeriesSaveButton"));
    EXPECT_EQ(seriesRow(QStringLiteral("id = 'default-series'")).value("number_padding").toInt(), 4);

    // A used series keeps its prefix: the save is refused and the input stays.
    env.db().execute(QStringLiteral("UPDATE invoice_series SET current_number = 5 WHERE id = 'default-series'"));
    // The number was set to 5 directly in the table, which makes the series count as used without
    // issuing any invoices.
    click(QStringLiteral("settingsInvoiceSeriesButton"));
    fillSeries({QString(), QString(), "NEW", QString(), QString()});
    AppMessenger::reset();
    click(QStringLiteral("invoiceSeriesSaveButton"));
    ASSERT_NE(seriesDialog(), nullptr);
    // The same text covers every refusal by the service in this test, so it appears for a changed
    // prefix as well as for a duplicate series.
    EXPECT_EQ(test::messageBarText(), "Unable to save invoice series. Check for duplicate active branch/terminal.");
    EXPECT_EQ(seriesDialog()->findChild<AppTextField*>(QStringLiteral("invoiceSeriesPrefixField"))->text(), "NEW");
    EXPECT_TRUE(seriesDialog()->findChild<QPushButton*>(QStringLiteral("invoiceSeriesCancelButton"))->isEnabled());
    EXPECT_EQ(seriesRow(QStringLiteral("id = 'default-series'")).value("prefix"), "OR");
    // An unreadable number is refused under its field, never saved as a default.
    fillSeries({QString(), QString(), "OR", "one", QString()});
    click(QStringLiteral("invoiceSeriesSaveButton"));
    // A number that can be read but is too small was corrected above, 0 to 1. Text that is no
    // number is refused, since nothing shows which value was meant.
    EXPECT_EQ(seriesDialog()->findChild<AppTextField*>(QStringLiteral("invoiceSeriesStartingField"))->errorText(),
              "Enter the starting number as a whole number.");
    // "Closed" succeeds: no active series is left.
    fillSeries({QString(), QString(), "OR", "1", QString()});
    // The prefix is back at OR by now. Otherwise the save would be refused again for changing a
    // used series, and the status would never be reached.
    auto* status = seriesDialog()->findChild<QComboBox*>(QStringLiteral("invoiceSeriesStatusBox"));
    status->setCurrentIndex(status->findData(QStringLiteral("closed")));
    click(QStringLiteral("invoiceSeriesSaveButton"));
    EXPECT_EQ(seriesDialog(), nullptr);
    EXPECT_EQ(seriesRow(QStringLiteral("id = 'default-series'")).value("status"), "closed");
    EXPECT_TRUE(child<QLabel>(QStringLiteral("settingsNoActiveSeries"))->isVisible());
    EXPECT_EQ(child<QPushButton>(QStringLiteral("settingsInvoiceSeriesButton"))->text().trimmed(), "Create Series");

    // "Create Series": a new series for MAIN and 001.
    click(QStringLiteral("settingsInvoiceSeriesButton"));
    EXPECT_EQ(seriesDialog()->findChild<QLabel*>(QStringLiteral("invoiceSeriesDialogTitle"))->text(),
              "Create Invoice Series");
    // Saved without typing anything, so the new series consists of the values the dialog starts
    // with.
    click(QStringLiteral("invoiceSeriesSaveButton"));
    EXPECT_EQ(chips("settingsSeriesChip").at(4), "Next: SI-MAIN-001-0000001");

    // A second active series for MAIN and 001 is refused; the dialog keeps what was typed.
    auto* dialog = new InvoiceSeriesDialog(&numbers, std::nullopt);
    // Opened directly because the button would now edit the series that has just become active.
    // Passing no series makes this dialog create one, which then clashes on branch and terminal.
    openInvoiceSeriesDialog(screen.get(), dialog);
    test::drainQueuedCalls();
    dialog->findChild<AppTextField*>(QStringLiteral("invoiceSeriesPrefixField"))->setText(QStringLiteral("si"));
    AppMessenger::reset();
    EXPECT_FALSE(dialog->save());
    EXPECT_EQ(test::messageBarText(), "Unable to save invoice series. Check for duplicate active branch/terminal.");
    EXPECT_EQ(dialog->findChild<AppTextField*>(QStringLiteral("invoiceSeriesPrefixField"))->text(), "si");
    // A refused save must end the saving state, or the dialog could not be used to try again.
    EXPECT_FALSE(dialog->isSaving());
    // Counts in the table itself that the refused save left no second active row behind.
    EXPECT_EQ(env.db().rawQuery(QStringLiteral("SELECT id FROM invoice_series WHERE status = 'active'")).size(), 1);
}

TEST_F(PaymentInvoiceSettingsTest, AFailedSeriesLoadOffersRetry) {
    // Renaming the table makes the read fail with a real database error. Naming it back later lets
    // the same screen recover through "Retry".
    env.db().execute(QStringLiteral("ALTER TABLE invoice_series RENAME TO invoice_series_away"));
    open(QStringLiteral("compliance"), true);
    auto* message = child<QLabel>(QStringLiteral("settingsInvoiceSeriesLoadErrorMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Unable to load invoice series.");
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("settingsInvoiceSeriesPanel")), nullptr);
    env.db().execute(QStringLiteral("ALTER TABLE invoice_series_away RENAME TO invoice_series"));
    click(QStringLiteral("settingsInvoiceSeriesLoadErrorRetry"));
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("settingsInvoiceSeriesLoadError")), nullptr);
    EXPECT_EQ(chips("settingsSeriesChip").at(0), "Branch: MAIN");
    // The failed read counts as a load too, so the retry makes it two.
    EXPECT_EQ(screen->invoiceSeriesLoads(), 2);
}

// A read on a worker: the panel shows its progress at once and fills when the
// answer comes; a failed read offers "Retry", which reads again.
TEST_F(PaymentInvoiceSettingsTest, SeriesPanelReadOnAWorkerShowsProgressThenTheSeries) {
    // Read in advance on the test's own thread. The worker then just hands out this copy and does
    // not use the service or its database from a second thread.
    const settings_invoice::SeriesPanelRead answer = settings_invoice::readSeriesPanel(numbers);
    // Starts with no permits, so the worker waits in acquire() until the test releases it. That
    // holds the panel in its loading state for as long as the check needs.
    QSemaphore release;
    std::atomic<bool> fails{true};
    // Captures local variables by reference, so a read must not outlive the test body. Waiting for
    // the outcome of both reads below ensures that.
    seriesReader = [&] {
        release.acquire();
        if (fails) throw AppError::plain("database is locked");
        return answer;
    };
    // Returns although the read is still blocked. A read on this thread would wait here forever,
    // as the release comes afterwards.
    open(QStringLiteral("compliance"), true);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("settingsInvoiceSeriesLoading")), nullptr);
    release.release();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* retry = screen->findChild<QWidget*>(QStringLiteral("settingsInvoiceSeriesLoadErrorRetry"));
        return retry && retry->isVisible();
    }));
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("settingsInvoiceSeriesLoading")), nullptr);

    // Set before the click that starts the second read, so that read sees the new value. It is
    // atomic because the worker reads it while the test writes it.
    fails = false;
    click(QStringLiteral("settingsInvoiceSeriesLoadErrorRetry"));
    // One permit lets one read through. The first was used up by the failed read, so the retry
    // needs its own.
    release.release();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* panel = screen->findChild<QWidget*>(QStringLiteral("settingsInvoiceSeriesPanel"));
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(chips("settingsSeriesChip").at(0), "Branch: MAIN");
    EXPECT_EQ(screen->invoiceSeriesLoads(), 2);
}

TEST_F(PaymentInvoiceSettingsTest, SeriesPanelFollowsItsFeatureAndVisibility) {
    compliance.load();
    // A copy is changed and saved back, which needs the load above: without it there might be no
    // configuration to copy.
    ComplianceConfiguration c = *compliance.configuration();
    for (const char* key : {"vat_engine", "customer_tin"}) c.features[QString::fromLatin1(key)] = true;
    // Hides the series block through its visibility while its feature flag is left alone.
    c.featureVisibility[QStringLiteral("invoice_series")] = false;
    // Comes before the save so that the change is made in the name of the owner.
    complianceService.setAuthority(&user, nullptr);
    compliance.save(c);
    open(QStringLiteral("compliance"), true);
    EXPECT_TRUE(child<QWidget>(QStringLiteral("settingsTaxBlock"))->isVisible());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("settingsInvoiceSeriesBlock"))->isVisible());
    // A hidden block must not cost a read either, so the count stays at zero after opening.
    EXPECT_EQ(screen->invoiceSeriesLoads(), 0);
}

TEST_F(PaymentInvoiceSettingsTest, CommandCenterInvoiceSeriesOpensTheComplianceCategory) {
    ComplianceCommandCenterScreen::Dependencies deps;
    deps.snapshot = [] {
        CommandCenterSnapshot s;
        s.generatedAt = QStringLiteral("2026-03-02T12:00:00.000");
        return s;
    };
    deps.role = [] { return QStringLiteral("owner"); };
    QStringList opened;
    // Records route and argument as one text instead of navigating, which lets the test check both
    // and then open the settings screen itself.
    deps.open = [&](const QString& route, const QVariant& argument) {
        opened << route + QLatin1Char('>') + argument.toString();
    };
    ComplianceCommandCenterScreen center(deps);
    center.resize(1366, 768);
    center.show();
    // The snapshot may arrive after show() has returned, so the test waits for it before looking
    // for the button.
    ASSERT_TRUE(test::waitFor([&] { return !center.snapshot().isEmpty(); }));
    auto* quick = center.findChild<QPushButton*>(QStringLiteral("complianceQuickInvoiceSeries"));
    ASSERT_NE(quick, nullptr);
    quick->click();
    EXPECT_EQ(opened, QStringList({"/settings>compliance"}));
    // The settings screen opened so shows the invoice series panel.
    open(opened.first().section(QLatin1Char('>'), 1), true);
    // The category came from the recorded text: the part after ">" in "/settings>compliance" was
    // passed to open(), which ties the two screens together without a router.
    EXPECT_EQ(screen->selectedCategory(), "compliance");
    EXPECT_TRUE(child<QWidget>(QStringLiteral("settingsInvoiceSeriesPanel"))->isVisible());
}
