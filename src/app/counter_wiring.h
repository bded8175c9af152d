#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The counter: sales, shifts, the drawer, printing, reprints and readings.
struct CounterPart {
    CounterPart();
    ~CounterPart();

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

    std::unique_ptr<TransactionRepository> transactions_;
    std::unique_ptr<SalesViewModel> salesViewModel;
    std::unique_ptr<SaleStockDeduction> stockDeduction;
    std::unique_ptr<SaleRecorder> saleRecorder_;
    std::unique_ptr<CashDrawerService> cashDrawer_;
    std::unique_ptr<CashierShiftRepository> shiftRepository_;
    std::unique_ptr<CashierShiftViewModel> cashierShifts;
    std::unique_ptr<PosViewModel> posViewModel;
    std::unique_ptr<PrinterLink> bluetoothLink;
    std::unique_ptr<PrinterLink> networkLink;
    std::unique_ptr<PrinterStatus> printerStatus_;
    std::unique_ptr<BluetoothPrinterService> thermalPrinter_;
    std::unique_ptr<PrintService> printService_;
    std::unique_ptr<ReprintRepository> reprints;
    std::unique_ptr<ReprintControlService> reprintControl;
    std::unique_ptr<ReprintAuthorizer> reprintAuthorizer;
    std::unique_ptr<SaleDocumentPrinter> saleDocuments;
    std::unique_ptr<SaleReceiptPrinter> saleReceiptPrinter;
    std::unique_ptr<OpenBillRepository> openBills;
    std::unique_ptr<CorrectionService> corrections;
    std::unique_ptr<ReprintCounter> reprintCounter;
    std::unique_ptr<ReadingRepository> readings;
    std::unique_ptr<XReadingService> xReadings;
    std::unique_ptr<ZReadingService> zReadings;
    std::unique_ptr<ReadingReprintGate> readingReprintGate;
};

}  // namespace qpos
