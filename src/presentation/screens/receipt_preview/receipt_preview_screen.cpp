/*
 * Shows a sale's receipt as page images, with notes beside it and actions to print it, print the
 * invoice or kitchen ticket, or export it. The constructor builds the fixed widgets once; after
 * that, each change in the view model runs rebuild(), which fetches the pages and texts and picks
 * the empty or the receipt state. scalePages() and placeActions() depend on the window width, so
 * they also run on every resize, working from the stored pages without asking for new ones. The
 * actions go to the view model with a callback that reports failures to the user.
 */
#include "presentation/screens/receipt_preview/receipt_preview_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "utils/app_theme.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/info_chip.h"
#include "widgets/page_scaffold.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

namespace rules = receipt_preview_rules;

// Milliseconds an error message stays up.
constexpr int kMessageMsecs = 4000;
// Caps both the receipt pages and the row of buttons under them.
constexpr int kMaxPageWidth = 820;
constexpr int kNotesWidth = 280;

AppButton* actionButton(const char* glyph, const QString& tooltip, const QString& name, QWidget* parent) {
    auto* b = new AppButton(AppButton::Role::icon, name, tooltip, glyph, parent);
    b->setFixedSize(42, 42);
    return b;
}

}  // namespace

// The view model in deps must not be null, since it is used at once. rebuild() comes last because
// it touches the labels, notes, buttons and stack created above it.
ReceiptPreviewScreen::ReceiptPreviewScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("receiptPreviewScreen"));
    // As the QObject parent, the screen deletes the view model with itself, so the caller must not
    // delete it or use it after the screen is gone.
    deps_.preview->setParent(this);
    // The pages' outline is the theme's.
    onThemeChanged(this, [this](bool) { scalePages(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(QStringLiteral("Receipt Preview"), true, this);
    outer->addWidget(page_);
    // The callback is optional; without it, the back arrow does nothing.
    connect(page_->appBar(), &AppBar::backRequested, this, [this] {
        if (deps_.backToDashboard) deps_.backToDashboard();
    });

    printAction_ =
        actionButton("printer", QStringLiteral("Print Receipt"), QStringLiteral("receiptPreviewPrintAction"), page_);
    invoiceAction_ = actionButton("file-document", QStringLiteral("Preview Sales Invoice"),
                                  QStringLiteral("receiptPreviewInvoiceAction"), page_);
    kotAction_ = actionButton("receipt", QStringLiteral("Print KOT"), QStringLiteral("receiptPreviewKotAction"), page_);
    exportAction_ =
        actionButton("file-pdf-box", QStringLiteral("Export PDF"), QStringLiteral("receiptPreviewExportAction"), page_);
    for (QPushButton* b : {printAction_, invoiceAction_, kotAction_, exportAction_})
        page_->appBar()->actions()->addWidget(b);

    // Holds two alternatives, the empty state and the scrolling receipt; rebuild() switches
    // between them.
    states_ = new QStackedWidget(page_);
    empty_ = new EmptyState(QStringLiteral("No receipt selected"),
                            QStringLiteral("Complete or open a transaction to preview the receipt."), "receipt",
                            nullptr, states_);
    empty_->setObjectName(QStringLiteral("receiptPreviewEmpty"));
    states_->addWidget(empty_);

    scroll_ = new QScrollArea(states_);
    scroll_->setObjectName(QStringLiteral("receiptPreviewScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("receiptPreviewContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 24);
    v->setSpacing(14);

    chip_ = new InfoChip(QString(), content);
    chip_->setObjectName(QStringLiteral("receiptPreviewChip"));
    v->addWidget(chip_, 0, Qt::AlignHCenter);

    auto* receiptRow = new QHBoxLayout;
    receiptRow->setSpacing(16);
    // This stretch and its twin after the notes centre the pages and notes as one group; when the
    // notes are hidden, the pages are centred alone.
    receiptRow->addStretch(1);
    // Starts empty; rebuild() adds one label per receipt page.
    pagesLayout_ = new QVBoxLayout;
    pagesLayout_->setSpacing(12);
    receiptRow->addLayout(pagesLayout_);

    auto* notesBody = new QWidget(content);
    auto* nl = new QVBoxLayout(notesBody);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->setSpacing(10);
    logoNotice_ = new QLabel(notesBody);
    logoNotice_->setObjectName(QStringLiteral("receiptPreviewLogoNotice"));
    logoNotice_->setWordWrap(true);
    setTextStyle(logoNotice_, TextStyle::bodyMedium, 600, TextTone::error);
    nl->addWidget(logoNotice_);
    // The name and amount share one widget so that rebuild() can hide both with a single call.
    markupRow_ = new QWidget(notesBody);
    auto* mr = new QHBoxLayout(markupRow_);
    mr->setContentsMargins(0, 0, 0, 0);
    auto* markupName = new QLabel(QStringLiteral("Partner Markup"), markupRow_);
    setTextStyle(markupName, TextStyle::bodyMedium, 400, TextTone::muted);
    markup_ = new QLabel(markupRow_);
    markup_->setObjectName(QStringLiteral("receiptPreviewPartnerMarkup"));
    setTextStyle(markup_, TextStyle::bodyMedium, 700);
    mr->addWidget(markupName);
    mr->addStretch(1);
    mr->addWidget(markup_);
    nl->addWidget(markupRow_);
    auto* notesCard = new SectionCard(QStringLiteral("Receipt Notes"), notesBody, nullptr, true, false, content);
    notesCard->setTitleIcon("information-outline");
    notes_ = notesCard;
    notes_->setObjectName(QStringLiteral("receiptPreviewNotes"));
    notes_->setFixedWidth(kNotesWidth);
    receiptRow->addWidget(notes_, 0, Qt::AlignTop);
    receiptRow->addStretch(1);
    v->addLayout(receiptRow);

    // One container for the four wide buttons, so placeActions() can show or hide them together.
    buttons_ = new QWidget(content);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    printButton_ = new AppButton(AppButton::Role::filled, QStringLiteral("receiptPreviewPrintButton"),
                                 QStringLiteral("Print Receipt"), nullptr, buttons_);
    invoiceButton_ = new AppButton(AppButton::Role::outlined, QStringLiteral("receiptPreviewInvoiceButton"),
                                   QStringLiteral("Preview Sales Invoice"), nullptr, buttons_);
    kotButton_ = new AppButton(AppButton::Role::outlined, QStringLiteral("receiptPreviewKotButton"),
                               QStringLiteral("Print KOT"), nullptr, buttons_);
    exportButton_ = new AppButton(AppButton::Role::outlined, QStringLiteral("receiptPreviewExportButton"),
                                  QStringLiteral("Export PDF"), nullptr, buttons_);
    for (QPushButton* b : {printButton_, invoiceButton_, kotButton_, exportButton_}) row->addWidget(b, 1);
    buttons_->setMaximumWidth(kMaxPageWidth);
    v->addWidget(buttons_, 0, Qt::AlignHCenter);
    auto* back = new AppButton(AppButton::Role::outlined, QStringLiteral("receiptPreviewBackButton"),
                               QStringLiteral("Back to Dashboard"), nullptr, content);
    back->setMinimumWidth(260);
    v->addWidget(back, 0, Qt::AlignHCenter);
    v->addStretch(1);
    scroll_->setWidget(content);
    states_->addWidget(scroll_);
    page_->body()->setContentsMargins(0, 0, 0, 0);
    page_->body()->addWidget(states_, 1);

    // Each action has an icon in the app bar and a wide button under the receipt. Both lead to the
    // same method, so it doesn't matter which set is showing.
    connect(printAction_, &QAbstractButton::clicked, this, &ReceiptPreviewScreen::printReceipt);
    connect(printButton_, &QPushButton::clicked, this, &ReceiptPreviewScreen::printReceipt);
    connect(invoiceAction_, &QAbstractButton::clicked, this, &ReceiptPreviewScreen::previewSalesInvoice);
    connect(invoiceButton_, &QPushButton::clicked, this, &ReceiptPreviewScreen::previewSalesInvoice);
    connect(kotAction_, &QAbstractButton::clicked, this, &ReceiptPreviewScreen::printKot);
    connect(kotButton_, &QPushButton::clicked, this, &ReceiptPreviewScreen::printKot);
    connect(exportAction_, &QAbstractButton::clicked, this, &ReceiptPreviewScreen::exportPdf);
    connect(exportButton_, &QPushButton::clicked, this, &ReceiptPreviewScreen::exportPdf);
    connect(back, &QPushButton::clicked, this, [this] {
        if (deps_.backToDashboard) deps_.backToDashboard();
    });
    connect(deps_.preview, &ReceiptPreviewViewModel::changed, this, &ReceiptPreviewScreen::rebuild);
    auto* printKey = new QShortcut(QKeySequence::Print, this);
    // Limits the key to times when focus is in this screen or one of its children, so it doesn't
    // print from elsewhere in the window.
    printKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(printKey, &QShortcut::activated, this, [this] {
        // The shortcut stays active while the empty state is shown and the buttons are hidden, so
        // it has to check for a sale itself.
        if (deps_.preview->sale()) printReceipt();
    });
    // Shows whatever the view model already holds, as a change made before the connection above
    // would have gone unseen.
    rebuild();
}

// Safe to repeat: it brings the existing widgets in line with the view model instead of recreating
// them.
void ReceiptPreviewScreen::rebuild() {
    const ReceiptPreviewViewModel& vm = *deps_.preview;
    if (!vm.sale()) {
        states_->setCurrentWidget(empty_);
        // With no pages, scalePages() has nothing to do on later resizes. The old labels stay, out
        // of sight behind the empty state, and are reused for the next sale.
        pages_.clear();
        placeActions();
        return;
    }
    QString chip = rules::chipText(vm.settings());
    if (vm.nextPrintIsReprint()) chip += QStringLiteral("  ·  Reprint");
    chip_->setText(chip);
    // Labels are matched to pages by count. Going from 3 pages to 1 deletes the last two labels;
    // going from 1 to 2 keeps the first and adds one.
    pages_ = vm.previewPages();
    while (pageLabels_.size() > pages_.size()) delete pageLabels_.takeLast();
    while (pageLabels_.size() < pages_.size()) {
        auto* label = new QLabel(scroll_->widget());
        // The size is read before the label is appended, so names count from 1: the first is
        // receiptPreviewPage1.
        label->setObjectName(QStringLiteral("receiptPreviewPage%1").arg(pageLabels_.size() + 1));
        label->setAlignment(Qt::AlignCenter);
        label->setAccessibleName(QStringLiteral("Receipt"));
        pagesLayout_->addWidget(label, 0, Qt::AlignHCenter);
        pageLabels_ << label;
    }
    const QString logo = vm.logoNotice();
    const QString markup = vm.partnerMarkupText();
    logoNotice_->setText(logo);
    logoNotice_->setVisible(!logo.isEmpty());
    markup_->setText(markup);
    markupRow_->setVisible(!markup.isEmpty());
    // The card goes away when it would have neither a logo notice nor a markup to show. This must
    // be settled before scalePages(), which sets aside width for the card when it is showing.
    notes_->setVisible(!logo.isEmpty() || !markup.isEmpty());
    states_->setCurrentWidget(scroll_);
    scalePages();
    placeActions();
}

// Fits each page to the window and frames it. The outline colour is painted into the pixmap, so a
// theme change has to come through here too. The notes are tested with isHidden(), which reflects
// their own setting even before the screen is shown, when isVisible() would still be false.
void ReceiptPreviewScreen::scalePages() {
    // The page's own width, less the content margins and the scroll bar.
    const int beside = !notes_->isHidden() ? kNotesWidth + 16 : 0;
    // The 32 is the content's two side margins of 16. At a width of 700 with notes, 700 - 32 - 18
    // - 296 leaves 354; at 1200 the result is 854, capped to 820. A very narrow window still gets
    // 120.
    const int available = std::max(120, std::min(kMaxPageWidth, width() - 32 - 18 - beside));
    // Checking both sizes matters after a sale is cleared, when labels can outnumber pages.
    for (int i = 0; i < pages_.size() && i < pageLabels_.size(); ++i) {
        const QImage& image = pages_.at(i);
        // Roll paper shows at its natural size when it fits; A4 narrows to the window.
        const int w = std::min(available, image.width());
        // Pages shrink but are not enlarged, and keep their proportions: a 600 by 900 image with
        // 354 available becomes 354 by 531. Scaling starts from the stored full-size image, so
        // repeated resizing doesn't add blur.
        const QImage shown = image.width() == w ? image : image.scaledToWidth(w, Qt::SmoothTransformation);
        // The page is drawn on its paper (white in both themes); a one-pixel
        // outline of the theme keeps it apart from a light page.
        QPixmap framed(shown.size() + QSize(2, 2));
        // The pixmap is two pixels larger each way and the page is drawn at (1, 1), so this fill
        // stays visible as a one-pixel edge on all four sides.
        framed.fill(currentTokens().outlineVariant);
        {
            // The inner block ends the painter before the pixmap is handed to the label.
            QPainter p(&framed);
            p.drawImage(1, 1, shown);
        }
        pageLabels_.at(i)->setPixmap(framed);
        // Fixes the label to the framed size so the layout can't stretch or squeeze it.
        pageLabels_.at(i)->setFixedSize(framed.size());
    }
}

// Decides where the actions appear: in the app bar, or under the receipt when the width rule says
// so, but not in both. Without a sale neither set is shown.
void ReceiptPreviewScreen::placeActions() {
    const bool hasSale = deps_.preview->sale().has_value();
    const bool kot = rules::offersKitchenTicket(deps_.preview->settings());
    const bool under = rules::actionsUnderReceipt(width());
    printAction_->setVisible(hasSale && !under);
    invoiceAction_->setVisible(hasSale && !under);
    kotAction_->setVisible(hasSale && !under && kot);
    // Exporting needs a way to choose the file, so both export buttons are hidden when no chooser
    // was supplied.
    const bool canExport = static_cast<bool>(deps_.chooseSavePath);
    exportAction_->setVisible(hasSale && !under && canExport);
    buttons_->setVisible(hasSale && under);
    // No sale check is needed for these two: while buttons_ is hidden, its children are hidden
    // with it.
    kotButton_->setVisible(kot);
    exportButton_->setVisible(canExport);
}

void ReceiptPreviewScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeActions();
    scalePages();
}

// Success is silent, and so is a failure without a message; anything else appears as an error.
void ReceiptPreviewScreen::report(const PrintOutcome& outcome) {
    if (outcome.printed() || outcome.message.isEmpty()) return;
    AppMessenger::showSnackBar(outcome.message, SnackBarStyle::Error, kMessageMsecs);
}

// The callback may run after the screen is destroyed. QPointer turns null at that point, so a late
// result is dropped instead of reaching a dead object.
std::function<void(const PrintOutcome&)> ReceiptPreviewScreen::reporter() {
    QPointer<ReceiptPreviewScreen> self(this);
    return [self](const PrintOutcome& out) {
        if (self) self->report(out);
    };
}

void ReceiptPreviewScreen::printReceipt() { deps_.preview->printReceipt(reporter()); }

void ReceiptPreviewScreen::previewSalesInvoice() { deps_.preview->printInvoice(reporter()); }

void ReceiptPreviewScreen::printKot() { deps_.preview->printKitchenTicket(reporter()); }

// Does nothing without a chooser or a sale.
void ReceiptPreviewScreen::exportPdf() {
    if (!deps_.chooseSavePath || !deps_.preview->sale()) return;
    QPointer<ReceiptPreviewScreen> self(this);
    const QString path = deps_.chooseSavePath(deps_.preview->exportFileName());
    // The screen may be destroyed while the chooser is open, so self is tested before any member
    // is used again. A blank path counts as cancelling; the trimming is just for this test, and
    // the path is passed on as chosen.
    if (!self || path.trimmed().isEmpty()) return;
    deps_.preview->exportReceipt(path, reporter());
}

}  // namespace qpos
