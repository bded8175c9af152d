/*
 * Reads and writes the product catalogue and its satellite tables: categories, brands, combo
 * components, branch assignments and price markups. Reads load plain rows first and then fill in
 * what is derived from other products, such as the stock of a combo. Writes that span several
 * statements run inside one database transaction, with the audit record made inside it, and the
 * sync hook is told once the database work is done. Prices, texts and image files of a product are
 * dealt with before its transaction opens. A BulkSaves object changes how saveProduct runs its
 * statements for as long as it lives, through a pointer shared with the repository.
 */
#include "repositories/product_repository.h"

#include <QHash>
#include <QPromise>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cmath>
#include <limits>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "local_db/sql_runner.h"
#include "repositories/audit_recorder.h"
#include "repositories/branch_lookup.h"
#include "repositories/catalog_sync_hook.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/money.h"
#include "utils/number_text.h"
#include "utils/worker.h"

namespace qpos {

namespace {

// The first amount of the product that no form can mean, as a message naming
// its field: a selling, cost or wholesale price that is negative or not a
// money amount, a stock quantity that is not finite, a variant price that is
// not a money amount. Empty when every amount can be stored; a negative stock
// is allowed.
QString amountProblem(const Product& p) {
    // The bound of zero matters for the three product prices only; zero itself passes.
    const auto price = [](double v) { return isMoneyAmount(v) && v >= 0; };
    if (!price(p.sellingPrice)) return QStringLiteral("Selling price must be a valid amount that is not negative.");
    if (!price(p.costPrice)) return QStringLiteral("Cost price must be a valid amount that is not negative.");
    if (!price(p.wholesalePrice)) return QStringLiteral("Wholesale price must be a valid amount that is not negative.");
    if (!std::isfinite(p.stockQty)) return QStringLiteral("Stock quantity must be a valid number.");
    // Variant prices go through isMoneyAmount alone, without the lower bound that the lambda above
    // adds. The first failing name in key order is the one reported.
    for (const QString& name : p.variantPrices.keys())
        if (!isMoneyAmount(p.variantPrices.value(name)))
            return QStringLiteral("The price of variant \"") + name + QStringLiteral("\" must be a valid amount.");
    return {};
}

// Module name put on the audit records that recordAudit writes.
const QString kInventoryModule = QStringLiteral("inventory");

// Texts are bound as "" rather than NULL when empty.
QString nonNull(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Keeps the order of the list it is given. The insert and the select both build their column lists
// here from Product::columns(), so the position of a value means the same column in both.
QString quotedColumns(const QStringList& columns) {
    QStringList out;
    out.reserve(columns.size());
    for (const QString& c : columns) out << SqlRunner::quoteIdentifier(c);
    return out.join(QStringLiteral(", "));
}

// INSERT … ON CONFLICT(id) DO UPDATE over the product columns: the row is
// updated in place, so columns outside the record (last_markup_batch_id,
// last_markup_at) keep their values and no other row is ever deleted.
const QString& productUpsertSql() {
    // Built on the first call and reused, since the column list does not vary between calls.
    static const QString sql = [] {
        const QStringList& cols = Product::columns();
        QStringList marks, sets;
        // One pass builds the placeholders and the assignments. For a column called name it adds
        // one question mark and an assignment of excluded.name, the value the insert tried to
        // store. The id is left out of the assignments because it is the conflict key and already
        // equal.
        for (const QString& c : cols) {
            marks << QStringLiteral("?");
            if (c != QLatin1String("id"))
                sets << SqlRunner::quoteIdentifier(c) + QStringLiteral(" = excluded.") + SqlRunner::quoteIdentifier(c);
        }
        // The three texts go into a single arg call, which replaces the markers in one pass, so
        // nothing inside an inserted text is taken for a marker.
        return QStringLiteral("INSERT INTO products (%1) VALUES (%2) ON CONFLICT(id) DO UPDATE SET %3")
            .arg(quotedColumns(cols), marks.join(QStringLiteral(", ")), sets.join(QStringLiteral(", ")));
    }();
    return sql;
}

// The column order here is a contract with getProducts, which reads the result by index and hands
// the values to Product::fromValues.
const QString& productSelectSql() {
    static const QString sql =
        QStringLiteral("SELECT %1 FROM products ORDER BY name ASC").arg(quotedColumns(Product::columns()));
    return sql;
}

// The values must follow the order of Product::columns(), as the upsert binds them by position.
QVariantList productValues(const Product& p) { return p.toValues(); }

// Shared by the single and the bulk path of saveProduct, which replaces the component rows of a
// combo instead of comparing them.
const QString& clearComboSql() {
    static const QString sql = QStringLiteral("DELETE FROM combo_components WHERE combo_product_id = ?");
    return sql;
}

}  // namespace

// The uuid, clock, deviceId, user, sync and stockAlertCheck members may be unset and are tested
// before use in this class. The db, images and audit members are used without a test and must be
// there.
ProductRepository::ProductRepository(Dependencies deps) : deps_(std::move(deps)) {}

// While this object lives, saveProduct reuses its two prepared statements instead of passing the
// SQL text for each product. If another one is already active, the new one does nothing and owns
// nothing, so nesting is allowed. It holds a reference and must not outlive the repository.
ProductRepository::BulkSaves::BulkSaves(ProductRepository& repository) : repository_(repository) {
    if (repository.bulk_) return;
    // The schema has to be in place before the statements are prepared, because preparing them
    // needs the tables and columns to exist.
    repository.ensureProductSchema();
    QSqlDatabase& connection = repository.deps_.db.instance().connection();
    upsert_ = std::make_unique<BatchStatement>(connection, productUpsertSql());
    clearCombo_ = std::make_unique<BatchStatement>(connection, clearComboSql());
    // Set last, so that if building either statement throws, the repository is not left pointing
    // at a half-built object.
    repository.bulk_ = this;
    owns_ = true;
}

// A nested object must not clear the pointer, or the outer one would stop being used while still
// alive. Only the one that registered itself does so.
ProductRepository::BulkSaves::~BulkSaves() {
    if (owns_) repository_.bulk_ = nullptr;
}

// Repairs only when the schema is not current, so callers can run it at the start of each
// operation.
void ProductRepository::ensureProductSchema() {
    if (!deps_.db.schemaCurrent()) deps_.db.repairSchema();
}

// An injected generator takes precedence. Otherwise the id is a random UUID in its 36 character
// form with hyphens and no braces.
QString ProductRepository::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// ISO text from the injected clock, or from the system clock if none was given. Callers take it
// once and reuse it, so rows written together carry the same time.
QString ProductRepository::nowText() const { return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso(); }

// Empty when no device id source was given.
QString ProductRepository::deviceId() const { return deps_.deviceId ? deps_.deviceId() : QString(); }

// ---- reading ----------------------------------------------------------------

QList<Product> ProductRepository::getProducts() {
    ensureProductSchema();
    // Read by column index: at catalogue size, building a map per row costs
    // more than the query itself.
    QSqlQuery q(deps_.db.instance().connection());
    // Rows are visited once from first to last, so the driver need not keep earlier ones. This has
    // to be set before the query runs.
    q.setForwardOnly(true);
    if (!q.prepare(productSelectSql()) || !q.exec())
        throwDatabaseFailure(q.lastError().databaseText(), productSelectSql());
    const int n = static_cast<int>(Product::columns().size());
    QList<Product> products;
    // The count serves only to size the list in advance; the loop below decides how many products
    // are returned.
    products.reserve(deps_.db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM products"))
                         .value(0)
                         .value(QStringLiteral("n"))
                         .toLongLong());
    // One buffer serves all rows. Each pass overwrites all n slots, so nothing carries over from
    // the row before.
    QVariantList values(n);
    while (q.next()) {
        for (int i = 0; i < n; ++i) values[i] = q.value(i);
        products.append(Product::fromValues(values));
    }
    // The order matters. Variant stock is copied while combos still hold the stock_qty read from
    // the table, and the combo pass then overwrites stockQty with a computed figure. Swapped, a
    // variant whose component is itself a combo would get the computed figure instead.
    return hydrateComboComponents(hydrateVariantComponents(std::move(products)));
}

QList<Category> ProductRepository::getCategories() {
    QList<Category> out;
    for (const QVariantMap& row : deps_.db.query(QStringLiteral("categories"), {}, {}, {}, QStringLiteral("name ASC")))
        out << Category::fromMap(row);
    return out;
}

QList<Brand> ProductRepository::getBrands() {
    QList<Brand> out;
    for (const QVariantMap& row : deps_.db.query(QStringLiteral("brands"), {}, {}, {}, QStringLiteral("name ASC")))
        out << Brand::fromMap(row);
    return out;
}

QList<QVariantMap> ProductRepository::getActiveBranches() {
    // Run first because the query names columns of the branches table that this call makes sure
    // of.
    deps_.db.ensureBranchTerminalSchema();
    return deps_.db.rawQuery(
        QStringLiteral("SELECT id, name, code, address, contact_number, manager_user_id, manager_name, status, "
                       "created_at, updated_at FROM branches WHERE status = ? ORDER BY name ASC"),
        {QStringLiteral("active")});
}

QString ProductRepository::currentBranchId() {
    deps_.db.ensureBranchTerminalSchema();
    return branch_lookup::currentBranchId(deps_.db, deviceId());
}

// Returns just the active rows. saveProduct switches assignments off rather than deleting them, so
// inactive rows can remain in the table.
QList<QVariantMap> ProductRepository::getProductBranchAssignments(const QString& productId) {
    deps_.db.ensureProductBranchSchema();
    return deps_.db.query(QStringLiteral("product_branch_assignments"), {},
                          QStringLiteral("product_id = ? AND is_active = 1"), {productId},
                          QStringLiteral("branch_id ASC"));
}

// Fills in the stock and tracking flag of the product behind each variant option. Components are
// looked up in the given list, not in the database, so the list should be the full catalogue.
QList<Product> ProductRepository::hydrateVariantComponents(QList<Product> products) {
    // Maps an id to its position, which saves a scan of the list for each option. Positions stay
    // valid because the loop below changes fields but never adds or removes products.
    QHash<QString, qsizetype> byId;
    byId.reserve(products.size());
    for (qsizetype i = 0; i < products.size(); ++i) byId.insert(products.at(i).id, i);
    for (Product& p : products) {
        if (p.variantComponentProductIds.isEmpty()) continue;
        OrderedMap<double> stock;
        OrderedMap<bool> tracked;
        for (const auto& [option, componentId] : p.variantComponentProductIds) {
            const auto it = byId.constFind(componentId);
            // An option whose component is not in the list is left out of both maps, which keeps
            // it distinct from a component with zero stock.
            if (it == byId.constEnd()) continue;
            const Product& component = products.at(*it);
            stock.insert(option, component.stockQty);
            tracked.insert(option, component.trackStockQuantity);
        }
        p.variantComponentStockQty = stock;
        p.variantComponentTrackStock = tracked;
    }
    return products;
}

// Loads the component lines of all combos with one query and hands them out by combo id, instead
// of querying once per combo.
QList<Product> ProductRepository::hydrateComboComponents(QList<Product> products) {
    if (products.isEmpty()) return products;
    // The inner join drops lines whose component product no longer exists, so they do not count
    // towards the stock. The sort by name carries through to each combo, as lines are appended in
    // row order.
    const QList<QVariantMap> rows = deps_.db.rawQuery(QStringLiteral(
        "SELECT cc.id, cc.combo_product_id, cc.component_product_id, cc.qty_used, cc.created_at, cc.updated_at, "
        "p.name AS component_name, p.sku AS component_sku, p.barcode AS component_barcode, "
        "p.stock_qty AS component_stock_qty, p.cost_price AS component_cost, "
        "p.track_stock_quantity AS component_track_stock_quantity "
        "FROM combo_components cc INNER JOIN products p ON p.id = cc.component_product_id "
        "ORDER BY p.name ASC"));
    QHash<QString, QList<ProductComboComponent>> byCombo;
    for (const QVariantMap& row : rows) {
        const QVariant comboId = row.value(QStringLiteral("combo_product_id"));
        const QString key = comboId.isNull() ? QString() : comboId.toString().trimmed();
        if (key.isEmpty()) continue;
        byCombo[key].append(ProductComboComponent::fromMap(row));
    }
    for (Product& p : products) {
        if (!p.isCombo()) continue;
        // A combo without lines gets an empty list here, and so a stock of 0. The stored stock_qty
        // of a combo is replaced in the returned object only, not in the table.
        p.comboComponents = byCombo.value(p.id);
        p.stockQty = availableComboStock(p.comboComponents);
    }
    return products;
}

// The number of whole combos the stock can make, set by the scarcest component. With 10 in stock
// at 3 per combo and 7 at 2 per combo, the ratios are 3.33 and 3.5, so the result is 3.
double ProductRepository::availableComboStock(const QList<ProductComboComponent>& components) {
    // No components means nothing can be put together, unlike components that are all untracked,
    // which give kUnlimitedStock below.
    if (components.isEmpty()) return 0;
    bool any = false;
    double smallest = 0;
    for (const auto& c : components) {
        // Untracked components set no limit. Skipping quantities of zero or less also keeps the
        // division below from dividing by zero.
        if (!c.componentTrackStockQuantity || c.qtyUsed <= 0) continue;
        const double q = c.componentStockQty / c.qtyUsed;
        // The flag is needed because smallest starts at 0, which would otherwise beat any positive
        // ratio.
        if (!any || q < smallest) smallest = q;
        any = true;
    }
    if (!any) return kUnlimitedStock;
    return std::floor(smallest);
}

// ---- images -------------------------------------------------------------------

Product ProductRepository::withStoredImages(const Product& product, const QSet<QString>& picked, bool runStores) const {
    // Works on a copy and returns it with the image paths replaced by their stored targets. The
    // file names are made from the product id, so the id must be set before this is called.
    Product p = product;
    // Returns the new path, or nothing when the plan is to keep the current one. With runStores
    // false the target is worked out but the plan is not executed.
    auto store = [&](const QString& path, const QString& fileName) -> std::optional<QString> {
        const QString trimmed = path.trimmed();
        // The lookup uses the trimmed path, so the paths in the picked set must be trimmed too in
        // order to match.
        const auto plan = deps_.images.plan(trimmed, fileName, picked.contains(trimmed));
        if (plan.action == ProductImageStore::Action::Keep) return std::nullopt;
        if (runStores) ProductImageStore::execute(plan);
        return plan.target;
    };
    if (p.imagePath)
        if (auto stored = store(*p.imagePath, ProductImageStore::mainFileName(p.id))) p.imagePath = *stored;
    // Goes by the current options, so an image path stored under a name that is not among them is
    // left as it is.
    for (const QString& option : p.variantOptions) {
        const QString path = p.variantImagePaths.value(option).trimmed();
        if (path.isEmpty()) continue;
        if (auto stored = store(path, ProductImageStore::variantFileName(p.id, option)))
            p.variantImagePaths.insert(option, *stored);
    }
    return p;
}

// Does the image work on a worker and yields the product with its final paths. The worker uses
// this repository, which must therefore outlive the future; the product and the set of paths are
// copied.
QFuture<Product> ProductRepository::prepareProductImages(const Product& product,
                                                         const QSet<QString>& pickedImagePaths) {
    Product p = product;
    // A new product gets its id here because the image names depend on it. The caller has to save
    // the returned product, or the row would get another id than its images.
    if (p.id.trimmed().isEmpty()) p.id = newId();
    return futureOnWorker([this, p, pickedImagePaths] { return withStoredImages(p, pickedImagePaths, true); });
}

// ---- saving -----------------------------------------------------------------

std::optional<Product> ProductRepository::getProductById(const QString& productId) {
    ensureProductSchema();
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT %1 FROM products WHERE id = ? LIMIT 1").arg(quotedColumns(Product::columns())),
        {productId});
    if (rows.isEmpty()) return std::nullopt;
    return Product::fromMap(rows.first());
}

// Throws if another product already uses the barcode or SKU, ignoring case and outer spaces of the
// given codes. Blank codes are not compared, so many products may have none.
void ProductRepository::ensureUniqueProductCodes(const Product& product) {
    QStringList conditions;
    QVariantList args;
    const QString barcode = product.barcode.trimmed().toLower();
    const QString sku = product.sku.trimmed().toLower();
    if (!barcode.isEmpty()) {
        conditions << QStringLiteral("LOWER(barcode) = ?");
        args << barcode;
    }
    if (!sku.isEmpty()) {
        conditions << QStringLiteral("LOWER(sku) = ?");
        args << sku;
    }
    if (conditions.isEmpty()) return;
    // The id goes last to match the final placeholder. It keeps a product from clashing with its
    // own stored row, and the brackets around the OR in the SQL make that exclusion cover both
    // codes.
    args << product.id;
    // The three texts built once: a save of every imported record asks.
    static const QString byBoth =
        QStringLiteral("SELECT id, name FROM products WHERE (LOWER(barcode) = ? OR LOWER(sku) = ?) AND id != ? LIMIT 1");
    static const QString byBarcode =
        QStringLiteral("SELECT id, name FROM products WHERE (LOWER(barcode) = ?) AND id != ? LIMIT 1");
    static const QString bySku =
        QStringLiteral("SELECT id, name FROM products WHERE (LOWER(sku) = ?) AND id != ? LIMIT 1");
    // Two conditions mean both codes are present. With one, a blank barcode means it must be the
    // SKU.
    const QString& sql = conditions.size() == 2 ? byBoth : (barcode.isEmpty() ? bySku : byBarcode);
    const auto rows = deps_.db.rawQuery(sql, args);
    if (rows.isEmpty()) return;
    QString name = rows.first().value(QStringLiteral("name")).toString();
    if (name.isEmpty()) name = QStringLiteral("another product");
    throw AppError::plain(QStringLiteral("Barcode/SKU already exists on %1.").arg(name));
}

void ProductRepository::recordAudit(const QString& action, const QString& reference,
                                    const std::optional<QVariantMap>& before, const std::optional<QVariantMap>& after,
                                    const QString& reason) {
    AuditRecordOptions o;
    // Without a user source the user fields keep their defaults, and a blank name is not copied
    // over either.
    if (deps_.user) {
        o.userId = deps_.user->currentUserId();
        const QString name = deps_.user->currentUserName();
        if (!name.trimmed().isEmpty()) o.userName = name;
        o.role = deps_.user->currentUserRole();
    }
    o.deviceId = deviceId();
    o.referenceNumber = reference;
    o.beforeValue = before;
    o.afterValue = after;
    o.reason = reason;
    deps_.audit.record(action, kInventoryModule, o);
}

Product ProductRepository::saveProduct(const Product& input, const QList<QVariantMap>& branchAssignments,
                                       const QSet<QString>& pickedImagePaths) {
    ensureProductSchema();
    // Both checks come before the first image or row is written, so rejected input changes
    // nothing.
    if (const QString problem = input.variantTextProblem(); !problem.isEmpty()) throw AppError::plain(problem);
    if (const QString problem = amountProblem(input); !problem.isEmpty()) throw AppError::plain(problem);
    // Says only that the input came with an id, not that a row exists. A new product that went
    // through prepareProductImages has an id too; the lookup below then finds no row and stored
    // stays empty.
    const bool existedOnEntry = !input.id.trimmed().isEmpty();
    Product product = input;
    if (!existedOnEntry) product.id = newId();
    product = withStoredImages(product, pickedImagePaths, true);
    if (!branchAssignments.isEmpty()) deps_.db.ensureProductBranchSchema();

    deps_.db.transaction([&] {
        // Checked inside the transaction, together with the write it guards.
        ensureUniqueProductCodes(product);
        // The old row must be read before the upsert overwrites it, as it supplies the old prices
        // and the audit's before value.
        std::optional<QVariantMap> stored;
        if (existedOnEntry) {
            const auto rows =
                deps_.db.query(QStringLiteral("products"), {}, QStringLiteral("id = ?"), {product.id}, {}, 1);
            if (!rows.isEmpty()) stored = rows.first();
        }

        if (bulk_) {
            bulk_->upsert_->run(productValues(product));
            bulk_->clearCombo_->run(product.id);
        } else {
            deps_.db.execute(productUpsertSql(), productValues(product));
            // Runs for products of every kind, so one that is no longer a combo loses its old
            // lines.
            deps_.db.execute(clearComboSql(), {product.id});
        }
        if (product.isCombo()) {
            const QString now = nowText();
            // Ids of the components already written. The first line for a component wins: given A
            // with 2 and then A with 3, only A with 2 is stored. Lines that are blank, not above
            // zero or name the combo itself are skipped.
            QSet<QString> written;
            for (const ProductComboComponent& line : product.comboComponents) {
                const QString componentId = line.componentProductId.trimmed();
                if (componentId.isEmpty() || componentId == product.id || line.qtyUsed <= 0 ||
                    written.contains(componentId))
                    continue;
                written.insert(componentId);
                QString lineId = line.id.trimmed();
                // The lines of this combo were just deleted, so an id still found belongs to
                // another combo or to a line written earlier in this loop. Such a line gets a new
                // id instead of colliding.
                if (lineId.isEmpty() ||
                    deps_.db.rawQuery(QStringLiteral("SELECT 1 FROM combo_components WHERE id = ?"), {lineId}).size() >
                        0)
                    lineId = newId();
                // A line that already has a creation time keeps it through the delete and insert,
                // while updated_at moves to now.
                const QString createdAt = line.createdAt.trimmed().isEmpty() ? now : line.createdAt;
                deps_.db.execute(
                    QStringLiteral("INSERT INTO combo_components (id, combo_product_id, component_product_id, "
                                   "qty_used, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                    {lineId, product.id, componentId, line.qtyUsed, createdAt, now});
            }
        }

        if (stored) {
            // Gives no value for a NULL or a text that is not a number, and the comparisons below
            // then count the price as changed.
            auto number = [&](const char* key) -> std::optional<double> {
                const QVariant v = stored->value(QString::fromLatin1(key));
                if (v.isNull() || !v.isValid()) return std::nullopt;
                bool ok = false;
                const double d = v.toDouble(&ok);
                return ok ? std::optional<double>(d) : std::nullopt;
            };
            const auto oldSelling = number("selling_price");
            const auto oldCost = number("cost_price");
            const bool sellingChanged = !oldSelling || *oldSelling != product.sellingPrice;
            const bool costChanged = !oldCost || *oldCost != product.costPrice;
            // One save makes at most one record, and the selling price decides its action. If
            // selling goes from 100 to 120 and cost from 80 to 90, the record is
            // PRODUCT_PRICE_CHANGE; its before and after values hold both prices.
            if (sellingChanged || costChanged)
                recordAudit(sellingChanged ? QStringLiteral("PRODUCT_PRICE_CHANGE") : QStringLiteral("COST_CHANGE"),
                            product.id, stored, product.toMap(), product.name);
        }

        // An empty list means leave the assignments alone, not remove them.
        if (!branchAssignments.isEmpty()) {
            const QString now = nowText();
            // Switches all assignments off first, then the loop switches the listed ones back on.
            // With A and B stored and B and C given, A ends inactive, B active and C is inserted.
            // Marking A pending as well lets its removal be told apart from an untouched row.
            deps_.db.execute(QStringLiteral("UPDATE product_branch_assignments SET is_active = 0, "
                                            "sync_status = 'pending', updated_at = ? WHERE product_id = ?"),
                             {now, product.id});
            for (const QVariantMap& a : branchAssignments) {
                const QVariant branch = a.value(QStringLiteral("branch_id"));
                const QString branchId = branch.isNull() ? QString() : branch.toString();
                if (branchId.isEmpty()) continue;
                const double quantity = Product::doubleFromDb(a.value(QStringLiteral("quantity")));
                // The conflict is on the pair of product and branch, so an existing row is reused
                // and keeps its own id. The id built here applies to new rows.
                deps_.db.execute(
                    QStringLiteral("INSERT INTO product_branch_assignments (id, product_id, branch_id, is_active, "
                                   "quantity, sync_status, updated_at) VALUES (?, ?, ?, 1, ?, 'pending', ?) "
                                   "ON CONFLICT(product_id, branch_id) DO UPDATE SET is_active = 1, "
                                   "quantity = excluded.quantity, sync_status = 'pending', "
                                   "updated_at = excluded.updated_at"),
                    {product.id + QLatin1Char(':') + branchId, product.id, branchId, quantity, now});
            }
        }
    });

    // These run after the transaction has returned, so a save that throws reaches neither the
    // stock alert check nor the sync hook.
    if (deps_.stockAlertCheck) deps_.stockAlertCheck({product.id}, QStringLiteral("product_save"));
    if (deps_.sync) deps_.sync->productSaved(product, branchAssignments);
    return product;
}

void ProductRepository::deleteProduct(const QString& productId) {
    ensureProductSchema();
    deps_.db.transaction([&] {
        // Read before the delete, because the audit record needs the old row and the product name.
        const auto rows = deps_.db.query(QStringLiteral("products"), {}, QStringLiteral("id = ?"), {productId}, {}, 1);
        std::optional<QVariantMap> stored;
        if (!rows.isEmpty()) stored = rows.first();
        // Removes the product's lines in both roles: those it has as a combo and those where it is
        // a component of another combo.
        deps_.db.execute(
            QStringLiteral("DELETE FROM combo_components WHERE combo_product_id = ? OR component_product_id = ?"),
            {productId, productId});
        deps_.db.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {productId});
        QString reason = stored ? stored->value(QStringLiteral("name")).toString() : QString();
        // If no row or no name was found, the id stands in as the reason. The audit record is made
        // even when the product did not exist.
        if (reason.isEmpty()) reason = productId;
        recordAudit(QStringLiteral("DELETE_PRODUCT"), productId, stored, std::nullopt, reason);
    });
    if (deps_.sync) deps_.sync->masterDataDeleted(QStringLiteral("products"), productId);
}

Category ProductRepository::saveCategory(const Category& category) {
    Category c = category;
    if (c.id.isEmpty()) c.id = newId();
    deps_.db.transaction([&] {
        deps_.db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES (?, ?) "
                                        "ON CONFLICT(id) DO UPDATE SET name = excluded.name"),
                         {c.id, nonNull(c.name)});
        // Products hold their own copy of the category name, so a rename must reach them in the
        // same transaction or the two would disagree.
        deps_.db.execute(QStringLiteral("UPDATE products SET category_name = ? WHERE category_id = ?"),
                         {nonNull(c.name), c.id});
    });
    if (deps_.sync)
        deps_.sync->masterDataSaved(QStringLiteral("categories"),
                                    {{QStringLiteral("id"), c.id},
                                     {QStringLiteral("name"), c.name},
                                     {QStringLiteral("store_code"), QStringLiteral("MAIN")}});
    return c;
}

