/*
 * Counts the stored receipt and invoice reprints of a time span with one query, after making sure
 * the reprint tables exist.
 */
#include "repositories/reprint_counter.h"

#include "local_db/app_database.h"
#include "utils/lenient.h"

namespace qpos {

int StoredReprintCounter::salesDocumentReprints(const QString& from, const QString& to) {
    db_.ensureReprintControlSchema();
    // The bounds compare as text, so both must use the same layout as created_at.
    const auto rows = db_.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM invoice_reprints "
                                                  "WHERE lower(trim(document_type)) IN ('receipt', 'invoice') "
                                                  "AND created_at >= ? AND created_at <= ?"),
                                   {from, to});
    return rows.isEmpty() ? 0 : readInt(rows.first().value(QStringLiteral("n")));
}

}  // namespace qpos
