/*
 * Draws the product catalogue as cards or rows and starts the work done on it: editing, deleting,
 * label printing, markup, CSV import and export. Data flows one way: the view model's filtered
 * products pass through the quick filter into filtered_, are cut to the item limit and go into the
 * list model, from which the delegate paints them. Changes of filter, limit, view mode, selection
 * or width end in rebuild(), which refreshes the widgets from the stored state. The delegate holds
 * a pointer to the screen's set of selected ids, and its tick and menu rectangles serve both
 * painting and click tests. Navigation, questions, file choices, settings and the date come
 * through hooks, while reading and saving products goes through the view model.
 */
#include "presentation/screens/products/product_list_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/products/product_catalog_dialogs.h"
#include "repositories/permission_checker.h"
#include "repositories/product_repository.h"
#include "services/product_csv_service.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/log_categories.h"
#include "utils/shown_text.h"
#include "viewmodels/product_import_job.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/chip_row.h"
#include "widgets/item_limit_dropdown.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/product_image.h"
#include "widgets/revision_visibility.h"
#include "widgets/search_field.h"
#include "widgets/status_pill.h"
#include "widgets/wrap_layout.h"
#include "widgets/text_style.h"

namespace qpos {

namespace rules = product_list_rules;

namespace {

// Free space to the right of and below a card inside its grid cell. paint(), menuRect() and
// relayoutView() use the same value, so the drawn card, its click area and the card height stay in
// step.
constexpr int kGap = 12;

// Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

}  // namespace

// ---- model -------------------------------------------------------------------------

void ProductListModel::setProducts(QList<Product> products) {
    // The swap has to stand between the two reset calls: they make the view drop its old indexes
    // and ask for the row count again. Qt's own selection would not survive this, which is why
    // ticks are kept as ids outside the model.
    beginResetModel();
    products_ = std::move(products);
    endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children, so it answers 0.
int ProductListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(products_.size()); }

// Serves the name for display and accessibility and the id under UserRole. The delegate does not
// go through these roles; it takes the whole product from at().
QVariant ProductListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= products_.size()) return {};
    const Product& p = products_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return p.name;
    if (role == Qt::UserRole) return p.id;
    return {};
}

// ---- delegate ----------------------------------------------------------------------

ProductItemDelegate::ProductItemDelegate(const QSet<QString>* selection, QObject* parent)
    : QStyledItemDelegate(parent), selection_(selection) {}

// Just stores the values. The view does not notice the change, so the caller has to lay the items
// out and repaint afterwards, as relayoutView() does.
void ProductItemDelegate::setMode(rules::ViewMode mode, bool fullRow, bool wholesale, QSize cardSize) {
    mode_ = mode;
    fullRow_ = fullRow;
    wholesale_ = wholesale;
    cardSize_ = cardSize;
}

// The size depends on the mode and never on the row, which the view's uniform item sizes rely on.
// A narrow row is taller than a full one because it can carry a stock badge under its stock line.
QSize ProductItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    if (mode_ == rules::ViewMode::grid) return cardSize_;
    return {option.rect.width(), fullRow_ ? 84 : 96};
}

// Takes the whole item rectangle, not the inset card. paint() draws the box here and itemClicked()
// tests the click here, so moving it in one place moves both. In a row, 11 is half of the 22 pixel
// box, which centres it.
QRect ProductItemDelegate::tickRect(const QRect& item) const {
    if (mode_ == rules::ViewMode::grid) return {item.left() + 10, item.top() + 10, 22, 22};
    return {item.left() + 10, item.center().y() - 11, 22, 22};
}

QRect ProductItemDelegate::menuRect(const QRect& item) const {
    if (mode_ == rules::ViewMode::grid) {
        // Repeats the image height worked out in paint(): the item width less the card's insets (1
        // and kGap) and 8 of padding on both sides, at 16:9. An item 253 wide gives 253 - 13 - 16
        // = 224, so 126. The 9 below is 1 of inset plus 8 of padding, which puts the menu 6 under
        // the image. Change this together with paint().
        const int imageH = (item.width() - 1 - kGap - 2 * 8) * 9 / 16;
        return {item.right() - kGap - 36, item.top() + 9 + imageH + 6, 28, 28};
    }
    return {item.right() - 40, item.center().y() - 14, 28, 28};
}

void ProductItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The unchecked cast requires the view to be fed directly by a ProductListModel. With a proxy
    // model in between, index.model() would be another type and this would be undefined behaviour.
    const auto* model = static_cast<const ProductListModel*>(index.model());
    const Product& p = model->at(index.row());
    const bool dark = isDark(option.palette);
    // Read from the screen's live set at paint time, so a changed tick needs a repaint and no
    // model update.
    const bool selected = selection_->contains(p.id);
    const ColorTokens& tokens = AppTheme::tokens(dark);
    const QColor blue = tokens.primary;
    const QColor text = option.palette.color(QPalette::Text);
    QColor muted = text;
    muted.setAlphaF(0.62f);
    QColor surface = option.palette.color(QPalette::Base);
    QColor border = tokens.outlineVariant;
    QColor fill = surface;
    if (selected) {
        fill = blue;
        // The tint is translucent, which is why the opaque surface is painted first and this laid
        // over it.
        fill.setAlphaF(mode_ == rules::ViewMode::grid ? 0.10f : (dark ? 0.18f : 0.08f));
        border = blue;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The view's own spacing is 0, so the gaps between items come from these insets. In the grid 1
    // pixel is left for the border and kGap stays free at the right and bottom; a row keeps 2
    // around it and 5 below.
    const QRect r =
        mode_ == rules::ViewMode::grid ? option.rect.adjusted(1, 1, -kGap, -kGap) : option.rect.adjusted(2, 2, -2, -5);
    const int radius = mode_ == rules::ViewMode::grid ? 14 : (fullRow_ ? 16 : 14);
    painter->setPen(border);
    painter->setBrush(surface);
    painter->drawRoundedRect(r, radius, radius);
    if (selected) {
        painter->setBrush(fill);
        painter->drawRoundedRect(r, radius, radius);
    }

    auto drawImage = [&](const QRect& box, int corner) {
        QPainterPath clip;
        clip.addRoundedRect(box, corner, corner);
        // The clip gives the image its rounded corners. Without the save and restore around it,
        // the clip and the placeholder's font would stay in force for the tick, menu and text
        // drawn afterwards.
        painter->save();
        painter->setClipPath(clip);
        // Asked for on each paint. Until the image is ready the first letter of the name stands in
        // for it, and the loader's finished signal, connected in the constructor, repaints the
        // viewport.
        const auto look = ProductImageLoader::instance()->request(p.imagePath.value_or(QString()));
        if (look.status == ProductImageLoader::Status::ready && !look.image.isNull()) {
            // Scales until the box is covered, then cuts out the middle, so the picture is cropped
            // but not stretched. A 400x400 image in a 224x126 box becomes 224x224, and the source
            // rectangle starts at y = (224 - 126) / 2 = 49.
            const QImage scaled =
                look.image.scaled(box.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter->drawImage(box, scaled,
                               QRect((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2,
                                     box.width(), box.height()));
        } else {
            QColor placeholder = text;
            placeholder.setAlphaF(0.07f);
            painter->fillRect(box, placeholder);
            painter->setPen(muted);
            QFont f = painter->font();
            f = scaledFont(f, 1.6);
            painter->setFont(f);
            painter->drawText(box, Qt::AlignCenter, p.name.left(1).toUpper());
        }
        painter->restore();
    };
    auto drawTick = [&](const QRect& box) {
        painter->setPen(selected ? blue : muted);
        painter->setBrush(selected ? blue : surface);
        painter->drawRoundedRect(box, 5, 5);
        if (selected) {
            painter->setPen(QPen(tokens.onPrimary, 2.2));
            painter->drawPolyline(QPolygonF{QPointF(box.left() + 5, box.center().y()),
                                            QPointF(box.left() + 9, box.bottom() - 6),
                                            QPointF(box.right() - 4, box.top() + 6)});
        }
    };
    auto drawMenu = [&](const QRect& box) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(muted);
        // Three dots at -6, 0 and +6 from the middle of the box.
        for (int i = -1; i <= 1; ++i) painter->drawEllipse(QPointF(box.center().x(), box.center().y() + i * 6), 2, 2);
    };
    // Draws one pill at the left of area and moves area's left edge past it, so successive calls
    // line up from left to right. An invalid dot colour means no dot.
    auto chip = [&](QRect& area, const QString& label, const QColor& dot) {
        QFont f = option.font;
        f = scaledFont(f, 0.85);
        painter->setFont(f);
        // The extra width is padding, plus room for the dot when there is one. A 50 pixel label
        // gives a pill of 66, whose text starts at 8 and has 66 - 1 - 8 - 4 = 53 to use, so it is
        // not elided unless area is narrower than the pill wants to be.
        const int w = QFontMetrics(f).horizontalAdvance(label) + (dot.isValid() ? 26 : 16);
        const QRect c(area.left(), area.top(), qMin(w, area.width()), 22);
        QColor bg = text;
        bg.setAlphaF(0.07f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(bg);
        painter->drawRoundedRect(c, 11, 11);
        int x = c.left() + 8;
        if (dot.isValid()) {
            painter->setBrush(dot);
            painter->drawEllipse(QPointF(x + 3, c.center().y() + 0.5), 3.5, 3.5);
            x += 12;
        }
        painter->setPen(text);
        painter->drawText(QRect(x, c.top(), c.right() - x - 4, c.height()), Qt::AlignVCenter,
                          QFontMetrics(f).elidedText(label, Qt::ElideRight, c.right() - x - 4));
        area.setLeft(c.right() + 6);
    };

    QFont bold = option.font;
    bold.setBold(true);
    const QFont small = scaledFont(option.font, 0.88);
    if (mode_ == rules::ViewMode::grid) {
        const QRect inner = r.adjusted(8, 8, -8, -8);
        // The 16:9 height is also worked out in menuRect() and allowed for in relayoutView(), so a
        // new ratio has to go into all three.
        const QRect image(inner.left(), inner.top(), inner.width(), inner.width() * 9 / 16);
        drawImage(image, 12);
        // Drawn after the image because the box lies over its top left corner.
        drawTick(tickRect(option.rect));
        int y = image.bottom() + 8;
        drawMenu(menuRect(option.rect));
        painter->setFont(bold);
        painter->setPen(text);
        // 34 pixels are kept free at the right for the menu dots, which share this line. The title
        // may wrap within its 40 pixels of height.
        const QRect titleRect(inner.left(), y, inner.width() - 34, 40);
        painter->drawText(titleRect, Qt::TextWordWrap | Qt::AlignTop, p.name);
        y += 42;
        painter->setFont(small);
        painter->setPen(muted);
        painter->drawText(QRect(inner.left(), y, inner.width(), 18), Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(rules::codeLine(p), Qt::ElideRight, inner.width()));
        y += 22;
        // From here the card goes chips, dividing line, figures. Below the image the steps add up
        // to about 144 pixels (8 + 42 + 22 + 30 + 6 + 36), which have to fit into the 190 that
        // relayoutView() adds to the image height, along with the padding and the gap.
        QRect chips(inner.left(), y, inner.width(), 22);
        chip(chips, rules::categoryChip(p), QColor());
        const auto status = rules::cardStatus(p);
        chip(chips, status.text, AppTheme::statusColor(tokens, status.dot));
        y += 30;
        painter->setPen(border);
        painter->drawLine(inner.left(), y, inner.right(), y);
        y += 6;
        const QStringList labels{QStringLiteral("Selling"), QStringLiteral("Cost"), QStringLiteral("Stock")};
        const QStringList values{AppFormatters::currency(p.sellingPrice), AppFormatters::currency(p.costPrice),
                                 AppFormatters::quantity(p.stockQty)};
        // Three equal columns, with 4 pixels of each left empty so that neighbouring amounts do
        // not touch. An inner width of 224 gives columns of 74 and text of 70. Longer values are
        // elided.
        const int colW = inner.width() / 3;
        for (int i = 0; i < 3; ++i) {
            const QRect col(inner.left() + i * colW, y, colW - 4, 36);
            painter->setFont(small);
            painter->setPen(muted);
            painter->drawText(col, Qt::AlignTop | Qt::AlignLeft, labels[i]);
            painter->setFont(bold);
            painter->setPen(text);
            painter->drawText(col, Qt::AlignBottom | Qt::AlignLeft,
                              QFontMetrics(bold).elidedText(values[i], Qt::ElideRight, col.width()));
        }
    } else {
        drawTick(tickRect(option.rect));
        const int side = fullRow_ ? 52 : 44;
        // The tick ends 32 pixels into the item and the card starts 2 in, so an offset of 40
        // leaves 10 between tick and image.
        const QRect image(r.left() + 40, r.center().y() - side / 2, side, side);
        drawImage(image, 10);
        drawMenu(menuRect(option.rect));
        const int left = image.right() + 12;
        // Text stops 8 pixels short of the menu dots. Taking the edge from menuRect() keeps the
        // two apart if the menu moves.
        const int right = menuRect(option.rect).left() - 8;
        int y = r.top() + 8;
        painter->setFont(bold);
        painter->setPen(text);
        if (fullRow_) {
            painter->drawText(QRect(left, y, right - left, 20), Qt::AlignVCenter,
                              QFontMetrics(bold).elidedText(p.name, Qt::ElideRight, right - left));
        } else {
            // The price is measured first and right-aligned; the name gets what is left less 8
            // pixels and is elided, so a long name never pushes the price out.
            const QString price = AppFormatters::currency(p.sellingPrice);
            const int pw = QFontMetrics(bold).horizontalAdvance(price);
            painter->drawText(QRect(left, y, right - left - pw - 8, 20), Qt::AlignVCenter,
                              QFontMetrics(bold).elidedText(p.name, Qt::ElideRight, right - left - pw - 8));
            painter->setPen(blue);
            painter->drawText(QRect(right - pw, y, pw, 20), Qt::AlignVCenter, price);
        }
        y += 22;
        painter->setFont(small);
        painter->setPen(muted);
        painter->drawText(QRect(left, y, right - left, 18), Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(rules::rowCategoryLine(p), Qt::ElideRight, right - left));
        y += 20;
        if (fullRow_) {
            // Each chip uses up part of this strip. Once 40 pixels or fewer remain, the chips that
            // follow are left out rather than squeezed.
            QRect chips(left, y, right - left, 22);
            for (const QString& c : rules::fullRowChips(p, wholesale_))
                if (chips.width() > 40) chip(chips, c, QColor());
        } else {
            painter->drawText(QRect(left, y, right - left, 18), Qt::AlignVCenter,
                              QFontMetrics(small).elidedText(rules::narrowStockLine(p), Qt::ElideRight, right - left));
            const QString badge = rules::stockBadge(p);
            if (!badge.isEmpty()) {
                // Out of stock in the error red, low stock in the caution amber.
                const QColor color =
                    rules::stockState(p) == rules::StockState::out ? tokens.error : tokens.caution;
                // One line below the stock text, since y still points at that text.
                QRect area(left, y + 20, right - left, 22);
                chip(area, badge, color);
            }
        }
    }
    painter->restore();
}

// ---- screen ------------------------------------------------------------------------

ProductListScreen::ProductListScreen(ProductViewModel& products, ProductRepository& repository,
                                     const PermissionChecker* user, ProductListHooks hooks, QWidget* parent)
    : QWidget(parent), products_(products), repository_(repository), user_(user), hooks_(std::move(hooks)) {
    // Builds the widgets once, from top to bottom, and leaves their contents and visibility to
    // rebuild(). The wide and the narrow controls both exist from the start, and later code shows
    // one set or the other.
    setObjectName(QStringLiteral("productListScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(QStringLiteral("Products"), true, this);
    outer->addWidget(page_);
    auto* body = page_->body();
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(10);

    // The page header: the title line, the inventory centre strip under it
    // and the actions beside both (placed by placeHeader()).
    header_ = new QGridLayout;
    header_->setHorizontalSpacing(rules::kHeaderGap);
    header_->setVerticalSpacing(6);
    // The first column takes the spare width, so the actions in the second keep their natural
    // size.
    header_->setColumnStretch(0, 1);
    titleLine_ = new QWidget(this);
    titleLine_->setObjectName(QStringLiteral("productTitleLine"));
    titleLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, titleLine_);
    titleLayout_->setContentsMargins(0, 0, 0, 0);
    titleLayout_->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Products"), titleLine_);
    title->setObjectName(QStringLiteral("pageTitle"));
    QFont tf = title->font();
    tf = scaledFont(tf, 1.4);
    tf.setBold(true);
    title->setFont(tf);
    auto* subtitle =
        new QLabel(QStringLiteral("Manage products, pricing, stock, variants, and barcode labels."), titleLine_);
    subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    subtitle->setWordWrap(true);
    titleLayout_->addWidget(title, 0, Qt::AlignTop);
    titleLayout_->addWidget(subtitle, 1, Qt::AlignTop);
    nav_ = new InventoryCenterNav(InventoryCenterSection::products, nullptr,
                                  [this](const QString& route) {
                                      // An unset hook makes the click do nothing; calling an empty
                                      // std::function would throw.
                                      if (hooks_.navigate) hooks_.navigate(route, {});
                                  },
                                  this);
    headerActions_ = new QWidget(this);
    headerActions_->setObjectName(QStringLiteral("productHeaderActions"));
    auto* headerActions = new WrapLayout(4, 6, headerActions_);
    headerActions_->setLayout(headerActions);
    // The view toggle: one chip per view mode, the current one selected.
    const QList<ChipRow::Chip> views{
        {QStringLiteral("Grid"), "view-grid", QStringLiteral("productViewGrid")},
        {QStringLiteral("List"), "view-list", QStringLiteral("productViewList")},
        {QStringLiteral("Compact"), "view-headline", QStringLiteral("productViewCompact")}};
    viewChips_ = new ChipRow(views, QStringLiteral("productView"), headerActions_);
    viewChips_->setObjectName(QStringLiteral("productViewToggle"));
    const QStringList tips{QStringLiteral("Grid view"), QStringLiteral("List view"), QStringLiteral("Compact view")};
    for (int i = 0; i < viewChips_->count(); ++i) viewChips_->chip(i)->setToolTip(tips[i]);
    // The chip's position is cast straight to the view mode, and rebuild() casts back. The chips
    // above, their tips and the enum therefore have to keep the same order.
    connect(viewChips_, &ChipRow::chipClicked, this, [this](int i) { setViewMode(rules::ViewMode(i)); });
    headerActions->addWidget(viewChips_);
    auto* add = new AppButton(AppButton::Role::filled, QStringLiteral("productAddButton"),
                              QStringLiteral("+ Add Product"), nullptr, this);
    // No product means the form opens for a new one.
    connect(add, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    headerActions->addWidget(add);
    addProduct_ = add;
    toolsInHeader_ = new AppButton(AppButton::Role::filled, QStringLiteral("productToolsWideButton"),
                                   QStringLiteral("Tools"), nullptr, this);
    connect(toolsInHeader_, &QPushButton::clicked, this, [this] { openToolsSheet(); });
    headerActions->addWidget(toolsInHeader_);
    // The chips stand centred on the buttons' line.
    add->ensurePolished();
    viewChips_->setFixedHeight(qMax(add->sizeHint().height(), add->minimumHeight()));
    // The view choice and "+ Add Product" stand beside the title line and
    // the strip: the rows above the list are few, so the list keeps most of
    // the height.
    body->addLayout(header_);

    // Starts empty. rebuildChips() fills it, because the labels depend on whether wholesale is on.
    chips_ = new ChipRow({}, QStringLiteral("productQuickFilter"), this);
    chips_->setObjectName(QStringLiteral("productQuickFilters"));
    connect(chips_, &ChipRow::chipClicked, this, [this](int i) {
        setQuickFilter(chipLabels_.value(i));
        // "Expiring" opens its own screen and leaves the filter as it was.
        chips_->setSelectedIndex(static_cast<int>(chipLabels_.indexOf(quickFilter_)));
    });
    body->addWidget(chips_);

    auto* filters = new QHBoxLayout;
    search_ = new SearchField(QStringLiteral("Search products, SKU, barcode, brand"), this);
    search_->setObjectName(QStringLiteral("productSearchField"));
    // A reopened list shows the search text that still filters it.
    search_->setText(products_.searchQuery());
    // Connected after setText(), so putting the old text back is not sent to the view model as a
    // new search. Typing goes to the view model alone, and the list follows when that emits
    // changed.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { products_.setSearchQuery(t); });
    search_->setMinimumWidth(120);
    filters->addWidget(search_, 1);
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("productCategoryFilter"));
    // activated fires for the user's choice and not for changes made in code. rebuild() clears and
    // refills this box, so with currentIndexChanged it would set the category again while doing
    // so.
    connect(category_, &QComboBox::activated, this, [this](int i) { products_.setCategory(category_->itemText(i)); });
    filters->addWidget(category_);
    body->addLayout(filters);

    wideTools_ = new QWidget(this);
    // "+ Add Product" is the one primary action; the tools are tonal, in
    // captioned groups, each caption level with its buttons.
    auto* tools = new WrapLayout(6, 6, wideTools_);
    tools->setCentredLines(true);
    wideTools_->setLayout(tools);
    // Returns the button so that a caller can keep it, as is done for "Print Filtered", which
    // rebuild() enables and disables.
    auto addTool = [&](const QString& text, const QString& name, std::function<void()> action) {
        auto* b = new AppButton(AppButton::Role::tonal, name, text, nullptr, wideTools_);
        connect(b, &QPushButton::clicked, this, std::move(action));
        tools->addWidget(b);
        return b;
    };
    auto addGroup = [&](const QString& caption, bool first) {
        auto* label = new QLabel(caption, wideTools_);
        setTextStyle(label, TextStyle::bodySmall, 600, TextTone::muted);
        if (!first) label->setContentsMargins(12, 0, 0, 0);
        tools->addWidget(label);
    };
    addGroup(QStringLiteral("Data"), true);
    addTool(QStringLiteral("Import"), QStringLiteral("productImportButton"), [this] { importProducts(); });
    addTool(QStringLiteral("Export"), QStringLiteral("productExportButton"), [this] { exportProducts(); });
    addTool(QStringLiteral("Template"), QStringLiteral("productTemplateButton"), [this] { downloadTemplate(); });
    addGroup(QStringLiteral("Manage"), false);
    addTool(QStringLiteral("Categories"), QStringLiteral("productCategoriesButton"),
            [this] { hooks_.navigate(routes::categories, {}); });
    addTool(QStringLiteral("Brands"), QStringLiteral("productBrandsButton"),
            [this] { hooks_.navigate(routes::brands, {}); });
    addTool(QStringLiteral("Markup"), QStringLiteral("productMarkupButton"), [this] { openMarkupDialog(false); });
    addGroup(QStringLiteral("Utility"), false);
    // Prints filtered_, read at the time of the click: everything that matches, including products
    // beyond the item limit. The last argument asks for a confirmation.
    printFiltered_ = addTool(QStringLiteral("Print Filtered"), QStringLiteral("productPrintFilteredButton"),
                             [this] { printLabels(filtered_, QStringLiteral("Print Filtered Labels"), true); });
    addTool(QStringLiteral("History"), QStringLiteral("productHistoryButton"), [this] { openMarkupHistory(); });
    addTool(QStringLiteral("Refresh"), QStringLiteral("productRefreshButton"), [this] { products_.loadProducts(); });
    body->addWidget(wideTools_);

    narrowTools_ = new QWidget(this);
    auto* narrow = new QHBoxLayout(narrowTools_);
    narrow->setContentsMargins(0, 0, 0, 0);
    auto* addNarrow = new AppButton(AppButton::Role::filled, QStringLiteral("productAddNarrowButton"),
                                    QStringLiteral("+ Add"), nullptr, narrowTools_);
    connect(addNarrow, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    auto* toolsButton = new AppButton(AppButton::Role::filled, QStringLiteral("productToolsButton"),
                                      QStringLiteral("Tools"), nullptr, narrowTools_);
    connect(toolsButton, &QPushButton::clicked, this, [this] { openToolsSheet(); });
    narrow->addWidget(addNarrow, 1);
    narrow->addWidget(toolsButton);
    body->addWidget(narrowTools_);

    auto* metaBox = new QWidget(this);
    auto* meta = new WrapLayout(6, 6, metaBox);
    meta->setCentredLines(true);
    metaBox->setLayout(meta);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("productCountLine"));
    meta->addWidget(count_);
    selectAll_ = new AppButton(AppButton::Role::tonal, QStringLiteral("productSelectAllButton"),
                               QStringLiteral("Select All"), nullptr, this);
    connect(selectAll_, &QPushButton::clicked, this, [this] { selectAllShown(); });
    clear_ = new AppButton(AppButton::Role::tonal, QStringLiteral("productClearButton"), QStringLiteral("Clear"),
                           nullptr, this);
    connect(clear_, &QPushButton::clicked, this, [this] { clearSelection(); });
    meta->addWidget(selectAll_);
    meta->addWidget(clear_);
    categoryPill_ = statusPill(QString(), StatusTone::primary, this);
    categoryPill_->setObjectName(QStringLiteral("productCategoryPill"));
    meta->addWidget(categoryPill_);
    meta->addWidget(new QLabel(QStringLiteral("Show"), this));
    limitBox_ = new QComboBox(this);
    limitBox_->setObjectName(QStringLiteral("productItemLimit"));
    // The item's data holds a key, which itemLimitFromKey() turns back into a limit, so the
    // visible wording can change freely.
    connect(limitBox_, &QComboBox::activated, this,
            [this](int i) { setItemLimit(itemLimitFromKey(limitBox_->itemData(i).toString())); });
    meta->addWidget(limitBox_);
    // Under the tools row, at the end of the meta line, so the list keeps its height.
    toolsCaption_ = new QLabel(rules::kToolsCaption, this);
    toolsCaption_->setObjectName(QStringLiteral("productToolsCaption"));
    setTextStyle(toolsCaption_, TextStyle::bodySmall, 400, TextTone::muted);
    meta->addWidget(toolsCaption_);
    body->addWidget(metaBox);

    refreshing_ = new QLabel(QStringLiteral("Refreshing products..."), this);
    refreshing_->setObjectName(QStringLiteral("productRefreshingPill"));
    body->addWidget(refreshing_);

    selectionBar_ = new QWidget(this);
    selectionBar_->setObjectName(QStringLiteral("productSelectionToolbar"));
    auto* sel = new WrapLayout(6, 6, selectionBar_);
    selectionBar_->setLayout(sel);
    selectedCount_ = new QLabel(selectionBar_);
    selectedCount_->setObjectName(QStringLiteral("productSelectedCount"));
    sel->addWidget(selectedCount_);
    auto* applyMarkup = new AppButton(AppButton::Role::filled, QStringLiteral("productApplyMarkupButton"),
                                      QStringLiteral("Apply Markup"), nullptr, selectionBar_);
    connect(applyMarkup, &QPushButton::clicked, this, [this] { openMarkupDialog(true); });
    bulkLabels_ = new AppButton(AppButton::Role::filled, QStringLiteral("productBulkLabelsButton"),
                                QStringLiteral("Bulk Print Labels"), nullptr, selectionBar_);
    // Ticks outlive a change of filter, so the selection can hold products that are not in the
    // current result. Those are left out here.
    connect(bulkLabels_, &QPushButton::clicked, this, [this] {
        printLabels(rules::selectedAmong(filtered_, selection_), QStringLiteral("Bulk Print Labels"), false);
    });
    sel->addWidget(applyMarkup);
    sel->addWidget(bulkLabels_);
    body->addWidget(selectionBar_);

    model_ = new ProductListModel(this);
    // The delegate gets the address of the screen's set, not a copy, so the member must not be
    // replaced by another object.
    delegate_ = new ProductItemDelegate(&selection_, this);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("productResults"));
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    // Lets the view measure one item for all of them, which holds because sizeHint() ignores the
    // row.
    view_->setUniformItemSizes(true);
    // Ticks live in selection_ by product id instead of in Qt's selection, so they survive the
    // model reset done by each rebuild.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setMouseTracking(true);
    // Catches size changes of the viewport that do not come with a resize of the screen, such as a
    // scroll bar appearing.
    view_->viewport()->installEventFilter(this);
    // clicked carries no position, so the cursor's is taken and mapped into the viewport, whose
    // coordinates the item rectangles use.
    connect(view_, &QListView::clicked, this,
            [this](const QModelIndex& index) { itemClicked(index, view_->viewport()->mapFromGlobal(QCursor::pos())); });
    body->addWidget(view_, 1);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("productEmptyPanel"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    body->addWidget(empty_, 1);

    // The viewport is the context object, so the connection ends with it even though the loader
    // instance is shared.
    connect(ProductImageLoader::instance(), &ProductImageLoader::finished, view_->viewport(),
            [this] { view_->viewport()->update(); });
    // Left hidden in the navigation stack, the list rebuilds once when shown again, not per change.
    connect(&products_, &ProductViewModel::changed, this, rebuildWhenShown(this, [this] { rebuild(); }));
    // Has to come last, as it touches the model, the delegate and nearly all widgets made above.
    // The width is still provisional here; the first resize event runs it again with the real one.
    rebuild();
}

// The rows in the model, that is after the item limit. filtered_ holds the full result.
const QList<Product>& ProductListScreen::shown() const { return model_->products(); }
QString ProductListScreen::countLine() const { return count_->text(); }
// Asks the settings hook on each call and stores nothing, so a changed setting takes effect at the
// next rebuild. Without a hook the rule gets no settings.
bool ProductListScreen::wholesale() const {
    return rules::wholesaleOn(hooks_.settings ? hooks_.settings() : std::nullopt);
}

void ProductListScreen::rebuildChips() {
    const QStringList labels = rules::quickFilterLabels(wholesale());
    // Chips are replaced when the labels differ, not on each rebuild. Otherwise every resize would
    // create them anew.
    if (labels != chipLabels_) {
        chipLabels_ = labels;
        QList<ChipRow::Chip> chips;
        for (const QString& label : labels)
            chips.append(
                {label, nullptr, QStringLiteral("productQuickFilter_") + QString(label).remove(QLatin1Char(' '))});
        chips_->setChips(chips);
    }
    // indexOf gives -1 when the active filter is not among the labels, for example after the set
    // of labels has changed.
    chips_->setSelectedIndex(static_cast<int>(chipLabels_.indexOf(quickFilter_)));
}

// The one refresh path, run after changes of state and on resizes. The model is filled first
// because the count line and the "Select All" state further down read shown().
void ProductListScreen::rebuild() {
    const bool wide = rules::isWideLayout(width());
    const bool whole = wholesale();
    // Search and category have been applied by the view model; the quick filter narrows that
    // result. It is kept whole for counting, exporting and printing, and the limit cuts just the
    // copy given to the model.
    filtered_ = rules::applyQuickFilter(products_.filteredProducts(), quickFilter_, whole);
    model_->setProducts(applyItemLimit(filtered_, limit_));
    rebuildChips();

    const QString current = products_.selectedCategory();
    category_->clear();
    category_->addItem(rules::kAll);
    for (const Category& c : products_.categories()) category_->addItem(c.name);
    // The selected category may be missing from the list. It is added then, because
    // setCurrentText() on a box that is not editable ignores unknown text, and the box would go on
    // showing its first entry while another filter is active.
    if (category_->findText(current) < 0) category_->addItem(current);
    category_->setCurrentText(current);
    category_->setFixedWidth(wide ? rules::categoryDropdownWidth(width()) : 160);

    limitBox_->clear();
    for (const ItemLimit& option : itemLimitOptions(limit_))
        limitBox_->addItem(itemLimitText(option), itemLimitKey(option));
    limitBox_->setCurrentIndex(limitBox_->findData(itemLimitKey(limit_)));

    const bool printing = product_label_rules::printingAllowed(hooks_.settings ? hooks_.settings() : std::nullopt);
    printFiltered_->setEnabled(printing);
    bulkLabels_->setEnabled(printing);
    // The tools row shows where it fits in one row; else they open from "Tools".
    const int row = width() - rules::kPageSideMargins;
    // Asks how many lines the tools would need at the page's width instead of using the widget's
    // own width, which can be out of date while it is hidden.
    const bool toolsFit = wide && static_cast<WrapLayout*>(wideTools_->layout())->lineCount(row) <= 1;
    wideTools_->setVisible(toolsFit);
    toolsCaption_->setVisible(toolsFit);
    categoryPill_->setText(rules::categoryPillText(current));
    categoryPill_->setVisible(rules::showsCategoryPill(width()));
    // Three cases: a wide window with room shows the tools row, a wide one without room gets a
    // "Tools" button in the header, and a narrow one uses its own pair of buttons.
    toolsInHeader_->setVisible(wide && !toolsFit);
    addProduct_->setVisible(wide);
    narrowTools_->setVisible(!wide);
    count_->setText(rules::countLine(shown().size(), filtered_.size()));
    // Off when nothing is shown or when the shown rows are all ticked already.
    selectAll_->setEnabled(!shown().isEmpty() && !rules::allSelected(selection_, shown()));
    clear_->setVisible(!selection_.isEmpty());
    selectionBar_->setVisible(!selection_.isEmpty());
    // Counts every ticked id, including products that the current filter hides, so it can exceed
    // the number of rows.
    selectedCount_->setText(QStringLiteral("✓ %1 selected").arg(selection_.size()));
    refreshing_->setVisible(products_.isRefreshing());
    viewChips_->setSelectedIndex(static_cast<int>(mode_));
    // Called after the header buttons have been shown or hidden, because it measures the width of
    // the actions.
    placeHeader();

    // Counts as loading while there is no product yet. A reload with products at hand keeps the
    // old list visible, and the refreshing line tells of it.
    const bool loading = products_.isLoading() && products_.products().isEmpty();
    const bool none = filtered_.isEmpty();
    // The list and the message have opposite conditions, so exactly one of them fills the
    // stretched space.
    view_->setVisible(!loading && !none);
    empty_->setVisible(loading || none);
    empty_->setText(loading ? QStringLiteral("Loading...")
                            : QStringLiteral("No products found\n") +
                                  (wide ? QStringLiteral("Try changing your search or use Add Product above.")
                                        : QStringLiteral("Try changing your search or add a new product.")));
    relayoutView();
}

void ProductListScreen::placeHeader() {
    // Measures the actions and the strip, then picks one of three placings. Title visibility and
    // direction are set before the early return below, because they can change while the placing
    // stays the same.
    const int actions = headerActions_->layout()->sizeHint().width();
    const int strip = nav_->sizeHint().width();
    const bool wide = rules::isWideLayout(width());
    const bool inBar = rules::headerActionsInAppBar(width(), height(), actions, strip);
    // Only a short window's title line gives way; the strip always shows.
    titleLine_->setVisible(!rules::headerActionsInAppBar(width(), height(), actions));
    // A phone's title and subtitle stand one over the other.
    titleLayout_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // A narrow window is always stacked, whatever inBar says; the app bar is considered for wide
    // ones.
    const HeaderPlacing placing = !wide ? HeaderPlacing::stacked : inBar ? HeaderPlacing::actionsInAppBar
                                                                         : HeaderPlacing::besideStrip;
    // Resizing calls this constantly. Widgets are moved just when the placing really changes.
    if (placing == placing_) return;
    placing_ = placing;
    // All three leave the grid first, so that no old cell or span remains beside the new one. If
    // the actions sit in the app bar at this point, addWidget() below takes them over from there.
    for (QWidget* w : {titleLine_, static_cast<QWidget*>(nav_), headerActions_}) header_->removeWidget(w);
    switch (placing) {
    case HeaderPlacing::besideStrip:
        header_->addWidget(titleLine_, 0, 0);
        header_->addWidget(nav_, 1, 0);
        // Spans both rows, so the actions stand beside the title and the strip together.
        header_->addWidget(headerActions_, 0, 1, 2, 1, Qt::AlignTop);
        break;
    case HeaderPlacing::actionsInAppBar:
        header_->addWidget(titleLine_, 0, 0, 1, 2);
        header_->addWidget(nav_, 1, 0, 1, 2);
        // Moved by the layouts, which show the moved box again once it is placed.
        page_->appBar()->actions()->addWidget(headerActions_);
        break;
    case HeaderPlacing::stacked:
        header_->addWidget(titleLine_, 0, 0, 1, 2);
        header_->addWidget(headerActions_, 1, 0, 1, 2, Qt::AlignTop);
        header_->addWidget(nav_, 2, 0, 1, 2);
        break;
    }
}

void ProductListScreen::relayoutView() {
    // The viewport can be very narrow before the first layout, so the sums start from at least
    // 200.
    const int w = qMax(200, view_->viewport()->width());
    const bool grid = mode_ == rules::ViewMode::grid;
    const int columns = rules::gridColumns(w);
    // Each cell is one card and the 12 of space after it.
    const int cell = (w - 2) / columns;
    const int cardW = rules::gridCardWidth(w - 2 + kGap, columns);
    // The delegate's card size and the view's grid size below are the same expression and must
    // stay equal, or cards would be painted at a size other than their cell's. 190 is the room
    // under the image for text, padding and gap.
    delegate_->setMode(mode_, rules::useFullRow(mode_, width()), wholesale(), QSize(cell, cardW * 9 / 16 + 190));
    // Flow, wrapping and grid size are set for both modes, so nothing from the grid remains after
    // going back to rows.
    view_->setViewMode(grid ? QListView::IconMode : QListView::ListMode);
    view_->setFlow(grid ? QListView::LeftToRight : QListView::TopToBottom);
    view_->setWrapping(grid);
    view_->setResizeMode(QListView::Adjust);
    // Icon mode would otherwise let the user drag cards around.
    view_->setMovement(QListView::Static);
    view_->setSpacing(0);
    if (grid)
        view_->setGridSize(QSize(cell, cardW * 9 / 16 + 190));
    else
        view_->setGridSize(QSize());
    // The delegate's sizes were changed without the view knowing, so the layout has to be asked
    // for.
    view_->doItemsLayout();
    view_->viewport()->update();
}

// A full rebuild and not just a new layout, because the choice of tools, the header placing, the
// category box and the texts depend on the width.
void ProductListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

bool ProductListScreen::eventFilter(QObject* watched, QEvent* event) {
    // Watches without consuming: the base class gets the event afterwards and the viewport still
    // handles its resize.
    if (watched == view_->viewport() && event->type() == QEvent::Resize) relayoutView();
    return QWidget::eventFilter(watched, event);
}

void ProductListScreen::setQuickFilter(const QString& label) {
    // This label is a link, not a filter. It returns before quickFilter_ is set, so coming back
    // shows the list as it was.
    if (label == rules::kExpiring) {
        if (hooks_.navigate) hooks_.navigate(routes::expiryTracking, {});
        return;
    }
    quickFilter_ = label;
    rebuild();
}

void ProductListScreen::setItemLimit(std::optional<int> limit) {
    limit_ = limit;
    rebuild();
}

void ProductListScreen::setViewMode(rules::ViewMode mode) {
    mode_ = mode;
    rebuild();
}

void ProductListScreen::selectAllShown() {
    // Works on the rows shown: with 500 matches and a limit of 100, the 100 in the model are
    // passed on.
    selection_ = rules::selectAll(selection_, shown());
    rebuild();
}

void ProductListScreen::clearSelection() {
    // Also drops ticks on products that the current filter hides.
    selection_.clear();
    rebuild();
}

void ProductListScreen::toggleSelected(const QString& id) {
    // remove() tells whether the id was there, so one call both unticks it and decides whether to
    // tick it instead.
    if (!selection_.remove(id)) selection_.insert(id);
    rebuild();
}

void ProductListScreen::openForm(const std::optional<Product>& product) {
    // A product travels inside the QVariant for editing; an invalid QVariant stands for a new
    // product.
    if (hooks_.navigate) hooks_.navigate(routes::productForm, product ? QVariant::fromValue(*product) : QVariant());
}

void ProductListScreen::itemClicked(const QModelIndex& index, const QPoint& pos) {
    if (!index.isValid()) return;
    // A copy, because the menu below runs its own event loop. A rebuild during that time replaces
    // the model's list, and a reference into it would dangle.
    const Product product = model_->at(index.row());
    const QRect rect = view_->visualRect(index);
    // Tick first, then menu; a click anywhere else opens the form. The 4 pixel margin widens the
    // 22 pixel box to a target of 30.
    if (delegate_->tickRect(rect).adjusted(-4, -4, 4, 4).contains(pos)) return toggleSelected(product.id);
    if (delegate_->menuRect(rect).adjusted(-4, -4, 4, 4).contains(pos)) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("productRowMenu"));
        menu.setToolTip(QStringLiteral("Product actions"));
        if (mode_ == rules::ViewMode::grid) {
            menu.addAction(QStringLiteral("Edit Product"))->setData(QStringLiteral("edit"));
            menu.addAction(QStringLiteral("View Details"))->setData(QStringLiteral("details"));
        } else {
            for (const auto& entry : rules::rowMenu(product)) menu.addAction(entry.label)->setData(entry.value);
        }
        // exec() waits for the choice and returns null when the menu is dismissed, in which case
        // nothing happens.
        if (QAction* chosen = menu.exec(view_->viewport()->mapToGlobal(pos)))
            runRowAction(product, chosen->data().toString());
        return;
    }
    openForm(product);
}

// Maps the value stored in a menu entry to its action. A value without a branch of its own, such
// as "edit" or "details", reaches openForm() at the end.
void ProductListScreen::runRowAction(const Product& product, const QString& value) {
    if (value == QLatin1String("adjust")) return hooks_.navigate(routes::inventory, {});
    if (value == QLatin1String("print_label"))
        return printLabels({product}, QStringLiteral("Print Product Label"), false);
    if (value == QLatin1String("deactivate")) {
        // Deactivating is an ordinary save of a copy with the flag turned off; the row's other
        // values go back unchanged.
        Product copy = product;
        copy.isActive = false;
        QPointer<ProductListScreen> self(this);
        // Failures can come in two ways: thrown at once by the call, which the catch below
        // handles, or later through the future, which onFailed handles. Both show the same
        // message.
        try {
            products_.saveProduct(copy).onFailed(this, [self](const std::exception& e) {
                if (self)
                    AppMessenger::showMessage(QStringLiteral("Unable to deactivate product: ") + shownErrorText(e),
                                              true);
                // The handler has to return the future's own type; nothing here uses this empty
                // product.
                return Product{};
            });
        } catch (const std::exception& e) {
            AppMessenger::showMessage(QStringLiteral("Unable to deactivate product: ") + shownErrorText(e), true);
        }
        return;
    }
    if (value == QLatin1String("delete")) {
        // Deleting asks first.
        const int answer =
            hooks_.ask
                ? hooks_.ask(QStringLiteral("Delete product?"),
                             QStringLiteral("Delete ") + product.name + QStringLiteral("? This cannot be undone."),
                             {QStringLiteral("Cancel"), QStringLiteral("Delete")})
                : -1;
        // The answer is the position of the button, with 0 for Cancel and 1 for Delete. A missing
        // hook gives -1, so nothing is deleted without a question having been answered.
        if (answer != 1) return;
        try {
            products_.deleteProduct(product.id);
            // Reached when deleteProduct() has not thrown. The id must leave the selection, or the
            // count of selected products would still include it.
            selection_.remove(product.id);
            if (hooks_.catalogueChanged) hooks_.catalogueChanged();
        } catch (const std::exception& e) {
            AppMessenger::showMessage(QStringLiteral("Unable to delete product: ") + shownErrorText(e), true);
        }
        return;
    }
    openForm(product);
}

// ---- files -------------------------------------------------------------------------

void ProductListScreen::writeFile(const QString& title, const QString& suggested, const QByteArray& bytes,
                                  const QString& done, const QString& failurePrefix) {
    // Shared by the export and the template download. The bytes are ready before the file dialog
    // opens, since they are an argument, and are dropped if the user cancels.
    try {
        const QString path = hooks_.chooseSavePath ? hooks_.chooseSavePath(title, suggested) : QString();
        // An empty path means cancelled or no hook. It and an Android content URI both end here
        // without writing and without a message.
        if (path.isEmpty() || path.startsWith(QLatin1String("content://"))) return;
        QFile file(path);
        // write() returns the number of bytes taken or -1, so a partial write is reported as a
        // failure too. Truncating removes what is left of a longer old file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw AppError::plain(file.errorString());
        AppMessenger::showMessage(done);
    } catch (const std::exception& e) {
        AppMessenger::showMessage(failurePrefix + shownErrorText(e), true);
    }
}

void ProductListScreen::exportProducts() {
    // No user counts the same as a user without the permission.
    if (!user_ || !user_->can(permission_keys::kExportProducts))
        return AppMessenger::showMessage(
            QStringLiteral("Product export failed: Exception: You do not have permission to export products."), true);
    // The whole filtered result, not shown(), so the item limit does not shorten the export. The
    // number in the message comes from the same list.
    const QList<Product> list = filtered_;
    writeFile(QStringLiteral("Export Products"), product_csv::exportFileName(hooks_.today()),
              product_csv::exportCsv(list, wholesale(), products_.canViewCost()),
              QStringLiteral("Exported %1 products.").arg(list.size()), QStringLiteral("Product export failed: "));
}

void ProductListScreen::downloadTemplate() {
    if (!user_ || !user_->can(permission_keys::kExportProducts))
        return AppMessenger::showMessage(
            QStringLiteral("Template download failed: Exception: You do not have permission to export products."),
            true);
    // Built from the full product list, regardless of search and filters, under the same
    // permission as the export.
    writeFile(QStringLiteral("Save Product Import Template"), product_csv::templateFileName(hooks_.today()),
              product_csv::templateCsv(products_.products(), products_.canViewCost()),
              wholesale() ? QStringLiteral("Product template downloaded with wholesale columns.")
                          : QStringLiteral("Product template downloaded."),
              QStringLiteral("Template download failed: "));
}

void ProductListScreen::importProducts() {
    const QString path = hooks_.chooseImportFile ? hooks_.chooseImportFile() : QString();
    if (path.isEmpty()) return;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw AppError::plain(file.errorString());
        QList<QStringList> records = product_csv::readImportFile(file.readAll(), QFileInfo(path).fileName());
        const int choice = hooks_.ask(
            QStringLiteral("Import Products"), ProductImportRun::previewText(records),
            {QStringLiteral("Cancel"), QStringLiteral("Skip Duplicates"), QStringLiteral("Update Existing")});
        // 1 is "Skip Duplicates" and 2 is "Update Existing". Any other answer, Cancel included,
        // ends the import before anything is changed.
        if (choice != 1 && choice != 2) return;
        ProductImportRun::Options options{.mode = choice == 2 ? DuplicateMode::update : DuplicateMode::skip,
                                          .wholesale = wholesale()};
        const QStringList local = ProductImportRun::localImageFiles(records);
        // The emptiness test comes first, because local.front() needs at least one entry. Unless
        // the answer is 1, confirmedImageFiles keeps its default and the import goes on without
        // those files being confirmed.
        if (!local.isEmpty() &&
            hooks_.ask(QStringLiteral("Use local image files?"),
                       QStringLiteral("The file names %1 local image file(s), such as %2. Use them?")
                           .arg(local.size())
                           .arg(local.front()),
                       {QStringLiteral("Skip Images"), QStringLiteral("Use Images")}) == 1)
            options.confirmedImageFiles = QSet<QString>(local.begin(), local.end());
        // The records are moved into the job, so the preview text and the search for image files
        // have to be done before this line. The screen is the job's parent.
        auto* job = new ProductImportJob(repository_, user_, std::move(records), products_.products(),
                                         std::move(options), this);
        runImportWithProgress(this, job, [this] {
            products_.loadProducts(QStringLiteral("import"));
            if (hooks_.catalogueChanged) hooks_.catalogueChanged();
        });
    } catch (const std::exception& e) {
        AppMessenger::showMessage(QStringLiteral("Product import failed: ") + shownErrorText(e), true);
    }
}

