/*
 * Builds and opens the product list's pop-ups: import progress, bulk markup, markup history, label
 * printing and the tools sheet. Each function puts a widget tree into a ModalPanel and wires it
 * with lambdas, so the input widgets themselves hold most of the state. In the markup and label
 * dialogs a `refresh` lambda re-reads those widgets into the preview and the main button's enabled
 * state, and the button reads them again when pressed. Data work goes to ProductViewModel or the
 * import job, and the callers' callbacks learn the outcome. View models are captured by reference
 * and must outlive the panels and any saves still running.
 */
#include "presentation/screens/products/product_catalog_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "services/documents/product_label_service.h"
#include "services/product_csv_service.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/shown_text.h"
#include "viewmodels/product_import_job.h"
#include "viewmodels/product_list_rules.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"

namespace qpos {

namespace markup = product_markup_rules;
namespace labels = product_label_rules;

namespace {

// Bold and wrapping; a scale of 1.0 gives bold text at the normal size, used for card titles, tool
// groups and the label sample.
QLabel* heading(const QString& text, QWidget* parent, double scale = 1.2) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f = scaledFont(f, scale);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// `width` is the content width of a centred dialog but only an upper limit for a sheet. It is set
// before the panel opens.
ModalPanel* openPanel(QWidget* host, QWidget* content, ModalPanel::Placement placement, int width) {
    auto* panel = new ModalPanel(host, content, placement);
    if (placement == ModalPanel::Placement::centredDialog)
        panel->setContentWidth(width);
    else
        panel->setSheetMaxWidth(width);
    panel->open();
    return panel;
}

// The imitation barcode of the label sample: 28 bars, the same for every product.
class SampleBars : public QWidget {
public:
    using QWidget::QWidget;
    // 112 by 34 pixels. The bars need less: 14 wide ones advance 4 pixels each and 14 narrow ones
    // 3, together 98.
    QSize sizeHint() const override { return {28 * 3 + 28, 34}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor color = palette().color(QPalette::WindowText);
        // Starts the 112 pixel block in the middle of the widget: at a width of 192, x begins at
        // 40.
        int x = (width() - sizeHint().width()) / 2;
        for (int i = 0; i < 28; ++i) {
            x += 1;
            // Widths alternate between 2 and 1, and every third bar is 34 high instead of 26. From
            // x = 40 the first bar is at 41, 2 wide and 34 high, and the second at 45, 1 wide and
            // 26 high.
            const int w = i % 2 ? 1 : 2;
            const int h = i % 3 == 0 ? 34 : 26;
            p.fillRect(x, 0, w, h, color);
            x += w + 1;
        }
    }
};

}  // namespace

// ---- import progress ---------------------------------------------------------------

void runImportWithProgress(QWidget* host, ProductImportJob* job, std::function<void()> finished) {
    // The job drives this dialog: the handlers below hang on the job rather than on the panel, so
    // the end of the import is still reported if the panel has gone. The job must be allocated
    // with new, as it is released here when it ends.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("productImportProgress"));
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(heading(QStringLiteral("Importing products"), content));
    auto* bar = new QProgressBar(content);
    bar->setObjectName(QStringLiteral("productImportProgressBar"));
    // A range of 0 to 0 would turn the bar into Qt's endless busy indicator, so an import without
    // rows gets a maximum of 1.
    bar->setRange(0, qMax(1, job->totalRows()));
    // The theme's bar is a thin line: a percentage inside it would be cut.
    bar->setTextVisible(false);
    layout->addWidget(bar);
    auto* cancel = new AppButton(AppButton::Role::filled, QStringLiteral("productImportCancelButton"),
                                 QStringLiteral("Cancel"), nullptr, content);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    auto* panel = openPanel(host, content, ModalPanel::Placement::centredDialog, 420);
    // The button only asks the job to stop; the panel stays until the job reports `ended`.
    // Dismissing the panel in another way asks for the same, so an import does not run on
    // unnoticed.
    QObject::connect(cancel, &QPushButton::clicked, job, &ProductImportJob::cancel);
    QObject::connect(panel, &ModalPanel::rejected, job, &ProductImportJob::cancel);
    // Progress can still arrive after the panel and its bar are destroyed; the QPointer is null
    // then and the value is dropped.
    QPointer<QProgressBar> shownBar(bar);
    QObject::connect(job, &ProductImportJob::progressChanged, job, [shownBar](int done, int) {
        if (shownBar) shownBar->setValue(done);
    });
    QPointer<ModalPanel> guard(panel);
    // Runs once the job is over. The caller's `finished` comes first, then the message, which is
    // the failure if there is one and the summary otherwise. The panel is closed with accept(),
    // because `rejected` is wired to cancelling the job.
    QObject::connect(job, &ProductImportJob::ended, job, [job, guard, finished] {
        finished();
        if (!job->failure().isEmpty())
            AppMessenger::showMessage(job->failure(), true);
        else
            AppMessenger::showMessage(job->summary().text());
        if (guard && !guard->isClosed()) guard->accept();
        // The job is still emitting this signal, so it is deleted later from the event loop and
        // not here.
        job->deleteLater();
    });
    // Started only after everything is connected, so signals sent from within start() are not
    // missed.
    job->start();
}

// ---- markup ------------------------------------------------------------------------

QWidget* openMarkupPanel(QWidget* host, ProductViewModel& products, MarkupDialogInput input, AskHook ask,
                         std::function<void()> applied) {
    // Nothing is written until "Apply Markup" is pressed and confirmed; until then each change
    // only recalculates the preview.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("productMarkupDialog"));
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(heading(QStringLiteral("Apply Product Markup"), content));
    // Adds a caption with its widget below it, so the order of the calls is the order on screen.
    auto field = [&](const QString& label, QWidget* w) {
        layout->addWidget(new QLabel(label, content));
        layout->addWidget(w);
    };
    auto* title = new QLineEdit(markup::defaultTitle(input.today), content);
    title->setObjectName(QStringLiteral("markupTitleField"));
    field(QStringLiteral("Batch title"), title);
    auto* scope = new QComboBox(content);
    scope->setObjectName(QStringLiteral("markupScope"));
    // The second argument is the item's data. The code below and the markup request use that key,
    // so the visible text can change freely while the keys must stay as the rules expect them. The
    // counts are the sizes of the lists as passed in; the preview heading counts what
    // markup::affected() makes of them.
    scope->addItem(QStringLiteral("Filtered products (%1)").arg(input.filtered.size()), QStringLiteral("filtered"));
    scope->addItem(QStringLiteral("Selected products (%1)").arg(input.selected.size()), QStringLiteral("selected"));
    scope->addItem(QStringLiteral("All active products (%1)").arg(input.all.size()), QStringLiteral("all"));
    // The starting scope depends on whether the user had selected products before opening the
    // dialog.
    scope->setCurrentIndex(scope->findData(markup::initialScope(!input.selected.isEmpty())));
    field(QStringLiteral("Apply to"), scope);
    auto* type = new QComboBox(content);
    type->setObjectName(QStringLiteral("markupType"));
    type->addItem(QStringLiteral("Percentage"), QStringLiteral("percentage"));
    type->addItem(QStringLiteral("Fixed amount"), QStringLiteral("fixed"));
    field(QStringLiteral("Markup type"), type);
    auto* valueLabel = new QLabel(QStringLiteral("Markup %"), content);
    layout->addWidget(valueLabel);
    auto* value = new QLineEdit(content);
    value->setObjectName(QStringLiteral("markupValueField"));
    value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(value);
    auto* row = new QHBoxLayout;
    auto* priceField = new QComboBox(content);
    priceField->setObjectName(QStringLiteral("markupPriceField"));
    priceField->addItem(QStringLiteral("Retail selling price"), QStringLiteral("retail"));
    // Without wholesale the box has just the retail entry, so that price cannot be chosen.
    if (input.wholesale) priceField->addItem(QStringLiteral("Wholesale price"), QStringLiteral("wholesale"));
    auto* rounding = new QComboBox(content);
    rounding->setObjectName(QStringLiteral("markupRounding"));
    rounding->addItem(QStringLiteral("No rounding"), QStringLiteral("none"));
    rounding->addItem(QStringLiteral("Nearest PHP 1"), QStringLiteral("nearest_1"));
    rounding->addItem(QStringLiteral("Nearest PHP 5"), QStringLiteral("nearest_5"));
    rounding->addItem(QStringLiteral("Nearest PHP 10"), QStringLiteral("nearest_10"));
    // Each drop-down under its caption, the two side by side.
    auto captioned = [&](const QString& caption, QComboBox* box) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(caption, content));
        column->addWidget(box);
        row->addLayout(column, 1);
    };
    captioned(QStringLiteral("Price field"), priceField);
    captioned(QStringLiteral("Rounding"), rounding);
    layout->addLayout(row);
    auto* notes = new QLineEdit(content);
    notes->setObjectName(QStringLiteral("markupNotesField"));
    field(QStringLiteral("Notes / reason"), notes);
    auto* previewHeading = new QLabel(content);
    previewHeading->setObjectName(QStringLiteral("markupPreviewHeading"));
    layout->addWidget(previewHeading);
    auto* preview = new QLabel(content);
    preview->setObjectName(QStringLiteral("markupPreviewRows"));
    // The preview is an HTML table, which is why names and prices are escaped in `refresh`.
    preview->setTextFormat(Qt::RichText);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setWidget(preview);
    scroll->setMinimumHeight(140);
    layout->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new AppButton(AppButton::Role::filled, QStringLiteral("markupCancelButton"),
                                 QStringLiteral("Cancel"), nullptr, content);
    auto* apply = new AppButton(AppButton::Role::filled, QStringLiteral("markupApplyButton"),
                                QStringLiteral("Apply Markup"), nullptr, content);
    actions->addWidget(cancel);
    actions->addWidget(apply);
    layout->addLayout(actions);

    auto* panel = openPanel(host, content, ModalPanel::Placement::centredDialog, 720);
    // The three lists are copied into the lambda when the dialog opens, so preview and apply work
    // on the same products even if the catalogue changes meanwhile. Any scope other than "all" or
    // "selected" means the filtered list.
    auto list = [=] {
        const QString s = scope->currentData().toString();
        return markup::affected(s == QLatin1String("all")        ? input.all
                                : s == QLatin1String("selected") ? input.selected
                                                                 : input.filtered);
    };
    // Recalculates everything that depends on the inputs: the value's caption, the heading, the
    // table and whether "Apply Markup" is enabled. The heading gets both the number of affected
    // products and the number of rows shown, as the two need not be equal.
    auto refresh = [=] {
        valueLabel->setText(type->currentData() == QLatin1String("fixed") ? QStringLiteral("Markup amount")
                                                                          : QStringLiteral("Markup %"));
        const QList<Product> affected = list();
        const auto rows =
            markup::previewRows(affected, priceField->currentData().toString(), type->currentData().toString(),
                                rounding->currentData().toString(), markup::markupValue(value->text()));
        previewHeading->setText(markup::previewHeading(affected.size(), rows.size()));
        QString html = QStringLiteral("<table width='100%'>");
        for (const auto& r : rows)
            html += QStringLiteral("<tr><td>%1</td><td align='right'>%2</td></tr>")
                        .arg(r.name.toHtmlEscaped(), r.prices.toHtmlEscaped());
        preview->setText(html + QStringLiteral("</table>"));
        apply->setEnabled(markup::canApply(affected.size(), markup::markupValue(value->text()), false));
    };
    for (QComboBox* box : {scope, type, priceField, rounding})
        QObject::connect(box, &QComboBox::currentIndexChanged, content, refresh);
    QObject::connect(value, &QLineEdit::textChanged, content, refresh);
    QObject::connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    QPointer<ModalPanel> guard(panel);
    // Reads the fields afresh instead of relying on the last preview, and repeats the canApply()
    // check that governs the button.
    QObject::connect(apply, &QPushButton::clicked, content, [=, &products] {
        const QList<Product> affected = list();
        const double v = markup::markupValue(value->text());
        if (!markup::canApply(affected.size(), v, false)) return;
        // The answer is a button index, 1 being "Apply". Without an `ask` hook the markup is
        // applied without a question.
        if (ask && ask(QStringLiteral("Apply markup?"), markup::confirmText(affected.size()),
                       {QStringLiteral("Cancel"), QStringLiteral("Apply")}) != 1)
            return;
        // The panel may have been closed or destroyed while the question was open; then nothing is
        // applied.
        if (!guard || guard->isClosed()) return;
        // Blocks a second press while the markup runs; the catch branch restores both the button
        // and its text.
        apply->setEnabled(false);
        apply->setText(QStringLiteral("Applying..."));
        try {
            PriceMarkupRequest request;
            request.title = title->text();
            request.markupType = type->currentData().toString();
            request.markupValue = v;
            request.targetType = scope->currentData().toString();
            request.priceField = priceField->currentData().toString();
            request.roundingMode = rounding->currentData().toString();
            request.notes = notes->text();
            request.products = affected;
            // Reports failure by throwing. The panel closes only after this call and `applied`
            // have returned normally, so after an error the inputs are still there for another
            // attempt.
            products.applyPriceMarkup(request);
            if (applied) applied();
            AppMessenger::showMessage(markup::appliedText(affected.size()));
            guard->accept();
        } catch (const std::exception& e) {
            apply->setText(QStringLiteral("Apply Markup"));
            apply->setEnabled(true);
            AppMessenger::showMessage(QStringLiteral("Markup failed: ") + shownErrorText(e), true);
        }
    });
    // The signals fire only on changes, so the first preview is filled by hand. The panel was
    // opened before that text existed, hence the new layout.
    refresh();
    panel->relayout();
    return panel;
}

