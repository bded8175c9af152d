/*
 * Works out the texts, page limit and zoom for previewing product labels, all from the request or
 * numbers passed in, with nothing kept between calls.
 */
#include "viewmodels/product_label_preview_rules.h"

#include <algorithm>

namespace qpos::label_preview_rules {

Strip strip(const LabelPreviewRequest& request) {
    return {ProductLabelService::summaryText(static_cast<int>(request.products.size()), request.options.copies),
            ProductLabelService::paperText(request.options)};
}

bool hasLabels(const LabelPreviewRequest& request) { return !request.products.isEmpty() && request.options.copies > 0; }

double previewZoom(double pagePoints, int availablePixels) {
    // A page without width would divide by zero below, so it gets its natural size.
    if (pagePoints <= 0) return 1;
    const double natural = pagePoints * 4.0 / 3.0;
    // In 600 pixels, a page 450 points wide (600 pixels) gets 1; one of 90 points (120 pixels)
    // would get 5 and is held to 3.
    return std::clamp(availablePixels / natural, 0.25, 3.0);
}

int previewPageLimit(ProductLabelPaperType paper) { return paper == ProductLabelPaperType::a4 ? 8 : 60; }

QString pagesNote(int shown, int total) {
    if (shown >= total) return {};
    return QStringLiteral("Showing %1 of %2 pages. Print and Save PDF include every page.").arg(shown).arg(total);
}

QString savedMessage(const LabelPreviewRequest& request) {
    return QStringLiteral("Labels saved: ") + strip(request).summary;
}

QString saveFailedMessage(const QString& reason) { return QStringLiteral("Unable to save labels: ") + reason; }

}  // namespace qpos::label_preview_rules