// ---- dialogs -----------------------------------------------------------------------

void ProductListScreen::openMarkupDialog(bool selectionFromFiltered) {
    const QList<Product> all = products_.products();
    // Passes three choices to the panel: active products in the current result, ticked products,
    // and all active ones. From the selection bar the ticked ones are limited to the current
    // result: of 5 ticked with 2 hidden by a search, 3 are passed. From the tools all 5 are.
    MarkupDialogInput input{rules::activeOnly(filtered_),
                            rules::selectedAmong(selectionFromFiltered ? filtered_ : all, selection_),
                            rules::activeOnly(all), wholesale(), hooks_.today()};
    // The panel's callback can come after the screen is gone; the guarded pointer is null then and
    // nothing is cleared.
    QPointer<ProductListScreen> self(this);
    openMarkupPanel(this, products_, std::move(input), hooks_.ask, [self] {
        if (self) self->clearSelection();
    });
}

void ProductListScreen::openMarkupHistory() { openMarkupHistoryPanel(this, products_); }

void ProductListScreen::printLabels(const QList<Product>& list, const QString& title, bool requireConfirm) {
    // Inactive products are dropped before the emptiness test, so asking for the label of one
    // inactive product ends in the "No products" message.
    const QList<Product> active = rules::activeOnly(list);
    if (active.isEmpty()) return AppMessenger::showMessage(QStringLiteral("No products available for labels."));
    const auto settings = hooks_.settings ? hooks_.settings() : std::nullopt;
    if (!product_label_rules::printingAllowed(settings))
        return AppMessenger::showMessage(QStringLiteral("Label printing is disabled in Settings."));
    LabelDialogInput input{active, products_.products(), settings, title, requireConfirm};
    openLabelPanel(this, products_, std::move(input), hooks_.nowMsecs, [this](const LabelPreviewRequest& request) {
        if (hooks_.navigate) hooks_.navigate(routes::productLabelPreview, QVariant::fromValue(request));
    });
}

