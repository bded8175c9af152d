/*
 * Checks the CSV, spreadsheet XML and PDF built from a compliance report result. One shared sample
 * of awkward values goes through the three builders, so the same missing amount or quoted name can
 * be followed from format to format; the empty and control-character cases build their own
 * results. The PDF builder takes its generation time as an argument, which keeps the printed text
 * fixed.
 */
#include "services/documents/compliance_report_renderer.h"

#include <gtest/gtest.h>

#include "services/compliance_report_service.h"
#include "support/python_readers.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;
namespace renderer = qpos::compliance_report_renderer;

namespace {

// The first record carries Name, Amount and Count, and those are the columns the expected output
// has. The second has no Amount, which must leave a blank cell rather than shift the row, and its
// Extra key must not appear. The third holds a null Count, also printed blank.
ComplianceReportResult sample() {
    using Record = OrderedMap<QVariant>;
    return ComplianceReportResult::fromRecords(
        ComplianceReportType::dailySales,
        {Record{{"Name", "A&B<C>"}, {"Amount", 100.0}, {"Count", QVariant::fromValue<qint64>(3)}},
         Record{{"Name", "12, Main Street"}, {"Count", QVariant::fromValue<qint64>(4)}, {"Extra", "dropped"}},
         Record{{"Name", "say \"hi\""}, {"Amount", 12.5}, {"Count", QVariant()}},
         Record{{"Name", "=SUM(A1)"}, {"Amount", -2.0}, {"Count", QVariant::fromValue<qint64>(0)}}});
}

}  // namespace

// A cell is quoted for a comma, a quote or a line feed, and inner quotes are doubled; a lone
// carriage return stays unquoted. In the full CSV the text starting with "=" gains a leading
// apostrophe, while the negative amount -2.0 stays a plain -2.00. Rows are joined by line feeds
// with none after the last.
TEST(ComplianceReportRenderer, CsvQuotesOnlyWhereNeededAndGuardsFormulas) {
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {{"plain", "plain"},
                 {"12, Main Street", "\"12, Main Street\""},
                 {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"line\nbreak", "\"line\nbreak\""},
                 {"carriage\rreturn", "carriage\rreturn"}};
    for (const auto& c : cases) EXPECT_EQ(renderer::csvCell(c.text), c.field) << c.text;

    // Money is written as money: two decimals, never the raw double.
    EXPECT_EQ(QString::fromUtf8(renderer::buildCsv(sample())),
              "Name,Amount,Count\n"
              "A&B<C>,100.00,3\n"
              "\"12, Main Street\",,4\n"
              "\"say \"\"hi\"\"\",12.50,\n"
              "'=SUM(A1),-2.00,0");
}

TEST(ComplianceReportRenderer, EmptyResultsHaveTheirOwnOutput) {
    ComplianceReportResult empty;
    empty.type = ComplianceReportType::seniorPwd;
    EXPECT_EQ(renderer::buildCsv(empty), QByteArray("Senior & PWD Report\nNo records found."));
    // Unlike the CSV and the PDF, an empty spreadsheet carries no message, just one row without
    // cells.
    EXPECT_TRUE(renderer::buildExcel(empty).endsWith("<Table><Row></Row></Table></Worksheet></Workbook>"));

    QPOS_REQUIRE_TOOL("pdftotext");
    const QStringList lines = test::pdfLines(renderer::buildPdf(empty, QDateTime(QDate(2025, 3, 1), QTime(8, 0))));
    EXPECT_EQ(lines.value(0), "Compliance Report Pack");
    EXPECT_EQ(lines.value(1), "Senior & PWD Report");
    EXPECT_EQ(lines.value(2), "Generated: 2025-03-01T08:00:00.000");
    EXPECT_TRUE(lines.contains("No records found."));
}

TEST(ComplianceReportRenderer, SpreadsheetEscapesAndTypesEveryCellAsText) {
    const QString xml = QString::fromUtf8(renderer::buildExcel(sample()));
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?><Workbook "));
    EXPECT_TRUE(
        xml.contains("<Worksheet ss:Name=\"Compliance Report\"><Table><Row><Cell><Data ss:Type=\"String\">"
                     "Name</Data></Cell>"));
    EXPECT_TRUE(xml.contains(">A&amp;B&lt;C&gt;</Data>"));
    EXPECT_TRUE(xml.contains(">100.00</Data>"));
    EXPECT_TRUE(xml.contains(">say &quot;hi&quot;</Data>"));
    EXPECT_TRUE(xml.contains("<Cell><Data ss:Type=\"String\"></Data></Cell>"));  // the missing amount
    EXPECT_FALSE(xml.contains("dropped"));
    EXPECT_FALSE(xml.contains('\n'));
    // One header row and four records make five.
    EXPECT_EQ(xml.count("<Row>"), 5);
}

TEST(ComplianceReportRenderer, SpreadsheetStaysWellFormedWithControlCharacters) {
    QPOS_REQUIRE_PYTHON();
    using Record = OrderedMap<QVariant>;
    const auto result = ComplianceReportResult::fromRecords(
        ComplianceReportType::dailySales,
        {Record{{"Name", QStringLiteral("Aling\x1B\x0B Nena\x08")}, {"Amount", 1.0}}});
    // XML 1.0 forbids these control characters even in escaped form, so a real parser would reject
    // the file if they got through. They are removed without a substitute, and the ordinary space
    // between the two words stays.
    const test::PythonRead read = test::readXmlWithPython(renderer::buildExcel(result));
    ASSERT_TRUE(read.ran);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_TRUE(read.texts.contains(QStringLiteral("Aling Nena")));
}

TEST(ComplianceReportRenderer, PdfIsLandscapeA4WithTheTable) {
    QPOS_REQUIRE_TOOL("pdftotext");
    const QByteArray pdf = renderer::buildPdf(sample(), QDateTime(QDate(2025, 3, 1), QTime(8, 0)));
    const auto boxes = test::mediaBoxes(pdf);
    ASSERT_FALSE(boxes.isEmpty());
    // A4 is 210 by 297 mm; 297 * 72 / 25.4 gives 841.89 points, and landscape puts that side
    // across.
    EXPECT_NEAR(boxes.first().width(), 841.89, 0.01);
    EXPECT_NEAR(boxes.first().height(), 595.28, 0.01);
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains("Daily Sales Report"));
    EXPECT_TRUE(text.contains("100.00"));
    EXPECT_TRUE(text.contains("12, Main Street"));
}
