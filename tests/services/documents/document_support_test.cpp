/*
 * Checks two helpers used for documents: turning a document number into a file name, and reading
 * an ISO date and time strictly.
 */
#include "services/documents/document_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "services/documents/receipt_logo_store.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

TEST(DocumentSupport, FileNamesKeepOnlySafeCharacters) {
    struct Case {
        const char* number;
        const char* stem;
    };
    // Each character outside ASCII letters, digits, hyphen and underscore becomes one underscore,
    // dots included, so "../../" gives six and no path can form. Runs are not shortened. A number
    // of blanks would leave nothing useful and gives "document" instead.
    for (const Case& c : {Case{"SI-MAIN-001-0000042", "SI-MAIN-001-0000042"},
                          Case{"../../etc/passwd", "______etc_passwd"}, Case{"INV 7/2025", "INV_7_2025"},
                          Case{"a\\b:c*?.pdf", "a_b_c___pdf"}, Case{"  ", "document"}, Case{"Niño_1", "Ni_o_1"}}) {
        EXPECT_EQ(documents::safeFileStem(QString::fromUtf8(c.number)), QString::fromLatin1(c.stem)) << c.number;
    }
    EXPECT_EQ(documents::documentFileName(QStringLiteral("receipt"), QStringLiteral("SI/../1")),
              QStringLiteral("receipt_SI____1.pdf"));
}

TEST(DocumentSupport, StrictDateReadingFailsWithAFormatError) {
    EXPECT_EQ(documents::parseIsoDateTimeStrict(QStringLiteral("2025-02-03T09:05:00.000")),
              QDateTime(QDate(2025, 2, 3), QTime(9, 5)));
    // The third text has the right shape but names February 30, so the reader must check the
    // calendar as well as the pattern.
    for (const char* bad : {"", "03/02/2025", "2025-02-30T09:05:00", "yesterday"}) {
        try {
            documents::parseIsoDateTimeStrict(QString::fromLatin1(bad));
            // Reached when nothing was thrown; without it a text that was wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << bad;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), AppError::Kind::Format) << bad;
        }
    }
}

}  // namespace
