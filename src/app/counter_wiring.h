#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The counter: sales, shifts, the drawer, printing, reprints and readings.
// Made empty over its inputs; AppServices runs its two setups in start-up
// order (the sales records before the sync exchange, the rest after it).
class CounterPart {
public:
    CounterPart(AppDatabase& database, CorePart& core, AccountsPart& accounts, CompliancePart& compliance,
                BackOfficePart& office, SyncTransportPart& sync, ProxyEntries& proxies);
    ~CounterPart();

    // The stored sales, the stock a sale takes and the sales' push to the
    // backend, needed by the sync exchange.
    void setupSalesRecords();
    void setupCounter();
    // Where each sale stored at the counter goes to this terminal's local host,
    // set by the local host part's setup (made after this part).
    void setLocalHostSales(LocalHostSaleSubmission& sales) { localHostSales_ = &sales; }

    // ---- built on first use ----------------------------------------------
    // Who asks the user for a reprint's reason and approval (the window's dialog).
    void setReprintAuthorizer(std::unique_ptr<ReprintAuthorizer> authorizer);
    // For other documents' reprints through reprintDocument (services/reprint_flow.h); null until set.
    ReprintAuthorizer* reprintAuthorizer();
    // The sales history's list and the application-wide selected sale;
    // reloaded once per refresh revision.
    SalesViewModel& salesViewModel();
    // The signed-in user's shift on this device; follows the user and reloads once per refresh revision.
    CashierShiftViewModel& cashierShifts();
    PosViewModel& posViewModel();
    // E-invoice exports of the recorded sales and their local queue.
    EInvoiceExportQueue& eInvoiceExports();
    // Reprint control (authorise before a reprint, record after it), for
    // every kind of document.
    ReprintControlService& reprintControl();
    // The one print path of a sale's receipt, invoice and kitchen ticket
    // (first print stamped, later prints through reprint control).
    SaleDocumentPrinter& saleDocuments();
    // The receipt of a stored sale, printed after a sale and from its success dialog.
    SaleReceiptPrinter& saleReceiptPrinter();
    OpenBillRepository& openBills();
    CorrectionService& corrections();
    // The X and Z readings of this terminal (generation, history, output records).
    XReadingService& xReadings();
    ZReadingService& zReadings();
    // A Z-Reading of these inputs as a job for a worker thread: it opens its
    // own connection and a reading service over it. Who is reading, this
    // terminal and the configuration are taken now, on this thread; the job
    // throws the service's refusals. The caller bumps the refresh revision
    // once the job has stored its reading.
    std::function<ZReading()> zReadingJob(const QString& userId, const QString& userName, const QString& shiftId,
                                          double countedCash);
    // Reading reprints under reprint control: approved before they print,
    // recorded after a printed copy.
    ReadingReprintGate& readingReprintGate();

    // ---- built at start --------------------------------------------------

    CashDrawerService& cashDrawer() { return *cashDrawer_; }
    PrintService& printService() { return *printService_; }
    // The last real outcome of reaching the thermal printer, for the status chips.
    PrinterStatus& printerStatus() { return *printerStatus_; }
    // Storing a sale: the one recorder over the shared helpers below.
    SaleRecorder& saleRecorder() { return *saleRecorder_; }
    CashierShiftRepository& shiftRepository() { return *shiftRepository_; }
    // The thermal printer (ESC/POS over Bluetooth or the network) and the office print dialog.
    BluetoothPrinterService& thermalPrinter() { return *thermalPrinter_; }
    TransactionRepository& transactions() { return *transactions_; }
    // The sales' push to the backend (after a sale, an open bill paid, a correction).
    SalesSyncService& salesSync() { return *salesSync_; }

private:
    AppDatabase& database_;
    CorePart& core_;
    AccountsPart& accounts_;
    CompliancePart& compliance_;
    BackOfficePart& office_;
    SyncTransportPart& sync_;
    ProxyEntries& proxies_;
    LocalHostSaleSubmission* localHostSales_ = nullptr;

    std::unique_ptr<TransactionRepository> transactions_;
    std::unique_ptr<SalesSyncService> salesSync_;
    std::unique_ptr<SalesViewModel> salesViewModel_;
    std::unique_ptr<SaleStockDeduction> stockDeduction;
    std::unique_ptr<SaleRecorder> saleRecorder_;
    std::unique_ptr<CashDrawerService> cashDrawer_;
    std::unique_ptr<CashierShiftRepository> shiftRepository_;
    std::unique_ptr<CashierShiftViewModel> cashierShifts_;
    std::unique_ptr<PosViewModel> posViewModel_;
    std::unique_ptr<PrinterLink> bluetoothLink;
    std::unique_ptr<PrinterLink> networkLink;
    std::unique_ptr<PrinterStatus> printerStatus_;
    std::unique_ptr<BluetoothPrinterService> thermalPrinter_;
    std::unique_ptr<PrintService> printService_;
    std::unique_ptr<ReprintRepository> reprints;
    std::unique_ptr<ReprintControlService> reprintControl_;
    std::unique_ptr<ReprintAuthorizer> reprintAuthorizer_;
    std::unique_ptr<SaleDocumentPrinter> saleDocuments_;
    std::unique_ptr<SaleReceiptPrinter> saleReceiptPrinter_;
    std::unique_ptr<OpenBillRepository> openBills_;
    std::unique_ptr<CorrectionService> corrections_;
    std::unique_ptr<ReprintCounter> reprintCounter;
    std::unique_ptr<ReadingRepository> readings;
    std::unique_ptr<XReadingService> xReadings_;
    std::unique_ptr<ZReadingService> zReadings_;
    std::unique_ptr<ReadingReprintGate> readingReprintGate_;
    std::unique_ptr<EInvoiceDocumentService> eInvoiceDocuments;
    std::unique_ptr<EInvoiceExportQueue> eInvoiceExports_;
};

}  // namespace qpos
