/*
 * Lets the user pick one customer from a searchable bottom sheet. Each change of the search text
 * fills shown_ again and rebuilds the list from it, so a row number in the list is also the place
 * in shown_. Picking a row stores that customer and accepts the panel; the manual button rejects
 * it with nothing stored. The function at the end gives the picker its panel before opening it,
 * and its finished handler passes the stored choice, or none, to the caller. A delegate draws and
 * measures the rows.
 */
#include "presentation/screens/laundry/laundry_customer_picker.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/screens/laundry/laundry_order_parts.h"
#include "viewmodels/laundry_order_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// Qt::UserRole itself holds the row's key string (see refresh), so the subtitle takes the next
// role.
constexpr int kPickerSubtitleRole = Qt::UserRole + 1;
constexpr int kPickerIcon = 22;
constexpr int kPickerPadX = 10;
constexpr int kPickerPadY = 8;
constexpr int kPickerTitlePx = 14;
constexpr int kPickerSubtitlePx = 12;

// The list's own text font (the theme's), at the row's sizes.
QFont pickerFont(const QWidget* list, int pixelSize, bool bold) {
    QFont f = list->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// One customer row: the name in bold on one line (elided), the mobile
// number, visits and last order beneath it in the muted colour, wrapped
// over as many lines as a narrow sheet needs so nothing is cut.
class PickerRowDelegate : public QStyledItemDelegate {
public:
    explicit PickerRowDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ColorTokens& t = currentTokens();
        const QRect r = option.rect;
        // The view paints its rows with one painter, so the pen, brush, font and hint set here
        // must not leak into the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            p->setPen(Qt::NoPen);
            // A selected row gets the stronger tint even while it is hovered or focused.
            p->setBrush(withOpacity(t.primary, option.state & QStyle::State_Selected ? 0.14 : 0.07));
            p->drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
        }
        // The line belongs to the top of a row and the first row has none, so lines appear only
        // between rows.
        if (index.row() > 0) {
            p->setPen(QPen(t.divider, 1));
            p->drawLine(r.left() + kPickerPadX, r.top(), r.right() - kPickerPadX, r.top());
        }
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QRect iconRect(r.left() + kPickerPadX, r.top() + kPickerPadY + 1, kPickerIcon, kPickerIcon);
        icon.paint(p, iconRect);
        // QRect::right() is the last pixel inside, hence the + 1: in a row starting at x = 0 the
        // icon covers 10 to 31 and the text starts at 42.
        const int left = iconRect.right() + 1 + kPickerPadX;
        const int width = std::max(10, r.right() - kPickerPadX - left);
        const QFont title = pickerFont(list_, kPickerTitlePx, true);
        const QFontMetrics titleMetrics(title);
        p->setFont(title);
        p->setPen(t.onSurface);
        const QRect titleRect(left, r.top() + kPickerPadY, width, titleMetrics.height());
        p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        p->setFont(pickerFont(list_, kPickerSubtitlePx, false));
        p->setPen(mutedText(t));
        p->drawText(QRect(left, titleRect.bottom() + 3, width, r.bottom() - titleRect.bottom() - 3),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data(kPickerSubtitleRole).toString());
        p->restore();
    }

    // Adds up the parts that paint draws: padding, title line, gap, wrapped subtitle, padding. A
    // font or padding changed in one must change in the other, or the subtitle is cut or leaves a
    // gap. With a title 17 high and a subtitle wrapped to 30, the row is 8 + 17 + 3 + 30 + 8 = 66.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // A viewport without a width yet cannot tell where the text wraps, so the option's
        // rectangle stands in.
        const int rowWidth = list_->viewport()->width() > 0 ? list_->viewport()->width() : option.rect.width();
        // The paddings stand before the icon, between icon and text, and after the text: a row 400
        // wide leaves 400 - 30 - 22 = 348.
        const int width = std::max(10, rowWidth - 3 * kPickerPadX - kPickerIcon);
        const QFontMetrics subtitle(pickerFont(list_, kPickerSubtitlePx, false));
        // The 10000 only gives the text room to wrap; the returned rectangle is as tall as the
        // lines need.
        const QRect wrapped = subtitle.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap,
                                                    index.data(kPickerSubtitleRole).toString());
        const int height = kPickerPadY + QFontMetrics(pickerFont(list_, kPickerTitlePx, true)).height() + 3 +
                           wrapped.height() + kPickerPadY;
        // A row is at least as tall as the icon with its paddings, 22 + 16 = 38.
        return {rowWidth, std::max(height, kPickerIcon + 2 * kPickerPadY)};
    }

private:
    // Not owned: the list is the delegate's parent. It supplies the font and the width to wrap in.
    QListWidget* list_;
};

}  // namespace

