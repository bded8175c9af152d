/*
 * Lets the cashier pick variants and add-ons for one product and hands back the variant name with
 * the add-on total. open wraps the dialog in a keyboard scope and a modal panel and turns the
 * panel's end into a call of done. choice_ holds the selection and its rules; the cards only
 * display it. A tap goes to choice_, and if that reports a change, refresh recomputes the prices,
 * the notice, the Add button and the look of the cards, so the widgets keep no selection state of
 * their own.
 */
#include "presentation/screens/pos/variant_selection_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "presentation/screens/pos/pos_dialog_parts.h"
#include "utils/app_formatters.h"
#include "utils/app_theme.h"
#include "viewmodels/pos_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/icons.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/product_image.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"

namespace qpos {

// Builds the whole dialog once for the given screen size; later changes only restyle and refill
// these widgets. basePrice_ is read here and stays fixed while the dialog is open.
VariantSelectionDialog::VariantSelectionDialog(const Product& product, const PosViewModel& pos,
                                               SettingsViewModel* settings, QSize screenSize, QWidget* parent)
    : QWidget(parent),
      choice_(product),
      basePrice_(pos.currentPriceForProduct(product)),
      pos_(pos),
      frame_(variantDialogFrame(screenSize.width(), screenSize.height())) {
    setObjectName(QStringLiteral("variantSelectionDialog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    // Header: title, subtitle, close.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        pos_ui::text(QStringLiteral("Select Variant / Add-ons"), TextStyle::titleLarge, 800, false, this));
    titles->addWidget(
        pos_ui::text(QStringLiteral("Choose options for this product"), TextStyle::bodyMedium, 400, true, this));
    header->addLayout(titles, 1);
    auto* close = new AppButton(AppButton::Role::icon, QStringLiteral("variantDialogClose"), QStringLiteral("Close"),
                                "close", this);
    connect(close, &QToolButton::clicked, this, &VariantSelectionDialog::cancelled);
    header->addWidget(close, 0, Qt::AlignTop);
    v->addLayout(header);

    // Price summary.
    auto* summary = new QFrame(this);
    summary->setObjectName(QStringLiteral("variantPriceSummary"));
    setSurface(summary, Surface::tinted(StatusTone::primary));
    auto* sv = new QVBoxLayout(summary);
    sv->setContentsMargins(14, frame_.narrow ? 10 : 12, 14, frame_.narrow ? 10 : 12);
    sv->setSpacing(4);
    QLabel* name = nullptr;
    sv->addWidget(pos_ui::amountRow(QStringLiteral("Base"), name, base_, false, summary));
    sv->addWidget(pos_ui::amountRow(QStringLiteral("Add-ons"), name, addOns_, false, summary));
    auto* divider = new QFrame(summary);
    setDivider(divider, Qt::Horizontal);
    sv->addWidget(divider);
    sv->addWidget(pos_ui::amountRow(QStringLiteral("Total"), name, total_, true, summary));
    base_->setObjectName(QStringLiteral("variantBasePrice"));
    addOns_->setObjectName(QStringLiteral("variantAddOnTotal"));
    total_->setObjectName(QStringLiteral("variantTotal"));
    v->addWidget(summary);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("variantRequiredNotice"));
    notice_->setWordWrap(true);
    notice_->setContentsMargins(Spacing::md, Spacing::sm, Spacing::md, Spacing::sm);
    // Room for two lines of text and 18 pixels more: a line spacing of 20 gives 58. A long list of
    // missing groups cannot push the option cards down further.
    notice_->setMaximumHeight(notice_->fontMetrics().lineSpacing() * 2 + 18);
    v->addWidget(notice_);

    // The groups, scrolling when they do not fit.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("variantGroupsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(12);
    const int groupWidth = frame_.width - 40;
    // The column count is settled here from the frame width, for all groups alike, and does not
    // follow a later resize.
    const int columns = variantCardColumns(frame_.narrow, groupWidth);
    if (choice_.groups().isEmpty())
        bv->addWidget(pos_ui::text(QStringLiteral("No variants configured."), TextStyle::bodyMedium, 500, true, body));
    for (const VariantGroup& group : choice_.groups()) bv->addWidget(buildGroup(group, columns, body));
    bv->addStretch(1);
    scroll->setWidget(body);
    // The stretch gives the spare height to the groups, so the price summary above and the buttons
    // below stay in view while they scroll.
    v->addWidget(scroll, 1);

    // Footer: Cancel and "Add <total>".
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("variantDialogFooter"));
    setSurface(footer, Surface::bar);
    auto* fh = new QHBoxLayout(footer);
    fh->setContentsMargins(0, 10, 0, 0);
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("variantDialogCancel"), QStringLiteral("Cancel"),
                                 nullptr, footer);
    KeyboardActionScope::bindLabel(cancel, settings, QStringLiteral("Cancel"), QStringLiteral("Esc"));
    connect(cancel, &QPushButton::clicked, this, &VariantSelectionDialog::cancelled);
    add_ = new AppButton(AppButton::Role::filled, QStringLiteral("variantDialogAdd"), QString(), nullptr, footer);
    add_->setMinimumHeight(frame_.addButtonMinHeight);
    connect(add_, &QPushButton::clicked, this, &VariantSelectionDialog::confirm);
    fh->addWidget(cancel);
    fh->addWidget(add_, 1);
    v->addWidget(footer);
    // Comes last because it writes to the amounts, the notice, the Add button and the cards, which
    // must all exist by then.
    refresh();
}

