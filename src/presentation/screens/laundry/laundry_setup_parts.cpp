/*
 * Draws the rows of the laundry set-up lists, turns clicks and keys on them into signals, and
 * opens the dialogs and sheets that go with them. RowList owns a list view with a RowModel and a
 * RowDelegate; setRows() fills the model, and the delegate reads each row straight from it while
 * painting. An event filter on the view and its viewport emits rowTapped or menuRequested with a
 * row number, leaving the action to the listener. Dialogs are wrapped in a KeyboardActionScope
 * that carries their primary and cancel actions, and a ConfirmDialog is told its panel after
 * opening so that it can close it.
 */
#include "presentation/screens/laundry/laundry_setup_parts.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/inventory/inventory_ui.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos::laundry_setup_ui {

void showNotice(const QString& text, bool isError) {
    AppMessenger::showSnackBar(text, isError ? SnackBarStyle::Error : SnackBarStyle::Normal, kMessageMs);
}

// ---- rows ------------------------------------------------------------------------

void RowModel::setRows(QList<Row> rows) {
    // A full reset makes the view drop its old indexes, so selection and current row do not
    // survive a refresh.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int RowModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
    // An index past the end answers an empty value, so rows_.at() is not reached with a bad
    // position.
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& r = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return r.title;
    // The row is painted, not built from widgets, so this joined text is how its three parts reach
    // assistive tools: "Wash", "per kg" and "50" become "Wash, per kg, 50".
    case Qt::AccessibleTextRole: return r.title + QStringLiteral(", ") + r.subtitle + QStringLiteral(", ") + r.trailing;
    case Qt::ToolTipRole: return menuTip_.isEmpty() ? QVariant() : QVariant(menuTip_);
    case kKeyRole: return r.key;
    case kWarningRole: return r.warning;
    default: return {};
    }
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ColorTokens& t = currentTokens();
    // The row comes from the delegate's own model by number, not through index.data(), so the view
    // must show that same model.
    const Row& r = model_.row(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Taking 3 pixels off the top and the bottom leaves a 6 pixel gap between neighbouring cards;
    // the full width is kept.
    const QRect box = option.rect.adjusted(0, 3, 0, -3);
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    painter->setPen(QPen(focused ? t.primary : cardOutline(t), focused ? 1.5 : 1));
    painter->setBrush(selected ? withOpacity(t.primary, 0.08) : t.card);
    // The half pixel inset puts the centre of a 1 pixel pen on pixel centres, which keeps the
    // antialiased outline sharp and inside the box.
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const QColor iconColor = r.warning ? t.warning : t.primary;
    const QPixmap icon = glyphPixmap(r.glyph, 24, iconColor);
    const QRect iconRect(box.left() + 14, box.center().y() - 12, 24, 24);
    painter->drawPixmap(iconRect, icon);

    // Text ends at this edge. With a menu the whole strip of kMenuWidth is kept free for the dots,
    // otherwise a 12 pixel margin is left.
    const int right = box.right() - (showsMenu_ ? kMenuWidth : 12);
    QFont bold = option.font;
    bold.setPixelSize(textSize(TextStyle::titleSmall));
    bold.setWeight(QFont::ExtraBold);
    int trailingWidth = 0;
    if (!r.trailing.isEmpty()) {
        const QFontMetrics fm(bold);
        // The trailing text gets at most a third of the card, so it cannot crowd out the title. In
        // a card 360 wide, a text of 150 asks for 158, gets 120 and is elided.
        trailingWidth = std::min(fm.horizontalAdvance(r.trailing) + 8, box.width() / 3);
        painter->setFont(bold);
        painter->setPen(t.onSurface);
        painter->drawText(QRect(right - trailingWidth, box.top(), trailingWidth, box.height()),
                          Qt::AlignVCenter | Qt::AlignRight, fm.elidedText(r.trailing, Qt::ElideRight, trailingWidth));
    }
    const int textLeft = iconRect.right() + 14;
    // What is left between icon and trailing text. For a card from x 0, 360 wide, without a menu
    // and with a trailing width of 120: right is 347, textLeft is 51, so 347 - 120 - 8 - 51 = 168.
    // The floor of 10 keeps the width positive in a very narrow card.
    const int textWidth = std::max(10, right - trailingWidth - 8 - textLeft);
    QFont title = option.font;
    title.setPixelSize(textSize(TextStyle::bodyLarge));
    title.setWeight(QFont::DemiBold);
    QFont sub = option.font;
    sub.setPixelSize(textSize(TextStyle::bodySmall));
    const QFontMetrics tm(title), sm(sub);
    // Centres title and subtitle as one block with 2 pixels between them: with heights of 20 and
    // 16 the block starts 19 above the middle.
    const int top = box.center().y() - (tm.height() + sm.height() + 2) / 2;
    painter->setFont(title);
    painter->setPen(t.onSurface);
    painter->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      tm.elidedText(r.title, Qt::ElideRight, textWidth));
    painter->setFont(sub);
    painter->setPen(mutedText(t));
    painter->drawText(QRect(textLeft, top + tm.height() + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      sm.elidedText(r.subtitle, Qt::ElideRight, textWidth));
    if (showsMenu_) {
        const QPixmap more = glyphPixmap("dots-vertical", 20, mutedText(t));
        // The dots are only drawn; eventFilter() treats the same right-hand strip, over the full
        // height of the row, as the menu button.
        painter->drawPixmap(QRect(box.right() - kMenuWidth + 10, box.center().y() - 10, 20, 20), more);
    }
    painter->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kHeight};
}

