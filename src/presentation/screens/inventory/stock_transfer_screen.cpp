/*
 * Shows the stock transfer page: a card that builds and sends a transfer between two branches, and
 * a queue of transfers to receive. User input goes to StockTransferViewModel, and its changed
 * signal runs rebuild(), which refills the branch boxes, the line chips and the queue. The queue
 * list only reports the row asked for; the screen checks that the transfer is open and that
 * nothing is running before it calls receive(). The tile delegate and the list use the same
 * rectangle functions, so the painted button and the area that reacts to a click stay together.
 * The first load starts when the page is first shown.
 */
#include "presentation/screens/inventory/stock_transfer_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/inventory/inventory_ui.h"
#include "utils/app_theme.h"
#include "utils/lenient.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/stock_transfer_rules.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

constexpr int kTileHeight = 76;
// How long the snack bar stays for a notice that is not an error.
constexpr int kSendRefusalMs = 4000;

// Takes 3 pixels off the top and bottom of a cell. Two neighbouring tiles are thus 6 apart, and a
// 76 pixel cell holds a tile of 70.
QRect tileRect(const QRect& cell) { return cell.adjusted(0, 3, 0, -3); }

QString text(const QVariantMap& row, const char* key) { return readText(row.value(QLatin1String(key))); }

bool isOpenTransfer(const QVariantMap& t) { return stock_transfer_rules::isOpen(text(t, "status")); }

// The Receive button, 104 by 36, with its right edge 12 pixels inside the tile. For a tile from x
// = 0 to 399 it runs from 284 to 387; the + 1 is there because QRect::right() is the last pixel
// inside. Painting and hit testing both use it, so a change here moves both.
QRect trailingRect(const QRect& tile) {
    constexpr int w = 104, h = 36;
    return {tile.right() - 12 - w + 1, tile.center().y() - h / 2, w, h};
}

// Paints one transfer as a card with a round icon, two lines of text and either a Receive button
// or a check mark. The button is only a picture; StockTransferQueueList turns a click on its area
// into a signal.
class QueueTileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // An unchecked cast: the view must use a StockTransferQueueModel directly, without a proxy
        // model in between.
        const auto* model = static_cast<const StockTransferQueueModel*>(index.model());
        const QVariantMap& t = model->transferAt(index.row());
        const ColorTokens& c = currentTokens();
        const QRect tile = tileRect(option.rect);
        const bool open = isOpenTransfer(t);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The thicker primary outline marks the tile with keyboard focus, which is the one that
        // the R key acts on.
        const bool current = option.state & QStyle::State_HasFocus;
        p->setPen(QPen(current ? c.primary : cardOutline(c), current ? 1.6 : 1));
        p->setBrush(c.card);
        // The half pixel inset puts the outline on pixel centres, so a one pixel line stays sharp
        // with antialiasing on.
        p->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

        const QRect avatar(tile.left() + 12, tile.center().y() - 20, 40, 40);
        const QColor tone = open ? inventory_ui::warningColor(c) : inventory_ui::goodColor(c);
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(tone, 0.14));
        p->drawEllipse(avatar);
        p->setFont(iconFont(22));
        p->setPen(tone);
        p->drawText(avatar, Qt::AlignCenter, iconText(open ? "clock-fast" : "check"));

        const QRect trailing = trailingRect(tile);
        const int textLeft = avatar.right() + 12;
        // The text gets what is left between the icon and the button. In a tile 400 wide the icon
        // ends at 51, so the text starts at 63 and has 284 - 12 - 63 = 209 pixels. The space is
        // kept free for closed transfers too, where only the check mark is drawn.
        const int textWidth = trailing.left() - 12 - textLeft;
        QFont title = option.font;
        title.setPixelSize(15);
        title.setBold(true);
        p->setFont(title);
        p->setPen(c.onSurface);
        p->drawText(QRect(textLeft, tile.top() + 12, textWidth, 24), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(title).elidedText(text(t, "reference"), Qt::ElideRight, textWidth));
        QFont small = option.font;
        small.setPixelSize(12);
        p->setFont(small);
        p->setPen(mutedText(c));
        p->drawText(QRect(textLeft, tile.top() + 38, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(stock_transfer_rules::subtitle(t), Qt::ElideRight, textWidth));

        if (open) {
            // While the view model is busy the button is drawn as disabled. The click itself is
            // turned away in the screen's receiveRequested handler.
            const bool enabled = !model->isBusy();
            p->setPen(Qt::NoPen);
            p->setBrush(enabled ? c.primary : withOpacity(c.buttonDisabledText, 0.18));
            p->drawRoundedRect(trailing, 12, 12);
            QFont button = option.font;
            button.setPixelSize(14);
            button.setBold(true);
            p->setFont(button);
            p->setPen(enabled ? c.onPrimary : c.buttonDisabledText);
            p->drawText(trailing, Qt::AlignCenter, QStringLiteral("Receive"));
        } else {
            p->setFont(iconFont(24));
            // The mark is centred in the last 40 of the 104 pixels, which sets it near the right
            // edge of the tile.
            p->setPen(inventory_ui::goodColor(c));
            p->drawText(trailing.adjusted(trailing.width() - 40, 0, 0, 0), Qt::AlignCenter, iconText("check-all"));
        }
        p->restore();
    }
    // The height is the same for all rows, which the list depends on because it turns on uniform
    // item sizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kTileHeight};
    }
};