void ProductRepository::deleteCategory(const QString& categoryId) {
    // Products of the category are kept and their category fields emptied, so that none points to
    // a deleted row.
    deps_.db.transaction([&] {
        deps_.db.execute(
            QStringLiteral("UPDATE products SET category_id = '', category_name = '' WHERE category_id = ?"),
            {categoryId});
        deps_.db.execute(QStringLiteral("DELETE FROM categories WHERE id = ?"), {categoryId});
    });
    if (deps_.sync) deps_.sync->masterDataDeleted(QStringLiteral("categories"), categoryId);
}

// A blank id means a new brand. One statement does the work, so no explicit transaction is opened.
Brand ProductRepository::saveBrand(const Brand& brand) {
    Brand b = brand;
    if (b.id.isEmpty()) b.id = newId();
    deps_.db.execute(
        QStringLiteral(
            "INSERT INTO brands (id, name) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET name = excluded.name"),
        {b.id, nonNull(b.name)});
    if (deps_.sync)
        deps_.sync->masterDataSaved(QStringLiteral("brands"), {{QStringLiteral("id"), b.id},
                                                               {QStringLiteral("name"), b.name},
                                                               {QStringLiteral("store_code"), QStringLiteral("MAIN")}});
    return b;
}

void ProductRepository::deleteBrand(const QString& brandId) {
    deps_.db.execute(QStringLiteral("DELETE FROM brands WHERE id = ?"), {brandId});
    if (deps_.sync) deps_.sync->masterDataDeleted(QStringLiteral("brands"), brandId);
}

