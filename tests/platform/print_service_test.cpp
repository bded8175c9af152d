#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/print_service.h"
#include "platform/printer_link.h"
#include "support/qt_printers.h"

using namespace qpos;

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
    for (const Case& c : {Case{"192.168.1.50", "192.168.1.50", 9100},
                          Case{" printer.local:9101 ", "printer.local", 9101}, Case{"[::1]:9100", "::1", 9100},
                          Case{"10.0.0.2:70000", "10.0.0.2", 0}, Case{"10.0.0.2:abc", "10.0.0.2", 0}}) {
        const HostPort hp = parseHostPort(QString::fromUtf8(c.text));
        EXPECT_EQ(hp.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(hp.port, c.port) << c.text;
    }
}
