/*
 * Lists product batches by expiry date and lets the user dispose of one or return it to the
 * supplier. The view model owns the batches: the screen asks it to load, and its changed signal
 * leads to rebuild(), which filters the batches and refreshes the list, the summary cards and the
 * error banner. Tiles are painted by a delegate, buttons included, so the list finds clicks by
 * computing the same rectangles again. A click or key becomes batchAction, openAction() checks it
 * and opens a form, and the form runs the action through the view model.
 */
#include "presentation/screens/inventory/expiry_tracking_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/inventory/inventory_ui.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/shown_text.h"
#include "viewmodels/auth_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace {

using expiry_view::Action;

constexpr int kTileHeight = 104;
constexpr int kButton = 40;

// Turns a row of 104 into a tile of 96, which leaves a gap of 8 between neighbours. Painting and
// hit testing both go through here, so they agree.
QRect tileRect(const QRect& cell) { return cell.adjusted(0, 4, 0, -4); }

// QRect::right() names the last pixel inside, hence the + 1. On a tile 400 wide starting at 0,
// right() is 399: the return button covers x 348 to 387 and dispose 300 to 339, 8 pixels to its
// left. The delegate and buttonRect() both use this, so a change moves the picture and the click
// area together.
QRect actionRect(const QRect& tile, Action action) {
    const int right = tile.right() - 12 - (action == Action::dispose ? kButton + 8 : 0);
    return {right - kButton + 1, tile.bottom() - kButton - 10, kButton, kButton};
}

QColor toneColor(expiry_view::Tone tone, const ColorTokens& t) {
    switch (tone) {
    case expiry_view::Tone::red: return t.error;
    case expiry_view::Tone::orange: return inventory_ui::warningColor(t);
    case expiry_view::Tone::green: return inventory_ui::goodColor(t);
    }
    return t.primary;
}

class BatchTileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Unchecked cast: the view must hold an ExpiryBatchModel directly, so a proxy model in
        // between would break painting.
        const auto* model = static_cast<const ExpiryBatchModel*>(index.model());
        const ProductExpiryBatch& b = model->batchAt(index.row());
        const ColorTokens& t = currentTokens();
        const QRect tile = tileRect(option.rect);
        // The view paints its items with a shared painter, so the pen, brush, font and hint set
        // here must be undone by restore() before the next tile.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool current = option.state & QStyle::State_HasFocus;
        p->setPen(QPen(current ? t.primary : cardOutline(t), current ? 1.6 : 1));
        p->setBrush(t.card);
        // The half-pixel inset centres the 1-pixel outline on whole pixels, which keeps it sharp
        // under antialiasing.
        p->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

        // Uses the day and warning period stored with the batches, so the chip matches the filter
        // that chose them.
        const expiry_view::Chip chip = expiry_view::statusChip(b, model->warningDays(), model->today());
        QFont chipFont = option.font;
        chipFont.setPixelSize(12);
        chipFont.setBold(true);
        const int chipW = QFontMetrics(chipFont).horizontalAdvance(chip.label) + 20;
        const QRect chipRect(tile.right() - 12 - chipW + 1, tile.top() + 12, chipW, 24);
        const QColor tone = toneColor(chip.tone, t);
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(tone, 0.12));
        p->drawRoundedRect(chipRect, 12, 12);
        p->setFont(chipFont);
        p->setPen(tone);
        p->drawText(chipRect, Qt::AlignCenter, chip.label);

        // The title stops 14 pixels before the chip: with a tile 400 wide and a chip of 80, it
        // covers x 14 to 293 and the chip starts at 308.
        const QRect text(tile.left() + 14, tile.top() + 10, tile.width() - chipW - 40, tile.height() - 20);
        QFont title = option.font;
        title.setPixelSize(15);
        title.setBold(true);
        p->setFont(title);
        p->setPen(t.onSurface);
        p->drawText(QRect(text.left(), text.top(), text.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(title).elidedText(b.productName, Qt::ElideRight, text.width()));
        QFont small = option.font;
        small.setPixelSize(12);
        p->setFont(small);
        p->setPen(mutedText(t));
        QStringList lines{QStringLiteral("Expiry: ") + expiry_view::displayDate(b.expiryDate) +
                          QStringLiteral(" | Qty: ") + AppFormatters::quantity(b.quantity)};
        // Optional lines are appended, so a missing receipt moves the supplier up. Three lines
        // start 36, 54 and 72 pixels below the tile's top and the last ends at 90, within the
        // tile's 96.
        if (!b.stockReceiptNumber.trimmed().isEmpty()) lines << QStringLiteral("Receipt: ") + b.stockReceiptNumber;
        if (!b.supplierName.trimmed().isEmpty()) lines << QStringLiteral("Supplier: ") + b.supplierName;
        // Leaves room for the two buttons: at a tile width of 400 the lines get 266 pixels and end
        // at x 279, with dispose starting at 300.
        const int lineWidth = tile.width() - 14 - 2 * kButton - 40;
        for (int i = 0; i < lines.size(); ++i)
            p->drawText(QRect(text.left(), text.top() + 26 + i * 18, lineWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(small).elidedText(lines.at(i), Qt::ElideRight, lineWidth));

        // Only changes the colours. A dimmed button still sends batchAction, and openAction()
        // turns it down by the same test.
        const bool enabled = b.quantity > 0;
        const struct {
            Action action;
            const char* icon;
        } buttons[] = {{Action::dispose, "delete"}, {Action::returnToSupplier, "undo-variant"}};
        for (const auto& btn : buttons) {
            const QRect r = actionRect(tile, btn.action);
            const QColor c = enabled ? (btn.action == Action::dispose ? t.error : t.primary) : t.buttonDisabledText;
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(c, enabled ? 0.12 : 0.08));
            p->drawRoundedRect(r, 10, 10);
            p->setFont(iconFont(20));
            p->setPen(c);
            p->drawText(r, Qt::AlignCenter, iconText(btn.icon));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kTileHeight};
    }
};

}  // namespace

