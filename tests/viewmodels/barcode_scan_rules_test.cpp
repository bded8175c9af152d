/*
 * Checks the way of a barcode scan from single key presses to a product. Key presses are collected
 * into a code, the code is stripped of control characters and outer blanks, a gate turns away
 * repeats and overlapping scans, and a lookup finds the matching products. The first three parts
 * are tested without a database, with times passed in as plain numbers. The lookup test uses a
 * catalogue and reloads the view model to show when changed rows become visible.
 */
#include <gtest/gtest.h>

#include "viewmodels/barcode_scan_rules.h"
#include "viewmodels/pos_viewmodel.h"

using namespace qpos;

namespace {

// The defaults describe a plain key outside a text field, so a test spells out just what differs.
ScanKeyPress press(int key, const QString& text = {}, Qt::KeyboardModifiers mods = {}, bool textField = false) {
    return ScanKeyPress{key, text, mods, textField};
}

TEST(BarcodeScanRules, Normalisation) {
    // Blanks go at the ends, control characters go anywhere. The third input is written as two
    // literals because a hex escape takes in all hex digits after it: in one piece, the zeros
    // would become part of the escape.
    const std::pair<const char*, const char*> cases[] = {
        {"4800016\r\n", "4800016"},
        {" \tABC-1 ", "ABC-1"},
        {"48\x01"
         "00\x7f",
         "4800"},
        {"\r\n\t", ""},
    };
    for (const auto& [raw, clean] : cases) EXPECT_EQ(normalizeBarcodeScannerInput(raw), clean) << raw;
    // Line breaks and tabs come out as visible backslash pairs, so a logged scan stays on one
    // line.
    EXPECT_EQ(debugScanValue("a\rb\nc\td"), "a\\rb\\nc\\td");
}

// One buffer is fed throughout, so the order of the lines matters: the refusals are checked while
// it is empty, and the code is built afterwards.
TEST(BarcodeScanRules, BufferStartsWithALetterOrDigitAndEndsOnATerminator) {
    using O = ScanKeyBuffer::Outcome;
    ScanKeyBuffer buffer;
    EXPECT_EQ(buffer.feed(press(Qt::Key_Return)), O::notHandled);  // nothing collected
    EXPECT_EQ(buffer.feed(press(Qt::Key_Plus, "+", Qt::KeypadModifier)), O::notHandled);
    // The same minus is refused here and collected further down; the difference is whether a code
    // has been started.
    EXPECT_EQ(buffer.feed(press(Qt::Key_Minus, "-")), O::notHandled);
    EXPECT_EQ(buffer.feed(press(Qt::Key_4, "4", {}, true)), O::notHandled);  // the text field's
    EXPECT_EQ(buffer.feed(press(Qt::Key_A, "a", Qt::ControlModifier)), O::notHandled);
    EXPECT_EQ(buffer.feed(press(Qt::Key_Shift)), O::notHandled);
    // Escape is reported as dropped even though nothing was collected, unlike Return above, which
    // is not handled.
    EXPECT_EQ(buffer.feed(press(Qt::Key_Escape, "\x1b")), O::dropped);
    EXPECT_EQ(buffer.feed(press(Qt::Key_4, "4")), O::collected);
    EXPECT_EQ(buffer.feed(press(Qt::Key_Minus, "-")), O::collected);  // inside a code any character counts
    EXPECT_EQ(buffer.feed(press(Qt::Key_A, "A")), O::collected);
    QString code;
    // The code is handed out through the optional pointer, and submitting empties the buffer for
    // the next scan.
    EXPECT_EQ(buffer.feed(press(Qt::Key_Tab), &code), O::submitted);
    EXPECT_EQ(code, "4-A");
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.feed(press(Qt::Key_Enter)), O::notHandled);  // a second terminator is no submission
}

// The window runs from the last accepted scan of a code. "4800" is accepted at 1000, so 1249 is
// 249 ms later and a repeat, while 1250 is exactly 250 ms later and accepted.
TEST(BarcodeScanRules, GateDropsRepeatsWithin250MsAndScansWhileBusy) {
    using V = ScanGate::Verdict;
    ScanGate gate;
    // An empty scan does not occupy the gate; the next one is accepted without a finish().
    EXPECT_EQ(gate.admit("", 0), V::empty);
    EXPECT_EQ(gate.admit("4800", 1000), V::accepted);
    EXPECT_EQ(gate.admit("4801", 1010), V::busy);
    // An accepted scan keeps the gate busy until finish(), so it has to be called before the next
    // scan can get through.
    gate.finish();
    EXPECT_EQ(gate.admit("4800", 1249), V::repeated);
    EXPECT_EQ(gate.admit("4800", 1249), V::repeated);  // ignored scans do not move the time
    EXPECT_EQ(gate.admit("4800", 1250), V::accepted);
    gate.finish();
    EXPECT_EQ(gate.admit("4801", 1260), V::accepted);  // another code at once is fine
    EXPECT_TRUE(gate.isProcessing());
}

}  // namespace

