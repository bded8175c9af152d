#include <gtest/gtest.h>

#include "viewmodels/barcode_scan_rules.h"
#include "viewmodels/pos_viewmodel.h"

using namespace qpos;

namespace {

ScanKeyPress press(int key, const QString& text = {}, Qt::KeyboardModifiers mods = {}, bool textField = false) {
    return ScanKeyPress{key, text, mods, textField};
}

TEST(BarcodeScanRules, Normalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"4800016\r\n", "4800016"}, {" \tABC-1 ", "ABC-1"}, {"48\x01" "00\x7f", "4800"}, {"\r\n\t", ""},
    };
    for (const auto& [raw, clean] : cases) EXPECT_EQ(normalizeBarcodeScannerInput(raw), clean) << raw;
    EXPECT_EQ(debugScanValue("a\rb\nc\td"), "a\\rb\\nc\\td");
}

TEST(BarcodeScanRules, BufferStartsWithALetterOrDigitAndEndsOnATerminator) {
    using O = ScanKeyBuffer::Outcome;
    ScanKeyBuffer buffer;
    EXPECT_EQ(buffer.feed(press(Qt::Key_Return)), O::notHandled);  // nothing collected
    EXPECT_EQ(buffer.feed(press(Qt::Key_Plus, "+", Qt::KeypadModifier)), O::notHandled);
    EXPECT_EQ(buffer.feed(press(Qt::Key_Minus, "-")), O::notHandled);
    EXPECT_EQ(buffer.feed(press(Qt::Key_4, "4", {}, true)), O::notHandled);  // the text field's
    EXPECT_EQ(buffer.feed(press(Qt::Key_A, "a", Qt::ControlModifier)), O::notHandled);
    EXPECT_EQ(buffer.feed(press(Qt::Key_Shift)), O::notHandled);
    EXPECT_EQ(buffer.feed(press(Qt::Key_Escape, "\x1b")), O::dropped);
    EXPECT_EQ(buffer.feed(press(Qt::Key_4, "4")), O::collected);
    EXPECT_EQ(buffer.feed(press(Qt::Key_Minus, "-")), O::collected);  // inside a code any character counts
    EXPECT_EQ(buffer.feed(press(Qt::Key_A, "A")), O::collected);
    QString code;
    EXPECT_EQ(buffer.feed(press(Qt::Key_Tab), &code), O::submitted);
    EXPECT_EQ(code, "4-A");
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.feed(press(Qt::Key_Enter)), O::notHandled);  // a second terminator is no submission
}

TEST(BarcodeScanRules, GateDropsRepeatsWithin250MsAndScansWhileBusy) {
    using V = ScanGate::Verdict;
    ScanGate gate;
    EXPECT_EQ(gate.admit("", 0), V::empty);
    EXPECT_EQ(gate.admit("4800", 1000), V::accepted);
    EXPECT_EQ(gate.admit("4801", 1010), V::busy);
    gate.finish();
    EXPECT_EQ(gate.admit("4800", 1249), V::repeated);
    EXPECT_EQ(gate.admit("4800", 1249), V::repeated);  // ignored scans do not move the time
    EXPECT_EQ(gate.admit("4800", 1250), V::accepted);
    gate.finish();
    EXPECT_EQ(gate.admit("4801", 1260), V::accepted);  // another code at once is fine
    EXPECT_TRUE(gate.isProcessing());
}

TEST(BarcodeScanRules, LookupKinds) {
    PosViewModel pos;  // no repository: products come from nowhere, so feed them through a cart-free lookup
    EXPECT_EQ(lookupScannedCode(pos, "4800").kind, ScanLookup::Kind::notFound);
    EXPECT_EQ(lookupScannedCode(pos, "4800").code, "4800");
}

}  // namespace
