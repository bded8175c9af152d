/*
 * Turns report values, report types and dashboard metrics into the texts, bars and lists of a
 * report screen. The functions keep no state between calls beyond constant tables, so the same
 * input gives the same output. Cell texts start in cellText, which hands codes to humanLabel and
 * JSON to friendlyJsonSummary; that function and friendlyValue call each other to reach nested
 * values. The catalogue functions work on chip texts, which are compared exactly, so a chip
 * renamed in one place must be renamed in the others.
 */
#include "viewmodels/report_pack_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "services/documents/document_support.h"
#include "utils/app_formatters.h"
#include "utils/lenient.h"
#include "utils/number_text.h"
#include "utils/responsive.h"

namespace qpos::report_pack {

namespace {

// Whole numbers print without decimals or an exponent, so 12.0 gives "12". The bound of 1e15 keeps
// the cast to qint64 in range; larger values, fractions and NaN go to numberText.
QString plainNumber(double x) {
    if (x == std::floor(x) && std::abs(x) < 1e15) return QString::number(qint64(x));
    return numberText(x);
}

}  // namespace

QString humanLabel(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return {};
    t.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList words;
    for (const QString& w : t.split(spaces, Qt::SkipEmptyParts)) {
        // The length test separates short codes from shouted words: "VAT_PENDING" becomes "VAT
        // Pending". A short lower-case word is still capitalised, so "id" gives "Id".
        if (w.size() <= 3 && w == w.toUpper())
            words << w;
        else
            words << w.left(1).toUpper() + w.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

// The type decides the text, and strings come last because toString() would also accept numbers
// and booleans. An invalid or null value gives an empty text.
QString friendlyValue(const QVariant& decoded) {
    if (!decoded.isValid() || decoded.isNull()) return {};
    if (decoded.typeId() == QMetaType::Bool) return decoded.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    if (isNumberValue(decoded)) return plainNumber(decoded.toDouble());
    if (decoded.typeId() == QMetaType::QVariantList) return QStringLiteral("%1 item(s)").arg(decoded.toList().size());
    if (decoded.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = decoded.toMap();
        QStringList on;
        // The limit of 8 counts the names collected, not the entries visited, so false flags use
        // up no place. A map with can_sell true and can_void false gives "Can Sell"; if neither
        // were true it would give "2 field(s)".
        for (auto it = map.cbegin(); it != map.cend() && on.size() < 8; ++it)
            if (it.value().typeId() == QMetaType::Bool && it.value().toBool()) on << humanLabel(it.key());
        return on.isEmpty() ? QStringLiteral("%1 field(s)").arg(map.size()) : on.join(QStringLiteral(", "));
    }
    const QString text = decoded.toString();
    // A string may itself hold JSON, so it is parsed again instead of being capitalised as a
    // label.
    if (text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('['))) return friendlyJsonSummary(text);
    return humanLabel(text);
}

QString friendlyJsonSummary(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that only looks like JSON, such as "{draft", fails to parse and is shown as it stands.
    if (error.error != QJsonParseError::NoError) return text;
    if (doc.isArray()) return QStringLiteral("%1 item(s)").arg(doc.array().size());
    if (!doc.isObject()) return text;
    const QJsonObject object = doc.object();
    QStringList lines;
    // Blank keys are skipped without counting towards the 6 lines. An object with status
    // "paid_full" and total 12 gives "Status: Paid Full" and "Total: 12" on separate lines.
    for (auto it = object.begin(); it != object.end() && lines.size() < 6; ++it) {
        if (it.key().trimmed().isEmpty()) continue;
        lines << humanLabel(it.key()) + QStringLiteral(": ") + friendlyValue(it.value().toVariant());
    }
    return lines.isEmpty() ? QStringLiteral("No recorded values") : lines.join(QLatin1Char('\n'));
}

QString cellText(const QString& column, const QVariant& value, bool money) {
    const QString text = complianceCellText(value, money).trimmed();
    if (text.isEmpty()) return {};
    // Lower case makes the column tests below independent of how the heading is written. They look
    // for parts of the name and run in order, so a column called "Status Before" is treated as a
    // status and not as a JSON summary.
    const QString key = column.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    if (key.contains(QLatin1String("action")) || key.contains(QLatin1String("module")) ||
        key.contains(QLatin1String("status")))
        return humanLabel(text);
    if (key.contains(QLatin1String("before")) || key.contains(QLatin1String("after")) ||
        text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('[')))
        return friendlyJsonSummary(text);
    return text;
}

QString compactNumber(double x) {
    // The size is judged without the sign but the signed value is printed, so -2500 gives "-2.5K".
    const double a = std::abs(x);
    if (a >= 1000000) return QString::number(x / 1000000, 'f', 1) + QLatin1Char('M');
    if (a >= 1000) return QString::number(x / 1000, 'f', 1) + QLatin1Char('K');
    if (x == std::floor(x)) return QString::number(x, 'f', 0);
    return QString::number(x, 'f', 2);
}

QList<ChartValue> chartValues(const ComplianceReportResult& result) {
    QList<ChartValue> bars;
    for (qsizetype r = 0; r < std::min<qsizetype>(8, result.rowCount()); ++r) {
        QString label;
        std::optional<double> amount;
        for (const QVariant& v : result.row(r)) {
            if (label.isEmpty() && v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty())
                label = v.toString();
            // Only the first number of the record counts; later ones are ignored once amount is
            // set.
            if (!amount && isNumberValue(v)) amount = std::abs(v.toDouble());
        }
        // Records without a number are dropped before the fallback label is made, so N in "Record
        // N" counts bars, not rows. If the first row has no number and the second has a number but
        // no text, the second becomes "Record 1".
        if (!amount) continue;
        if (label.isEmpty()) label = QStringLiteral("Record %1").arg(bars.size() + 1);
        // An infinite or NaN amount becomes 0, which keeps the bar but gives it a finite value to
        // draw.
        bars << ChartValue{label, std::isfinite(*amount) ? *amount : 0.0};
    }
    return bars;
}

int pageCount(qsizetype rows, int perPage) {
    // A page size of zero or less falls back to 25, which also avoids dividing by zero.
    if (perPage <= 0) perPage = 25;
    // Adding perPage - 1 rounds up: 26 rows at 25 per page give 50 / 25 = 2 pages, and 0 rows give
    // 0.
    return int((rows + perPage - 1) / perPage);
}

QString pagerText(int page, qsizetype rows, int perPage) {
    // page counts from zero, while the text counts from one.
    return QStringLiteral("Page %1 of %2 | %3 records").arg(page + 1).arg(pageCount(rows, perPage)).arg(rows);
}

const QStringList& categoryChips() {
    static const QStringList chips = {"All Reports", "Sales",    "Inventory",  "Customers", "Ledger",
                                      "Cashiers",    "Branches", "Compliance", "System"};
    return chips;
}

QString businessCategory(ComplianceReportType type) {
    const QString c = complianceReportCategory(type);
    // Several report categories can share one chip, and a category not named here falls through to
    // "System", so a new one still gets a chip.
    if (c == QLatin1String("Sales Reports") || c == QLatin1String("Invoice Reports")) return QStringLiteral("Sales");
    if (c == QLatin1String("Inventory Reports")) return QStringLiteral("Inventory");
    if (c == QLatin1String("Customer Ledger Reports")) return QStringLiteral("Ledger");
    if (c == QLatin1String("Cashier Reports")) return QStringLiteral("Cashiers");
    if (c == QLatin1String("Terminal Reports")) return QStringLiteral("Branches");
    if (c == QLatin1String("Tax Reports") || c == QLatin1String("Compliance Reports") ||
        c == QLatin1String("Audit Reports"))
        return QStringLiteral("Compliance");
    return QStringLiteral("System");
}

QList<ComplianceReportType> reportsIn(const QString& chip) {
    QList<ComplianceReportType> out;
    for (ComplianceReportType t : allComplianceReportTypes())
        if (chip == QLatin1String("All Reports") || businessCategory(t) == chip) out << t;
    return out;
}

QList<ComplianceReportType> withRecent(QList<ComplianceReportType> recent, ComplianceReportType type) {
    // Removing the type before putting it in front prevents a repeat: running C with A, B, C, D in
    // the list gives C, A, B, D.
    recent.removeAll(type);
    recent.prepend(type);
    while (recent.size() > 4) recent.removeLast();
    return recent;
}

QString exportFileName(ComplianceReportType type, const QString& format) {
    return documents::safeFileStem(complianceReportName(type)) + QLatin1Char('.') + format;
}

QString dateRangeLabel(const std::optional<std::pair<QDate, QDate>>& range) {
    if (!range) return QStringLiteral("All Dates");
    return AppFormatters::date(range->first) + QStringLiteral(" - ") + AppFormatters::date(range->second);
}

QList<SummaryMetric> summaryMetrics(const std::optional<DashboardMetrics>& metrics) {
    // Missing metrics are replaced by a default object, so the list has the same entries in the
    // same order before any metrics arrive.
    const DashboardMetrics m = metrics.value_or(DashboardMetrics{});
    // The fixed English locale groups digits the same way on every machine: 1234 reads "1,234".
    const auto count = [](qint64 n) { return QLocale(QLocale::English).toString(n); };
    const QString hidden = QStringLiteral("Hidden");
    return {
        {QStringLiteral("Sales"), AppFormatters::currency(m.totalSales), "cash-multiple", StatusTone::primary},
        {QStringLiteral("Profit"), m.profitWithheld ? hidden : AppFormatters::currency(m.grossProfit), "trending-up",
         StatusTone::success},
        {QStringLiteral("Transactions"), count(m.transactionCount), "receipt", StatusTone::special},
        {QStringLiteral("Customers"), count(m.customerCount), "account-multiple", StatusTone::info},
        {QStringLiteral("Inventory Value"), m.costWithheld ? hidden : AppFormatters::currency(m.inventoryValue),
         "package-variant-closed", StatusTone::warning},
        {QStringLiteral("Receivables"), AppFormatters::currency(m.pendingLedgerBalance), "wallet", StatusTone::error},
    };
}

int summaryColumns(int windowWidth) {
    switch (Responsive::deviceType(windowWidth)) {
    case DeviceType::desktop: return 6;
    case DeviceType::tablet: return 3;
    case DeviceType::mobile: return 2;
    }
    // Reached only if deviceType returns a value outside the listed cases; it then uses the
    // narrowest layout.
    return 2;
}

}  // namespace qpos::report_pack
