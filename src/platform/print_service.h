#pragma once

#include <QString>
#include <functional>

#include "utils/doc_layout/doc_layout.h"

class QPrinter;

namespace qpos {

// Office printing: hands a laid-out document to the operating system's
// printing under a job name. `build` is called only once the user has
// chosen to print, so a cancelled dialog builds nothing; what it throws
// reaches the caller. True when the document was sent to the printer.
class PrintService {
public:
    virtual ~PrintService() = default;
    virtual bool printDocument(const QString& jobName, const std::function<doc::Document()>& build) = 0;
};

// Paints the document on a printer the caller has set up; false when the
// printer cannot start the job. A printer set to write a PDF file (the print
// dialog's "Print to PDF", the exports below) gets the document's own PDF,
// with every page at its exact size, named after the job.
bool printOnPrinter(QPrinter& printer, const QString& jobName, const doc::Document& document);

// Prints without asking: every job becomes a PDF file in `folder`, named
// after the job (kept to [A-Za-z0-9_.-]), through QPrinter's PDF output.
class PdfFilePrintService : public PrintService {
public:
    explicit PdfFilePrintService(QString folder) : folder_(std::move(folder)) {}
    bool printDocument(const QString& jobName, const std::function<doc::Document()>& build) override;
    // The file the job of that name is written to.
    QString filePathFor(const QString& jobName) const;

private:
    QString folder_;
};

// Prints without asking into one PDF file the user chose (an export); the
// job name only names the document.
class PdfPathPrintService : public PrintService {
public:
    explicit PdfPathPrintService(QString path) : path_(std::move(path)) {}
    bool printDocument(const QString& jobName, const std::function<doc::Document()>& build) override;

private:
    QString path_;
};

}  // namespace qpos
