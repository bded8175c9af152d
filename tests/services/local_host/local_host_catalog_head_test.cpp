#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include "local_db/app_database.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/local_host/local_host_data_routes.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"
#include "utils/compact_json.h"
#include "utils/iso_time.h"

namespace qpos {
namespace {

// The head of the catalogue reply as it was first written: every row of the
// categories, brands and products read into a map, a product made its
// catalogue form, and each map written as JSON; up to the sales' opening.
QByteArray headThroughMaps(AppDatabase& db, const LocalHostDataRoutes& routes, const Clock& clock) {
    QByteArray out = "{\"success\":true,\"source\":\"local_host\",\"exported_at\":";
    appendCompactJson(out, isoTimestamp(clock.nowDateTime()));
    for (const char* table : {"categories", "brands", "products"}) {
        out += ",\"";
        out += table;
        out += "\":[";
        bool first = true;
        for (const QVariantMap& row : db.query(QString::fromLatin1(table), {}, {}, {}, QStringLiteral("name ASC"))) {
            if (!first) out += ',';
            first = false;
            appendCompactJson(out, qstrcmp(table, "products") == 0 ? routes.catalogProductMap(row) : row);
        }
        out += ']';
    }
    out += ",\"transactions\":[";
    return out;
}

// Each table with the columns of a fresh database and no types, so any
// value stays as it is stored.
void makeCatalogTablesUntyped(AppDatabase& db) {
    for (const char* table : {"categories", "brands", "products"}) {
        const QStringList columns = test::freshTableColumns(QString::fromLatin1(table));
        db.execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        db.execute(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(table), columns.join(QStringLiteral(", "))));
    }
}

void storePlainCatalog(AppDatabase& db) {
    db.execute(QStringLiteral("DELETE FROM categories"));
    db.execute(QStringLiteral("DELETE FROM brands"));
    db.execute(QStringLiteral("DELETE FROM products"));
    db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Coffee'), ('c2', 'Tea')"));
    db.execute(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b1', 'Acme')"));
    for (const char* id : {"p1", "p2", "p3"})
        db.execute(QStringLiteral("INSERT INTO products (id, name, barcode, sku, category_id, category_name, unit, "
                                  "cost_price, selling_price, wholesale_price, stock_qty, low_stock_level, "
                                  "image_path, has_variants, variant_options, variant_images, is_active, "
                                  "product_type) VALUES (?, 'Latte ' || ?, '480', 'SKU-1', 'c1', 'Coffee', 'pc', "
                                  "10, 19.99, 0, 500, 10, '', 0, '', '', 1, 'simple')"),
                   {QString::fromLatin1(id), QString::fromLatin1(id)});
}

// A host's data routes over a fresh database file.
struct HostRoutes {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    AuditTrailService audit{db};
    TransactionRepository transactions{TransactionRepository::Dependencies{db}};
    CashierShiftRepository shifts{CashierShiftRepository::Dependencies{
        db, audit, [] { return QStringLiteral("host"); }, [] { return QStringLiteral("Host"); }}};
    const FakeClock clock;
    LocalHostDataRoutes routes{LocalHostDataAccess{.db = &db, .transactions = &transactions, .shifts = &shifts},
                               clock, [] { return QStringLiteral("https://10.0.0.2:8443"); }};

    // The whole catalogue reply.
    QByteArray written() {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        routes.writeBootstrap(out);
        return out.data();
    }
};

TEST(LocalHostCatalogHead, TheHeadIsWrittenAsThroughTheMapsWhateverTheRowsHold) {
    HostRoutes host;
    AppDatabase& db = host.db;
    const FakeClock& clock = host.clock;
    const LocalHostDataRoutes& routes = host.routes;
    const auto written = [&] { return host.written(); };

    const QDir images(AppDatabase::getWritableAppDataPath(QStringLiteral("product_images")));
    const auto file = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("img");
        return QStringLiteral("'%1'").arg(path);
    };
    const QString served = file(images.filePath(QStringLiteral("latte.png")));
    const QString outside = file(QDir(host.fresh.appData().path()).filePath(QStringLiteral("outside.png")));
    const QString missing = QStringLiteral("'%1'").arg(images.filePath(QStringLiteral("gone.png")));

    struct Case {
        const char* table;
        const char* set;  // an UPDATE's SET clause for the row named "p2" (or "c1", "b1")
    };
    const Case cases[] = {
        {"products", "barcode = barcode"},  // every value plain
        // Texts: NULL, numbers, blobs, escapes, non-ASCII and malformed UTF-8.
        {"products", "barcode = NULL"},
        {"products", "sku = 12345"},
        {"products", "unit = 12.5"},
        {"products", "brand_name = -0.0"},
        {"products", "category_name = 1e300"},
        {"products", "model_number = x'41FF00'"},
        {"products", "name = 'Ñoño café ☕ 😀 ' || char(8232, 8233, 65533, 1114111)"},
        {"products", "warranty_type = 'say \"hi\"\\ then' || char(10, 9, 1, 31, 127, 8, 12, 13, 0) || 'end'"},
        {"products", "product_type = CAST(x'C0AF' AS TEXT)"},
        {"products", "product_type = CAST(x'EDA080' AS TEXT)"},
        {"products", "product_type = CAST(x'EFBFBF' AS TEXT)"},
        {"products", "product_type = CAST(x'41E282' AS TEXT)"},
        {"products", "variant_options = 'null'"},
        // Numbers: texts, blobs, NULL, every size and form.
        {"products", "cost_price = '12.50'"},
        {"products", "selling_price = 'abc'"},
        {"products", "stock_qty = NULL"},
        {"products", "wholesale_price = x'31'"},
        {"products", "low_stock_level = 9007199254740993"},
        {"products", "cost_price = -9223372036854775808"},
        {"products", "selling_price = 1e300 * 1e300"},
        {"products", "selling_price = 0.1 + 0.2"},
        {"products", "stock_qty = -0.0"},
        {"products", "stock_qty = 5e-324"},
        {"products", "wholesale_price = 1e17"},
        {"products", "is_active = 'yes'"},
        // The id the image URLs are made of.
        {"products", "id = NULL, image_path = $served"},
        {"products", "id = '', image_path = $served"},
        {"products", "id = 'null', image_path = $served"},
        {"products", "id = 42, image_path = $served"},
        {"products", "id = 4.5, image_path = $served"},
        {"products", "id = ' ñ/?#% x ', image_path = $served"},
        {"products", "id = x'41', image_path = $served"},
        // The image.
        {"products", "image_path = NULL"},
        {"products", "image_path = '   '"},
        {"products", "image_path = ' ' || char(9, 10, 11, 12, 13)"},
        {"products", "image_path = char(160)"},
        {"products", "image_path = 'null'"},
        {"products", "image_path = 42"},
        {"products", "image_path = x'2F'"},
        {"products", "image_path = 'https://cdn.example/latte.png'"},
        {"products", "image_path = $served"},
        {"products", "image_path = '  ' || $served || ' '"},
        {"products", "image_path = $missing"},
        {"products", "image_path = $outside"},
        // The variant images.
        {"products", "variant_images = NULL"},
        {"products", "variant_images = 'null'"},
        {"products", "variant_images = 'NuLL'"},
        {"products", "variant_images = 'Small|Large'"},
        {"products", "variant_images = '  '"},
        {"products", "variant_images = 42"},
        {"products", "variant_images = x'41'"},
        {"products", "variant_images = CAST(x'C0AF' AS TEXT)"},
        {"products", "variant_images = 'Small::' || $served"},
        {"products", "variant_images = ' Small :: ' || $served || ' | Large::' || $missing || '|::x|Tall::'"},
        {"products", "variant_images = 'Small::' || $missing"},
        {"products", "variant_images = 'Small::' || $outside"},
        {"products", "variant_images = 'Small::' || $served, id = ''"},
        {"products", "variant_images = 'Ñ::' || $served || '|\"q\"::' || $served"},
        // An image_url of the row's own, where the table has one.
        {"products", "image_url = 'https://cdn.example/own.png'"},
        {"products", "image_url = NULL, image_path = $served"},
        {"products", "image_url = 7, image_path = $missing"},
        // Names the rows are ordered by.
        {"products", "name = NULL"},
        {"products", "name = 7"},
        {"products", "name = x'00'"},
        {"categories", "name = NULL"},
        {"categories", "name = 3.25"},
        {"categories", "id = x'FF', name = 'Ç \"x\"' || char(1)"},
        {"brands", "name = CAST(x'EFBFBE' AS TEXT)"},
        {"brands", "id = NULL"},
    };
    // The tables as a fresh file has them (typed), untyped, with an
    // image_url column of their own, and with a column the maps may name
    // otherwise than SQLite does.
    const char* const layouts[] = {
        nullptr,
        "",
        "ALTER TABLE products ADD COLUMN image_url",
        "ALTER TABLE products ADD COLUMN \"odd.name\"",
    };
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout ? layout : "typed");
        if (layout && *layout)
            db.execute(QString::fromLatin1(layout));
        else if (layout)
            makeCatalogTablesUntyped(db);
        db.execute(QStringLiteral("DELETE FROM categories"));
        db.execute(QStringLiteral("DELETE FROM brands"));
        db.execute(QStringLiteral("DELETE FROM products"));
        EXPECT_TRUE(written().startsWith(headThroughMaps(db, routes, clock)));  // nothing stored
        for (const Case& c : cases) {
            SCOPED_TRACE(c.set);
            storePlainCatalog(db);
            const char* row = qstrcmp(c.table, "products") == 0     ? "p2"
                              : qstrcmp(c.table, "categories") == 0 ? "c1"
                                                                    : "b1";
            QString set = QString::fromUtf8(c.set);
            set.replace(QLatin1String("$served"), served)
                .replace(QLatin1String("$missing"), missing)
                .replace(QLatin1String("$outside"), outside);
            try {
                db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE id = '%3'")
                               .arg(QLatin1String(c.table), set, QLatin1String(row)));
            } catch (const std::exception&) {
                // Not storable in this layout (a typed NOT NULL column, no image_url column).
                continue;
            }
            const QByteArray expected = headThroughMaps(db, routes, clock);
            ASSERT_EQ(written().left(expected.size()).toStdString(), expected.toStdString());
        }
    }
}

// The sale ids are read beside the catalogue: a read that fails fails the
// reply in a sentence, the database's words kept for the log, as one read
// first did, and the next reply is whole.
TEST(LocalHostCatalogHead, ASaleIdsReadThatFailsFailsTheReplyInItsWords) {
    HostRoutes host;
    storePlainCatalog(host.db);

    host.db.execute(QStringLiteral("ALTER TABLE transactions RENAME TO transactions_away"));
    try {
        host.written();
        ADD_FAILURE() << "the reply was written without its sales";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.databaseDetail().contains(QLatin1String("transactions"))) << e.databaseDetail().toStdString();
        EXPECT_EQ(e.message().toStdString(),
                  "The records could not be read: the database could not finish the task. Try again; if it keeps "
                  "failing, restart the application.");
    }
    host.db.execute(QStringLiteral("ALTER TABLE transactions_away RENAME TO transactions"));
    const QByteArray whole = host.written();
    EXPECT_TRUE(whole.contains(R"("transactions":[])")) << whole.right(200).toStdString();
    EXPECT_TRUE(whole.contains("Latte p3"));
}

}  // namespace
}  // namespace qpos