void ProductListScreen::openToolsSheet() {
    const bool printing = product_label_rules::printingAllowed(hooks_.settings ? hooks_.settings() : std::nullopt);
    QPointer<ProductListScreen> self(this);
    // Wraps a member function without arguments in a callback that does nothing once the screen
    // has been destroyed. Actions that need arguments write the same check out below.
    auto later = [self](void (ProductListScreen::*fn)()) {
        return [self, fn] {
            if (self) (self->*fn)();
        };
    };
    // The final field is true except for "Print Filtered", where it follows the print setting as
    // read when the sheet opens.
    QList<ToolTile> tiles{
        {QStringLiteral("Manage"), QStringLiteral("Categories"), "▤",
         [self] {
             if (self) self->hooks_.navigate(routes::categories, {});
         },
         true},
        {QStringLiteral("Manage"), QStringLiteral("Brands"), "⌂",
         [self] {
             if (self) self->hooks_.navigate(routes::brands, {});
         },
         true},
        {QStringLiteral("Manage"), QStringLiteral("Markup"), "↗",
         [self] {
             if (self) self->openMarkupDialog(false);
         },
         true},
        {QStringLiteral("Import / Export"), QStringLiteral("Template"), "⤓",
         later(&ProductListScreen::downloadTemplate), true},
        {QStringLiteral("Import / Export"), QStringLiteral("Import"), "⤒", later(&ProductListScreen::importProducts),
         true},
        {QStringLiteral("Import / Export"), QStringLiteral("Export Items"), "⇩",
         later(&ProductListScreen::exportProducts), true},
        {QStringLiteral("Printing & Activity"), QStringLiteral("Print Filtered"), "▥",
         [self] {
             // filtered_ is read when the tile is used, not when the sheet is built, so the labels
             // match the current result.
             if (self) self->printLabels(self->filtered_, QStringLiteral("Print Filtered Labels"), true);
         },
         printing},
        {QStringLiteral("Printing & Activity"), QStringLiteral("History"), "↺",
         later(&ProductListScreen::openMarkupHistory), true},
        {QStringLiteral("Printing & Activity"), QStringLiteral("Refresh"), "⟳",
         [self] {
             if (self) self->products_.loadProducts();
         },
         true},
    };
    openToolsPanel(this, std::move(tiles));
}

}  // namespace qpos
