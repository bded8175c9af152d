/*
 * Checks the rules behind the label preview: strip texts, whether there is anything to print,
 * zoom, page limit and the note on pages left out. A small builder makes each request from a
 * product count, copies, paper and size, and the results are compared directly, without a window
 * or a printer.
 */
#include "viewmodels/product_label_preview_rules.h"

#include <gtest/gtest.h>

using namespace qpos;
namespace preview_rules = qpos::label_preview_rules;

namespace {

// Ids run from "0" up and the names are all alike. The copy count goes in unchecked, so zero and
// negative counts reach the rules as given.
LabelPreviewRequest request(int products, int copies, ProductLabelPaperType paper = ProductLabelPaperType::thermal,
                            ProductLabelSize size = ProductLabelSize::medium50x30) {
    LabelPreviewRequest r;
    for (int i = 0; i < products; ++i) r.products << Product{.id = QString::number(i), .name = QStringLiteral("P")};
    r.options.copies = copies;
    r.options.paperType = paper;
    r.options.size = size;
    return r;
}

}  // namespace

TEST(LabelPreviewRules, StripTexts) {
    struct Case {
        LabelPreviewRequest request;
        const char* summary;
        const char* paper;
    };
    // The A4 case still carries the default medium size, yet its paper text names only the sheet.
    for (const Case& c :
         {Case{request(4, 2), "4 product(s) x 2 copy = 8 label(s)", "Medium 50mm x 30mm"},
          Case{request(1, 1, ProductLabelPaperType::a4), "1 product(s) x 1 copy = 1 label(s)", "A4 Sticker Sheet"},
          Case{request(3, 5, ProductLabelPaperType::thermal, ProductLabelSize::small40x30),
               "3 product(s) x 5 copy = 15 label(s)", "Small 40mm x 30mm"},
          Case{request(2, 1, ProductLabelPaperType::thermal, ProductLabelSize::large60x40),
               "2 product(s) x 1 copy = 2 label(s)", "Large 60mm x 40mm"}}) {
        const preview_rules::Strip s = preview_rules::strip(c.request);
        EXPECT_EQ(s.summary, QString::fromLatin1(c.summary));
        EXPECT_EQ(s.paper, QString::fromLatin1(c.paper));
    }
    EXPECT_EQ(preview_rules::savedMessage(request(4, 2)),
              QStringLiteral("Labels saved: 4 product(s) x 2 copy = 8 label(s)"));
    EXPECT_EQ(preview_rules::kTitle, QStringLiteral("Product Label Preview"));
}

TEST(LabelPreviewRules, LabelsNeedProductsAndCopies) {
    EXPECT_TRUE(preview_rules::hasLabels(request(1, 1)));
    EXPECT_FALSE(preview_rules::hasLabels(request(0, 3)));
    EXPECT_FALSE(preview_rules::hasLabels(request(2, 0)));
    EXPECT_FALSE(preview_rules::hasLabels(request(2, -1)));
}

TEST(LabelPreviewRules, ZoomFillsTheRoomWithinLimits) {
    struct Case {
        // A point is 96/72 pixel, so 141.73 points in 378 pixels give 378 / 188.98, about 2.0. In
        // 1000 pixels the ratio would be 5.29 and is held to 3; A4 in 100 pixels would be 0.126
        // and is raised to 0.25. Zero points give 1 instead of a division by zero.
        double points;
        int pixels;
        double zoom;
    };
    // 141.73 pt is 188.98 px at 96 dpi; A4 595.28 pt is 793.7 px.
    for (const Case& c : {Case{141.73, 1000, 3.0}, Case{141.73, 378, 2.0}, Case{595.28, 1334, 1334 / 793.7067},
                          Case{595.28, 390, 390 / 793.7067}, Case{595.28, 100, 0.25}, Case{0, 500, 1}})
        EXPECT_NEAR(preview_rules::previewZoom(c.points, c.pixels), c.zoom, 1e-3) << c.points << " in " << c.pixels;
}

TEST(LabelPreviewRules, PagesDrawnAndTheNoteAboutTheRest) {
    EXPECT_EQ(preview_rules::previewPageLimit(ProductLabelPaperType::thermal), 60);
    EXPECT_EQ(preview_rules::previewPageLimit(ProductLabelPaperType::a4), 8);
    EXPECT_EQ(preview_rules::pagesNote(6, 6), QString());
    EXPECT_EQ(preview_rules::pagesNote(60, 120),
              QStringLiteral("Showing 60 of 120 pages. Print and Save PDF include every page."));
}
