/*
 * Turns a label request into a laid-out document, shows its first pages as scaled pictures, and
 * sends the labels to the printer or a PDF file. The constructor builds the document and draws
 * each previewed page into an image once; a resize of the scroll area then only rescales those
 * images. Images, picture labels and document pages share one index, which the scaling relies on.
 * Saving writes the document built at opening, while printing lays out a new one from the same
 * request.
 */
#include "presentation/screens/products/product_label_preview_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

#include "platform/print_service.h"
#include "utils/app_theme.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/page_scaffold.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

namespace rules = label_preview_rules;

// Used both for the layout margins and for the width left to the pages in scalePages(), so the two
// stay in step when it changes.
constexpr int kSideMargin = 16;

// Pages are drawn once at a resolution that stays sharp at the largest zoom
// the screen uses for them.
double renderDpi(ProductLabelPaperType paper) { return paper == ProductLabelPaperType::a4 ? 110 : 200; }

QImage renderPage(const doc::Document& document, int index, double dpi) {
    const QSizeF pt = document.pages()[static_cast<size_t>(index)].size;
    QImage img(QSize(static_cast<int>(std::ceil(pt.width() * dpi / 72.0)),
                     static_cast<int>(std::ceil(pt.height() * dpi / 72.0))),
               QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the paper has to be filled before anything is drawn
    // on it.
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here on the page paints in its own point units and the painter converts them to pixels.
    painter.scale(dpi / 72.0, dpi / 72.0);
    document.paintPage(painter, index);
    // Painting has to finish before the image is handed out, as the painter would otherwise still
    // be active on it at the return.
    painter.end();
    return img;
}

QPushButton* pageButton(const QString& text, const QString& name, bool filled, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumHeight(46);
    if (!filled) b->setProperty("variant", QStringLiteral("outlined"));
    return b;
}

}  // namespace

// Builds the whole screen in one pass. The page images and their labels must be in place before
// the closing scalePages() call, which gives the labels their first pictures and sizes.
ProductLabelPreviewScreen::ProductLabelPreviewScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("productLabelPreviewScreen"));
    // Derived from the opening time, so printing and saving use the same name however long the
    // screen stays open.
    fileName_ = ProductLabelService::fileName(deps_.openedMsecs);
    const LabelPreviewRequest& request = deps_.request;
    document_ = ProductLabelService().labelDocument(request.options, request.products);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(rules::kTitle, true, this);
    outer->addWidget(page_);
    // The callback is optional, and calling an empty std::function would throw.
    connect(page_->appBar(), &AppBar::backRequested, this, [this] {
        if (deps_.back) deps_.back();
    });

    const ColorTokens& t = currentTokens();
    auto* strip = new QFrame(page_);
    strip->setObjectName(QStringLiteral("labelPreviewStrip"));
    setSurface(strip, Surface::tinted(StatusTone::primary));
    auto* s = new QHBoxLayout(strip);
    s->setContentsMargins(14, 10, 14, 10);
    auto* icon = new IconLabel("label-outline", 22, strip);
    icon->setTone(TextTone::primary);
    const rules::Strip texts = rules::strip(request);
    auto* summary = new QLabel(texts.summary, strip);
    summary->setObjectName(QStringLiteral("labelPreviewSummary"));
    summary->setWordWrap(true);
    QFont bold = summary->font();
    bold.setWeight(QFont::DemiBold);
    summary->setFont(bold);
    auto* paper = new QLabel(texts.paper, strip);
    paper->setObjectName(QStringLiteral("labelPreviewPaper"));
    s->addWidget(icon);
    s->addWidget(summary, 1);
    s->addWidget(paper, 0, Qt::AlignRight | Qt::AlignVCenter);

    scroll_ = new QScrollArea(page_);
    scroll_->setObjectName(QStringLiteral("labelPreviewScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("labelPreviewPages"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(kSideMargin, 12, kSideMargin, 16);
    v->setSpacing(12);
    const int total = document_.pageCount();
    if (total == 0) {
        auto* empty =
            new EmptyState(rules::kNothingToShow, rules::strip(request).summary, "label-outline", nullptr, content);
        empty->setObjectName(QStringLiteral("labelPreviewEmpty"));
        v->addWidget(empty);
    } else {
        // The limit affects only what is drawn on screen. With 25 pages and a limit of 10, ten
        // images are made and the first is announced as "Label page 1 of 25", yet the saved PDF
        // still holds all 25.
        const int shown = std::min(total, rules::previewPageLimit(request.options.paperType));
        const double dpi = renderDpi(request.options.paperType);
        auto* pages = new WrapLayout(12, 12);
        for (int i = 0; i < shown; ++i) {
            images_ << renderPage(document_, i, dpi);
            auto* label = new QLabel(content);
            label->setObjectName(QStringLiteral("labelPreviewPage%1").arg(i + 1));
            label->setAccessibleName(QStringLiteral("Label page %1 of %2").arg(i + 1).arg(total));
            // The one-pixel border on each side is the reason scalePages() adds two pixels to the
            // label's size and takes two from the available width.
            label->setStyleSheet(
                QStringLiteral("QLabel { background: white; border: 1px solid %1; }").arg(cssColor(t.outlineVariant)));
            pageLabels_ << label;
            pages->addWidget(label);
        }
        v->addLayout(pages);
        const QString note = rules::pagesNote(shown, total);
        if (!note.isEmpty()) {
            auto* more = new QLabel(note, content);
            more->setObjectName(QStringLiteral("labelPreviewPagesNote"));
            more->setWordWrap(true);
            v->addWidget(more);
        }
    }
    v->addStretch(1);
    scroll_->setWidget(content);

    auto* buttons = new QWidget(page_);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(kSideMargin, 8, kSideMargin, 12);
    saveButton_ = pageButton(QStringLiteral("Save PDF"), QStringLiteral("labelPreviewSaveButton"), false, buttons);
    printButton_ = pageButton(QStringLiteral("Print"), QStringLiteral("labelPreviewPrintButton"), true, buttons);
    row->addWidget(saveButton_, 1);
    row->addWidget(printButton_, 1);
    // This stops clicks only; the shortcuts below call the same methods directly, so those check
    // for an empty document themselves.
    for (QPushButton* b : {saveButton_, printButton_}) b->setEnabled(total > 0);

    auto* body = new QWidget(page_);
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(kSideMargin, 12, kSideMargin, 0);
    b->addWidget(strip);
    page_->body()->setContentsMargins(0, 0, 0, 0);
    page_->body()->addWidget(body);
    page_->body()->addWidget(scroll_, 1);
    page_->body()->addWidget(buttons);

    connect(printButton_, &QPushButton::clicked, this, &ProductLabelPreviewScreen::print);
    connect(saveButton_, &QPushButton::clicked, this, &ProductLabelPreviewScreen::savePdf);
    auto* printKey = new QShortcut(QKeySequence::Print, this);
    // The shortcut fires only while the focus is in this screen or one of its children, which
    // keeps it from acting for other parts of the window.
    printKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(printKey, &QShortcut::activated, this, &ProductLabelPreviewScreen::print);
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, &ProductLabelPreviewScreen::savePdf);
    scroll_->installEventFilter(this);
    scalePages();
}