LaundryCustomerPicker::LaundryCustomerPicker(const QList<Customer>& customers, LaundryCustomerHistory history,
                                             QWidget* parent)
    : QWidget(parent), customers_(customers), history_(std::move(history)) {
    setObjectName(QStringLiteral("laundryCustomerPicker"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 0, 4, 4);
    v->setSpacing(10);
    v->addWidget(laundry_ui::title(QStringLiteral("Select Customer"), this));

    AppTextFieldOptions options;
    options.name = QStringLiteral("laundryPickerSearchField");
    options.prefixIcon = "magnify";
    search_ = new AppTextField(QStringLiteral("Search customer name or phone"), options, this);
    v->addWidget(search_);

    stack_ = new QStackedWidget(this);
    list_ = new QListWidget(stack_);
    list_->setObjectName(QStringLiteral("laundryPickerList"));
    // Rows grow with their wrapped subtitle and follow the sheet's width.
    list_->setUniformItemSizes(false);
    list_->setResizeMode(QListView::Adjust);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMinimumHeight(260);
    list_->setIconSize(QSize(kPickerIcon, kPickerIcon));
    list_->setItemDelegate(new PickerRowDelegate(list_));
    // The order of adding counts: the list becomes page 0 and the empty state page 1, the numbers
    // refresh and showsEmptyState use.
    stack_->addWidget(list_);
    auto* empty = new EmptyState(QStringLiteral("No customers found"), QStringLiteral("Type customer name manually."),
                                 "inbox", nullptr, stack_);
    empty->setObjectName(QStringLiteral("laundryPickerEmpty"));
    stack_->addWidget(empty);
    v->addWidget(stack_, 1);

    manual_ = new AppButton(AppButton::Role::text, QStringLiteral("laundryPickerManual"),
                            QStringLiteral("Use typed name manually"), "pencil", this);
    v->addWidget(manual_, 0, Qt::AlignLeft);

    connect(search_, &AppTextField::textChanged, this, [this] { refresh(); });
    // Activation covers the keyboard; the click is connected too, since in many styles a single
    // click does not activate an item.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    // chosen_ stays empty here, which tells the caller to go on without a stored customer.
    connect(manual_, &QPushButton::clicked, this, [this] {
        if (panel_) panel_->reject();
    });
    // Has to come last, as it uses the search field, the list and both pages of the stack.
    refresh();
}

// Joins only the parts that exist. A customer with number 12345, three visits and no last date
// gives "12345 | Laundry visits: 3"; the visits are shown even when the count is 0.
QString LaundryCustomerPicker::subtitleFor(const Customer& c) const {
    QStringList parts;
    if (!c.mobileNumber.trimmed().isEmpty()) parts << c.mobileNumber;
    parts << QStringLiteral("Laundry visits: %1").arg(history_.visitCount(c.name, c.mobileNumber, c.id));
    const QString last = laundry_rules::shortDate(history_.lastOrderDate(c.name, c.mobileNumber, c.id));
    if (!last.isEmpty()) parts << QStringLiteral("Last: ") + last;
    return parts.join(QStringLiteral(" | "));
}

// shown_ and the list are replaced together and in the same order; choose depends on that to turn
// a row into a customer.
void LaundryCustomerPicker::refresh() {
    shown_ = customers_.find(search_->text(), kRowLimit);
    list_->clear();
    const QIcon person(glyphPixmap("account", 22, currentTokens().icon));
    for (const Customer& c : shown_) {
        const QString subtitle = subtitleFor(c);
        auto* item = new QListWidgetItem(person, c.name, list_);
        item->setData(Qt::UserRole, QStringLiteral("laundry_customer_") + c.id);
        item->setData(kPickerSubtitleRole, subtitle);
        // The delegate paints the subtitle from its own role, so a screen reader gets it through
        // this text.
        item->setData(Qt::AccessibleTextRole, c.name + QStringLiteral(", ") + subtitle);
    }
    stack_->setCurrentIndex(shown_.isEmpty() ? 1 : 0);
}

bool LaundryCustomerPicker::showsEmptyState() const { return stack_->currentIndex() == 1; }

QStringList LaundryCustomerPicker::rowTitles() const {
    QStringList out;
    for (const Customer& c : shown_) out << c.name;
    return out;
}

QStringList LaundryCustomerPicker::rowSubtitles() const {
    QStringList out;
    for (const Customer& c : shown_) out << subtitleFor(c);
    return out;
}

void LaundryCustomerPicker::setSearchText(const QString& text) { search_->setText(text); }

// A row outside shown_ is ignored. The customer must be stored before accept, because the finished
// handler reads chosen(). Without a panel the choice is only recorded.
void LaundryCustomerPicker::choose(int row) {
    if (row < 0 || row >= shown_.size()) return;
    chosen_ = shown_.at(row);
    if (panel_) panel_->accept();
}

ModalPanel* showLaundryCustomerPicker(QWidget* host, const QList<Customer>& customers,
                                      const LaundryCustomerHistory& history,
                                      std::function<void(const std::optional<Customer>&)> done) {
    auto* picker = new LaundryCustomerPicker(customers, history);
    auto* panel = new ModalPanel(host ? host->window() : nullptr, picker, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("laundryCustomerPickerSheet"));
    panel->setSheetMaxWidth(640);
    picker->setPanel(panel);
    // Connected before the panel opens, and run for accept and reject alike; the result code is
    // ignored because chosen() already tells the two apart.
    QObject::connect(panel, &ModalPanel::finished, panel, [picker, done](int) {
        if (done) done(picker->chosen());
    });
    panel->open();
    picker->searchField()->lineEdit()->setFocus();
    return panel;
}

}  // namespace qpos