// Builds the cards of one group and files each card, its icon and its name label by option text,
// so that styleCard can find them. The key leaves the group out, so option texts need to be unique
// across the groups of a product. Colours and weights are left to refresh.
QWidget* VariantSelectionDialog::buildGroup(const VariantGroup& group, int columns, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("variantGroup_") + group.name);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(7);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* name = pos_ui::text(group.name, TextStyle::titleSmall, 800, false, box);
    name->setWordWrap(false);
    head->addWidget(name);
    head->addWidget(statusPill(group.required ? QStringLiteral("Required") : QStringLiteral("Optional"),
                               group.required ? StatusTone::error : StatusTone::success, box, PillSize::small));
    head->addWidget(statusPill(group.productComponent ? QStringLiteral("Product")
                               : group.multipleChoice ? QStringLiteral("Multiple")
                                                      : QStringLiteral("Single"),
                               StatusTone::primary, box, PillSize::small));
    head->addStretch(1);
    v->addLayout(head);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(frame_.cardGap);
    grid->setVerticalSpacing(frame_.cardGap);
    const int imageSide = frame_.narrow ? 42 : 46;
    for (int i = 0; i < group.options.size(); ++i) {
        const QString option = group.options.at(i);
        const VariantOptionView view = choice_.option(option);
        auto* card = new QPushButton(box);
        card->setObjectName(QStringLiteral("variantOption_") + option);
        card->setAutoDefault(false);
        // A row of a list in shape (left-aligned, at least 64 high), its look the surface styleCard sets.
        setRowButton(card, RowButton::result);
        card->setCursor(view.available ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(10, 8, 10, 8);
        h->setSpacing(10);
        auto* image = new ProductImage(view.imagePath, imageSide, 12, card);
        image->setFixedSize(imageSide, imageSide);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(image);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* optionName = pos_ui::text(option, TextStyle::bodyMedium, 600, false, card);
        optionName->setMaximumHeight(optionName->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(optionName);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* price = pos_ui::text(QStringLiteral("+ ") + AppFormatters::currency(view.addOnPrice),
                                   TextStyle::bodySmall, 600, true, card);
        price->setWordWrap(false);
        line->addWidget(price);
        if (view.stockTracked)
            line->addWidget(statusPill(variantStockBadgeText(view.stock, view.available),
                                       view.available ? StatusTone::neutral : StatusTone::error, card,
                                       PillSize::small));
        line->addStretch(1);
        texts->addLayout(line);
        h->addLayout(texts, 1);
        auto* status = new IconLabel("plus", 20, card);
        status->setFixedSize(24, 24);
        h->addWidget(status);
        // Has to follow the creation of the labels, as findChildren sees only those already there.
        // Mouse events over them then go to the card.
        for (QLabel* l : card->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        cards_.insert(option, card);
        cardStatus_.insert(option, status);
        cardNames_.insert(option, optionName);
        // Decided once, from the availability read when the card is built: styleCard later changes
        // the look but not whether the card can be clicked.
        if (view.available)
            connect(card, &QPushButton::clicked, this, [this, option] { tapOption(option); });
        else
            card->setEnabled(false);
        // Fills row by row: with 2 columns, index 3 (the fourth option) lands in row 1, column 1.
        // columns must be at least 1.
        grid->addWidget(card, i / columns, i % columns);
    }
    // Equal stretch keeps the columns equally wide even when some are empty: a single option in a
    // two-column grid takes about half the width, not all of it.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    v->addLayout(grid);
    return box;
}

// Reads the option's state afresh and applies it. Selected is tested before available, so a chosen
// card keeps the chosen surface whatever its stock.
void VariantSelectionDialog::styleCard(QPushButton* card, const QString& option) {
    const VariantOptionView view = choice_.option(option);
    // Chosen: marked in the primary colour; an option that cannot be chosen
    // shows only its outline.
    setSurface(card, view.selected    ? Surface::marked(StatusTone::primary)
                     : view.available ? Surface::card
                                      : Surface::outlined);
    if (IconLabel* status = cardStatus_.value(option)) {
        status->setVisible(!view.selected);
        status->setIcon(view.available ? "plus" : "block-helper");
        setTextTone(status, view.available ? TextTone::accent : TextTone::error);
    }
    if (QLabel* n = cardNames_.value(option))
        setTextStyle(n, TextStyle::bodyMedium, view.selected ? 800 : 600,
                     view.available ? TextTone::onSurface : TextTone::muted);
}

void VariantSelectionDialog::tapOption(const QString& option) {
    // Redraws only when choice_ reports true for the tap; the rules of single and multiple choice
    // are applied there, not here.
    if (choice_.tap(option)) refresh();
}

QString VariantSelectionDialog::noticeText() const { return notice_->text(); }

void VariantSelectionDialog::refresh() {
    const double addOns = choice_.addOnTotal();
    // The total comes from the view model, with the add-ons passed in, and is not basePrice_ plus
    // addOns, so the pricing rules stay in one place.
    const double total = pos_.currentPriceForProduct(choice_.product(), addOns);
    base_->setText(AppFormatters::currency(basePrice_));
    addOns_->setText(AppFormatters::currency(addOns));
    total_->setText(AppFormatters::currency(total));
    // One list drives the notice text, its tone and the Add button. While one required group is
    // unanswered, the notice takes the error tone and Add is disabled; the tap that empties the
    // list reverses both.
    const QStringList missing = choice_.missingGroups();
    const StatusTone tone = missing.isEmpty() ? StatusTone::success : StatusTone::error;
    notice_->setText(requiredOptionsNotice(missing));
    setSurface(notice_, Surface::tinted(tone));
    setTextStyle(notice_, TextStyle::bodyMedium, 700, textTone(tone));
    pos_ui::setButtonText(add_, QStringLiteral("Add ") + AppFormatters::currency(total));
    add_->setEnabled(missing.isEmpty());
    for (auto it = cards_.begin(); it != cards_.end(); ++it) styleCard(it.value(), it.key());
}

void VariantSelectionDialog::confirm() {
    // Checked again here, so that a call that does not come through the enabled button cannot
    // confirm an incomplete choice.
    if (!choice_.canConfirm()) return;
    // Carries the add-on amount, not the full price: base 10.00 with add-ons of 2.50 emits 2.50.
    emit confirmed(VariantSelection{choice_.variantName(), choice_.addOnTotal()});
}

// Shows the dialog and returns its panel without waiting for an answer; done is called when the
// panel finishes, with the selection or, after a cancel, nullopt.
ModalPanel* VariantSelectionDialog::open(QWidget* host, const Product& product, const PosViewModel& pos,
                                         SettingsViewModel* settings,
                                         std::function<void(std::optional<VariantSelection>)> done) {
    // Without a host the layout is worked out for a 1366 by 768 window.
    const QSize screen = host && host->window() ? host->window()->size() : QSize(1366, 768);
    auto* dialog = new VariantSelectionDialog(product, pos, settings, screen);
    const VariantDialogFrame frame = variantDialogFrame(screen.width(), screen.height());
    dialog->setMaximumHeight(frame.maxHeight - 40);
    // The keyboard scope is the panel's content, so its handler is made before the panel exists.
    // The shared pointer lets it reach the panel assigned further down, and the QPointer in it
    // turns null once the panel is deleted.
    auto guard = std::make_shared<QPointer<ModalPanel>>();
    auto result = std::make_shared<std::optional<VariantSelection>>();
    auto* scope = new KeyboardActionScope(dialog, settings, {}, [guard] {
        if (*guard) (*guard)->reject();
    });
    *guard = pos_ui::openPanel(host, scope, QStringLiteral("variantSelectionPanel"), frame.width - 36);
    QObject::connect(dialog, &VariantSelectionDialog::cancelled, *guard, [guard] {
        if (*guard) (*guard)->reject();
    });
    // result is stored before accept, because the finished handler reads it.
    QObject::connect(dialog, &VariantSelectionDialog::confirmed, *guard, [guard, result](const VariantSelection& s) {
        *result = s;
        if (*guard) (*guard)->accept();
    });
    QObject::connect(*guard, &ModalPanel::finished, *guard, [result, done](int code) {
        if (done) done(code == ModalPanel::Accepted ? *result : std::nullopt);
    });
    return *guard;
}

}  // namespace qpos