void ProductLabelPreviewScreen::print() {
    if (!deps_.printer || document_.pageCount() == 0) return;
    const LabelPreviewRequest request = deps_.request;
    try {
        // The request is captured by value, so the builder does not depend on this screen's
        // members whenever it is run.
        const auto build = [request] { return ProductLabelService().labelDocument(request.options, request.products); };
        // A false result shows no message; a failure is reported only when it arrives as an
        // exception.
        if (deps_.printer->printDocument(fileName_, build)) AppMessenger::showMessage(rules::kPrinted);
    } catch (const std::exception& e) {
        AppMessenger::showMessage(QString::fromUtf8(e.what()), true);
    }
}

void ProductLabelPreviewScreen::savePdf() {
    if (!deps_.chooseSavePath || document_.pageCount() == 0) return;
    const QString path = deps_.chooseSavePath(QStringLiteral("Save Labels"), fileName_);
    // An empty path means the dialog was cancelled, so it ends quietly, before the PDF is
    // generated.
    if (path.isEmpty()) return;
    const QByteArray pdf = document_.toPdf(QStringLiteral("Product labels"));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // open or a short write leaves an existing file as it was. The checks stop at the first
    // failure, and its error text goes into the message.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        return AppMessenger::showMessage(rules::saveFailedMessage(file.errorString()), true);
    AppMessenger::showMessage(rules::savedMessage(deps_.request));
}

bool ProductLabelPreviewScreen::eventFilter(QObject* watched, QEvent* event) {
    // The pages follow the scroll area's own width, known only once the
    // layout has placed it (the screen's resize comes before that).
    if (watched == scroll_ && event->type() == QEvent::Resize) scalePages();
    // The event is only observed: the base class returns false, so the scroll area still handles
    // its own resize.
    return QWidget::eventFilter(watched, event);
}

// Fits each previewed page to the current width. With a scroll area 800 wide and a scroll bar hint
// of 14, 800 - 14 - 32 - 2 leaves 752; the floor of 120 keeps the width usable before layout or in
// a very narrow window.
void ProductLabelPreviewScreen::scalePages() {
    if (images_.isEmpty()) return;
    // The scroll bar's room is always kept, so showing it never changes the zoom.
    const int available =
        std::max(120, scroll_->width() - scroll_->verticalScrollBar()->sizeHint().width() - 2 * kSideMargin - 2);
    const auto& pages = document_.pages();
    // Counts images rather than document pages, since the document can have more pages than are
    // previewed.
    for (int i = 0; i < images_.size(); ++i) {
        const QSizeF pt = pages[static_cast<size_t>(i)].size;
        const double zoom = rules::previewZoom(pt.width(), available);
        // At zoom 1 a point is 4/3 of a pixel (96 / 72), so a page 150 points wide is shown 200
        // pixels wide.
        const QSize shown(static_cast<int>(std::lround(pt.width() * 4.0 / 3.0 * zoom)),
                          static_cast<int>(std::lround(pt.height() * 4.0 / 3.0 * zoom)));
        const qreal ratio = devicePixelRatioF();
        // Scaling starts from the stored image each time, so repeated resizing does not add up
        // blur. On a display with ratio 2, a page shown 200 wide gets 400 real pixels, and setting
        // the ratio on the pixmap brings it back to 200 in layout units.
        QPixmap pixmap =
            QPixmap::fromImage(images_.at(i).scaled(shown * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        pageLabels_.at(i)->setPixmap(pixmap);
        pageLabels_.at(i)->setFixedSize(shown + QSize(2, 2));
    }
}

}  // namespace qpos
