#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "viewmodels/barcode_scan_rules.h"

class QKeyEvent;
class QWidget;

namespace qpos {

class Clock;
class ModalPanel;
class PosViewModel;

// The POS screen's barcode input: the key buffer that collects what a
// keyboard-like scanner types while no text field has the focus, and the
// lookup of a finished code (also used by the search field's submit). The
// lookup searches the products already loaded in the view model; what a
// single found product leads to (the cart, the variant dialog, a quantity)
// is the receiver's, so the scanner attaches to any screen.
class PosBarcodeScanner : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // One product was found and has stock.
        std::function<void(const Product&)> productFound;
        // "Product not found: …", "Product is out of stock: …" and the failure text.
        std::function<void(const QString&)> showMessage;
        // After every lookup: the search input is cleared and focused.
        std::function<void()> resetInput;
        // Several products match: the cashier picks one (or none). Default:
        // the "Select Matching Product" sheet over the host.
        std::function<void(const QList<Product>&, std::function<void(const Product&)> picked)> chooseAmong;
    };

    PosBarcodeScanner(PosViewModel& pos, QWidget* host, Callbacks callbacks, const Clock* clock = nullptr,
                      QObject* parent = nullptr);

    // One key press, already known to reach the screen: true when the buffer
    // took it (collected, dropped as a control character, or a terminator
    // that submitted the code).
    bool handleKey(const QKeyEvent* event, bool textFieldFocused);
    // Looks a code up (raw: as typed or scanned, normalised here).
    void submit(const QString& raw);
    // The quiet period ended without a terminator: the buffer is dropped.
    void quietPeriodElapsed();

    const QString& bufferText() const { return buffer_.text(); }
    const QTimer& quietTimer() const { return quietTimer_; }
    bool isProcessing() const { return gate_.isProcessing(); }

    // The "Select Matching Product" sheet; `picked` runs for a tapped row.
    static ModalPanel* showMatches(QWidget* host, const QList<Product>& products,
                                   std::function<void(const Product&)> picked);

private:
    void clearBuffer();
    void found(const Product& product);
    void message(const QString& text) const;

    PosViewModel& pos_;
    QPointer<QWidget> host_;
    Callbacks callbacks_;
    const Clock* clock_;
    ScanKeyBuffer buffer_;
    ScanGate gate_;
    BarcodeLookup lookup_;
    bool indexPending_ = false;
    QTimer quietTimer_;
};

}  // namespace qpos