#include "support/catalog_fixture.h"

namespace {

TEST(BarcodeScanRules, LookupThroughTheCodeIndexFollowsTheCatalogue) {
    test::CatalogFixture catalog;
    catalog.insertProduct(
        Product{.id = "a", .name = "Coke Zero", .barcode = "4800", .sku = "CK-0", .sellingPrice = 20, .stockQty = 5});
    catalog.insertProduct(Product{.id = "b", .name = "Twin One", .barcode = "7777", .sellingPrice = 5, .stockQty = 5});
    // The blanks around this barcode are ignored in matching, so "7777" finds both twins and the
    // answer is a choice between them.
    catalog.insertProduct(
        Product{.id = "c", .name = "Twin Two", .barcode = " 7777 ", .sellingPrice = 6, .stockQty = 5});
    catalog.insertProduct(
        Product{.id = "d", .name = "Empty Shelf", .barcode = "5000", .sellingPrice = 9, .stockQty = 0});
    Product rice{.id = "e", .name = "Rice per kilo", .barcode = "6000", .sellingPrice = 50, .stockQty = 100};
    // A product sold by entered quantity cannot be added straight from a scan, which is why "6000"
    // expects needsChoice.
    rice.requiresQuantityInput = true;
    catalog.insertProduct(rice);
    PosViewModel::Dependencies deps;
    deps.products = catalog.repo.get();
    PosViewModel pos(deps);
    pos.initialize();
    ASSERT_EQ(pos.products().size(), 5);

    using K = ScanLookup::Kind;
    struct Case {
        const char* code;
        K kind;
        QStringList ids;
    };
    // "ck-0" shows that the SKU is matched without regard to case.
    const Case cases[] = {
        {"4800", K::add, {"a"}},          {"ck-0", K::add, {"a"}},
        {"7777", K::several, {"b", "c"}}, {"5000", K::outOfStock, {"d"}},
        {"6000", K::needsChoice, {"e"}},  {"zero", K::add, {"a"}},  // no code matches: the name search
        {"9999", K::notFound, {}},
    };
    // One lookup object serves the whole test, so the later steps also show that its index does
    // not go stale.
    BarcodeLookup lookup;
    for (const Case& c : cases) {
        const ScanLookup found = lookup.lookup(pos, c.code);
        EXPECT_EQ(found.kind, c.kind) << c.code;
        QStringList ids;
        for (const Product& p : found.products) ids << p.id;
        EXPECT_EQ(ids, c.ids) << c.code;
        // The code comes back as it was given, so "ck-0" is not turned into the stored "CK-0".
        EXPECT_EQ(found.code, c.code);
    }
    // A product added later is found once the view model has loaded it.
    catalog.insertProduct(Product{.id = "f", .name = "New", .barcode = "9999", .sellingPrice = 1, .stockQty = 1});
    // The row is in the database but not yet among the view model's loaded products, and those are
    // what the lookup searches.
    EXPECT_EQ(lookup.lookup(pos, "9999").kind, K::notFound);
    pos.initialize();
    EXPECT_EQ(lookup.lookup(pos, "9999").kind, K::add);

    // Rows read again with the same codes keep the index but hand out the new
    // rows; a code changed in a row is found by its new value only.
    catalog.db().execute("UPDATE products SET stock_qty = 0 WHERE id = 'a'");
    pos.initialize();
    EXPECT_EQ(lookup.lookup(pos, "4800").kind, K::outOfStock);
    catalog.db().execute("UPDATE products SET barcode = '4811' WHERE id = 'a'");
    pos.initialize();
    EXPECT_EQ(lookup.lookup(pos, "4800").kind, K::notFound);
    // Still out of stock, because the earlier update set this row's stock to 0 and the second one
    // changed just the barcode.
    EXPECT_EQ(lookup.lookup(pos, "4811").kind, K::outOfStock);
}

}  // namespace