// ---------------------------------------------------------------- model

void ExpiryBatchModel::setBatches(QList<ProductExpiryBatch> batches, int warningDays, const QDate& today) {
    // The reset makes the view drop its current index and selection, so after a refresh D and R do
    // nothing until a tile is current again.
    beginResetModel();
    batches_ = std::move(batches);
    warningDays_ = warningDays;
    today_ = today;
    endResetModel();
}

int ExpiryBatchModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(batches_.size());
}

QVariant ExpiryBatchModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= batches_.size()) return {};
    // The name serves type-ahead search and screen readers; the tile itself is painted from
    // batchAt().
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return batches_.at(index.row()).productName;
    return {};
}

// ---------------------------------------------------------------- list

ExpiryBatchList::ExpiryBatchList(QWidget* parent) : QListView(parent) {
    // Holds because sizeHint gives each row the same height; the view can measure one item and
    // reuse the result.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setListSurface(this, ListSurface::plain);
    setItemDelegate(new BatchTileDelegate(this));
}

QRect ExpiryBatchList::buttonRect(const QModelIndex& index, Action action) const {
    // visualRect is in viewport coordinates, the same as the mouse positions compared with it.
    return actionRect(tileRect(visualRect(index)), action);
}

void ExpiryBatchList::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        for (Action a : {Action::dispose, Action::returnToSupplier}) {
            if (buttonRect(index, a).contains(event->position().toPoint())) {
                // Moves the focus outline and the target of D and R to the tile whose button was
                // used.
                setCurrentIndex(index);
                emit batchAction(index.row(), a);
                event->accept();
                return;
            }
        }
    }
    QListView::mouseReleaseEvent(event);
}

