/*
 * Prints small documents to PDF files and reads the files back to check page size and text. The
 * same paper goes through an export to a given path, a folder of print jobs and a QPrinter set up
 * for PDF, and all three must agree. The rest checks how a job name becomes a file name and how a
 * printer's address is split into host and port.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include "platform/print_service.h"
#include "platform/printer_link.h"
#include "support/qt_printers.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;

namespace {

// Sizes are in points. A height of 0 stands for a roll whose page is as long as its content; the
// space added then gives that content a length the test can work out.
doc::Document paper(double width, double height) {
    doc::Document document;
    doc::Section section;
    section.pageWidth = width;
    section.pageHeight = height;
    section.margins = QMarginsF(10, 10, 10, 10);
    section.blocks.push_back(doc::text(QStringLiteral("Quorvel Store")));
    if (height <= 0) section.blocks.push_back(doc::space(200.25));
    document.addSection(std::move(section));
    return document;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(PdfOutput, EveryFileWayKeepsTheExactPaperSize) {
    QPOS_REQUIRE_TOOL("pdfinfo");
    test::ensureDocumentFont();
    struct Case {
        double width, height;
        const char* expected;  // as pdfinfo prints the width
    };
    // Millimetres become points as 72 * mm / 25.4, so 80 mm is 226.77 and 58 mm is 164.41. None of
    // the widths is a whole number of points, so rounding on any of the three ways would show.
    // Only the last case has a fixed height.
    for (const Case& c : {Case{72 * 80 / 25.4, 0, "226.77"}, Case{72 * 58 / 25.4, 0, "164.41"},
                          Case{72 * 57 / 25.4, 0, "161.57"}, Case{72 * 210 / 25.4, 72 * 297 / 25.4, "595.28"}}) {
        QTemporaryDir dir;
        const QString exportPath = dir.filePath(QStringLiteral("export.pdf"));
        PdfPathPrintService exporter(exportPath);
        ASSERT_TRUE(exporter.printDocument(QStringLiteral("receipt"), [&] { return paper(c.width, c.height); }));
        PdfFilePrintService folder(dir.filePath(QStringLiteral("jobs")));
        ASSERT_TRUE(folder.printDocument(QStringLiteral("receipt"), [&] { return paper(c.width, c.height); }));
        // The print dialog's "Print to PDF" leaves a QPrinter set like this.
        QPrinter dialogPrinter(QPrinter::HighResolution);
        dialogPrinter.setOutputFormat(QPrinter::PdfFormat);
        dialogPrinter.setOutputFileName(dir.filePath(QStringLiteral("dialog.pdf")));
        ASSERT_TRUE(printOnPrinter(dialogPrinter, QStringLiteral("receipt"), paper(c.width, c.height)));

        const QList<QByteArray> files{readAll(exportPath), readAll(folder.filePathFor(QStringLiteral("receipt"))),
                                      readAll(dir.filePath(QStringLiteral("dialog.pdf")))};
        for (const QByteArray& pdf : files) {
            const QList<QSizeF> sizes = test::pdfinfoPageSizes(pdf);
            // Stops the test before front() is called on an empty list, and shows that the roll
            // was not broken into several pages.
            ASSERT_EQ(sizes.size(), 1) << c.expected;
            EXPECT_EQ(QString::number(sizes.front().width(), 'f', 2), QString::fromLatin1(c.expected));
            // A roll must measure two margins of 10, the space of 200.25 and about 13.8 for the
            // line of text, 234.05 in all, give or take 1 point. The fixed page must be 841.89,
            // which is 297 mm, within 0.005.
            EXPECT_NEAR(sizes.front().height(), c.height > 0 ? 841.89 : 20 + 200.25 + 13.8, c.height > 0 ? 0.005 : 1);
            EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("Quorvel Store")));
        }
    }
}

TEST(PdfFilePrintService, PrintsTheDocumentToAPdfFileThroughQPrinter) {
    QTemporaryDir dir;
    PdfFilePrintService service(dir.path());
    bool built = false;
    ASSERT_TRUE(service.printDocument(QStringLiteral("receipt_SI/001.pdf"), [&] {
        built = true;
        doc::Document document;
        doc::Section section;
        section.pageWidth = 164.41;
        section.blocks.push_back(doc::text(QStringLiteral("Quorvel Store")));
        document.addSection(std::move(section));
        return document;
    }));
    EXPECT_TRUE(built);
    const QString path = service.filePathFor(QStringLiteral("receipt_SI/001.pdf"));
    // The slash in the job name becomes an underscore, so the job stays one file in the folder,
    // and a name that already ends in ".pdf" does not get a second ending.
    EXPECT_TRUE(path.endsWith(QStringLiteral("receipt_SI_001.pdf")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
}

TEST(PrinterAddress, HostAndPort) {
    struct Case {
        const char* text;
        const char* host;
        quint16 port;
    };
    // A missing port becomes 9100, outer spaces go, and so do the brackets round an IPv6 host. A
    // port that is no number or does not fit gives 0 and keeps the host: 70000 must not wrap round
    // to 4464 in the 16-bit field.
    for (const Case& c : {Case{"192.168.1.50", "192.168.1.50", 9100},
                          Case{" printer.local:9101 ", "printer.local", 9101}, Case{"[::1]:9100", "::1", 9100},
                          Case{"10.0.0.2:70000", "10.0.0.2", 0}, Case{"10.0.0.2:abc", "10.0.0.2", 0}}) {
        const HostPort hp = parseHostPort(QString::fromUtf8(c.text));
        EXPECT_EQ(hp.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(hp.port, c.port) << c.text;
    }
}
