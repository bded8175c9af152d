/*
 * Derives what the command center dashboard displays from a snapshot, a status string or a role
 * text. The functions keep no state and load nothing, so the same input gives the same tiles,
 * health rows and actions. Snapshot sections are read through text() and integer(), whose empty
 * and 0 fallbacks reach the screen as "-", "Missing", "Critical" or a zero count instead of an
 * error. The role text takes a separate path and narrows the actions and the reading center.
 */
#include "viewmodels/command_center_rules.h"

#include <QRegularExpression>

#include "utils/role_groups.h"
#include "viewmodels/route_catalog.h"

namespace qpos::command_center_rules {

namespace {

// Plain case-sensitive substring search, so the caller lower-cases first. For "active" and
// "complete" the negated word is cut from a copy before looking: "inactive" leaves nothing and
// fails, while "inactive, now active" still matches on what remains.
bool containsWord(const QString& s, const char* word) {
    const QString w = QString::fromLatin1(word);
    if (w == QLatin1String("active")) return QString(s).remove(QStringLiteral("inactive")).contains(w);
    if (w == QLatin1String("complete")) return QString(s).remove(QStringLiteral("incomplete")).contains(w);
    return s.contains(w);
}

QString text(const OrderedValues& v, const char* key) { return orderedValue(v, QString::fromLatin1(key)).toString(); }

// Text that does not convert as a whole gives 0, not its leading digits: "12 logs" counts as 0.
// Callers therefore cannot tell an unreadable value from a real zero.
qint64 integer(const OrderedValues& v, const char* key) {
    const QVariant x = orderedValue(v, QString::fromLatin1(key));
    bool ok = false;
    const qint64 n = x.toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

Tone statusTone(const QString& status) {
    const QString s = status.toLower();
    // The groups are tried in this order and the first hit returns, so mixed texts take the
    // earlier tone: "complete, 1 failed" is green and "warning: sync failed" is amber. "Inactive"
    // matches none of the words and ends up muted.
    for (const char* w : {"active", "success", "complete", "generated"})
        if (containsWord(s, w)) return Tone::green;
    for (const char* w : {"warning", "pending"})
        if (containsWord(s, w)) return Tone::amber;
    for (const char* w : {"failed", "disabled", "critical", "denied"})
        if (containsWord(s, w)) return Tone::red;
    return Tone::muted;
}

QString titleCase(const QString& input) {
    // Separators become blanks before the split and empty parts are skipped, so runs of them
    // collapse: "X--READING_log" gives "X Reading Log". Input made only of separators, such as
    // "__", leaves no words and gives "-".
    QString t = input;
    t.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    for (const QString& w : t.trimmed().toLower().split(blanks, Qt::SkipEmptyParts))
        words << w.left(1).toUpper() + w.mid(1);
    return words.isEmpty() ? QStringLiteral("-") : words.join(QLatin1Char(' '));
}

QString health(const QString& state) {
    const QString s = state.trimmed().toLower();
    // Whole-word comparison, unlike the substring search in statusTone(): "completed" is not
    // "complete" here. Whatever is not listed, the empty text of a missing checklist entry
    // included, falls through to "Critical".
    if (s == QLatin1String("complete") || s == QLatin1String("healthy") || s == QLatin1String("ready"))
        return QStringLiteral("Healthy");
    if (s == QLatin1String("warning")) return QStringLiteral("Warning");
    return QStringLiteral("Critical");
}

// Trimming only decides whether the value is blank; a value with content is returned with its own
// spaces.
QString shownValue(const QString& value) { return value.trimmed().isEmpty() ? QStringLiteral("-") : value; }

QList<Kpi> kpis(const CommandCenterSnapshot& s) {
    const bool series = orderedValue(s.invoices, QStringLiteral("active_series")).toBool();
    // The reading's number comes first, then its status, then "-", so a reading that has no number
    // yet still shows how it stands.
    auto reading = [](const OrderedValues& r) {
        const QString n = text(r, "number");
        if (!n.isEmpty()) return n;
        const QString st = text(r, "status");
        return st.isEmpty() ? QStringLiteral("-") : st;
    };
    return {{QStringLiteral("Compliance Score"),
             QString::number(integer(s.compliance, "completion_percent")) + QLatin1Char('%'),
             QStringLiteral("certificate"), Tone::green},
            {QStringLiteral("Invoice Series"), series ? QStringLiteral("Active") : QStringLiteral("Missing"),
             QStringLiteral("receipt"), series ? Tone::green : Tone::red},
            {QStringLiteral("Last X Reading"), reading(s.xReading), QStringLiteral("file-document"), Tone::muted},
            {QStringLiteral("Last Z Reading"), reading(s.zReading), QStringLiteral("file-document"), Tone::muted},
            {QStringLiteral("Audit Events Today"), QString::number(integer(s.audit, "logs_today")),
             QStringLiteral("history"), Tone::muted},
            {QStringLiteral("Registered Terminals"), QString::number(integer(s.terminals, "active")),
             QStringLiteral("monitor"), Tone::muted}};
}

QList<HealthItem> healthItems(const CommandCenterSnapshot& s) {
    // Read as a raw variant because integer() would turn an absent age into 0, which counts as a
    // backup just made. An absent or negative age gives "Critical".
    const QVariant age = orderedValue(s.backup, QStringLiteral("age_hours"));
    const bool backupOk = age.isValid() && age.toLongLong() >= 0;
    // A missing count is 0 in both count rows but means opposite things: no active terminal is
    // "Critical", an empty offline queue is "Healthy".
    return {{QStringLiteral("BIR Profile"), health(text(s.compliance, "bir_profile"))},
            {QStringLiteral("Invoice Series"), health(text(s.compliance, "invoice_series"))},
            {QStringLiteral("Terminal Status"),
             integer(s.terminals, "active") < 1 ? QStringLiteral("Critical") : QStringLiteral("Healthy")},
            {QStringLiteral("Audit Trail"), health(text(s.compliance, "audit_trail"))},
            {QStringLiteral("Backup Status"), backupOk ? QStringLiteral("Healthy") : QStringLiteral("Critical")},
            {QStringLiteral("Sync Status"),
             integer(s.sync, "offline_queue_count") < 1 ? QStringLiteral("Healthy") : QStringLiteral("Warning")}};
}

bool isRestricted(const QString& roleText) { return isCashierLikeRole(roleText); }

// Compares the normalized role text for equality, so just the auditor role loses the reading
// center; an unrecognized role still gets it.
bool showsReadingCenter(const QString& roleText) { return normalizedRoleText(roleText) != QLatin1String("auditor"); }

QList<QuickAction> quickActions(const QString& roleText) {
    const QList<QuickAction> all = {
        {QStringLiteral("BIR Profile"), QStringLiteral("account-card-details"), routes::settings,
         QStringLiteral("compliance")},
        {QStringLiteral("Invoice Series"), QStringLiteral("receipt"), routes::settings},
        {QStringLiteral("X Reading"), QStringLiteral("file-document"), routes::xReading},
        {QStringLiteral("Z Reading"), QStringLiteral("file-document"), routes::zReading},
        {QStringLiteral("Audit Trail"), QStringLiteral("history"), routes::auditTrail},
        {QStringLiteral("Invoice Register"), QStringLiteral("format-list-bulleted"), routes::complianceReports},
        {QStringLiteral("Terminals"), QStringLiteral("monitor"), routes::branchTerminals},
        {QStringLiteral("Reports"), QStringLiteral("chart-bar"), routes::complianceReports}};
    if (!isRestricted(roleText)) return all;
    // Picked by position: 2 and 3 must stay the X and Z readings. Inserting or moving an entry
    // above them changes what restricted roles can open.
    return {all[2], all[3]};
}

QList<QVariantMap> filteredRows(const QList<QVariantMap>& rows, const QString& search) {
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return rows;
    QList<QVariantMap> out;
    for (const QVariantMap& row : rows) {
        for (auto it = row.begin(); it != row.end(); ++it) {
            // An absent value is searched as the word "null", so a search for "nul" finds rows
            // with a gap in some column. Column names are not searched.
            const QString shown =
                it.value().isNull() || !it.value().isValid() ? QStringLiteral("null") : it.value().toString();
            if (shown.toLower().contains(needle)) {
                out << row;
                // One matching value is enough; without leaving the loop a row with two matches
                // would be listed twice. Rows keep their incoming order.
                break;
            }
        }
    }
    return out;
}

QList<QPair<QString, int>> intervals() {
    // The 60 here matches kDefaultIntervalSeconds in the header; change the two together so that
    // the default stays one of the choices.
    return {{QStringLiteral("30s"), 30}, {QStringLiteral("1m"), 60}, {QStringLiteral("5m"), 300}};
}

QString exportFileName(CommandCenterExportFormat format) {
    switch (format) {
    case CommandCenterExportFormat::pdf: return QStringLiteral("compliance_command_center.pdf");
    case CommandCenterExportFormat::csv: return QStringLiteral("compliance_command_center.csv");
    case CommandCenterExportFormat::excel: return QStringLiteral("compliance_command_center.xls");
    }
    // Reached just for a value outside the enumerators; a new format needs its own case or its
    // suggested name is empty.
    return {};
}

}  // namespace qpos::command_center_rules