// A read-only list of past markups. The batches and their items are fetched once, at opening; a
// markup applied later shows up when the panel is opened again.
QWidget* openMarkupHistoryPanel(QWidget* host, ProductViewModel& products) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("productMarkupHistory"));
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(heading(QStringLiteral("Markup History"), content));
    auto* list = new QWidget(content);
    auto* rows = new QVBoxLayout(list);
    const QList<QVariantMap> batches = products.getMarkupBatches();
    if (batches.isEmpty()) rows->addWidget(new QLabel(QStringLiteral("No markup batches yet."), list));
    for (const QVariantMap& batch : batches) {
        auto* card = new QFrame(list);
        card->setObjectName(QStringLiteral("markupBatchCard"));
        card->setFrameShape(QFrame::StyledPanel);
        auto* c = new QVBoxLayout(card);
        c->addWidget(heading(markup::batchTitle(batch), card, 1.0));
        c->addWidget(new QLabel(markup::batchSubtitle(batch), card));
        // One query per batch, made up front, because the button below shows the number of items.
        // Pressing it later only shows or hides a table that already exists.
        const auto items = products.getMarkupItems(batch.value(QStringLiteral("id")).toString());
        QString html = QStringLiteral("<table width='100%'>");
        for (const QVariantMap& item : items)
            html += QStringLiteral("<tr><td>%1</td><td align='right'>%2</td></tr>")
                        .arg(item.value(QStringLiteral("product_name")).toString().toHtmlEscaped(),
                             markup::itemPrices(item).toHtmlEscaped());
        auto* detail = new QLabel(html + QStringLiteral("</table>"), card);
        detail->setVisible(false);
        auto* toggle = new AppButton(AppButton::Role::filled, QStringLiteral("markupBatchToggle"),
                                     QStringLiteral("Show items (%1)").arg(items.size()), nullptr, card);
        QObject::connect(toggle, &QPushButton::clicked, detail, [detail] { detail->setVisible(!detail->isVisible()); });
        c->addWidget(toggle, 0, Qt::AlignLeft);
        c->addWidget(detail);
        rows->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay together at the top.
    rows->addStretch(1);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->setMinimumHeight(240);
    layout->addWidget(scroll, 1);
    auto* close = new AppButton(AppButton::Role::filled, QStringLiteral("markupHistoryCloseButton"),
                                QStringLiteral("Close"), nullptr, content);
    layout->addWidget(close, 0, Qt::AlignRight);
    auto* panel = openPanel(host, content, ModalPanel::Placement::centredDialog, 760);
    QObject::connect(close, &QPushButton::clicked, panel, &ModalPanel::accept);
    return panel;
}

