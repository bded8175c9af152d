#pragma once

#include <functional>
#include <optional>

#include "widgets/page_scaffold.h"

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qpos {

class EInvoiceCenterViewModel;
class EInvoiceExportQueue;

// title, suggested name, filter; the chosen path, nothing when cancelled.
using SaveFileChooser = std::function<std::optional<QString>(const QString&, const QString&, const QString&)>;

// "/e-invoice-center": exports completed sales as JSON, CSV or XML files and
// looks after the local export queue. The view model owns the rules; this
// widget only lays them out and forwards the buttons.
class EInvoiceCenterScreen : public PageScaffold {
    Q_OBJECT
public:
    // The view model is taken over (parented to the screen).
    explicit EInvoiceCenterScreen(EInvoiceCenterViewModel* center, QWidget* parent = nullptr);

    // The screen over the queue: messages go to AppMessenger, the cancel
    // confirmation is an in-window dialog, the save dialog is `chooseSavePath`.
    static EInvoiceCenterScreen* create(EInvoiceExportQueue& queue, SaveFileChooser chooseSavePath,
                                        QWidget* parent = nullptr);

    EInvoiceCenterViewModel& center() { return *center_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    EInvoiceCenterViewModel* center_;
    QToolButton* refresh_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    bool phone_ = false;
};

}  // namespace qpos