// ---- price markup -------------------------------------------------------------

double ProductRepository::markedUpPrice(const QString& markupType, const QString& roundingMode, double markupValue,
                                        double oldPrice) {
    // Any type other than fixed is treated as a percentage, so callers must check the type first,
    // as applyPriceMarkup does. Raising 99 by 12.5 percent gives 111.375, which nearest_5 turns
    // into 110 and nearest_1 into 111.
    double price =
        markupType == QLatin1String("fixed") ? oldPrice + markupValue : oldPrice + (markupValue * oldPrice) / 100.0;
    // Halves round away from zero. A mode not listed here leaves just the final rounding to two
    // decimals, which gives 111.38 in the same example.
    if (roundingMode == QLatin1String("nearest_1"))
        price = std::round(price);
    else if (roundingMode == QLatin1String("nearest_5"))
        price = std::round(price / 5.0) * 5.0;
    else if (roundingMode == QLatin1String("nearest_10"))
        price = std::round(price / 10.0) * 10.0;
    if (price < 0) return 0;
    return roundToPlaces(price, 2);
}

// Raises one price column for a set of products and records the run as one batch row plus one item
// row per product. Returns the batch id, which getMarkupItems takes.
QString ProductRepository::applyPriceMarkup(const PriceMarkupRequest& r) {
    ensureProductSchema();
    // This also covers the later uses of the user inside the transaction, which do not test the
    // pointer again.
    if (!deps_.user || !deps_.user->isSignedIn())
        throw AppError::plain(QStringLiteral("Sign in to apply a price markup."));
    if (!deps_.user->can(permission_keys::kEditProduct))
        throw AppError::plain(QStringLiteral("You do not have permission to edit products."));

    QList<Product> active;
    for (const Product& p : r.products)
        if (p.isActive) active << p;
    if (active.isEmpty()) throw AppError::plain(QStringLiteral("No active products selected for markup."));
    // Written as a negation so that NaN, which fails every comparison, is refused along with zero
    // and negative values.
    if (!(r.markupValue > 0)) throw AppError::plain(QStringLiteral("Enter a markup value greater than zero."));
    if (r.markupType != QLatin1String("percentage") && r.markupType != QLatin1String("fixed"))
        throw AppError::plain(QStringLiteral("Choose a valid markup type."));
    if (r.priceField != QLatin1String("retail") && r.priceField != QLatin1String("wholesale"))
        throw AppError::plain(QStringLiteral("Choose a valid price field."));

    // One time and one batch id are shared by the items, the products and the batch row, which
    // ties them together.
    const QString now = nowText();
    const QString batchId = newId();
    const bool wholesale = r.priceField == QLatin1String("wholesale");
    // The column name is put into the SQL text below, where it cannot be bound as a value. It can
    // be just one of these two fixed names.
    const QString column = wholesale ? QStringLiteral("wholesale_price") : QStringLiteral("selling_price");
    const QString title = r.title.trimmed().isEmpty() ? QStringLiteral("Price Markup") : r.title.trimmed();

    deps_.db.transaction([&] {
        QSet<QString> seen;
        int affected = 0;
        for (const Product& p : active) {
            // A product listed twice must be raised once. Otherwise 10 percent on 100 would give
            // 110 and then 121.
            if (seen.contains(p.id)) continue;
            seen.insert(p.id);
            // The price to raise is the stored one, read inside this transaction.
            const auto rows = deps_.db.rawQuery(
                QStringLiteral("SELECT name, selling_price, wholesale_price, is_active FROM products WHERE id = ?"),
                {p.id});
            if (rows.isEmpty()) continue;
            const QVariantMap& row = rows.first();
            // The caller's copy may be out of date, so the active flag is tested again on the
            // stored row. Rows that are gone or inactive are skipped and not counted.
            if (!Product::boolFromDb(row.value(QStringLiteral("is_active")), true)) continue;
            // If the caller's copy says 100 but the row holds 120, a 10 percent markup gives 132,
            // and the item records 120, 132 and a difference of 12.
            const double oldPrice = Product::doubleFromDb(row.value(column));
            const double newPrice = markedUpPrice(r.markupType, r.roundingMode, r.markupValue, oldPrice);
            deps_.db.execute(QStringLiteral("INSERT INTO product_markup_items (id, batch_id, product_id, "
                                            "product_name, old_price, new_price, difference, created_at) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                             {newId(), batchId, p.id, nonNull(row.value(QStringLiteral("name")).toString()), oldPrice,
                              newPrice, newPrice - oldPrice, now});
            deps_.db.execute(QStringLiteral("UPDATE products SET %1 = ?, last_markup_batch_id = ?, "
                                            "last_markup_at = ? WHERE id = ?")
                                 .arg(SqlRunner::quoteIdentifier(column)),
                             {newPrice, batchId, now, p.id});
            ++affected;
        }
        // Reached when each selected product turned out to be missing or inactive in the database;
        // throwing here keeps an empty batch from being recorded.
        if (affected == 0) throw AppError::plain(QStringLiteral("No active products selected for markup."));
        // Built after the loop because affected_count is known only then. The same map serves as
        // the after value of the audit record.
        QVariantMap batch{
            {QStringLiteral("id"), batchId},
            {QStringLiteral("title"), title},
            {QStringLiteral("markup_type"), r.markupType},
            {QStringLiteral("markup_value"), r.markupValue},
            {QStringLiteral("target_type"), nonNull(r.targetType)},
            {QStringLiteral("price_field"), r.priceField},
            {QStringLiteral("rounding_mode"), r.roundingMode.isEmpty() ? QStringLiteral("none") : r.roundingMode},
            {QStringLiteral("affected_count"), affected},
            {QStringLiteral("applied_by_user_id"), deps_.user->currentUserId()},
            {QStringLiteral("applied_by_name"), deps_.user->currentUserName()},
            {QStringLiteral("notes"), r.notes.trimmed()},
            {QStringLiteral("created_at"), now},
            {QStringLiteral("updated_at"), now},
            {QStringLiteral("sync_status"), QStringLiteral("local")}};
        deps_.db.insert(QStringLiteral("product_markup_batches"), batch, AppDatabase::Conflict::Abort);
        recordAudit(QStringLiteral("PRICE_MARKUP"), batchId, std::nullopt, batch, title);
    });
    return batchId;
}

QList<QVariantMap> ProductRepository::getMarkupBatches() {
    ensureProductSchema();
    // Newest batches come first, sorted on the created_at text that nowText wrote.
    return deps_.db.query(QStringLiteral("product_markup_batches"), {}, {}, {}, QStringLiteral("created_at DESC"));
}

// Lists the items under the product names copied at the time of the markup, so a later rename or
// delete of a product does not alter them.
QList<QVariantMap> ProductRepository::getMarkupItems(const QString& batchId) {
    ensureProductSchema();
    return deps_.db.query(QStringLiteral("product_markup_items"), {}, QStringLiteral("batch_id = ?"), {batchId},
                          QStringLiteral("product_name ASC"));
}

}  // namespace qpos
