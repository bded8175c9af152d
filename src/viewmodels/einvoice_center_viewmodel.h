#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "services/einvoice_export_queue.h"

namespace qpos {

// One tile of a panel: the title, a detail line and its buttons (each
// button's text and the key it acts on).
struct EInvoiceRowView {
    QString title;
    QString detail;
    QList<QPair<QString, QString>> buttons;
};

struct EInvoicePanelView {
    QString title;
    QString subtitle;
    QString action;  // empty: no action button
    QString emptyText;
    QList<EInvoiceRowView> rows;
};

struct EInvoiceCenterData {
    QList<QVariantMap> sales, queue, history, failed, logs;
    QVariantMap summary;
};

namespace einvoice_center {

inline const QStringList kTabs{"Invoice Export", "Transmission Queue", "Export History", "Failed Exports",
                               "System Status"};

// "-" for empty; else the first "T" becomes a space and the fraction is cut.
QString compactDate(const QVariant& value);
// The four status cards: caption and value.
QList<QPair<QString, QString>> statusCards(const QVariantMap& summary);
EInvoicePanelView panel(int tab, const EInvoiceCenterData& data);
std::optional<EInvoiceExportFormat> formatOfButton(const QString& text);

}  // namespace einvoice_center

// The E-Invoice Center's state and actions over the export queue. The save
// dialog and the cancel confirmation are effects the screen (or a test) gives.
class EInvoiceCenterViewModel : public QObject {
    Q_OBJECT
public:
    struct Effects {
        // title, suggested name, filter; nothing when cancelled.
        std::function<std::optional<QString>(const QString&, const QString&, const QString&)> chooseSavePath;
        // Asks; calls `yes` only when the user confirms.
        std::function<void(std::function<void()> yes)> confirmCancel;
        std::function<void(const QString&, bool)> message;  // text, is error
    };

    EInvoiceCenterViewModel(EInvoiceExportQueue& queue, Effects effects, QObject* parent = nullptr);

    void load();
    void exportSale(const QString& saleId, EInvoiceExportFormat format);
    void retry(const QString& queueId);
    void retryAll();
    void cancel(const QString& queueId);
    void selectTab(int tab);

    bool busy() const { return busy_; }
    int tab() const { return tab_; }
    const EInvoiceCenterData& data() const { return data_; }
    EInvoicePanelView panel() const { return einvoice_center::panel(tab_, data_); }

signals:
    void changed();

private:
    void say(const QString& text, bool error = false);

    EInvoiceExportQueue& queue_;
    Effects effects_;
    EInvoiceCenterData data_;
    bool busy_ = false;
    int tab_ = 0;
};

}  // namespace qpos
