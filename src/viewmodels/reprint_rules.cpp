/*
 * Holds the wording and choices behind reprinting: the reasons on offer, the input built from the
 * user's answer, the document filters, and the text of a history card. The functions keep no state
 * between calls; only the filter list is shared, and it is constant.
 */
#include "viewmodels/reprint_rules.h"

#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"

namespace qpos::reprint_rules {

QStringList reasonList(const QStringList& customReasons) {
    QStringList out{QString::fromUtf8(kDefaultReason), QStringLiteral("Customer Requested Copy"),
                    QStringLiteral("Printer Error"),   QStringLiteral("Damaged Receipt"),
                    QStringLiteral("Accounting Copy"), QString::fromUtf8(kOtherReason)};
    // The check runs against the growing list, so a custom reason given twice is added once. It
    // compares exactly: "printer error" would still be added beside "Printer Error". Custom
    // reasons follow "Other", which stays sixth.
    for (const QString& reason : customReasons)
        if (!out.contains(reason)) out << reason;
    return out;
}

QString shownReason(const QStringList& reasons, const QString& selected) {
    if (reasons.contains(selected)) return selected;
    return reasons.isEmpty() ? QString() : reasons.first();
}

ReprintAuthorizationInput answer(const QString& selectedReason, const QString& customReason, const QString& approverId,
                                 const QString& pin) {
    // Typed text counts only when "Other" is selected: "Other" with " torn " gives "torn", while
    // "Printer Error" with the same text gives "Printer Error".
    const bool other = selectedReason == QLatin1String(kOtherReason);
    return {(other ? customReason : selectedReason).trimmed(), pin.trimmed(), approverId.trimmed()};
}

const QList<QPair<QString, QString>>& documentFilters() {
    static const QList<QPair<QString, QString>> filters{
        {QStringLiteral("All Documents"), QString()},
        {QStringLiteral("Receipt"), QStringLiteral("receipt")},
        {QStringLiteral("Sales Invoice"), QStringLiteral("invoice")},
        {QStringLiteral("X-Reading"), QStringLiteral("x_reading")},
        {QStringLiteral("Z-Reading"), QStringLiteral("z_reading")},
        {QStringLiteral("Void Document"), QStringLiteral("void_document")},
        {QStringLiteral("Refund Document"), QStringLiteral("refund_document")}};
    return filters;
}

HistoryCard historyCard(const QVariantMap& row) {
    // Trimming lets the empty checks below treat a value of only spaces as missing.
    auto text = [&](const char* key) { return cleanText(row.value(QString::fromLatin1(key))).trimmed(); };
    HistoryCard card;
    card.title = ReprintControlService::documentLabel(text("document_type"));
    const QString reference = text("reference_number");
    if (!reference.isEmpty()) card.title += QStringLiteral(" - ") + reference;

    const QDateTime created = parseTimestamp(text("created_at"));
    card.details << (created.isValid() ? AppFormatters::dateTime(created) : QStringLiteral("-"));
    const QString user = text("user_name");
    card.details << QStringLiteral("User: ") + (user.isEmpty() ? QStringLiteral("-") : user);
    const QString reason = text("reason");
    card.details << QStringLiteral("Reason: ") + (reason.isEmpty() ? QStringLiteral("-") : reason);
    // These three lines appear only when filled in, so a card has three to six details and just
    // the first three have a fixed position.
    if (!text("approved_by").isEmpty()) card.details << QStringLiteral("Approved: ") + text("approved_by");
    if (!text("branch_id").isEmpty()) card.details << QStringLiteral("Branch: ") + text("branch_id");
    if (!text("terminal_id").isEmpty()) card.details << QStringLiteral("Terminal: ") + text("terminal_id");
    card.chip = QStringLiteral("#") + QString::number(readInt(row.value(QStringLiteral("reprint_count")), 0));
    return card;
}

}  // namespace qpos::reprint_rules
