/*
 * Turns the key presses of a keyboard-like scanner into products and a verdict on what to do with
 * them. Characters collect in ScanKeyBuffer until a terminator hands out the code, ScanGate then
 * admits or refuses it, and BarcodeLookup finds the matching rows through an index over the view
 * model's product list. The gate stays closed after an accepted scan until finish() is called, so
 * each accepted scan needs that call. The index holds row numbers, which is why sync() runs before
 * each read of it.
 */
#include "viewmodels/barcode_scan_rules.h"

#include "viewmodels/pos_viewmodel.h"

#include <algorithm>

namespace qpos {

// Characters above 127 and blanks inside the code are kept: "A 1\t2\r" becomes "A 12".
QString normalizeBarcodeScannerInput(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (c < 32 || c == 127) continue;
        out += ch;
    }
    return out.trimmed();
}

QString debugScanValue(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return out;
}

QString scanCartSummary(const PosViewModel& pos) {
    double qty = 0;
    for (const CartItem& line : pos.cart()) qty += line.quantity;
    return QStringLiteral("lines=%1 qty=%2 total=%3")
        .arg(pos.cart().size())
        .arg(qty)
        .arg(QString::number(pos.total(), 'f', 2));
}

// The order of the tests matters: a focused text field leaves the buffer untouched, and a
// terminator is tested before the text because Enter and Tab may carry control characters as text.
ScanKeyBuffer::Outcome ScanKeyBuffer::feed(const ScanKeyPress& press, QString* code) {
    if (press.textFieldFocused) return Outcome::notHandled;
    if (press.key == Qt::Key_Return || press.key == Qt::Key_Enter || press.key == Qt::Key_Tab) {
        // With nothing collected, Enter and Tab are left to the rest of the window, so they keep
        // their ordinary use.
        if (text_.isEmpty()) return Outcome::notHandled;
        if (code) *code = text_;
        text_.clear();
        return Outcome::submitted;
    }
    if (press.text.isEmpty()) return Outcome::notHandled;
    if (press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return Outcome::notHandled;
    // A lone blank trims to nothing as well, so it is dropped even in the middle of a code: "AB
    // 12" collects as "AB12".
    if (normalizeBarcodeScannerInput(press.text).isEmpty()) return Outcome::dropped;
    // Only the first character is restricted. Typing "-12" leaves "-" unhandled and collects "12",
    // while "1-2" is collected whole.
    if (text_.isEmpty()) {
        const QChar first = press.text.at(0);
        const bool asciiLetterOrDigit = first.unicode() < 128 && first.isLetterOrNumber();
        if (!asciiLetterOrDigit) return Outcome::notHandled;
    }
    text_ += press.text;
    return Outcome::collected;
}

// The time runs from acceptance, not from finish(). After "A1" is accepted at 1000 and finished,
// "A1" at 1200 is repeated (200 < 250) and at 1250 is accepted; another code passes at once.
ScanGate::Verdict ScanGate::admit(const QString& key, qint64 nowMsecs) {
    if (key.isEmpty()) return Verdict::empty;
    if (processing_) return Verdict::busy;
    if (hasLast_ && key == lastKey_ && nowMsecs - lastMsecs_ < kRepeatedScanMsecs) return Verdict::repeated;
    lastKey_ = key;
    lastMsecs_ = nowMsecs;
    hasLast_ = true;
    processing_ = true;
    return Verdict::accepted;
}

namespace {

// The code trimmed and lower-cased; a code that is already so (most
// barcodes) is handed back shared, without a copy.
QString codeKey(const QString& code) {
    if (code.isEmpty()) return code;
    // Trimming touches only the ends, so only the first and last characters are tested for blanks.
    // The result has to agree with the key lookup() forms, or indexed codes would not be found.
    bool clean = !code.front().isSpace() && !code.back().isSpace();
    for (qsizetype i = 0; clean && i < code.size(); ++i) {
        const QChar ch = code.at(i);
        clean = ch.unicode() < 128 ? !(ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) : !ch.isUpper();
    }
    return clean ? code : code.trimmed().toLower();
}

}  // namespace

void BarcodeLookup::add(const QString& code, int row) {
    if (code.isEmpty()) return;
    const auto it = firstRow_.constFind(code);
    if (it == firstRow_.cend())
        firstRow_.insert(code, row);
    else if (it.value() != row)
        moreRows_[code].append(row);
}

// True when every row holds the codes it held when the index was built: a
// list patched in place (a sale's stock, a price) keeps the index as it is.
bool BarcodeLookup::sameCodes(const QList<Product>& products) const {
    // Equal sizes make the index i valid in both lists below. Only barcode and SKU are compared
    // because only they feed the index; another indexed field would have to be compared here too.
    if (products.size() != indexed_.size()) return false;
    // Rows copied from the indexed ones share their texts: no characters compared.
    const auto same = [](const QString& now, const QString& then) { return now.isSharedWith(then) || now == then; };
    for (qsizetype i = 0; i < products.size(); ++i) {
        const Product& now = products.at(i);
        const Product& then = indexed_.at(i);
        if (!same(now.barcode, then.barcode) || !same(now.sku, then.sku)) return false;
    }
    return true;
}

void BarcodeLookup::sync(const PosViewModel& pos) {
    const QList<Product>& products = pos.products();
    const int revision = pos.codesRevision();
    // This has to be worked out before the two fields are overwritten below.
    const bool sameRevision = indexedFor_ == &pos && indexedRevision_ == revision;
    indexedFor_ = &pos;
    indexedRevision_ = revision;
    // The same data pointer means both lists share one buffer. As indexed_ keeps a reference to
    // it, a change elsewhere detaches into a new buffer and shows up here.
    if (products.constData() == indexed_.constData() && products.size() == indexed_.size()) return;
    if ((sameRevision && products.size() == indexed_.size()) || sameCodes(products)) {
        indexed_ = products;  // the rows' other fields are read from the new list
        return;
    }
    indexed_ = products;
    // Both hashes are emptied together, since a leftover row number could point past the end of
    // the new list.
    firstRow_.clear();
    moreRows_.clear();
    firstRow_.reserve(products.size() * 2);
    for (int i = 0; i < products.size(); ++i) {
        const Product& p = products.at(i);
        add(codeKey(p.barcode), i);
        add(codeKey(p.sku), i);
    }
}

void BarcodeLookup::prepare(const PosViewModel& pos) { sync(pos); }

ScanLookup BarcodeLookup::lookup(const PosViewModel& pos, const QString& normalizedCode) {
    ScanLookup out;
    out.code = normalizedCode;
    const QString key = normalizedCode.trimmed().toLower();
    sync(pos);
    if (const auto it = firstRow_.constFind(key); it != firstRow_.cend() && !key.isEmpty()) {
        QList<int> rows{it.value()};
        rows += moreRows_.value(key);
        std::sort(rows.begin(), rows.end());  // catalogue order: a SKU match may precede a barcode match
        for (int row : rows) out.products << indexed_.at(row);
    } else {
        // The search gets the trimmed, lower-case key, whereas out.code keeps the caller's letter
        // case.
        out.products = pos.findProductsForSearchOrScan(key);
    }
    if (out.products.isEmpty())
        out.kind = ScanLookup::Kind::notFound;
    else if (out.products.size() > 1)
        out.kind = ScanLookup::Kind::several;
    else {
        const Product& p = out.products.first();
        // Stock is tested before choices: a tracked product with variants and a stock of 0 is
        // outOfStock, not needsChoice. An untracked one with 0 goes on to the next test.
        if (p.trackStockQuantity && p.stockQty <= 0)
            out.kind = ScanLookup::Kind::outOfStock;
        else if (p.hasVariants || p.requiresQuantityInput)
            out.kind = ScanLookup::Kind::needsChoice;
        else
            out.kind = ScanLookup::Kind::add;
    }
    return out;
}

}  // namespace qpos