void ExpiryBatchList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // Auto-repeat is left out so that holding D or R does not ask for a dialog again and again.
    if (index.isValid() && !event->isAutoRepeat()) {
        if (event->key() == Qt::Key_D) {
            emit batchAction(index.row(), Action::dispose);
            // Returning here keeps the letter from the view's type-ahead search.
            return;
        }
        if (event->key() == Qt::Key_R) {
            emit batchAction(index.row(), Action::returnToSupplier);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

// ---------------------------------------------------------------- dialog

ExpiryActionForm::ExpiryActionForm(ExpiryViewModel& expiry, AuthViewModel* auth, const ProductExpiryBatch& batch,
                                   Action action, QWidget* parent)
    : QWidget(parent), expiry_(expiry), auth_(auth), batch_(batch), action_(action) {
    setObjectName(QStringLiteral("expiryActionForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    const QString title = expiry_view::dialogTitle(action);
    v->addWidget(themedLabel(title, TextStyle::titleLarge, 800, false, this));
    v->addWidget(
        themedLabel(batch.productName + QStringLiteral(" - available ") + AppFormatters::quantity(batch.quantity),
                    TextStyle::bodyMedium, 500, true, this));
    AppTextFieldOptions q;
    q.name = QStringLiteral("expiryQuantityField");
    q.keyboard = KeyboardType::decimal;
    quantity_ = new AppTextField(QStringLiteral("Quantity"), q, this);
    // Starts with the whole batch, so confirming at once acts on everything available.
    quantity_->setText(AppFormatters::quantity(batch.quantity));
    v->addWidget(quantity_);
    AppTextFieldOptions r;
    r.name = QStringLiteral("expiryReasonField");
    reason_ = new AppTextField(QStringLiteral("Reason"), r, this);
    v->addWidget(reason_);
    auto* cancelButton = new AppButton(AppButton::Role::text, QStringLiteral("expiryActionCancel"),
                                       QStringLiteral("Cancel"), nullptr, this);
    confirm_ = new AppButton(AppButton::Role::filled, QStringLiteral("expiryActionConfirm"), title, nullptr, this);
    v->addLayout(inventory_ui::buttonRow(cancelButton, confirm_));
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

bool ExpiryActionForm::confirm() {
    // The keyboard scope calls confirm() directly and not through the button, so the disabled
    // state has to be checked here.
    if (!confirm_->isEnabled()) return false;
    const QString createdBy =
        expiry_view::createdByName(auth_ && auth_->currentUser() ? auth_->currentUser()->name : QString());
    // Disabled before the action runs and enabled again only after a failure. After a success it
    // stays disabled, so a second confirm while the panel closes cannot run the action twice.
    confirm_->setEnabled(false);
    try {
        // Reading the quantity and running the action are both inside the try; an exception from
        // either keeps the dialog open with the typed values.
        expiry_.run(action_, batch_.id, reason_->text(), createdBy, expiry_view::quantityFromText(quantity_->text()));
    } catch (const std::exception& e) {
        confirm_->setEnabled(true);
        AppMessenger::showMessage(shownErrorText(e), true);
        return false;
    }
    AppMessenger::showMessage(expiry_view::successMessage(action_));
    if (panel_) panel_->accept();
    return true;
}

void ExpiryActionForm::cancel() {
    if (panel_) panel_->reject();
}

// ---------------------------------------------------------------- screen

ExpiryTrackingScreen::ExpiryTrackingScreen(Dependencies deps, QWidget* parent)
    : PageScaffold(QStringLiteral("Expiry Tracking"), true, parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("expiryTrackingScreen"));
    connect(appBar(), &AppBar::backRequested, this, [this] {
        if (deps_.close) deps_.close();
    });
    auto* refresh = new QToolButton(appBar());
    refresh->setObjectName(QStringLiteral("expiryRefreshButton"));
    refresh->setProperty("iconFont", true);
    refresh->setText(iconText("refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    appBar()->actions()->addWidget(refresh);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });

    body()->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(16, 16, 16, 24);
    v->setSpacing(14);
    scroll->setWidget(column);
    body()->addWidget(scroll);

    nav_ = new InventoryCenterNav(InventoryCenterSection::expiry, nullptr, deps_.openRoute, column);
    v->addWidget(nav_);
    filterBar_ = new InventoryQuickFilterBar(expiry_view::filterLabels(), expiry_view::filterLabel(filter_),
                                             QStringLiteral("expiryFilter"), column);
    filterBar_->setObjectName(QStringLiteral("expiryFilterBar"));
    connect(filterBar_, &InventoryQuickFilterBar::labelChosen, this, &ExpiryTrackingScreen::setFilter);
    v->addWidget(filterBar_);

    errorBanner_ = inventory_ui::errorBanner(
        QStringLiteral("expiry"), [this] { reload(); }, column);
    v->addWidget(errorBanner_);

    auto* metrics = new QWidget(column);
    auto* wrap = new WrapLayout(12, 12, metrics);
    // The index ties a card to its meaning: rebuild() writes expired to 0, expiring soon to 1 and
    // critical to 2, so a new order here needs the same change there.
    for (int i = 0; i < 3; ++i) {
        auto* card = new QFrame(metrics);
        card->setObjectName(QStringLiteral("expiryMetric%1").arg(i));
        card->setFixedSize(220, 104);
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(14, 10, 14, 10);
        cv->setSpacing(2);
        auto* label = new QLabel(QStringList{QStringLiteral("Expired Items"), QStringLiteral("Expiring Soon"),
                                             QStringLiteral("Critical Expiry")}
                                     .at(i),
                                 card);
        label->setObjectName(QStringLiteral("metricLabel"));
        auto* value = new QLabel(card);
        value->setObjectName(QStringLiteral("expiryMetricValue%1").arg(i));
        auto* caption = new QLabel(card);
        caption->setObjectName(QStringLiteral("expiryMetricCaption%1").arg(i));
        // Expired: error, expiring soon: warning, critical: caution.
        const StatusTone tone = i == 0 ? StatusTone::error : i == 1 ? StatusTone::warning : StatusTone::caution;
        setSurface(card, Surface::accented(tone));
        setTextStyle(label, TextStyle::bodyMedium, 600, TextTone::muted);
        setTextStyle(value, TextStyle::headlineMedium, 800, textTone(tone));
        setTextStyle(caption, TextStyle::bodySmall, 400, TextTone::muted);
        cv->addWidget(label);
        cv->addWidget(value);
        cv->addWidget(caption);
        wrap->addWidget(card);
        metricCards_.append(card);
        metricValues_.append(value);
        metricCaptions_.append(caption);
    }
    v->addWidget(metrics);

    days_ = new QComboBox(column);
    days_->setObjectName(QStringLiteral("expiryWarningDays"));
    for (int d : expiry_view::kWarningDayOptions) days_->addItem(QStringLiteral("%1 Days").arg(d), d);
    // activated fires on a user's choice and not on setCurrentIndex, so setWarningDays() can move
    // the box without calling itself.
    connect(days_, &QComboBox::activated, this, [this](int i) { setWarningDays(days_->itemData(i).toInt()); });

    // rebuild() picks pages by number, so the order of adding counts: 0 loading, 1 list, 2 empty.
    stack_ = new QStackedWidget(column);
    stack_->addWidget(new LoadingView(QStringLiteral("Loading expiry records..."), stack_));
    list_ = new ExpiryBatchList(stack_);
    list_->setObjectName(QStringLiteral("expiryBatchList"));
    model_ = new ExpiryBatchModel(list_);
    list_->setModel(model_);
    stack_->addWidget(list_);
    stack_->addWidget(
        new EmptyState(QStringLiteral("No expiry records yet"),
                       QStringLiteral("Add expiry dates during receiving to build FEFO inventory batches."),
                       "calendar-remove", nullptr, stack_));
    stack_->setMinimumHeight(360);
    connect(list_, &ExpiryBatchList::batchAction, this, [this](int row, Action action) {
        // The signal carries a bare row number, so it is checked against the model before
        // batchAt(), which needs a valid row.
        if (row >= 0 && row < model_->rowCount()) openAction(model_->batchAt(row), action);
    });
    auto* card = new SectionCard(QStringLiteral("Expiry Batches"), stack_, days_, false, true, column);
    card->setObjectName(QStringLiteral("expiryBatchesCard"));
    v->addWidget(card, 1);

    if (deps_.expiry) connect(deps_.expiry, &ExpiryViewModel::changed, this, &ExpiryTrackingScreen::rebuild);
    rebuild();
}

void ExpiryTrackingScreen::showEvent(QShowEvent* event) {
    PageScaffold::showEvent(event);
    // Showing the screen again keeps what is there; later loads come from refresh, retry or a new
    // warning period.
    if (loadedOnce_) return;
    loadedOnce_ = true;
    reload();
}

void ExpiryTrackingScreen::reload() {
    if (deps_.expiry) deps_.expiry->load(warningDays_);
}

// Reloads rather than only rebuilding, because the view model is given the warning period with
// load(). A value that is not among the options makes indexOf return -1, which leaves the box with
// nothing selected while the load still uses the value.
void ExpiryTrackingScreen::setWarningDays(int days) {
    warningDays_ = days;
    days_->setCurrentIndex(static_cast<int>(expiry_view::kWarningDayOptions.indexOf(days)));
    reload();
}

// Needs no load: the filter works on the batches the view model already holds. An unknown label
// changes nothing.
void ExpiryTrackingScreen::setFilter(const QString& label) {
    const auto f = expiry_view::filterFromLabel(label);
    if (!f) return;
    filter_ = *f;
    filterBar_->setSelectedLabel(label);
    rebuild();
}

// Carries the view model's state into the widgets after construction, on changed and on a new
// filter. It must work without a view model and in the middle of a load.
void ExpiryTrackingScreen::rebuild() {
    ExpiryViewModel* vm = deps_.expiry;
    // Taken once and passed to both the filter and the model, so they cannot disagree around
    // midnight.
    const QDate today = vm ? vm->today() : QDate::currentDate();
    const QList<ProductExpiryBatch> shown =
        vm ? expiry_view::filtered(vm->batches(), filter_, warningDays_, today) : QList<ProductExpiryBatch>{};
    model_->setBatches(shown, warningDays_, today);
    // Rows win over the loading page, so a refresh keeps the current list in sight. Loading with
    // no rows shows 0, loading with five shows 1, and no rows after the load shows 2, also when
    // the filter has removed them all.
    stack_->setCurrentIndex(vm && vm->isLoading() && shown.isEmpty() ? 0 : shown.isEmpty() ? 2 : 1);
    // The summary is not passed through the filter, so choosing another one leaves the cards
    // unchanged.
    const ExpiryDashboardSummary s = vm ? vm->summary() : ExpiryDashboardSummary{};
    metricValues_.at(0)->setText(QString::number(s.expiredCount));
    metricCaptions_.at(0)->setText(AppFormatters::quantity(s.expiredQuantity) + QStringLiteral(" qty"));
    metricValues_.at(1)->setText(QString::number(s.expiringCount));
    metricCaptions_.at(1)->setText(AppFormatters::quantity(s.expiringQuantity) + QStringLiteral(" qty"));
    metricValues_.at(2)->setText(QString::number(s.criticalCount));
    metricCaptions_.at(2)->setText(QStringLiteral("Within 7 days"));
    inventory_ui::setLoadError(errorBanner_, QStringLiteral("Expiry records"), vm ? vm->errorMessage() : QString());
}

ModalPanel* ExpiryTrackingScreen::openAction(const ProductExpiryBatch& batch, Action action) {
    // Stops clicks and keys on a batch with no stock, since the list sends them regardless. The
    // form keeps a reference to the view model, so there must be one.
    if (!deps_.expiry || !(batch.quantity > 0)) return nullptr;
    // The form copies the batch, so a rebuild while the dialog is open does not pull the data from
    // under it.
    auto* form = new ExpiryActionForm(*deps_.expiry, deps_.auth, batch, action);
    QPointer<ExpiryActionForm> guard(form);
    auto* scope = new KeyboardActionScope(
        form, deps_.settings,
        [guard] {
            if (guard) guard->confirm();
        },
        [guard] {
            if (guard) guard->cancel();
        });
    ModalPanel* panel = inventory_ui::openDialog(this, scope, QStringLiteral("expiryActionDialog"), 420);
    form->setPanel(panel);
    if (form->quantityField()->lineEdit()) form->quantityField()->lineEdit()->setFocus(Qt::PopupFocusReason);
    return panel;
}

}  // namespace qpos
