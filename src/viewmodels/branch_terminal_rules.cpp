/*
 * Builds the texts, cards and drop-down choices of the branch and terminal screen from stored
 * rows. Row fields pass through text(), which trims them, and the results are plain values that
 * the caller displays. In a choice the value comes first and the shown text second; an empty value
 * stands for "not assigned" or "any". Action words link actionMenu() with the confirmation
 * functions, so they have to be spelled alike in both places.
 */
#include "viewmodels/branch_terminal_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "services/branch_terminal_service.h"
#include "utils/lenient.h"

namespace qpos::branch_terminals {

namespace {

// Trimming here lets a status such as " active " still equal "active" in the comparisons below;
// letter case still counts.
QString text(const QVariantMap& row, const char* key) { return readText(row.value(QLatin1String(key))).trimmed(); }

QString orDash(const QString& value) { return value.trimmed().isEmpty() ? QStringLiteral("-") : value.trimmed(); }

QString orText(const QString& value, const QString& fallback) {
    return value.trimmed().isEmpty() ? fallback : value.trimmed();
}

}  // namespace

QString label(const QString& word) {
    QStringList parts =
        QString(word).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Skipping empty parts in the split guarantees that each part has a first character. The
    // remaining letters are left alone: "__POS_device" becomes "POS Device".
    for (QString& part : parts) part[0] = part[0].toUpper();
    return parts.join(QLatin1Char(' '));
}

QString addButtonText(Tab tab) {
    return tab == Tab::branches ? QStringLiteral("Add Branch") : QStringLiteral("Add Terminal");
}

BranchCard branchCard(const QVariantMap& branch) {
    BranchCard card;
    // The two-argument form of arg() fills both places in one pass, so a "%2" inside a branch name
    // is not replaced by the code.
    card.title = QStringLiteral("%1 (%2)").arg(text(branch, "name"), text(branch, "code"));
    card.text = text(branch, "address") + QLatin1Char('\n') + QStringLiteral("Manager: ") +
                orText(text(branch, "manager_name"), QStringLiteral("Not assigned"));
    // Only the exact word "active" counts; an empty or unknown status is shown as "Inactive".
    card.active = text(branch, "status") == QLatin1String("active");
    card.chip = card.active ? QStringLiteral("Active") : QStringLiteral("Inactive");
    return card;
}

TerminalCard terminalCard(const QVariantMap& terminal) {
    TerminalCard card;
    // The status is kept unlabelled for the caller to compare, and only the line below shows its
    // label. With no branch and the type "cashier_pos", the first line reads "No branch | Cashier
    // Pos".
    card.status = text(terminal, "status");
    card.title = QStringLiteral("%1 (%2)").arg(text(terminal, "name"), text(terminal, "code"));
    card.lines << orText(text(terminal, "branch_name"), QStringLiteral("No branch")) + QStringLiteral(" | ") +
                      label(text(terminal, "device_type"))
               << QStringLiteral("Status: ") + label(card.status) + QStringLiteral(" | Series: ") +
                      orText(text(terminal, "series_prefix"), QStringLiteral("Not assigned"))
               << QStringLiteral("IP: ") + orDash(text(terminal, "ip_address")) + QStringLiteral(" | Last seen: ") +
                      orDash(text(terminal, "last_seen_at"));
    return card;
}

DevicePanel devicePanel(const QVariantMap& registration) {
    DevicePanel panel;
    // The registration's flag is read as a boolean, unlike the branch and series rows, whose state
    // is a status word.
    panel.active = registration.value(QStringLiteral("is_active")).toBool();
    if (panel.active) {
        panel.headline = QStringLiteral("This device is an active POS terminal.");
        panel.detail = orText(text(registration, "terminal_name"), QStringLiteral("Terminal")) +
                       QStringLiteral(" \u2022 ") +
                       orText(text(registration, "branch_name"), QStringLiteral("Main Branch"));
        panel.repairText = QStringLiteral("Repair Binding");
    } else {
        panel.headline = QStringLiteral("No terminal registered for this device.");
        panel.detail = QStringLiteral("Register this device before accepting payments or creating invoices.");
        panel.repairText = QStringLiteral("Repair Terminal Registration");
        panel.offersRegister = true;
    }
    // These values are filled in whether or not the device is registered, so the boxes stay in
    // place and show "-" where nothing is stored.
    for (const char* key : {"device_uuid", "terminal_id", "terminal_code", "branch_id", "terminal_status"})
        panel.values << qMakePair(QString::fromLatin1(key), orDash(text(registration, key)));
    return panel;
}

QString registerButtonText(bool busy) {
    return busy ? QStringLiteral("Registering...") : QStringLiteral("Register This Device");
}

QList<DropDownChoice> registerBranchChoices(const QList<QVariantMap>& branches) {
    QList<DropDownChoice> out;
    for (const QVariantMap& b : branches)
        if (text(b, "status") == QLatin1String("active")) out << DropDownChoice{text(b, "id"), text(b, "name")};
    return out;
}

// The comparison is with the choice's value, which is the branch id and not its code or name. The
// ids "B2" and "MAIN" give "MAIN" whatever their order; "B2" and "B3" give "B2".
QString registerPreselectedBranch(const QList<DropDownChoice>& choices) {
    for (const DropDownChoice& c : choices)
        if (c.value == QLatin1String("MAIN")) return c.value;
    return choices.isEmpty() ? QString() : choices.first().value;
}

// Unlike registerBranchChoices(), this keeps inactive branches, so a terminal assigned to one
// still finds its branch in the list.
QList<DropDownChoice> branchChoices(const QList<QVariantMap>& branches) {
    QList<DropDownChoice> out;
    for (const QVariantMap& b : branches) out << DropDownChoice{text(b, "id"), text(b, "name")};
    return out;
}

QList<DropDownChoice> deviceTypeChoices() {
    QList<DropDownChoice> out;
    for (const QString& type : BranchTerminalService::deviceTypes()) out << DropDownChoice{type, label(type)};
    return out;
}

// The row's branch id is trimmed but branchId is compared as given, so the caller has to pass it
// without surrounding blanks. A series with prefix "INV", branch "MAIN" and terminal "T1" reads
// "INV-MAIN-T1", while its value is the series id.
QList<DropDownChoice> seriesChoices(const QList<QVariantMap>& series, const QString& branchId) {
    QList<DropDownChoice> out{{QString(), QStringLiteral("Not assigned")}};
    for (const QVariantMap& s : series)
        if (text(s, "status") == QLatin1String("active") && text(s, "branch_id") == branchId)
            out << DropDownChoice{
                text(s, "id"),
                QStringLiteral("%1-%2-%3").arg(text(s, "prefix"), text(s, "branch_id"), text(s, "terminal_id"))};
    return out;
}

QList<DropDownChoice> statusChoices(const QString& stored) {
    QList<DropDownChoice> out;
    const QStringList offered{QStringLiteral("online"), QStringLiteral("offline"), QStringLiteral("inactive"),
                              QStringLiteral("disabled")};
    for (const QString& s : offered) out << DropDownChoice{s, label(s)};
    const QString kept = stored.trimmed();
    // Without this entry the editor would have no choice matching such a status. A stored
    // "on_hold" comes first as "On Hold" with its value unchanged; an empty status adds nothing.
    if (!kept.isEmpty() && !offered.contains(kept)) out.prepend(DropDownChoice{kept, label(kept)});
    return out;
}

// The value is the user's id, so users with the same name remain distinct choices. The users are
// listed in the order given, without filtering.
QList<DropDownChoice> cashierChoices(const QList<User>& users) {
    QList<DropDownChoice> out{{QString(), QStringLiteral("Any allowed user")}};
    for (const User& u : users) out << DropDownChoice{u.id, u.name};
    return out;
}

QList<DropDownChoice> roleChoices() {
    QList<DropDownChoice> out{{QString(), QStringLiteral("Any allowed role")}};
    // Text and value are the same word here, so rewording a role on screen would also change the
    // value handed back.
    for (const char* role : {"Owner", "Admin", "Manager", "Cashier", "Auditor", "Viewer"})
        out << DropDownChoice{QString::fromLatin1(role), QString::fromLatin1(role)};
    return out;
}

QList<DropDownChoice> branchStatusChoices() {
    return {{QStringLiteral("active"), QStringLiteral("Active")},
            {QStringLiteral("inactive"), QStringLiteral("Inactive")}};
}

ModuleSelection::ModuleSelection(const QString& storedJson) {
    const QJsonDocument doc = QJsonDocument::fromJson(storedJson.toUtf8());
    if (!doc.isArray()) return;
    for (const QJsonValue& v : doc.array()) {
        // Elements that are not strings are converted, and those without a text form are skipped:
        // ["a", 5, "a", null] gives "a" and "5".
        const QString key = v.isString() ? v.toString() : v.toVariant().toString();
        // Keys have to stay unique because toggle() removes one entry only; a second copy would
        // leave the key selected after it was switched off.
        if (!key.isEmpty() && !keys_.contains(key)) keys_ << key;
    }
}

void ModuleSelection::toggle(const QString& key) {
    // removeOne() reports whether the key was there, so a failed removal means it has to be added.
    // Switching "a" off and on again in "a", "b" leaves "b", "a".
    if (!keys_.removeOne(key)) keys_ << key;
}

QString failureMessage(const QString& error) {
    // The database's message is searched for as a part, since other text may surround it, while
    // the service's own message has to match whole. The first form relies on SQLite's wording and
    // on the table and column names.
    if (error.contains(QLatin1String("UNIQUE constraint failed: branches.code")) ||
        error == QLatin1String(BranchTerminalService::kBranchExists))
        return QStringLiteral("Branch already exists. Use Repair Terminal Registration to reuse it.");
    if (error.contains(QLatin1String("UNIQUE constraint failed: terminals.code")) ||
        error == QLatin1String(BranchTerminalService::kTerminalExists))
        return QStringLiteral(
            "Terminal already exists. Choose another code, or use Repair Terminal Registration to "
            "bind this device to it.");
    return error;
}

// An action added to actionMenu() runs without a question unless it is named here as well.
bool needsConfirmation(const QString& action) {
    return action == QLatin1String("disable_device") || action == QLatin1String("reset_device");
}

// Every word other than "reset_device" gets the disable wording, here and in confirmationText(),
// so needsConfirmation() is to be asked first.
QString confirmationTitle(const QString& action) {
    return action == QLatin1String("reset_device") ? QStringLiteral("Reset Device") : QStringLiteral("Disable Device");
}

QString confirmationText(const QString& action, const QString& terminalTitle) {
    if (action == QLatin1String("reset_device"))
        return QStringLiteral(
                   "Reset %1? Its device bindings are revoked and the terminal becomes inactive until a "
                   "device registers again.")
            .arg(terminalTitle);
    return QStringLiteral("Disable %1? Nobody can sign in or issue invoices on it until it is enabled again.")
        .arg(terminalTitle);
}

// The first item of each pair is the action word that the confirmation functions compare; the
// second is only shown and can be reworded freely.
QList<DropDownChoice> actionMenu() {
    return {{QStringLiteral("edit"), QStringLiteral("Edit Terminal")},
            {QStringLiteral("refresh_sync"), QStringLiteral("Refresh Sync")},
            {QStringLiteral("force_logout"), QStringLiteral("Force Logout")},
            {QStringLiteral("disable_device"), QStringLiteral("Disable Device")},
            {QStringLiteral("reset_device"), QStringLiteral("Reset Device")}};
}

}  // namespace qpos::branch_terminals
