// A label's sizes found from one measure of its text are the sizes the label
// gives itself, however it is set up and whatever it says.
#include <gtest/gtest.h>
#include <QFont>
#include <QLabel>
#include <functional>

#include "widgets/label_sizes.h"

using namespace qpos;

// Takes the label's own sizeHint() and minimumSizeHint() as the truth and requires LabelSizes to
// agree exactly. One LabelSizes lives through all the texts of a setup, so a value wrongly kept
// from an earlier text shows up as a mismatch.
TEST(LabelSizes, APlainLineMeasuredOnceIsSizedAsTheLabelSizesIt) {
    struct Setup {
        const char* name;
        std::function<void(QLabel&)> apply;
    };
    const Setup setups[] = {
        {"plain", [](QLabel&) {}},
        {"margin", [](QLabel& l) { l.setMargin(4); }},
        {"indent", [](QLabel& l) { l.setIndent(6); }},
        {"framed",
         [](QLabel& l) {
             l.setFrameStyle(QFrame::Box | QFrame::Plain);
             l.setLineWidth(2);
         }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(3, 1, 5, 2); }},
        {"right and centred", [](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignVCenter); }},
        {"large bold",
         [](QLabel& l) {
             QFont f = l.font();
             f.setPixelSize(19);
             f.setWeight(QFont::Black);
             l.setFont(f);
         }},
        {"styled",
         [](QLabel& l) { l.setStyleSheet("QLabel { padding: 3px 7px; border: 2px solid red; font-size: 15px; }"); }},
        {"right to left", [](QLabel& l) { l.setLayoutDirection(Qt::RightToLeft); }},
        // Asked of the label itself.
        {"wrapped", [](QLabel& l) { l.setWordWrap(true); }},
        {"least size", [](QLabel& l) { l.setMinimumSize(150, 30); }},
    };
    // Mixes plain lines with an empty text, a tab, a line break, markup and right-to-left script.
    // The first text comes again at the end, so going back to an earlier text is checked too.
    const char* texts[] = {"Showing 10 of 20000", "Showing 1 of 1", "",         "W",          "iiiiiii",
                           "Ünïcödé 123",         "tab\there",      "مرحبا بك", "two\nlines", "<b>bold</b> words",
                           "Showing 10 of 20000"};
    for (const Setup& setup : setups) {
        QLabel label;
        setup.apply(label);
        // Made after the setup has been applied, and declared after the label so that it is
        // destroyed first.
        LabelSizes sizes(&label);
        for (const char* text : texts) {
            SCOPED_TRACE(testing::Message() << setup.name << ": " << text);
            label.setText(QString::fromUtf8(text));
            const LabelSizes::Sizes found = sizes.sizes();
            EXPECT_EQ(found.hint, label.sizeHint());
            EXPECT_EQ(found.least, label.minimumSizeHint());
        }
        // A change of font or margins after the first measures.
        QFont f = label.font();
        // pixelSize() is -1 for a font that was set in points, and then 23 is used. A font of 19
        // pixels becomes 24.
        f.setPixelSize(f.pixelSize() > 0 ? f.pixelSize() + 5 : 23);
        label.setFont(f);
        label.setContentsMargins(2, 2, 9, 2);
        // The same LabelSizes measures again, so anything it kept from the old font or margins
        // would give wrong sizes here.
        for (const char* text : texts) {
            SCOPED_TRACE(testing::Message() << setup.name << " changed: " << text);
            label.setText(QString::fromUtf8(text));
            const LabelSizes::Sizes found = sizes.sizes();
            EXPECT_EQ(found.hint, label.sizeHint());
            EXPECT_EQ(found.least, label.minimumSizeHint());
        }
    }
}