QLabel* caption(const QString& label, QWidget* parent) {
    auto* l = new QLabel(label, parent);
    setTextStyle(l, TextStyle::bodyMedium, 600);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- queue

void StockTransferQueueModel::setTransfers(QList<QVariantMap> transfers, bool busy) {
    beginResetModel();
    transfers_ = std::move(transfers);
    busy_ = busy;
    endResetModel();
}

int StockTransferQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(transfers_.size());
}

// The delegate reads the transfer map itself, so these roles serve other readers. The accessible
// text joins the reference and the subtitle, as both are drawn on the tile.
QVariant StockTransferQueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= transfers_.size()) return {};
    const QVariantMap& t = transfers_.at(index.row());
    if (role == Qt::DisplayRole) return text(t, "reference");
    if (role == Qt::AccessibleTextRole)
        return text(t, "reference") + QStringLiteral(", ") + stock_transfer_rules::subtitle(t);
    if (role == Qt::UserRole) return text(t, "status");
    return {};
}

StockTransferQueueList::StockTransferQueueList(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setListSurface(this, ListSurface::plain);
    setItemDelegate(new QueueTileDelegate(this));
}

// Takes the same path from cell to tile to button as the delegate, in viewport coordinates, so it
// follows scrolling.
QRect StockTransferQueueList::receiveRect(const QModelIndex& index) const {
    return trailingRect(tileRect(visualRect(index)));
}

// A left release on the button area makes the row current and asks to receive it. The signal is
// also sent for a closed transfer, where the area holds a check mark; the receiver has to test the
// status.
void StockTransferQueueList::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton &&
        receiveRect(index).contains(event->position().toPoint())) {
        setCurrentIndex(index);
        emit receiveRequested(index.row());
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

// R asks to receive the current row. It is handled before the base class, which would take a
// letter as a search for an item. Auto-repeat is left out so that a held key asks only once.
void StockTransferQueueList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if (index.isValid() && !event->isAutoRepeat() && event->key() == Qt::Key_R) {
        emit receiveRequested(index.row());
        return;
    }
    QListView::keyPressEvent(event);
}

// ---------------------------------------------------------------- dialog