// ---- labels ------------------------------------------------------------------------

QWidget* openLabelPanel(QWidget* host, ProductViewModel& products, LabelDialogInput input,
                        std::function<qint64()> nowMsecs, std::function<void(const LabelPreviewRequest&)> openPreview) {
    // Shared, because `refresh` and the preview handler each hold their own copy of the captures
    // and must see the same options. The settings give the starting values; changes made here stay
    // in this object and are not written back.
    auto options = std::make_shared<ProductLabelOptions>(labels::startOptions(input.settings));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("productLabelDialog"));
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(heading(input.title, content));
    // The sample shows the first product only, so `input.products` must not be empty.
    const Product first = input.products.front();
    auto* sample = new QFrame(content);
    sample->setObjectName(QStringLiteral("labelSample"));
    sample->setFixedWidth(220);
    setSurface(sample, Surface::outlined);
    auto* s = new QVBoxLayout(sample);
    auto* store = new QLabel(options->storeName, sample);
    auto* name = heading(first.name, sample, 1.0);
    name->setAlignment(Qt::AlignCenter);
    auto* price = heading(AppFormatters::currency(first.sellingPrice), sample, 1.0);
    auto* bars = new SampleBars(sample);
    bars->setMinimumHeight(34);
    const QString code = labelCodeForProduct(first);
    // A product without a code gets this placeholder in the sample; real codes are worked out when
    // "Preview PDF" is pressed.
    auto* codeText = new QLabel(code.isEmpty() ? QStringLiteral("AUTO-GENERATE") : code, sample);
    for (QLabel* l : {store, price, codeText}) l->setAlignment(Qt::AlignCenter);
    for (QWidget* w : std::initializer_list<QWidget*>{store, name, price, bars, codeText}) s->addWidget(w);
    layout->addWidget(sample, 0, Qt::AlignHCenter);
    auto* chips = new QLabel(content);
    chips->setObjectName(QStringLiteral("labelSummaryChips"));
    layout->addWidget(chips);
    if (labels::showsFilteredWarning(input.requireConfirm, int(input.products.size()))) {
        auto* warning = new QLabel(labels::kFilteredWarning, content);
        warning->setObjectName(QStringLiteral("labelFilteredWarning"));
        setTextTone(warning, TextTone::error);
        layout->addWidget(warning);
    }
    auto* size = new QComboBox(content);
    size->setObjectName(QStringLiteral("labelSize"));
    size->addItems({QStringLiteral("Small 40mm x 30mm"), QStringLiteral("Medium 50mm x 30mm"),
                    QStringLiteral("Large 60mm x 40mm")});
    // The index is cast to and from ProductLabelSize, so the entries must keep the order of that
    // enum. The paper box below depends on ProductLabelPaperType in the same way.
    size->setCurrentIndex(int(options->size));
    auto* paper = new QComboBox(content);
    paper->setObjectName(QStringLiteral("labelPaper"));
    paper->addItems({QStringLiteral("Thermal Label Printer"), QStringLiteral("A4 Sticker Sheet")});
    paper->setCurrentIndex(int(options->paperType));
    // Copies the reader cannot take are refused under the field; the preview
    // waits until they can be read.
    auto* copies = new AppTextField(QStringLiteral("Copies per Product"),
                                    {.keyboard = KeyboardType::number,
                                     .validator = [](const QString& text) { return labels::copiesError(text); },
                                     .name = QStringLiteral("labelCopiesField")},
                                    content);
    copies->setText(QString::number(options->copies));
    layout->addWidget(new QLabel(QStringLiteral("Label Size"), content));
    layout->addWidget(size);
    layout->addWidget(new QLabel(QStringLiteral("Paper Type"), content));
    layout->addWidget(paper);
    layout->addWidget(copies);
    // Returns the box, because the handlers read its state later.
    auto flag = [&](const QString& text, const QString& objectName, bool on) {
        auto* box = new QCheckBox(text, content);
        box->setObjectName(objectName);
        box->setChecked(on);
        layout->addWidget(box);
        return box;
    };
    auto* showPrice = flag(QStringLiteral("Show Price"), QStringLiteral("labelShowPrice"), options->showPrice);
    auto* showImage =
        flag(QStringLiteral("Show Barcode Image"), QStringLiteral("labelShowBarcodeImage"), options->showBarcodeImage);
    auto* showNumber = flag(QStringLiteral("Show Barcode/SKU Number"), QStringLiteral("labelShowBarcodeNumber"),
                            options->showBarcodeNumber);
    auto* showStore =
        flag(QStringLiteral("Show Store Name"), QStringLiteral("labelShowStoreName"), options->showStoreName);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new AppButton(AppButton::Role::filled, QStringLiteral("labelCancelButton"), QStringLiteral("Cancel"),
                                 nullptr, content);
    auto* previewPdf = new AppButton(AppButton::Role::filled, QStringLiteral("labelPreviewButton"),
                                     QStringLiteral("Preview PDF"), nullptr, content);
    actions->addWidget(cancel);
    actions->addWidget(previewPdf);
    layout->addLayout(actions);

    auto* panel = openPanel(host, content, ModalPanel::Placement::centredDialog, 520);
    const int n = int(input.products.size());
    auto refresh = [=] {
        // Copies that cannot be read disable the preview but do not disturb the rest: after 3,
        // clearing the field keeps 3 in the options and in the summary, while the other inputs
        // still take effect.
        const std::optional<int> typedCopies = labels::copiesFromText(copies->text());
        copies->validate();
        previewPdf->setEnabled(typedCopies.has_value());
        *options =
            options->copyWith(ProductLabelSize(size->currentIndex()), ProductLabelPaperType(paper->currentIndex()),
                              typedCopies.value_or(options->copies), showPrice->isChecked(), showNumber->isChecked(),
                              showImage->isChecked(), showStore->isChecked());
        // A blank store name hides the line even when the box is ticked, so the sample has no
        // empty gap.
        store->setVisible(options->showStoreName && !options->storeName.trimmed().isEmpty());
        price->setVisible(options->showPrice);
        bars->setVisible(options->showBarcodeImage);
        codeText->setVisible(options->showBarcodeNumber);
        chips->setText(labels::summaryChips(n, options->copies).join(QStringLiteral("   ·   ")));
    };
    for (QComboBox* box : {size, paper}) QObject::connect(box, &QComboBox::currentIndexChanged, content, refresh);
    for (QCheckBox* box : {showPrice, showImage, showNumber, showStore})
        QObject::connect(box, &QCheckBox::toggled, content, refresh);
    QObject::connect(copies, &AppTextField::textChanged, content, refresh);
    QObject::connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    QPointer<ModalPanel> guard(panel);
    // Turns the options into a print request: codes are planned, the panel is closed, new codes
    // are saved, and then the preview opens.
    QObject::connect(previewPdf, &QPushButton::clicked, content, [=, &products] {
        if (!labels::copiesFromText(copies->text())) return;
        // A copy of the options as they were at the press, so the later asynchronous steps do not
        // depend on the dialog.
        const ProductLabelOptions chosen = *options;
        // Without a clock from the caller the system time is used; passing one in makes the
        // planning repeatable.
        const auto plan = labels::planLabelCodes(input.products, input.all, labels::autoGenerate(input.settings),
                                                 nowMsecs ? nowMsecs() : QDateTime::currentMSecsSinceEpoch());
        guard->accept();
        // With no products in the plan there is nothing to print and no preview opens.
        if (plan.products.isEmpty()) return;
        // Generated codes are saved one after another before the labels are made.
        auto saveNext = std::make_shared<std::function<void(int, QList<Product>)>>();
        *saveNext = [=, &products](int k, QList<Product> done) {
            // `k` counts through `toSave` and `done` carries the list with the results so far. For
            // products A, B, C and toSave 0, 2, the first step saves A, the second C, and the
            // third finds no more work, reloads the products once and opens the preview with all
            // three. With an empty toSave the first call goes straight to the preview without a
            // reload.
            if (k >= plan.toSave.size()) {
                if (!plan.toSave.isEmpty()) products.loadProducts(QStringLiteral("label_codes"));
                if (openPreview) openPreview(LabelPreviewRequest{done, chosen});
                return;
            }
            // toSave holds positions in the product list, not ids.
            const int at = plan.toSave.at(k);
            try {
                // The next save starts only from the continuation of this one, so saves never
                // overlap. With `products` as the context, continuations run in its thread and are
                // dropped if it is destroyed.
                products.saveProduct(done.at(at))
                    .then(&products,
                          [=](const Product& saved) {
                              // The saved record replaces the planned one, so the label prints
                              // what was really stored.
                              QList<Product> next = done;
                              next[at] = saved;
                              (*saveNext)(k + 1, next);
                          })
                    .onFailed(&products, [](const std::exception& e) {
                        // A failed save ends the chain: the message appears, no preview opens and
                        // the remaining codes are not saved. Codes saved before it stay saved.
                        AppMessenger::showMessage(QStringLiteral("Unable to save label code: ") + shownErrorText(e),
                                                  true);
                    });
            } catch (const std::exception& e) {
                // Covers errors thrown before saveProduct() returns a future; those inside the
                // future go to onFailed().
                AppMessenger::showMessage(QStringLiteral("Unable to save label code: ") + shownErrorText(e), true);
            }
        };
        (*saveNext)(0, plan.products);
    });
    // Brings the sample, the summary and the button in line with the starting options before the
    // first change.
    refresh();
    panel->relayout();
    return panel;
}

