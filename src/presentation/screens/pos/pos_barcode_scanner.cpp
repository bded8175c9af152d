/*
 * Turns key presses and typed codes into products for the cart. handleKey() feeds a buffer; a
 * terminator hands the finished code to submit() on the next event loop turn, while a quiet period
 * without one throws the buffer away. submit() normalises the code, asks the scan gate whether to
 * process it, looks it up in an index built from the view model's products, and then shows a
 * message, offers a choice or passes the product to found(). An accepted scan holds the gate until
 * gate_.finish() at the end.
 */
#include "presentation/screens/pos/pos_barcode_scanner.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>
#include <memory>

#include "presentation/screens/pos/pos_dialog_parts.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "viewmodels/pos_viewmodel.h"

namespace qpos {

namespace {

QString quoted(const QString& text) { return QLatin1Char('"') + debugScanValue(text) + QLatin1Char('"'); }

// Lists the UTF-16 values so that invisible characters show up in the log: an A, a 1 and a
// carriage return give [65, 49, 13].
QString codeUnits(const QString& text) {
    QStringList units;
    for (const QChar ch : text) units << QString::number(ch.unicode());
    return QLatin1Char('[') + units.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

PosBarcodeScanner::PosBarcodeScanner(PosViewModel& pos, QWidget* host, Callbacks callbacks, const Clock* clock,
                                     QObject* parent)
    : QObject(parent), pos_(pos), host_(host), callbacks_(std::move(callbacks)), clock_(clock) {
    quietTimer_.setSingleShot(true);
    quietTimer_.setInterval(kScanQuietMsecs);
    connect(&quietTimer_, &QTimer::timeout, this, &PosBarcodeScanner::quietPeriodElapsed);
    // The code index follows a catalogue reload (after every sale, for one)
    // right away, so the next scan does not wait for it.
    connect(&pos_, &PosViewModel::changed, this, [this] {
        // Several changed() signals within one loop turn are folded into a single prepare(). The
        // flag is lowered before prepare() runs, so a change signalled from then on schedules
        // another run.
        if (indexPending_) return;
        indexPending_ = true;
        QTimer::singleShot(0, this, [this] {
            indexPending_ = false;
            lookup_.prepare(pos_);
        });
    });
    lookup_.prepare(pos_);
}

void PosBarcodeScanner::clearBuffer() {
    quietTimer_.stop();
    buffer_.clear();
}

void PosBarcodeScanner::quietPeriodElapsed() {
    qCDebug(lcSales).noquote() << QStringLiteral("[SCAN BUFFER CLEARED] timed out raw=") + quoted(buffer_.text());
    clearBuffer();
}

// The return value tells the caller whether the key was used up; only notHandled lets it travel
// on. The finished code comes back through the out parameter and is used only for submitted.
bool PosBarcodeScanner::handleKey(const QKeyEvent* event, bool textFieldFocused) {
    QString code;
    switch (buffer_.feed({event->key(), event->text(), event->modifiers(), textFieldFocused}, &code)) {
    case ScanKeyBuffer::Outcome::notHandled: return false;
    case ScanKeyBuffer::Outcome::dropped: return true;
    // Each collected key restarts the countdown, so the quiet period is measured from the last
    // character, not the first.
    case ScanKeyBuffer::Outcome::collected: quietTimer_.start(); return true;
    case ScanKeyBuffer::Outcome::submitted: {
        // Stops the timer too, so no timeout follows for a code that has been submitted.
        clearBuffer();
        // Started on the next turn of the loop, so the next code can already be collected.
        QPointer<PosBarcodeScanner> self(this);
        QTimer::singleShot(0, this, [self, code] {
            if (self) self->submit(code);
        });
        return true;
    }
    }
    return false;
}

void PosBarcodeScanner::message(const QString& text) const { pos_ui::showMessage(callbacks_.showMessage, text); }

void PosBarcodeScanner::found(const Product& product) {
    if (callbacks_.productFound)
        callbacks_.productFound(product);
    else
        pos_.addToCartWithQuantity(product, 1);
}

void PosBarcodeScanner::submit(const QString& raw) {
    const QString code = normalizeBarcodeScannerInput(raw);
    // The gate compares the lower-case key, so ABC1 and abc1 count as the same code, while the
    // lookup and the not-found message use the code itself.
    const QString key = code.toLower();
    qCDebug(lcSales).noquote() << QStringLiteral("[SCAN RAW] value=%1 length=%2 codeUnits=%3")
                                      .arg(quoted(raw))
                                      .arg(raw.size())
                                      .arg(codeUnits(raw));
    qCDebug(lcSales).noquote()
        << QStringLiteral("[SCAN NORMALIZED] value=%1 length=%2").arg(quoted(code)).arg(code.size());
    qCDebug(lcSales).noquote() << QStringLiteral("[CART BEFORE SCAN] ") + scanCartSummary(pos_);
    auto reset = [this] {
        if (host_ && callbacks_.resetInput) callbacks_.resetInput();
    };
    const qint64 now = (clock_ ? *clock_ : Clock::system()).now().msecsSinceEpoch();
    // Three verdicts leave early without finish(), since they did not take the gate; in the busy
    // case a finish() here would release the scan still running. The input is reset all the same,
    // so a rejected code does not linger.
    switch (gate_.admit(key, now)) {
    case ScanGate::Verdict::empty:
        qCDebug(lcSales) << "[SCAN IGNORED] empty after scanner normalization.";
        reset();
        return;
    case ScanGate::Verdict::busy:
        qCDebug(lcSales) << "[SCAN IGNORED] another scan is still processing.";
        reset();
        return;
    case ScanGate::Verdict::repeated:
        qCDebug(lcSales).noquote() << QStringLiteral("[SCAN IGNORED] duplicate scanner terminator event for ") +
                                          quoted(key) + QLatin1Char('.');
        reset();
        return;
    case ScanGate::Verdict::accepted: break;
    }
    // The callbacks below run code outside this class and may destroy the scanner, so this pointer
    // is tested before members are used again after them.
    QPointer<PosBarcodeScanner> self(this);
    try {
        const ScanLookup lookup = lookup_.lookup(pos_, code);
        switch (lookup.kind) {
        case ScanLookup::Kind::several: {
            qCDebug(lcSales).noquote() << QStringLiteral("[SCAN RESULT] multiple matches=%1 for %2.")
                                              .arg(lookup.products.size())
                                              .arg(quoted(key));
            // A choice may be made long after submit() has returned, so the pick checks for itself
            // that the scanner and the host still exist.
            auto picked = [self](const Product& p) {
                if (self && self->host_) self->found(p);
            };
            if (callbacks_.chooseAmong)
                callbacks_.chooseAmong(lookup.products, picked);
            else if (host_)
                showMatches(host_, lookup.products, picked);
            break;
        }
        case ScanLookup::Kind::notFound:
            qCDebug(lcSales).noquote() << QStringLiteral("[SCAN RESULT] product not found for ") + quoted(key) +
                                              QLatin1Char('.');
            message(QStringLiteral("Product not found: ") + code);
            break;
        case ScanLookup::Kind::outOfStock: {
            const Product& p = lookup.products.first();
            qCDebug(lcSales).noquote()
                << QStringLiteral("[SCAN RESULT] found productId=%1 name=%2").arg(p.id, quoted(p.name));
            qCDebug(lcSales).noquote() << QStringLiteral("[SCAN RESULT] out of stock productId=") + p.id +
                                              QLatin1Char('.');
            message(QStringLiteral("Product is out of stock: ") + p.name);
            break;
        }
        // Both kinds are handled alike: whether something has to be chosen first is left to
        // productFound.
        case ScanLookup::Kind::needsChoice:
        case ScanLookup::Kind::add: {
            const Product& p = lookup.products.first();
            qCDebug(lcSales).noquote()
                << QStringLiteral("[SCAN RESULT] found productId=%1 name=%2").arg(p.id, quoted(p.name));
            qCDebug(lcSales).noquote() << QStringLiteral("[CART ACTION] add/increment productId=") + p.id +
                                              QLatin1Char('.');
            found(p);
            break;
        }
        }
    } catch (const std::exception& e) {
        // An exception from the lookup or a callback ends here, and the code below still releases
        // the gate and resets the input.
        qCWarning(lcSales).noquote() << QStringLiteral("Barcode scan failed for ") + quoted(raw) +
                                            QStringLiteral(": ") + errorText(e);
        if (self && host_) message(QStringLiteral("Unable to scan item. Please try again."));
    }
    if (!self) return;
    gate_.finish();
    qCDebug(lcSales).noquote() << QStringLiteral("[CART AFTER SCAN] ") + scanCartSummary(pos_);
    reset();
}

// Adds one row per product in list order, so that a row number is also the index into products.
// The first row is preselected and the list takes the focus, which lets the keyboard confirm it.
ModalPanel* PosBarcodeScanner::showMatches(QWidget* host, const QList<Product>& products,
                                           std::function<void(const Product&)> picked) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("barcodeMatchSheet"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(pos_ui::text(QStringLiteral("Select Matching Product"), TextStyle::titleMedium, 800, false, content));
    auto* list = new QListWidget(content);
    list->setObjectName(QStringLiteral("barcodeMatchList"));
    list->setUniformItemSizes(true);
    list->setSpacing(2);
    for (const Product& p : products) {
        QStringList codes;
        if (!p.sku.trimmed().isEmpty()) codes << QStringLiteral("SKU ") + p.sku;
        if (!p.barcode.trimmed().isEmpty()) codes << QStringLiteral("Barcode ") + p.barcode;
        auto* item = new QListWidgetItem(p.name + QLatin1Char('\n') + codes.join(QStringLiteral(" | ")) +
                                         QStringLiteral("    ") + AppFormatters::currency(p.sellingPrice));
        list->addItem(item);
    }
    // 56 pixels a row plus 8, capped at 360: three products ask for 176, while seven would need
    // 400 and get 360, the rest being scrolled to.
    list->setMinimumHeight(std::min<int>(360, 56 * static_cast<int>(products.size()) + 8));
    v->addWidget(list, 1);
    ModalPanel* panel = pos_ui::openPanel(host, content, QStringLiteral("barcodeMatchPanel"), 560, true,
                                          ModalPanel::Placement::bottomSheet);
    QPointer<ModalPanel> guard(panel);
    // The row is read before the panel is accepted, and the lambda owns copies of products and
    // picked, so the pick itself does not depend on the sheet staying open.
    QObject::connect(list, &QListWidget::itemActivated, panel, [guard, list, products, picked](QListWidgetItem* item) {
        const int row = list->row(item);
        if (guard) guard->accept();
        if (row >= 0 && row < products.size() && picked) picked(products.at(row));
    });
    QObject::connect(list, &QListWidget::itemClicked, list,
                     [list](QListWidgetItem* item) { emit list->itemActivated(item); });
    list->setFocus(Qt::PopupFocusReason);
    if (list->count() > 0) list->setCurrentRow(0);
    return panel;
}

}  // namespace qpos