StockTransferLineForm::StockTransferLineForm(StockTransferViewModel& transfers, ProductViewModel* products,
                                             QWidget* parent)
    : QWidget(parent), transfers_(transfers), products_(products) {
    setObjectName(QStringLiteral("stockTransferLineForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 18, 20, 18);
    v->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Add Product"), this);
    setTextStyle(title, TextStyle::titleLarge, 700);
    v->addWidget(title);
    v->addWidget(caption(QStringLiteral("Product"), this));
    product_ = new GlyphComboBox(this, 24, true);
    // The product id is stored with each name, because confirm() finds the product by id and not
    // by its position.
    product_->setObjectName(QStringLiteral("transferProductBox"));
    if (products_)
        for (const Product& p : products_->filteredProducts()) product_->addItem(p.name, p.id);
    v->addWidget(product_);
    quantity_ =
        new AppTextField(QStringLiteral("Quantity"),
                         {.keyboard = KeyboardType::decimal, .name = QStringLiteral("transferQuantityField")}, this);
    // Starts at 1, so a single item can be added without typing.
    quantity_->setText(QStringLiteral("1"));
    v->addWidget(quantity_);
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("transferLineCancel"), QStringLiteral("Cancel"));
    add_ = new AppButton(AppButton::Role::filled, QStringLiteral("transferLineAdd"), QStringLiteral("Add"));
    v->addLayout(inventory_ui::buttonRow(cancel, add_));
    connect(cancel, &QPushButton::clicked, this, &StockTransferLineForm::cancel);
    connect(add_, &QPushButton::clicked, this, &StockTransferLineForm::confirm);
}

// Adds the chosen product to the transfer and closes the panel. It returns false and leaves the
// dialog open when the quantity is refused, no product is selected or the product is no longer in
// the list.
bool StockTransferLineForm::confirm() {
    const auto quantity = stock_transfer_rules::lineQuantity(quantity_->text());
    const int index = product_->currentIndex();
    if (!quantity || index < 0 || !products_) return false;
    const QString id = product_->itemData(index).toString();
    // The list is read again instead of being kept from the constructor, so the line gets the
    // product as it is now even if the list was reloaded or reordered while the dialog was open.
    for (const Product& p : products_->filteredProducts()) {
        if (p.id != id) continue;
        // The line goes in before the panel is accepted, so whoever reacts to the closing panel
        // already finds it in the view model.
        transfers_.addLine(p, *quantity);
        if (panel_) panel_->accept();
        return true;
    }
    return false;
}

void StockTransferLineForm::cancel() {
    if (panel_) panel_->reject();
}

// ---------------------------------------------------------------- screen

StockTransferScreen::StockTransferScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Stock Transfers"), true, parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("stockTransferScreen"));
    connect(appBar(), &AppBar::backRequested, this, [this] {
        if (deps_.close) deps_.close();
    });
    refresh_ = new QToolButton(appBar());
    refresh_->setObjectName(QStringLiteral("stockTransfersRefresh"));
    refresh_->setProperty("iconFont", true);
    refresh_->setText(iconText("refresh"));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    appBar()->actions()->addWidget(refresh_);
    connect(refresh_, &QToolButton::clicked, this, &StockTransferScreen::reload);

    body()->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QWidget(this);
    auto* ov = new QVBoxLayout(outer);
    ov->setContentsMargins(16, 16, 16, 0);
    ov->setSpacing(12);
    nav_ = new InventoryCenterNav(InventoryCenterSection::transfers, nullptr, deps_.openRoute, outer);
    ov->addWidget(nav_);
    errorBanner_ = inventory_ui::errorBanner(
        QStringLiteral("stockTransfers"),
        [this] {
            if (deps_.transfers) deps_.transfers->retry();
        },
        outer);
    ov->addWidget(errorBanner_);

    stack_ = new QStackedWidget(outer);
    stack_->setObjectName(QStringLiteral("stockTransfersBody"));
    // Page 0 is the loading view and page 1 the content. rebuild() selects them by these numbers,
    // so the order must stay.
    stack_->addWidget(new LoadingView(QStringLiteral("Loading..."), stack_));
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 24);
    v->setSpacing(14);
    scroll->setWidget(column);
    stack_->addWidget(scroll);
    ov->addWidget(stack_, 1);
    body()->addWidget(outer);

    // The create card.
    auto* create = new QWidget(column);
    auto* cv = new QVBoxLayout(create);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(10);
    auto* explain = new QLabel(QStringLiteral("Stocks are deducted from the source branch when sent, then added to "
                                              "the receiving branch only after receive."),
                               create);
    explain->setObjectName(QStringLiteral("stockTransferExplanation"));
    explain->setWordWrap(true);
    cv->addWidget(explain);
    auto* boxes = new QWidget(create);
    auto* bw = new WrapLayout(12, 10, boxes);
    // Makes the two branch boxes with the same code. The tuple carries the address of the member,
    // so the loop body fills in from_ and then to_; both are unset before this point.
    for (auto [label, box, name] :
         {std::tuple{"From Branch", &from_, "fromBranchBox"}, std::tuple{"To Branch", &to_, "toBranchBox"}}) {
        auto* cell = new QWidget(boxes);
        cell->setMinimumWidth(240);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(4);
        cellLayout->addWidget(caption(QString::fromLatin1(label), cell));
        *box = new GlyphComboBox(cell, 24, true);
        (*box)->setObjectName(QString::fromLatin1(name));
        (*box)->setMinimumWidth(240);
        cellLayout->addWidget(*box);
        bw->addWidget(cell);
    }
    cv->addWidget(boxes);
    // Uses activated, which fires only on a choice by the user. fillBranches() clears and refills
    // the boxes on each rebuild, and with currentIndexChanged that would write the passing
    // selections back into the view model.
    connect(from_, &QComboBox::activated, this, [this](int i) {
        if (deps_.transfers) deps_.transfers->setFromBranch(from_->itemData(i).toString());
    });
    connect(to_, &QComboBox::activated, this, [this](int i) {
        if (deps_.transfers) deps_.transfers->setToBranch(to_->itemData(i).toString());
    });
    lines_ = new QWidget(create);
    lines_->setObjectName(QStringLiteral("stockTransferLines"));
    // The layout installs itself on lines_, where rebuildLines() fetches it again through
    // layout().
    new WrapLayout(8, 8, lines_);
    cv->addWidget(lines_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    addProduct_ = new AppButton(AppButton::Role::outlined, QStringLiteral("transferAddProduct"),
                                QStringLiteral("Add Product"), "plus", create);
    send_ = new AppButton(AppButton::Role::filled, QStringLiteral("transferSend"), QStringLiteral("Send Transfer"),
                          "truck-delivery", create);
    actions->addWidget(addProduct_);
    actions->addWidget(send_);
    actions->addStretch(1);
    cv->addLayout(actions);
    connect(addProduct_, &QPushButton::clicked, this, [this] { openAddProduct(); });
    // No check is made here on branches or lines; send() is called as it is, and what the view
    // model has to say comes back through the notice signal.
    connect(send_, &QPushButton::clicked, this, [this] {
        if (deps_.transfers) deps_.transfers->send();
    });
    auto* createCard = new SectionCard(QStringLiteral("Create Manual Transfer"), create, nullptr, false, false, column);
    createCard->setObjectName(QStringLiteral("stockTransferCreateCard"));
    v->addWidget(createCard);

    // The queue card.
    queueStack_ = new QStackedWidget(column);
    // Page 0 is the empty state and page 1 the list; rebuild() chooses by whether there are any
    // transfers.
    queueStack_->addWidget(new EmptyState(QStringLiteral("No stock transfers"),
                                          QStringLiteral("Manual branch transfers will appear here."), "inbox", nullptr,
                                          queueStack_));
    queue_ = new StockTransferQueueList(queueStack_);
    queue_->setObjectName(QStringLiteral("stockTransferQueue"));
    model_ = new StockTransferQueueModel(queue_);
    queue_->setModel(model_);
    queueStack_->addWidget(queue_);
    queueStack_->setMinimumHeight(300);
    // The list sends this for any row, also a closed one or while another action runs, so all
    // conditions are tested here. This covers the click and the R key alike.
    connect(queue_, &StockTransferQueueList::receiveRequested, this, [this](int row) {
        if (!deps_.transfers || row < 0 || row >= model_->rowCount() || model_->isBusy()) return;
        const QVariantMap& t = model_->transferAt(row);
        if (isOpenTransfer(t)) deps_.transfers->receive(text(t, "id"));
    });
    auto* queueCard = new SectionCard(QStringLiteral("Transfer Queue"), queueStack_, nullptr, false, true, column);
    queueCard->setObjectName(QStringLiteral("stockTransferQueueCard"));
    v->addWidget(queueCard, 1);

    if (deps_.transfers) {
        connect(deps_.transfers, &StockTransferViewModel::changed, this, &StockTransferScreen::rebuild);
        // Notices that arrive while the page is hidden are dropped, not kept for later. Errors go
        // to the message bar, the others to a snack bar for 4000 ms.
        connect(deps_.transfers, &StockTransferViewModel::notice, this, [this](const QString& message, bool error) {
            if (!isVisible()) return;
            if (error)
                AppMessenger::showMessage(message, true);
            else
                AppMessenger::showSnackBar(message, SnackBarStyle::Normal, kSendRefusalMs);
        });
    }
    // Shows the state that the view model has now, before any load has been started from this
    // page.
    rebuild();
}