RowList::RowList(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    model_ = new RowModel(this);
    // The delegate refers to the model for painting, so the model has to exist first.
    delegate_ = new RowDelegate(*model_, this);
    view_ = new QListView(this);
    view_->setObjectName(objectName + QStringLiteral("View"));
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    // Valid because sizeHint() gives every row the same kHeight; rows of differing height would be
    // laid out wrongly with this set.
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    setListSurface(view_, ListSurface::plain);
    // Mouse events arrive at the viewport and key events at the view itself, so the filter has to
    // sit on both.
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    v->addWidget(view_);
    connect(view_, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        // For a scroll area this position is in viewport coordinates, which is why it is mapped
        // through the viewport and not the view.
        const QModelIndex index = view_->indexAt(pos);
        if (withMenu_ && index.isValid()) emit menuRequested(index.row(), view_->viewport()->mapToGlobal(pos));
    });
}

void RowList::setRows(QList<Row> rows, bool withMenu, const QString& menuTip) {
    // The flag acts in three places: here it gates the menu signals, in the delegate the dots and
    // their space, and in the model the tooltip.
    withMenu_ = withMenu;
    delegate_->setShowsMenu(withMenu);
    model_->setMenuTip(withMenu ? menuTip : QString());
    model_->setRows(std::move(rows));
}