// ---- tools sheet ---------------------------------------------------------------------

QWidget* openToolsPanel(QWidget* host, QList<ToolTile> tiles) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("productToolsSheet"));
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(heading(QStringLiteral("Product Tools"), content));
    auto* line = new QLabel(QStringLiteral("Manage catalog setup, import/export, labels, and markup."), content);
    line->setWordWrap(true);
    layout->addWidget(line);
    // Created before the tiles, since each tile's handler needs the panel to close it. That is why
    // openPanel(), which opens at once, is not used here.
    auto* panel = new ModalPanel(host, content, ModalPanel::Placement::bottomSheet);
    // 32 pixels are taken off the host's width before the comparison: a host of 390 leaves 358 and
    // gets two columns, one of 392 leaves 360 and gets three. Without a host it is three.
    const int columns = host && host->width() - 32 < 360 ? 2 : 3;
    QString group;
    QGridLayout* grid = nullptr;
    int index = 0;
    for (const ToolTile& tile : tiles) {
        // A heading and a new grid begin whenever the group name differs from the previous tile's,
        // so the tiles of one group must stand next to each other. The first tile needs a
        // non-empty group, as this is where the grid is created.
        if (tile.group != group) {
            group = tile.group;
            layout->addWidget(heading(group, content, 1.0));
            grid = new QGridLayout;
            grid->setSpacing(8);
            layout->addLayout(grid);
            index = 0;
        }
        // The object name is the label without its spaces: "Print Labels" becomes
        // productTool_PrintLabels. Renaming a label therefore changes the name by which the button
        // is found.
        auto* b = new AppButton(AppButton::Role::filled,
                                QStringLiteral("productTool_") + QString(tile.label).remove(QLatin1Char(' ')),
                                QString::fromUtf8(tile.glyph) + QLatin1Char('\n') + tile.label, nullptr, content);
        b->setMinimumHeight(72);
        b->setEnabled(tile.enabled);
        QPointer<ModalPanel> guard(panel);
        // Copied out of the tile, because the list is gone when the button is pressed.
        auto action = tile.action;
        // The sheet closes first and the action waits for the next turn of the event loop, so a
        // dialog it opens does not start inside the click handler of a closing sheet.
        QObject::connect(b, &QPushButton::clicked, content, [guard, action] {
            if (guard) guard->accept();
            QTimer::singleShot(0, action);
        });
        // Filled row by row within the group: with three columns, index 4 goes to row 1, column 1.
        grid->addWidget(b, index / columns, index % columns);
        ++index;
    }
    panel->setSheetMaxWidth(640);
    panel->open();
    return panel;
}

}  // namespace qpos
