#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include "models/product.h"
#include "services/documents/product_label_service.h"

namespace qpos {

// What the product list hands the label preview: the products (automatic
// codes already saved) and the options chosen in the label dialog.
struct LabelPreviewRequest {
    QList<Product> products;
    ProductLabelOptions options;
};

// The rules of the "Product Label Preview" screen, free of widgets.
namespace label_preview_rules {

inline const QString kTitle = QStringLiteral("Product Label Preview");
inline const QString kPrinted = QStringLiteral("Labels sent to the printer.");
inline const QString kNothingToShow = QStringLiteral("No labels to preview.");

struct Strip {
    QString summary;  // "4 product(s) x 2 copy = 8 label(s)"
    QString paper;    // "A4 Sticker Sheet" or the size's preview text
};
Strip strip(const LabelPreviewRequest& request);

// Labels exist only with products and at least one copy.
bool hasLabels(const LabelPreviewRequest& request);

// The zoom that shows a page `pagePoints` wide in `availablePixels` of
// screen (a point is 4/3 of a pixel at 96 dpi): as wide as the room allows,
// never below a quarter and never above three times its printed size, so a
// 40 mm label is readable and an A4 sheet fits the window.
double previewZoom(double pagePoints, int availablePixels);

// How many pages the screen draws: every label page of a thermal roll up
// to 60, A4 sheets up to 8 (the print and the saved PDF always hold all).
int previewPageLimit(ProductLabelPaperType paper);
// Under the pages when some are not drawn: "Showing 60 of 120 pages. Print
// and Save PDF include every page."; empty otherwise.
QString pagesNote(int shown, int total);

// "Labels saved: 4 product(s) x 2 copy = 8 label(s)".
QString savedMessage(const LabelPreviewRequest& request);
QString saveFailedMessage(const QString& reason);

}  // namespace label_preview_rules

}  // namespace qpos

Q_DECLARE_METATYPE(qpos::LabelPreviewRequest)
