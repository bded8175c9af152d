/*
 * Turns a built document into output: a printer set to a PDF file gets the document's own PDF
 * bytes, and other printers get painted pages. The two PDF services settle the file path and build
 * the document, then set up a QPrinter only to carry format and path into printOnPrinter(), where
 * that choice is made.
 */
#include "platform/print_service.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>

namespace qpos {

bool printOnPrinter(QPrinter& printer, const QString& jobName, const doc::Document& document) {
    if (document.pageCount() == 0) return false;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // QPrinter's PDF engine writes page boxes in whole points; a file goes
        // through the document's own writer, which keeps the exact paper size.
        QSaveFile file(printer.outputFileName());
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(document.toPdf(jobName));
        // QSaveFile replaces the target only in commit(), which also returns false after a failed
        // write, so an earlier file survives a failed job.
        return file.commit();
    }
    printer.setDocName(jobName);
    printer.setFullPage(true);
    document.print(printer);
    return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

QString PdfFilePrintService::filePathFor(const QString& jobName) const {
    QString name = jobName;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    // For example, "Bill #7" ends as "Bill__7.pdf", an empty name as "document.pdf" and ".x" as
    // "document.x.pdf".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name.prepend(QStringLiteral("document"));
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) name += QStringLiteral(".pdf");
    return QDir(folder_).filePath(name);
}

bool PdfFilePrintService::printDocument(const QString& jobName, const std::function<doc::Document()>& build) {
    // The folder comes first, so a path that cannot be created builds no document.
    if (!QDir().mkpath(folder_)) return false;
    const doc::Document document = build();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(filePathFor(jobName));
    return printOnPrinter(printer, jobName, document);
}

bool PdfPathPrintService::printDocument(const QString& jobName, const std::function<doc::Document()>& build) {
    if (path_.trimmed().isEmpty()) return false;
    const doc::Document document = build();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path_);
    return printOnPrinter(printer, jobName, document);
}

}  // namespace qpos
