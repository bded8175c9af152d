#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "models/product.h"
#include "models/store_settings.h"
#include "viewmodels/product_label_preview_rules.h"

class QWidget;

namespace qpos {

class ProductImportJob;
class ProductViewModel;

using AskHook = std::function<int(const QString& title, const QString& text, const QStringList& buttons)>;

// Starts the import job (its worker saves the records) under a progress panel
// with Cancel; `finished` runs once when it ends (done, cancelled or failed),
// then the summary or the failure shows in the message bar and the job is
// deleted. The job should be a child of `host`, so that closing the screen
// stops it.
void runImportWithProgress(QWidget* host, ProductImportJob* job, std::function<void()> finished);

struct MarkupDialogInput {
    QList<Product> filtered;  // active products of the filtered list
    QList<Product> selected;  // the selection, active or not
    QList<Product> all;       // every active product
    bool wholesale = false;
    QDate today;
};
// The "Apply Product Markup" panel; `applied` runs after a successful markup.
QWidget* openMarkupPanel(QWidget* host, ProductViewModel& products, MarkupDialogInput input, AskHook ask,
                         std::function<void()> applied);
QWidget* openMarkupHistoryPanel(QWidget* host, ProductViewModel& products);

struct LabelDialogInput {
    QList<Product> products;  // the active products to print
    QList<Product> all;
    std::optional<StoreSettings> settings;
    QString title;
    bool requireConfirm = false;
};
// The label options panel with its live sample; "Preview PDF" gives products
// without codes a generated code (saved, which needs the edit right), then
// hands the products and the chosen options to `openPreview` (the "Product
// Label Preview" screen, with its Print and Save PDF).
QWidget* openLabelPanel(QWidget* host, ProductViewModel& products, LabelDialogInput input,
                        std::function<qint64()> nowMsecs, std::function<void(const LabelPreviewRequest&)> openPreview);

struct ToolTile {
    QString group;
    QString label;
    const char* glyph;
    std::function<void()> action;
    bool enabled = true;
};
// The "Product Tools" bottom sheet: a tap closes it, then runs the tile's action.
QWidget* openToolsPanel(QWidget* host, QList<ToolTile> tiles);

}  // namespace qpos
