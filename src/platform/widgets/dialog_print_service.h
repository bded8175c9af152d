#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/print_service.h"

namespace qpos {

// The operating system's print dialog over QPrinter: the user picks the
// printer (or "Print to PDF"); the document is built and painted only after
// the dialog was accepted.
class DialogPrintService : public PrintService {
public:
    explicit DialogPrintService(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    bool printDocument(const QString& jobName, const std::function<doc::Document()>& build) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace qpos