// Loads on the first show only, so coming back to the page keeps what is there and the refresh
// button is the way to reload. The flag is set before the call, so a show event during the load
// cannot start a second one.
void StockTransferScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    if (loadedOnce_) return;
    loadedOnce_ = true;
    reload();
}

void StockTransferScreen::reload() {
    if (deps_.transfers) deps_.transfers->load();
}

// Returns null without a view model. The form keeps a reference to the view model, which must
// therefore outlive the dialog.
ModalPanel* StockTransferScreen::openAddProduct() {
    if (!deps_.transfers) return nullptr;
    auto* form = new StockTransferLineForm(*deps_.transfers, deps_.products);
    // The scope's callbacks may be called after the form is deleted; the guarded pointer is then
    // null and they do nothing.
    QPointer<StockTransferLineForm> guard(form);
    auto* scope = new KeyboardActionScope(
        form, deps_.settings,
        [guard] {
            if (guard) guard->confirm();
        },
        [guard] {
            if (guard) guard->cancel();
        });
    ModalPanel* panel = inventory_ui::openDialog(this, scope, QStringLiteral("stockTransferLineDialog"), 420);
    // Has to follow openDialog(), which makes the panel. confirm() and cancel() can close the
    // dialog only once this is set.
    form->setPanel(panel);
    if (form->quantityField()->lineEdit()) {
        form->quantityField()->lineEdit()->setFocus(Qt::PopupFocusReason);
        // With the preset 1 selected, the first key typed replaces it instead of adding to it.
        form->quantityField()->lineEdit()->selectAll();
    }
    return panel;
}

