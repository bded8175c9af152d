#pragma once

#include <QWidget>
#include <optional>

#include "models/invoice_series.h"

class QComboBox;
class QPushButton;

namespace qpos {

class AppButton;
class AppTextField;
class InvoiceNumberService;
class ModalPanel;

// "Create Invoice Series" / "Edit Invoice Series": the series' codes,
// numbers, reset policy and status, saved at once through
// InvoiceNumberService (which checks the right and cleans the input). A
// number that cannot be read is refused under its field; a refused save
// keeps the dialog open with what was typed and says so; a saved series
// closes it.
class InvoiceSeriesDialog : public QWidget {
    Q_OBJECT
public:
    InvoiceSeriesDialog(InvoiceNumberService* service, const std::optional<InvoiceSeries>& series,
                        QWidget* parent = nullptr);

    bool isSaving() const { return saving_; }
    // The "Save" button; true when the series was stored.
    bool save();

signals:
    void saved(const InvoiceSeries& series);

private:
    void setSaving(bool saving);

    InvoiceNumberService* service_;
    std::optional<QString> seriesId_;
    bool saving_ = false;
    AppTextField* branch_;
    AppTextField* terminal_;
    AppTextField* prefix_;
    AppTextField* starting_;
    AppTextField* current_;
    AppTextField* padding_;
    QComboBox* resetPolicy_;
    QComboBox* status_;
    AppButton* cancel_;
    AppButton* save_;
    QString startingError_, currentError_, paddingError_;
};

// Opens the dialog centred over the host's window.
ModalPanel* openInvoiceSeriesDialog(QWidget* host, InvoiceSeriesDialog* dialog);

}  // namespace qpos
