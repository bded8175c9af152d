#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <Qt>

#include "models/product.h"

namespace qpos {

class PosViewModel;

// A scan ends when its terminator arrives within this many milliseconds of
// its last character; after that the collected characters are dropped.
inline constexpr int kScanQuietMsecs = 450;
// The same code again within this many milliseconds of the last accepted scan
// is a second terminator of that scan, not a new one.
inline constexpr int kRepeatedScanMsecs = 250;

// Removes carriage returns, line feeds, tabs and every other control
// character (codes 0-31 and 127), then trims.
QString normalizeBarcodeScannerInput(const QString& text);
// Carriage returns, line feeds and tabs made visible as \r, \n and \t.
QString debugScanValue(const QString& text);
// "lines=2 qty=3 total=45.00".
QString scanCartSummary(const PosViewModel& pos);

// One key press as the scanner buffer sees it.
struct ScanKeyPress {
    int key = 0;
    QString text;
    Qt::KeyboardModifiers modifiers;
    bool textFieldFocused = false;
};

// The characters a keyboard-like scanner types while no text field has the
// focus. Collecting starts only with a letter or a digit; Enter, numpad Enter
// or Tab end it. The caller restarts its quiet-period timer on `collected`
// and clears the buffer when the timer fires.
class ScanKeyBuffer {
public:
    enum class Outcome { notHandled, dropped, collected, submitted };

    // submitted: the finished code is in `code` and the buffer is empty again.
    Outcome feed(const ScanKeyPress& press, QString* code = nullptr);
    void clear() { text_.clear(); }
    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

private:
    QString text_;
};

// Decides whether a submitted code is looked up: not while another scan is
// processed, and not the same code again within kRepeatedScanMsecs of the
// last accepted one (ignored scans do not move that time).
class ScanGate {
public:
    enum class Verdict { accepted, empty, busy, repeated };

    Verdict admit(const QString& key, qint64 nowMsecs);
    void finish() { processing_ = false; }
    bool isProcessing() const { return processing_; }

private:
    QString lastKey_;
    qint64 lastMsecs_ = 0;
    bool hasLast_ = false;
    bool processing_ = false;
};

// What a looked-up code leads to.
struct ScanLookup {
    enum class Kind { notFound, several, outOfStock, needsChoice, add };
    Kind kind = Kind::notFound;
    QString code;             // normalised, in its own case
    QList<Product> products;  // the matches (one for outOfStock, needsChoice and add)
};
// Looks codes up in the products loaded in the view model (no database
// query): exact barcode or SKU (trimmed, any letter case) through an index,
// else the view model's search (the filtered catalogue, then everything).
// A single product is out of stock when it tracks stock and has none; it
// needs a choice when it has variants or asks for a quantity.
//
// The index follows the view model's product list: it holds a shared copy of
// the list it was built from and is rebuilt on the first lookup after the
// view model loads or changes its products, unless every row still holds
// the codes it was built from: known without looking at the rows when the
// view model's codes revision has not moved (a sale's stock patch).
class BarcodeLookup {
public:
    ScanLookup lookup(const PosViewModel& pos, const QString& normalizedCode);
    // Builds the index now when the view model's products changed (so the
    // next scan does not pay for it).
    void prepare(const PosViewModel& pos);

private:
    void sync(const PosViewModel& pos);
    bool sameCodes(const QList<Product>& products) const;
    void add(const QString& code, int row);

    QList<Product> indexed_;
    // The view model and its codes revision that indexed_ holds the codes of.
    const PosViewModel* indexedFor_ = nullptr;
    int indexedRevision_ = -1;
    QHash<QString, int> firstRow_;         // code -> the first product row with it
    QHash<QString, QList<int>> moreRows_;  // code -> the other rows, for codes shared by several products
};

}  // namespace qpos