// Refills a branch box and selects the branch with the given id. The caller must have checked that
// there is a view model. With ids a, b and c and b selected, the count is 2 after b is added, so
// the index becomes 1.
void StockTransferScreen::fillBranches(QComboBox* box, const QString& selected) {
    box->clear();
    int current = -1;
    for (const QVariantMap& b : deps_.transfers->branches()) {
        // A blank name falls back to branch_name and then to the word "Branch", so no entry is
        // empty. The id stays with the entry, which keeps branches with the same name apart.
        QString name = text(b, "name").trimmed();
        if (name.isEmpty()) name = text(b, "branch_name").trimmed();
        if (name.isEmpty()) name = QStringLiteral("Branch");
        box->addItem(name, text(b, "id"));
        if (text(b, "id") == selected) current = box->count() - 1;
    }
    // This is needed for -1 as well: a combo box selects its first item by itself when it is
    // filled, which would show a branch that the view model has not chosen.
    box->setCurrentIndex(current);
}

// Throws away all chips and makes new ones from the view model's lines. It needs a view model,
// which rebuild() has tested.
void StockTransferScreen::rebuildLines() {
    auto* layout = lines_->layout();
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget must not be deleted on the spot: this can run from the click of a remove button
    // inside the very chip that is being cleared.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();  // gone at once; deleted once the event loop is back
            old->deleteLater();
        }
        delete item;
    }
    const auto& lines = deps_.transfers->lines();
    for (int i = 0; i < lines.size(); ++i) {
        auto* chip = new QFrame(lines_);
        chip->setObjectName(QStringLiteral("transferLine%1").arg(i));
        setSurface(chip, Surface::tinted(StatusTone::primary));
        auto* h = new QHBoxLayout(chip);
        h->setContentsMargins(12, 4, 4, 4);
        h->setSpacing(4);
        auto* label = new QLabel(stock_transfer_rules::chipText(lines.at(i).product.name, lines.at(i).quantity), chip);
        label->setObjectName(QStringLiteral("transferLineText%1").arg(i));
        h->addWidget(label);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("transferLineRemove%1").arg(i));
        remove->setProperty("iconFont", true);
        remove->setText(iconText("close-circle"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAutoRaise(true);
        h->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, [this, i] { deps_.transfers->removeLine(i); });
        layout->addWidget(chip);
    }
    // Hidden when empty, so the card shows no gap between the branch boxes and the buttons.
    lines_->setVisible(!lines.isEmpty());
}

// Brings the whole page in line with the view model; it runs at the end of the constructor and on
// each changed signal. Everything is set again, so it can be called at any time and as often as
// needed.
void StockTransferScreen::rebuild() {
    StockTransferViewModel* vm = deps_.transfers;
    const bool loading = vm && vm->isLoading();
    const bool busy = vm && vm->isBusy();
    refresh_->setEnabled(!loading);
    stack_->setCurrentIndex(loading ? 0 : 1);
    // The banner's own text is the failure as the view model words it.
    inventory_ui::setLoadError(errorBanner_, QString(), vm ? vm->failure() : QString());
    if (auto* message = errorBanner_->findChild<QLabel*>(QStringLiteral("stockTransfersErrorText")))
        message->setText(vm ? vm->failure() : QString());
    // The lines above cope with a null view model and leave the content page on show with an empty
    // error text. From here on it is needed, also inside the helpers.
    if (!vm) return;
    fillBranches(from_, vm->fromBranchId());
    fillBranches(to_, vm->toBranchId());
    rebuildLines();
    // One busy flag holds back both actions: it disables Send here and, passed on to the queue
    // model below, the Receive buttons.
    send_->setLabel(busy ? QStringLiteral("Sending...") : QStringLiteral("Send Transfer"));
    send_->setEnabled(!busy);
    model_->setTransfers(vm->transfers(), busy);
    queueStack_->setCurrentIndex(vm->transfers().isEmpty() ? 0 : 1);
}

}  // namespace qpos