bool RowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view_->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && index.isValid()) {
            const QRect rect = view_->visualRect(index);
            // Only the horizontal position decides between menu and tap. Without a menu the strip
            // does not exist and the whole row counts as a tap.
            if (withMenu_ && me->position().x() >= rect.right() - RowDelegate::kMenuWidth)
                emit menuRequested(index.row(), view_->viewport()->mapToGlobal(me->position().toPoint()));
            else
                emit rowTapped(index.row());
            // Consuming the release keeps the view's own release handling from running, so it
            // emits no clicked() in addition. The press was not filtered and still selects the
            // row.
            return true;
        }
    }
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        const QModelIndex index = view_->currentIndex();
        // Return and the keypad's Enter are separate keys in Qt; both act like a tap on the
        // current row.
        if (index.isValid() && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
            emit rowTapped(index.row());
            return true;
        }
        if (index.isValid() && withMenu_ && ke->key() == Qt::Key_Menu) {
            // There is no pointer position for a key press, so the menu opens at the centre of the
            // row.
            emit menuRequested(index.row(), view_->viewport()->mapToGlobal(view_->visualRect(index).center()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- dialogs and sheets ----------------------------------------------------------------

ModalPanel* openDialog(QWidget* host, QWidget* content, const QString& objectName, int width,
                       SettingsViewModel* settings, std::function<void()> primary, std::function<void()> cancel) {
    // The scope takes the content in, and it is the scope that goes into the panel, so the
    // keyboard actions surround the whole dialog.
    auto* scope = new KeyboardActionScope(content, settings, std::move(primary), std::move(cancel));
    return inventory_ui::openDialog(host, scope, objectName, width);
}

ModalPanel* openSheet(QWidget* host, QWidget* content, const QString& title, const QString& objectName) {
    auto* frame = new QWidget;
    frame->setObjectName(objectName + QStringLiteral("Content"));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(20, 8, 20, 16);
    v->setSpacing(10);
    auto* heading = themedLabel(title, TextStyle::titleLarge, 900, false, frame);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    v->addWidget(heading);
    v->addWidget(content, 1);
    auto* panel = new ModalPanel(host, frame, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(objectName);
    panel->setSheetMaxWidth(760);
    const QWidget* window = host ? host->window() : nullptr;
    if (window) frame->setMaximumHeight(static_cast<int>(window->height() * 0.88));
    // The minimum is capped by the same 88 percent as the maximum, so it cannot exceed it. A
    // window 1000 high gives 520 to 880; one 500 high gives 440 for both. Without a host there is
    // no maximum and the minimum is 520.
    frame->setMinimumHeight(window ? std::min(520, static_cast<int>(window->height() * 0.88)) : 520);
    panel->open();
    return panel;
}

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& confirmLabel,
                             std::function<void()> onConfirm, const QString& namePrefix, QWidget* parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)) {
    setObjectName(namePrefix + QStringLiteral("Dialog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(22, 20, 22, 18);
    v->setSpacing(14);
    v->addWidget(dialogTitle(title, this));
    auto* body = themedLabel(text, TextStyle::bodyMedium, 400, false, this);
    body->setObjectName(namePrefix + QStringLiteral("Text"));
    v->addWidget(body);
    cancel_ =
        new AppButton(AppButton::Role::text, namePrefix + QStringLiteral("CancelButton"), QStringLiteral("Cancel"));
    confirm_ = new AppButton(AppButton::Role::filled, namePrefix + QStringLiteral("ConfirmButton"), confirmLabel);
    v->addLayout(buttonRow(cancel_, confirm_));
    connect(cancel_, &QPushButton::clicked, this, &ConfirmDialog::cancel);
    connect(confirm_, &QPushButton::clicked, this, &ConfirmDialog::confirm);
}

void ConfirmDialog::confirm() {
    // The button and the keyboard action both lead here, so the flag lets the work run once even
    // when they follow each other quickly.
    if (busy_) return;
    busy_ = true;
    confirm_->setEnabled(false);
    cancel_->setEnabled(false);
    // The answer closes the dialog before the work, so its messages show
    // over the screen and not over a closing dialog.
    if (panel_) panel_->accept();
    if (onConfirm_) onConfirm_();
}

void ConfirmDialog::cancel() {
    // Once confirmed, a late cancel must not reject a panel that has already been accepted.
    if (busy_) return;
    if (panel_) panel_->reject();
}

ModalPanel* openConfirm(QWidget* host, const QString& title, const QString& text, const QString& confirmLabel,
                        std::function<void()> onConfirm, const QString& namePrefix, SettingsViewModel* settings) {
    auto* dialog = new ConfirmDialog(title, text, confirmLabel, std::move(onConfirm), namePrefix);
    // The actions are held by the keyboard scope, not the dialog, so they go through a guarded
    // pointer that turns null when the dialog is destroyed.
    QPointer<ConfirmDialog> guard(dialog);
    ModalPanel* panel = openDialog(
        host, dialog, namePrefix + QStringLiteral("Panel"), 420, settings,
        [guard] {
            if (guard) guard->confirm();
        },
        [guard] {
            if (guard) guard->cancel();
        });
    // The panel exists only after openDialog() returns, and confirm() and cancel() can close the
    // dialog only once they know it.
    dialog->setPanel(panel);
    return panel;
}

QLabel* dialogTitle(const QString& text, QWidget* parent) {
    auto* label = themedLabel(text, TextStyle::titleLarge, 700, false, parent);
    label->setObjectName(QStringLiteral("dialogTitle"));
    return label;
}

QWidget* warningLine(const QString& text, const QString& objectName, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* icon = new IconLabel("alert", 18, row);
    icon->setTone(TextTone::error);
    // Top alignment keeps the icon beside the first line when the text wraps.
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setWordWrap(true);
    setTextStyle(label, TextStyle::bodySmall, 700, TextTone::error);
    h->addWidget(label, 1);
    return row;
}

QLayout* buttonRow(AppButton* cancel, AppButton* confirm) { return inventory_ui::buttonRow(cancel, confirm); }

}  // namespace qpos::laundry_setup_ui
