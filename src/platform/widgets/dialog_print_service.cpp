/*
 * Shows a modal print dialog, then passes the chosen printer and the newly built document to
 * printOnPrinter().
 */
#include "platform/widgets/dialog_print_service.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace qpos {

bool DialogPrintService::printDocument(const QString& jobName, const std::function<doc::Document()>& build) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    // The QPointer turns null when its widget is destroyed, and the active window then serves as
    // parent.
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(jobName);
    if (dialog.exec() != QDialog::Accepted) return false;
    return printOnPrinter(printer, jobName, build());
}

}  // namespace qpos
