/*
 * Builds the SQL fragments and bound arguments that the compliance reports put into their queries,
 * and compares values read back from SQLite. Date limits come in two strengths: a wide window
 * whose rows the caller must still test one by one, and an exact one for queries that leave the
 * result to the database. Conditions and arguments are produced in step, so they must be bound in
 * the order in which the placeholders appear. The sale column list and the credit condition are
 * built once, handed out by reference, and expect the sales table under the alias t.
 */
#include "services/compliance_report_sql.h"

#include <algorithm>

#include "local_db/sql_runner.h"
#include "services/compliance_report_service.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"

namespace qpos::reportsql {

DateWindow dateWindow(const QString& column, const ComplianceReportFilter& filter) {
    DateWindow window;
    if (!filter.from && !filter.to) return window;
    // The column goes into the SQL as it stands, so the caller must pass it already quoted or
    // qualified. The pattern carries no placeholder and so adds nothing to args.
    QStringList parts{column + QStringLiteral(" GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'")};
    if (filter.from) {
        parts << column + QStringLiteral(" >= ?");
        // The bound is a whole local date: a from on 10 March gives >= 9 March.
        window.args << isoDate(filter.from->toLocalTime().date().addDays(-1));
    }
    if (filter.to) {
        parts << column + QStringLiteral(" < ?");
        // The upper bound is exclusive: a to on 10 March gives < 12 March, so a text of 11 March
        // still passes whatever time follows the date.
        window.args << isoDate(filter.to->toLocalTime().date().addDays(2));
    }
    window.where = parts.join(QStringLiteral(" AND "));
    return window;
}

QStringList exactConditions(const ComplianceReportFilter& f, QVariantList& args) {
    QStringList parts;
    // Without the shape test a text such as "abc" would pass a lower bound, since letters sort
    // after digits.
    if (f.from || f.to) parts << QStringLiteral("t.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'");
    if (f.from) {
        parts << QStringLiteral("t.created_at >= ?");
        // Arguments are appended, so these placeholders must come after those whose arguments args
        // already holds.
        args << isoTimestamp(f.from->toLocalTime());
    }
    if (f.to) {
        parts << QStringLiteral("t.created_at <= ?");
        args << isoTimestamp(f.to->toLocalTime());
    }
    return parts;
}

QString exactWindow(const ComplianceReportFilter& f, QVariantList& args) {
    const QStringList parts = exactConditions(f, args);
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

const QString& saleColumns() {
    // Only what the reports read of a sale; the rest keeps its default.
    static const QString list = [] {
        static const char* const kRead[] = {"id",
                                            "invoice_number",
                                            "branch_id",
                                            "terminal_id",
                                            "cashier_id",
                                            "cashier_name",
                                            "customer_name",
                                            "customer_tin",
                                            "customer_contact",
                                            "customer_business_name",
                                            "subtotal",
                                            "discount_total",
                                            "tax_total",
                                            "grand_total",
                                            "payment_method",
                                            "status",
                                            "created_at",
                                            "payment_method_id",
                                            "payment_type",
                                            "due_date",
                                            "balance_status",
                                            "payment_status",
                                            "amount_due"};
        QStringList quoted;
        // The alias restores the bare column name, which is the key PosTransaction::fromMap gets
        // in a joined row.
        for (const char* c : kRead)
            quoted << QStringLiteral("t.") + SqlRunner::quoteIdentifier(QString::fromLatin1(c)) +
                          QStringLiteral(" AS ") + SqlRunner::quoteIdentifier(QString::fromLatin1(c));
        return quoted.join(QStringLiteral(", "));
    }();
    return list;
}

const QString& creditSuperset() {
    // The rule: type "Credit" (trimmed, any case), a code that is
    // "utang_credit", or no code and a shown name that folds to it. Over
    // printable ASCII each of those texts holds "credit", or "utang" then
    // "credit", in any case (LIKE folds ASCII case).
    static const QString condition = [] {
        QStringList parts;
        for (const char* column : {"payment_type", "payment_method_id", "payment_method"}) {
            const QString c = QStringLiteral("t.") + QString::fromLatin1(column);
            // A NULL column passes neither half: its type is listed, and GLOB on NULL is not true.
            parts << QStringLiteral("(typeof(%1) NOT IN ('text', 'null') OR %1 GLOB '*[^ -~]*')").arg(c);
        }
        parts << QStringLiteral("t.payment_type LIKE '%credit%'")
              << QStringLiteral("t.payment_method_id LIKE '%utang%credit%'")
              << QStringLiteral("t.payment_method LIKE '%utang%credit%'");
        // The pieces are joined by OR with no outer parentheses, so a caller that adds further
        // conditions with AND must wrap the text itself.
        return parts.join(QStringLiteral(" OR "));
    }();
    return condition;
}

bool onlyDates(const ComplianceReportFilter& f) {
    // Blank text counts as unset. A text field left out of this list would be ignored by reports
    // that then sum in the database.
    for (const QString* t :
         {&f.branch, &f.terminal, &f.cashier, &f.paymentMethod, &f.customer, &f.invoiceNumber, &f.search})
        if (!t->trimmed().isEmpty()) return false;
    return true;
}

const QString* storedText(const QVariant& v) {
    if (v.typeId() != QMetaType::QString) return nullptr;
    // The pointer reaches into the variant, so it is good only while that variant lives unchanged.
    const auto* text = static_cast<const QString*>(v.constData());
    return text->isNull() ? nullptr : text;
}

bool indexOrderLess(const QVariant& a, const QVariant& b) {
    const bool aMissing = !a.isValid() || a.isNull(), bMissing = !b.isValid() || b.isNull();
    // Testing b first makes two missing values compare as not less.
    if (bMissing) return false;
    if (aMissing) return true;
    if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString) return true;
    const QString& x = *static_cast<const QString*>(a.constData());
    const QString& y = *static_cast<const QString*>(b.constData());
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t p = x.at(i).unicode(), q = y.at(i).unicode();
        if (p == q) continue;
        // UTF-16 units order code points except that surrogates (which
        // encode the points above U+FFFF) must come after U+E000..U+FFFF.
        const auto rank = [](char16_t u) { return u >= 0xE000 ? u - 0x800 : (u >= 0xD800 ? u + 0x2000 : u); };
        // U+FFFF ranks 0xF7FF and the surrogate 0xD83D ranks 0xF83D, so the character above U+FFFF
        // comes later, as it does in UTF-8.
        return rank(p) < rank(q);
    }
    return x.size() < y.size();
}

bool sameStored(const QVariant& a, const QVariant& b) {
    const QString* x = storedText(a);
    const QString* y = storedText(b);
    // A text never equals a value that is not text, so an empty but non-null text differs from a
    // NULL.
    if (x || y) return x && y && *x == *y;
    return isMissing(a) && isMissing(b);
}

}  // namespace qpos::reportsql
