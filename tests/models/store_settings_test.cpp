/*
 * Checks how the single store settings record is read from a database row, changed in memory and
 * written back. Reading is lenient: each column has its own rule for missing, unknown or
 * out-of-range values, and the tables below pin those rules by kind of value. Writing gives an
 * ordered list of columns, or the same data as a map, with lists encoded as JSON text. Changes
 * through copyWith follow looser rules than reading, so a value it accepts may come back different
 * after being stored. The last test covers the column definitions, whose defaults are not always
 * those of the record.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "models/store_settings.h"
#include "support/temp_app_data.h"
#include "utils/app_constants.h"
#include "utils/lenient.h"

using namespace qpos;

namespace {
// Lists disabled methods too, unlike StoreSettings::paymentMethods, so the decoding tests see each
// entry that was kept.
QStringList namesOf(const QList<PaymentMethodConfig>& list) {
    QStringList out;
    for (const auto& m : list) out << m.name;
    return out;
}
}  // namespace

TEST(StoreSettingsTest, EmptyRowGivesEveryDefault) {
    const StoreSettings s = StoreSettings::fromMap({});
    // Ties the reader's defaults to those of a default-constructed record; the literals after it
    // catch a change made to both at once.
    EXPECT_EQ(s, StoreSettings());
    EXPECT_EQ(s.id, "default");
    EXPECT_EQ(s.taxMode, "non_vat");
    EXPECT_EQ(s.taxPricingMode, "inclusive");
    EXPECT_EQ(s.currency, "PHP");
    EXPECT_EQ(s.backendMode, "local");
    EXPECT_EQ(s.syncIntervalMinutes, 10);
    EXPECT_EQ(s.invoiceTitle, "SALES INVOICE");
    EXPECT_EQ(s.invoiceDefaultFooter, "BIR Compliance Preparation");
    EXPECT_EQ(s.cashDrawerOpenTiming, "after_print");
    EXPECT_EQ(s.kdsPort, 8456);
    EXPECT_EQ(s.kdsReadyAutoCompleteSeconds, 10);
    EXPECT_EQ(s.labelDefaultCopies, 1);
    EXPECT_EQ(s.orderDisplayFallbackMessage, "Welcome to Quorvel POS");
    EXPECT_EQ(s.orderDisplayMediaFitMode, "contain");
    EXPECT_TRUE(s.autoSyncSalesToBackend);
    EXPECT_TRUE(s.kdsNewOrderSound);
    EXPECT_FALSE(s.keepScreenAwake);
    EXPECT_DOUBLE_EQ(s.taxRate, 0);
    EXPECT_EQ(s.paymentMethods(), QStringList({"Cash", "GCash", "Maya", "Card", "Bank Transfer", "Utang / Credit"}));
}

// Flags are read by flagOr (cases in tests/utils/lenient_test.cpp) with the
// field's default for a missing value; these rows pin that choice.
TEST(StoreSettingsTest, FlagCoercion) {
    struct Case {
        QVariant value;
        bool want;
    };
    // auto_sync_sales_to_backend defaults to true: only a missing value gives the default.
    const std::vector<Case> cases = {
        {QVariant(), true},
        {QString(), true},                                // a null text is a missing value
        {QVariant(QMetaType(QMetaType::QString)), true},  // an SQL NULL
        {QStringLiteral(""), false},
        {QStringLiteral(" On "), true},
        {QStringLiteral("YES"), true},
        {QStringLiteral("enabled"), false},
        {QStringLiteral("garbage"), false},
        {2, true},
        {0.0, false},
        {false, false},
    };
    for (const auto& c : cases) {
        const auto s = StoreSettings::fromMap({{"auto_sync_sales_to_backend", c.value}});
        EXPECT_EQ(s.autoSyncSalesToBackend, c.want) << c.value.toString().toStdString();
        // Compares with the shared reader as well, so this column cannot drift away from flagOr
        // unnoticed.
        EXPECT_EQ(s.autoSyncSalesToBackend, flagOr(c.value, true));
    }
    // An unknown text never reads as true, also where the default is false.
    EXPECT_FALSE(StoreSettings::fromMap({{"enable_backend_sync", "unknown"}}).enableBackendSync);
    // A single Y is not among the accepted words, so paying later stays off.
    EXPECT_FALSE(StoreSettings::fromMap({{"enable_pay_later", "Y"}}).enablePayLater);
}

TEST(StoreSettingsTest, IntegerAndNumberCoercion) {
    struct Case {
        QVariant value;
        int want;
    };
    // The interval is held between 1 and 1440: 0 and -7 become 1, and 5000 becomes 1440. A number
    // with a fraction is cut to its whole part, 7.9 to 7, but the text "7.9" is not a whole number
    // and gives the default of 10. Spaces around a text are ignored.
    const std::vector<Case> interval = {
        {0, 1},
        {5000, 1440},
        {-7, 1},
        {QStringLiteral("abc"), 10},
        {7.9, 7},
        {QStringLiteral(" 25 "), 25},
        {QStringLiteral("7.9"), 10},
        {QVariant(), 10},
        {1440, 1440},
        {1, 1},
    };
    for (const auto& c : interval)
        EXPECT_EQ(StoreSettings::fromMap({{"sync_interval_minutes", c.value}}).syncIntervalMinutes, c.want)
            << c.value.toString().toStdString();
    EXPECT_EQ(StoreSettings::fromMap({{"kds_port", "x"}}).kdsPort, 8456);
    // Cut off, not rounded: 9000.7 would otherwise give 9001.
    EXPECT_EQ(StoreSettings::fromMap({{"kds_port", 9000.7}}).kdsPort, 9000);
    // The limits of the sync interval do not extend to this column, so code that uses the copy
    // count can meet a negative number.
    EXPECT_EQ(StoreSettings::fromMap({{"label_default_copies", -2}}).labelDefaultCopies, -2);

    struct Rate {
        QVariant value;
        double want;
    };
    // The rate is a fraction, so 0.12 stands for twelve percent. Text with a percent sign cannot
    // be read and gives 0, and so does the text nan, which keeps a value that is not a number out
    // of later sums.
    const std::vector<Rate> rates = {
        {0.12, 0.12},
        {1, 1.0},
        {QStringLiteral("0.12"), 0.12},
        {QStringLiteral("12%"), 0},
        {QVariant(), 0},
        {QStringLiteral("nan"), 0},
    };
    for (const auto& c : rates) EXPECT_DOUBLE_EQ(StoreSettings::fromMap({{"tax_rate", c.value}}).taxRate, c.want);
}

TEST(StoreSettingsTest, EnumeratedTexts) {
    struct Case {
        const char* column;
        QVariant value;
        // A pointer to the member lets one table check many different fields.
        QString StoreSettings::*field;
        const char* want;
    };
    // Columns with a fixed set of values are trimmed and lowercased, and an unknown value gives
    // the default, so "vat" reads as non_vat. The free texts at the end follow other rules: a
    // blank invoice title gives the default and others are trimmed, an empty footer stays empty
    // because a store may want none, and the store name keeps its spaces.
    const std::vector<Case> cases = {
        {"tax_mode", QStringLiteral(" VAT_Registered "), &StoreSettings::taxMode, "vat_registered"},
        {"tax_mode", QStringLiteral("vat"), &StoreSettings::taxMode, "non_vat"},
        {"tax_pricing_mode", QStringLiteral("EXCLUSIVE"), &StoreSettings::taxPricingMode, "exclusive"},
        {"tax_pricing_mode", QStringLiteral("net"), &StoreSettings::taxPricingMode, "inclusive"},
        {"receipt_template", QStringLiteral("A4_Sales"), &StoreSettings::receiptTemplate, "a4_sales"},
        {"receipt_template", QStringLiteral("fancy"), &StoreSettings::receiptTemplate, "standard"},
        {"receipt_logo_size", QStringLiteral("Large "), &StoreSettings::receiptLogoSize, "large"},
        {"receipt_store_details_font_size", QStringLiteral("huge"), &StoreSettings::receiptStoreDetailsFontSize,
         "medium"},
        {"order_display_layout_mode", QStringLiteral("Split"), &StoreSettings::orderDisplayLayoutMode, "split"},
        {"order_display_layout_mode", QStringLiteral("grid"), &StoreSettings::orderDisplayLayoutMode, "orders_only"},
        {"cash_drawer_open_timing", QStringLiteral(" Before_Print "), &StoreSettings::cashDrawerOpenTiming,
         "before_print"},
        {"cash_drawer_open_timing", QStringLiteral(""), &StoreSettings::cashDrawerOpenTiming, "after_print"},
        {"cash_drawer_open_timing", QStringLiteral("later"), &StoreSettings::cashDrawerOpenTiming, "after_print"},
        {"invoice_title", QStringLiteral("   "), &StoreSettings::invoiceTitle, "SALES INVOICE"},
        {"invoice_title", QStringLiteral("  OFFICIAL RECEIPT "), &StoreSettings::invoiceTitle, "OFFICIAL RECEIPT"},
        {"invoice_default_footer", QStringLiteral(""), &StoreSettings::invoiceDefaultFooter, ""},
        {"store_name", QStringLiteral("  Aling Nena's  "), &StoreSettings::storeName, "  Aling Nena's  "},
    };
    for (const auto& c : cases) {
        const auto s = StoreSettings::fromMap({{QString::fromLatin1(c.column), c.value}});
        EXPECT_EQ(s.*c.field, QString::fromLatin1(c.want)) << c.column << " " << c.value.toString().toStdString();
    }
}

TEST(StoreSettingsTest, FitModeFollowsLayoutAndBackendModeFollowsEndpoint) {
    // Without a usable fit mode the layout decides: fullscreen_ticker gives cover, and split gives
    // contain even when the row holds the unknown value zoom. A known value such as Fill wins over
    // the layout and is lowercased.
    EXPECT_EQ(StoreSettings::fromMap({{"order_display_layout_mode", "fullscreen_ticker"}}).orderDisplayMediaFitMode,
              "cover");
    EXPECT_EQ(StoreSettings::fromMap({{"order_display_layout_mode", "split"}, {"order_display_media_fit_mode", "zoom"}})
                  .orderDisplayMediaFitMode,
              "contain");
    EXPECT_EQ(StoreSettings::fromMap(
                  {{"order_display_layout_mode", "fullscreen_ticker"}, {"order_display_media_fit_mode", "Fill"}})
                  .orderDisplayMediaFitMode,
              "fill");

    const QString live = AppConstants::kDefaultApiEndpoint;
    const QString local = AppConstants::kLocalDevelopmentApiEndpoint;
    struct Case {
        QVariant mode;
        QString endpoint;
        const char* want;
    };
    // A recognised mode wins whatever the endpoint is. If it is blank, missing or unknown, the
    // endpoint decides after trailing slashes and a trailing /api are ignored: a known address
    // gives live or local, no address gives local, and another address gives custom.
    const std::vector<Case> cases = {
        {QStringLiteral(""), QString(), "local"},
        {QStringLiteral(""), live + "/", "live"},
        {QVariant(), live + "/api//", "live"},
        {QStringLiteral("bogus"), local + "/api", "local"},
        {QStringLiteral(""), QStringLiteral("https://shop.example.ph"), "custom"},
        {QStringLiteral(""), live.toUpper(), "custom"},  // the comparison is exact
        {QStringLiteral(" LIVE "), QStringLiteral("https://shop.example.ph"), "live"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreSettings::fromMap({{"backend_mode", c.mode}, {"api_endpoint", c.endpoint}}).backendMode,
                  QString::fromLatin1(c.want))
            << c.endpoint.toStdString();
}

TEST(StoreSettingsTest, PaymentMethodDecoding) {
    struct Case {
        QVariant text;
        QStringList want;
    };
    const QStringList six = {"Cash", "GCash", "Maya", "Card", "Bank Transfer", "Utang / Credit"};
    const std::vector<Case> cases = {
        {QStringLiteral(""), six},
        {QVariant(), six},
        {QStringLiteral("[]"), six},
        {QStringLiteral("  "), six},
        {QStringLiteral("Cash|GCash"), {"Cash", "GCash"}},
        {QStringLiteral(" Cash | | gcash |"), {"Cash", "GCash"}},
        {QStringLiteral("[\"Cash\",\"gcash\"]"), {"Cash", "GCash"}},
        {QStringLiteral("[\"Cash\",\"cash\",\"CASH\"]"), {"Cash"}},
        {QStringLiteral("[\"!!!\",\"???\"]"), {}},  // codes empty: no methods, not the defaults
        {QStringLiteral("[\"\",\"  \"]"), six},     // blank names dropped: defaults
        {QStringLiteral("[{\"name\":\"Maya\",\"enabled\":false},{\"name\":\"Cash\"}]"), {"Maya", "Cash"}},
        {QStringLiteral("{\"name\":\"Cash\"}"), {"Cash"}},  // not a list: read in the older form
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(StoreSettings::fromMap({{"payment_methods", c.text}}).paymentMethodConfigs), c.want)
            << c.text.toString().toStdString();

    const auto s =
        StoreSettings::fromMap({{"payment_methods", "[{\"name\":\"Maya\",\"enabled\":false},{\"name\":\"Cash\"}]"}});
    // The disabled Maya stays in the stored configuration but is not offered, while Cash counts as
    // enabled because the entry says nothing about it.
    EXPECT_EQ(s.paymentMethods(), QStringList({"Cash"}));
}

TEST(StoreSettingsTest, RiderPartnerDecoding) {
    struct Case {
        QVariant text;
        QStringList names;
    };
    // Partners have no defaults, so an empty column means none. In a JSON list the bare 3 is
    // dropped but an entry with an empty name is kept, unlike blank payment names. Text that fails
    // to parse is taken as a name, which is why "{bad json" appears as a partner.
    const std::vector<Case> cases = {
        {QStringLiteral(""), {}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral("Grab | Lalamove"), {"Grab", "Lalamove"}},
        {QStringLiteral("[{\"name\":\"Grab\",\"delivery_fee\":\"50\"},3,{\"name\":\"\"}]"), {"Grab", ""}},
        {QStringLiteral("{bad json"), {"{bad json"}},
    };
    for (const auto& c : cases) {
        const auto partners = StoreSettings::fromMap({{"rider_partners", c.text}}).riderPartners;
        QStringList got;
        for (const auto& p : partners) got << p.name;
        EXPECT_EQ(got, c.names) << c.text.toString().toStdString();
    }
    const auto two = StoreSettings::fromMap({{"rider_partners", "Grab|Lalamove"}}).riderPartners;
    // The form with bars carries names alone, so fee and markup start at 0.
    EXPECT_DOUBLE_EQ(two[1].deliveryFee, 0);
    EXPECT_DOUBLE_EQ(two[1].markupPercent, 0);
}

TEST(StoreSettingsTest, ToMapOrderAndEncoding) {
    StoreSettings s;
    s.riderPartners = {{"Grab", 49.5, 10}};
    s.paymentMethodConfigs = {PaymentMethodConfig::fromName("Cash"), PaymentMethodConfig::fromName("cash"),
                              PaymentMethodConfig::fromName("GCash")};
    s.darkMode = true;
    const SettingsRow row = s.toMap();
    // Stops the test on a mismatch, because first and last below need a row that is not empty.
    ASSERT_EQ(row.size(), StoreSettings::columnNames().size());
    EXPECT_EQ(row.first().first, "id");
    EXPECT_EQ(row.last().first, "order_display_media");
    QStringList keys;
    for (const auto& [k, v] : row) keys << k;
    // Order is checked on the list of pairs, since a QVariantMap sorts its keys and would lose it.
    // Code that builds statements from columnNames can rely on matching positions.
    EXPECT_EQ(keys, StoreSettings::columnNames());
    EXPECT_EQ(test::columnsMissingFrom("settings", keys), QStringList());
    EXPECT_FALSE(keys.contains("payment_method_names"));
    const QStringList expectedStart = {"id",
                                       "store_name",
                                       "address",
                                       "contact_number",
                                       "receipt_logo_path",
                                       "receipt_header",
                                       "receipt_footer",
                                       "tax_rate",
                                       "tax_mode",
                                       "tax_pricing_mode",
                                       "currency",
                                       "dark_mode",
                                       "api_endpoint",
                                       "backend_mode"};
    EXPECT_EQ(keys.mid(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(keys.indexOf("kitchen_output_mode") + 1, keys.indexOf("rider_partners"));
    EXPECT_EQ(keys.indexOf("rider_partners") + 1, keys.indexOf("payment_methods"));

    const QVariantMap m = s.toVariantMap();
    // The type is checked as well as the value, because a QVariant holding a bool would also
    // convert to 1.
    EXPECT_EQ(m.value("dark_mode").typeId(), QMetaType::Int);
    EXPECT_EQ(m.value("dark_mode").toInt(), 1);
    EXPECT_EQ(m.value("tax_rate").typeId(), QMetaType::Double);
    // The exact text is pinned. The fields keep this order and the whole number is written as
    // 10.0, whereas QJsonObject would sort the keys and Qt's own writer would print 10.
    EXPECT_EQ(m.value("rider_partners").toString(),
              QStringLiteral("[{\"name\":\"Grab\",\"delivery_fee\":49.5,\"markup_percent\":10.0}]"));
    // De-duplicated on write.
    const QJsonDocument methods = QJsonDocument::fromJson(m.value("payment_methods").toString().toUtf8());
    ASSERT_TRUE(methods.isArray());
    EXPECT_EQ(methods.array().size(), 2);
    EXPECT_TRUE(m.value("payment_methods").toString().startsWith("[{\"name\":\"Cash\",\"code\":\"cash\",\"type\""));
    EXPECT_EQ(m.value("order_display_media").toString(), "[]");
    // Unset texts are written as empty texts, never as SQL NULL.
    EXPECT_FALSE(m.value("store_name").isNull());
    EXPECT_FALSE(m.value("store_name").toString().isNull());
}

TEST(StoreSettingsTest, RoundTripOfNormalisedRecord) {
    // Each value below is already in the form that reading produces: lowercase modes, an interval
    // within its limits, an explicit backend mode. Otherwise the reader would change it and the
    // final comparison would fail.
    StoreSettings s;
    s.storeName = QStringLiteral("Sari-Sari ni Aling Nena");
    s.taxRate = 0.12;
    s.taxMode = QStringLiteral("vat_registered");
    s.taxPricingMode = QStringLiteral("exclusive");
    s.apiEndpoint = QStringLiteral("https://shop.example.ph");
    s.backendMode = QStringLiteral("custom");
    s.syncIntervalMinutes = 30;
    s.cashDrawerOpenTiming = QStringLiteral("before_print");
    s.kdsPort = 9100;
    s.keepScreenAwake = true;
    // False is the opposite of this flag's default, so a value lost on the way would show up.
    s.autoSyncSalesToBackend = false;
    s.orderDisplayLayoutMode = QStringLiteral("fullscreen_ticker");
    // Chosen to differ from cover, which this layout would supply if the stored fit mode were
    // ignored.
    s.orderDisplayMediaFitMode = QStringLiteral("fill");
    s.riderPartners = {{"Grab", 50, 12.5}, {"Lalamove", 0, 0}};
    // Duplicates are removed first because writing removes them too, and a longer list would not
    // match.
    s.paymentMethodConfigs = PaymentMethodConfig::deduplicate(
        {PaymentMethodConfig::fromName("Cash"), PaymentMethodConfig::fromName("Maya").copyWith(std::nullopt, false)});
    OrderDisplayMediaItem media;
    media.id = QStringLiteral("m1");
    media.filePath = QStringLiteral("media/a.png");
    media.sortOrder = 2;
    s.orderDisplayMedia = {media};
    EXPECT_EQ(StoreSettings::fromMap(s.toVariantMap()), s);
}

TEST(StoreSettingsTest, CopyWithRules) {
    StoreSettings s;
    s.taxMode = QStringLiteral("vat_registered");
    // An unknown tax mode leaves the current one in place, whereas fromMap would turn the same
    // text into non_vat. A valid one is trimmed and lowercased before it is taken.
    const auto kept = s.copyWith({.taxMode = QStringLiteral("vat")});
    EXPECT_EQ(kept.taxMode, "vat_registered");
    EXPECT_EQ(s.copyWith({.taxMode = QStringLiteral(" NON_VAT ")}).taxMode, "non_vat");
    // An empty title ends as SALES INVOICE here, but an empty store name is accepted as a real
    // change.
    EXPECT_EQ(s.copyWith({.invoiceTitle = QStringLiteral("")}).invoiceTitle, "SALES INVOICE");
    EXPECT_EQ(s.copyWith({.invoiceTitle = QStringLiteral(" OR ")}).invoiceTitle, "OR");
    EXPECT_EQ(s.copyWith({.storeName = QStringLiteral("")}).storeName, "");
    // Taken unchanged: no clamp, no timing normalisation, no mode inference.
    const auto raw = s.copyWith({.apiEndpoint = QStringLiteral("https://x.example"),
                                 .syncIntervalMinutes = 0,
                                 .cashDrawerOpenTiming = QStringLiteral("Later")});
    EXPECT_EQ(raw.syncIntervalMinutes, 0);
    EXPECT_EQ(raw.cashDrawerOpenTiming, "Later");
    // A new endpoint does not move the backend mode, so a caller that changes the address has to
    // set the mode as well.
    EXPECT_EQ(raw.backendMode, s.backendMode);
    // ... and the reading rules apply again when read back.
    const auto back = StoreSettings::fromMap(raw.toVariantMap());
    // The stored 0 is raised to the lower limit of 1 and the unknown timing gives the default, so
    // the record in memory and the one loaded later can differ.
    EXPECT_EQ(back.syncIntervalMinutes, 1);
    EXPECT_EQ(back.cashDrawerOpenTiming, "after_print");

    // A list that is passed but empty is a change and removes the methods; leaving the field out
    // keeps them, as the empty argument below does for the whole record.
    const auto none = s.copyWith({.paymentMethodConfigs = QList<PaymentMethodConfig>{}});
    EXPECT_TRUE(none.paymentMethods().isEmpty());
    EXPECT_EQ(s.copyWith({}), s);
}

TEST(StoreSettingsTest, ColumnDefinitions) {
    // Flags are stored as integers, so their defaults are written as 0 or 1 in the definition.
    EXPECT_EQ(StoreSettings::columnDefinition("enable_pay_later"), "INTEGER NOT NULL DEFAULT 0");
    EXPECT_EQ(StoreSettings::columnDefinition("kds_new_order_sound"), "INTEGER NOT NULL DEFAULT 1");
    EXPECT_EQ(StoreSettings::columnDefinition("kds_port"), "INTEGER NOT NULL DEFAULT 8456");
    EXPECT_EQ(StoreSettings::columnDefinition("invoice_title"), "TEXT NOT NULL DEFAULT 'SALES INVOICE'");
    // Differs from the record's own default: an empty row reads as local, but a column created
    // with this definition holds live, which the reader then accepts as an explicit mode.
    EXPECT_EQ(StoreSettings::columnDefinition("backend_mode"), "TEXT NOT NULL DEFAULT 'live'");
    // The empty list is not a store without methods, since reading "[]" gives the six defaults.
    EXPECT_EQ(StoreSettings::columnDefinition("payment_methods"), "TEXT NOT NULL DEFAULT '[]'");
    EXPECT_EQ(StoreSettings::columnDefinition("tax_rate"), "REAL NOT NULL DEFAULT 0");
    // The key column has no definition here and returns the same empty text as an unknown name, so
    // a caller must check for it before building a statement.
    EXPECT_EQ(StoreSettings::columnDefinition("id"), "");
    EXPECT_EQ(StoreSettings::columnDefinition("no_such_column"), "");
}
