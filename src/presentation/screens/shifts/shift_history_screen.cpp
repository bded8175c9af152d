/*
 * Shows recorded cashier shifts as a filterable list of painted cards, each with its figures and
 * its buttons for printing, saving a PDF and, where allowed, closing the shift. The screen
 * collects the filter fields, loads the matching shifts into shifts_ and adds one model row per
 * shift; the delegate reads the same list through a pointer, so a row number is the only link
 * between a card and its shift. The buttons are painted, not widgets: the delegate hit-tests mouse
 * releases against the rectangles it painted and emits the row and action, which the screen turns
 * into a report or a close. A completed close reloads the list.
 */
#include "presentation/screens/shifts/shift_history_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "utils/app_formatters.h"
#include "utils/log_categories.h"
#include "utils/responsive.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_text_field.h"
#include "widgets/page_scaffold.h"
#include "widgets/wrap_layout.h"

namespace qpos {

using namespace shift_rules;

namespace {

// These heights are shared by contentHeight() and paintContent(); a card whose measured height
// differs from its painted layout would have its figures and its bottom-anchored buttons overlap
// or drift apart.
constexpr int kHeadLine = 28;
constexpr int kFigureHeight = 40;
constexpr int kButtonHeight = 34;
constexpr int kButtonWidth = 96;
constexpr int kGapV = 8;

// One labelled cell of the card's grid. A default-constructed color is invalid, and paintContent()
// then falls back to the normal text color.
struct Figure {
    QString label, value;
    QColor color;
};

// Builds the cells in reading order. The list always holds 12 entries, and contentHeight() counts
// on that number, so adding or removing one here means changing it there. A shift without closedAt
// shows "Active" as its end. The last cell drops the sign of the difference, so -50 prints as 50
// and balanceLabel() with its tone has to tell the direction.
QList<Figure> figures(const CashierShift& s) {
    const ShiftFigures f = shiftFigures(s);
    const QString dash = QStringLiteral("-");
    auto money = [](double v) { return AppFormatters::currency(v); };
    return {{QStringLiteral("Terminal"), s.deviceName, {}},
            {QStringLiteral("Started"), shiftDateTime(s.openedAt, dash), {}},
            {QStringLiteral("Ended"), s.closedAt ? shiftDateTime(*s.closedAt, dash) : QStringLiteral("Active"), {}},
            {QStringLiteral("Duration"), hoursMinutes(s.durationSeconds()), {}},
            {QStringLiteral("Opening"), money(s.openingCash), {}},
            {QStringLiteral("Cash Sales"), money(s.cashSalesTotal), {}},
            {QStringLiteral("Non-Cash"), money(s.nonCashSalesTotal), {}},
            {QStringLiteral("Cash In"), money(s.cashInTotal), {}},
            {QStringLiteral("Cash Out"), money(s.cashOutTotal), {}},
            {QStringLiteral("Expected"), money(f.expected), {}},
            {QStringLiteral("Actual"), money(f.actual), {}},
            {balanceLabel(f.balance), money(std::abs(f.difference)), shift_ui::toneColor(balanceTone(f.balance))}};
}

// n columns need n widths plus n - 1 gaps of 8, so adding one gap to both sides gives the largest
// n that fits by plain division. At least one column is kept on very narrow cards, which also
// keeps the divisions by this result valid.
int figureColumns(int width) { return qMax(1, (width + 8) / (ShiftCardDelegate::kFigureWidth + 8)); }

// Takes the font by value and overrides only pixel size and weight, so deriving from the painter's
// current font is harmless even after an earlier setFont().
QFont sized(QFont f, int px, int weight) {
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

}  // namespace

// The bottom loses kGap on top of the padding, which leaves the space between one card and the
// next outside the content. Hit-testing in editorEvent() starts from this rectangle, so it must
// stay the one the content is painted in.
QRect ShiftCardDelegate::contentRect(const QRect& cardRect) {
    return cardRect.adjusted(kPadding, kPadding, -kPadding, -kPadding - kGap);
}

// Lays the buttons out from the bottom right corner with gaps of 8. QRect's right() and bottom()
// are the last pixel inside, hence the + 1 corrections. For a content 400 wide starting at 0,
// Print begins at 304, Save PDF at 200 and Close Shift at 96. Close Shift is leftmost, so leaving
// it out moves neither of the others.
QRect ShiftCardDelegate::buttonRect(const QRect& content, Action action) {
    const int top = content.bottom() - kButtonHeight + 1;
    const int right = content.right() + 1;
    switch (action) {
    case Action::print: return QRect(right - kButtonWidth, top, kButtonWidth, kButtonHeight);
    case Action::savePdf: return QRect(right - 2 * kButtonWidth - 8, top, kButtonWidth, kButtonHeight);
    case Action::closeShift: break;
    }
    return QRect(right - 3 * kButtonWidth - 16, top, kButtonWidth, kButtonHeight);
}

// Asked both when painting and when hit-testing, so a button that is not drawn cannot be clicked.
// The bounds are checked before at(row), and without a closable_ callback no card offers the
// close.
bool ShiftCardDelegate::offersClose(int row) const {
    return closable_ && shifts_ && row >= 0 && row < shifts_->size() && closable_(shifts_->at(row));
}

// Rounds the 12 figures up to whole rows: with 5 columns, (12 + 4) / 5 gives 3 rows and a height
// of 28 + 8 + 3 * 46 + 8 + 34 = 216. The width has to be the content width that paintContent()
// gets, or the two would disagree on the columns.
int ShiftCardDelegate::contentHeight(const QModelIndex&, int width) const {
    const int rows = (12 + figureColumns(width) - 1) / figureColumns(width);
    return kHeadLine + kGapV + rows * (kFigureHeight + 6) + kGapV + kButtonHeight;
}

void ShiftCardDelegate::paintContent(QPainter* p, const QRect& content, const QModelIndex& index, const ColorTokens& t,
                                     bool) const {
    // The model and the shift list are separate objects, so a row beyond the list is left blank
    // instead of being read.
    if (!shifts_ || index.row() >= shifts_->size()) return;
    const CashierShift& s = shifts_->at(index.row());
    p->setRenderHint(QPainter::Antialiasing);
    const QFont head = sized(p->font(), 17, 700);
    p->setFont(head);
    p->setPen(t.onSurface);
    const QString name = s.cashierName.isEmpty() ? QStringLiteral("Cashier") : s.cashierName;
    const QFontMetrics hm(head);
    // Keeps 110 pixels free beside the name: 10 for the gap and 100 for the status chip, which is
    // placed right after the elided text and not at a fixed position.
    const QString shown = hm.elidedText(name, Qt::ElideRight, content.width() - 110);
    p->drawText(QRect(content.left(), content.top(), content.width(), kHeadLine), Qt::AlignLeft | Qt::AlignVCenter,
                shown);
    // The status chip.
    const QColor chip = AppTheme::statusColor(t, s.isOpen() ? StatusTone::pending : StatusTone::success);
    const QFont chipFont = sized(p->font(), 12, 700);
    p->setFont(chipFont);
    const QString status = s.status.toUpper();
    const int cw = QFontMetrics(chipFont).horizontalAdvance(status) + 20;
    const QRect chipRect(content.left() + hm.horizontalAdvance(shown) + 10, content.top() + 3, cw, kHeadLine - 6);
    p->setPen(QPen(chip, 1.2));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(chipRect, 11, 11);
    p->setPen(chip);
    p->drawText(chipRect, Qt::AlignCenter, status);

    const QList<Figure> list = figures(s);
    const int cols = figureColumns(content.width());
    const QFont small = sized(p->font(), 12, 500);
    const QFont value = sized(p->font(), 14, 700);
    for (int i = 0; i < list.size(); ++i) {
        // Cells fill row by row. With 5 columns, figure 7 lands in row 1, column 2.
        const int r = i / cols, c = i % cols;
        // The columns share the whole width: a date and time keeps its last characters.
        const int w = (content.width() - (cols - 1) * 8) / cols;
        const QRect box(content.left() + c * (w + 8), content.top() + kHeadLine + kGapV + r * (kFigureHeight + 6), w,
                        kFigureHeight);
        p->setFont(small);
        p->setPen(mutedText(t));
        p->drawText(QRect(box.left(), box.top(), box.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, list[i].label);
        p->setFont(value);
        p->setPen(list[i].color.isValid() ? list[i].color : t.onSurface);
        // An empty text, such as a shift without a device name, shows a dash so the label does not
        // stand over a blank.
        const QString v = list[i].value.isEmpty() ? QStringLiteral("-") : list[i].value;
        p->drawText(QRect(box.left(), box.top() + 17, box.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(value).elidedText(v, Qt::ElideRight, box.width()));
    }
    const QFont buttonFont = sized(p->font(), 14, 600);
    p->setFont(buttonFont);
    for (Action a : {Action::closeShift, Action::savePdf, Action::print}) {
        if (a == Action::closeShift && !offersClose(index.row())) continue;
        const QRect b = buttonRect(content, a);
        if (a == Action::print) {
            p->setPen(Qt::NoPen);
            p->setBrush(t.primary);
            p->drawRoundedRect(b, 8, 8);
            p->setPen(t.onPrimary);
        } else {
            p->setPen(QPen(t.outline, 1));
            p->setBrush(Qt::NoBrush);
            // A 1 pixel outline is stroked along the rectangle's edge and would spill past its
            // right and bottom sides; shrinking by one keeps it inside the area that editorEvent()
            // tests.
            p->drawRoundedRect(b.adjusted(0, 0, -1, -1), 8, 8);
            p->setPen(t.accentText);
        }
        const QString text = a == Action::print     ? QStringLiteral("Print")
                             : a == Action::savePdf ? QStringLiteral("Save PDF")
                                                    : QStringLiteral("Close Shift");
        p->drawText(b, Qt::AlignCenter, text);
    }
}

// Acts on the release, rebuilding the button rectangles from the row's rectangle instead of
// remembering painted positions, so scrolling or resizing cannot leave them stale. A hit is
// consumed by returning true; everything else goes on to CardDelegate.
bool ShiftCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QRect content = contentRect(option.rect);
        for (Action a : {Action::closeShift, Action::savePdf, Action::print}) {
            if (a == Action::closeShift && !offersClose(index.row())) continue;
            if (buttonRect(content, a).contains(mouse->position().toPoint())) {
                emit actionTriggered(index.row(), a);
                return true;
            }
        }
    }
    return CardDelegate::editorEvent(event, model, option, index);
}

// Builds the filter card and the list, wires them up and starts the first load. The load comes
// last because it reads the filter fields and runs through area_, which must all exist by then.
ShiftHistoryScreen::ShiftHistoryScreen(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("shiftHistoryScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScaffold(QStringLiteral("Shift History"), true, this);
    page->body()->setContentsMargins(16, 16, 16, 16);
    page->body()->setSpacing(12);
    outer->addWidget(page);

    auto* filters = new QWidget;
    auto* wrap = new WrapLayout(10, 10, filters);
    wrap->setContentsMargins(0, 0, 0, 0);
    AppTextFieldOptions cashierOptions;
    cashierOptions.name = QStringLiteral("shiftHistoryCashierField");
    cashier_ = new AppTextField(QStringLiteral("Cashier"), cashierOptions, filters);
    AppTextFieldOptions terminalOptions;
    terminalOptions.name = QStringLiteral("shiftHistoryTerminalField");
    terminal_ = new AppTextField(QStringLiteral("Terminal / Device"), terminalOptions, filters);
    auto* statusBox = new QWidget(filters);
    auto* sv = new QVBoxLayout(statusBox);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(4);
    sv->addWidget(shift_ui::label(QStringLiteral("Status"), TextStyle::bodySmall, 600, true, statusBox));
    status_ = new QComboBox(statusBox);
    status_->setObjectName(QStringLiteral("shiftHistoryStatusFilter"));
    status_->setMinimumHeight(40);
    status_->addItem(QStringLiteral("All"), QString());
    status_->addItem(QStringLiteral("Open"), QStringLiteral("open"));
    status_->addItem(QStringLiteral("Closed"), QStringLiteral("closed"));
    sv->addWidget(status_);
    fromButton_ = new AppButton(AppButton::Role::text, QStringLiteral("shiftHistoryFromButton"),
                                QStringLiteral("From date"), nullptr, filters);
    toButton_ = new AppButton(AppButton::Role::text, QStringLiteral("shiftHistoryToButton"), QStringLiteral("To date"),
                              nullptr, filters);
    fromButton_->setProperty("variant", QStringLiteral("outlined"));
    toButton_->setProperty("variant", QStringLiteral("outlined"));
    auto* apply = new AppButton(AppButton::Role::filled, QStringLiteral("shiftHistoryApplyButton"),
                                QStringLiteral("Apply"), nullptr, filters);
    auto* resetButton = new AppButton(AppButton::Role::text, QStringLiteral("shiftHistoryResetButton"),
                                      QStringLiteral("Reset"), nullptr, filters);
    // The order cashier, terminal, status is the one applyWidths() relies on when it matches its
    // widths to fieldBoxes_ by index.
    for (QWidget* w : std::initializer_list<QWidget*>{cashier_, terminal_, statusBox}) {
        auto* box = new shift_ui::FillBox(w, filters);
        fieldBoxes_ << box;
        wrap->addWidget(box);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{fromButton_, toButton_, apply, resetButton}) wrap->addWidget(w);
    auto* card = new AppCard(filters);
    card->setObjectName(QStringLiteral("shiftHistoryFilterCard"));
    page->body()->addWidget(card);

    connect(cashier_->lineEdit(), &QLineEdit::returnPressed, this, &ShiftHistoryScreen::load);
    connect(terminal_->lineEdit(), &QLineEdit::returnPressed, this, &ShiftHistoryScreen::load);
    // activated fires for the user's choice only, not for setCurrentIndex(), so reset() can change
    // the index without causing an extra load.
    connect(status_, &QComboBox::activated, this, [this] { load(); });
    connect(apply, &QPushButton::clicked, this, &ShiftHistoryScreen::load);
    connect(resetButton, &QPushButton::clicked, this, &ShiftHistoryScreen::reset);
    auto pick = [this](bool from) {
        const QDate today = QDate::currentDate();
        const QDate initial = (from ? from_ : to_).value_or(today);
        // The range runs from 1 January five years back to 1 January of next year; in 2025 that is
        // 2020-01-01 to 2026-01-01. The date arrives through a callback that may outlive the
        // screen, hence the QPointer, and the other end of the period is passed on unchanged.
        shift_ui::pickDate(this, from ? QStringLiteral("From date") : QStringLiteral("To date"), initial,
                           QDate(today.year() - 5, 1, 1), QDate(today.year() + 1, 1, 1),
                           [self = QPointer<ShiftHistoryScreen>(this), from](QDate d) {
                               if (!self) return;
                               if (from)
                                   self->setDates(d, self->to_);
                               else
                                   self->setDates(self->from_, d);
                           });
    };
    connect(fromButton_, &QPushButton::clicked, this, [pick] { pick(true); });
    connect(toButton_, &QPushButton::clicked, this, [pick] { pick(false); });

    model_ = new QStandardItemModel(this);
    list_ = new MobileCardList;
    list_->setObjectName(QStringLiteral("shiftHistoryList"));
    delegate_ = new ShiftCardDelegate(list_);
    // The delegate keeps a pointer to the member, so load() must assign into shifts_ and needs no
    // new setShifts() call afterwards.
    delegate_->setShifts(&shifts_);
    // Both callbacks are needed: one decides who sees the button, the other does the work. With
    // either missing, the delegate keeps no predicate and the button stays hidden.
    if (deps_.mayClose && deps_.closeShift) delegate_->setClosable(deps_.mayClose);
    list_->setCardDelegate(delegate_);
    list_->setModel(model_);
    connect(delegate_, &ShiftCardDelegate::actionTriggered, this, &ShiftHistoryScreen::triggerAction);
    area_ = new shift_ui::RecordListArea(
        list_, QStringLiteral("Loading shift history..."), QStringLiteral("No shifts found"),
        QStringLiteral("Shift records will appear here after opening shifts."), "calendar-clock");
    connect(area_, &shift_ui::RecordListArea::retryRequested, this, &ShiftHistoryScreen::load);
    page->body()->addWidget(area_, 1);
    load();
}

void ShiftHistoryScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidths();
}

void ShiftHistoryScreen::applyWidths() {
    // Only tablet widths give the fields fixed widths; phones and desktops
    // give each of them the card's full width.
    const bool tablet = Responsive::isCompactTablet(window()->width());
    const int widths[] = {250, 250, 190};
    for (int i = 0; i < fieldBoxes_.size(); ++i) fieldBoxes_[i]->setPreferredWidth(tablet ? widths[i] : 0);
}

ShiftHistoryFilter ShiftHistoryScreen::filter() const {
    ShiftHistoryFilter f;
    f.cashier = cashier_->text();
    f.terminal = terminal_->text();
    f.status = status_->currentData().toString();
    f.from = from_;
    f.to = to_;
    return f;
}

// The one place where the dates change, so the button texts cannot fall behind them. A missing
// date puts the plain caption back. It ends with a load, so callers must not add their own.
void ShiftHistoryScreen::setDates(const std::optional<QDate>& from, const std::optional<QDate>& to) {
    from_ = from;
    to_ = to;
    fromButton_->setText(from_ ? AppFormatters::date(*from_) : QStringLiteral("From date"));
    toButton_->setText(to_ ? AppFormatters::date(*to_) : QStringLiteral("To date"));
    load();
}

// The fields are emptied before setDates(), because its load reads them; the whole reset thus
// costs a single load.
void ShiftHistoryScreen::reset() {
    cashier_->setText({});
    terminal_->setText({});
    status_->setCurrentIndex(0);
    setDates(std::nullopt, std::nullopt);
}

// Hands the work to area_ as a callback that answers whether the result is empty, together with
// the text for a failure. It serves the first load, every filter change, the retry and the refresh
// after a close.
void ShiftHistoryScreen::load() {
    area_->startLoad(
        [this] {
            const ShiftHistoryFilter f = filter();
            // Throwing marks this as a failed load; returning true would pass it off as an empty
            // list.
            if (!deps_.loadShifts) throw std::runtime_error("no shift source");
            // Only the status goes to the source, with "All" passed as no status; filterShifts()
            // then gets the full filter. shifts_ is assigned after the source has returned, so if
            // that throws, the old list and the old model rows still belong together.
            shifts_ =
                filterShifts(deps_.loadShifts(f.status.isEmpty() ? std::nullopt : std::optional<QString>(f.status)), f);
            model_->clear();
            // Rows are appended in list order, which keeps row i of the model equal to shifts_[i].
            // The delegate and triggerAction() both depend on it.
            for (const CashierShift& s : shifts_) {
                auto* item = new QStandardItem(s.cashierName);
                item->setEditable(false);
                model_->appendRow(item);
            }
            return shifts_.isEmpty();
        },
        QStringLiteral("Unable to load shift history."));
}

void ShiftHistoryScreen::triggerAction(int row, ShiftCardDelegate::Action action) {
    if (row < 0 || row >= shifts_.size()) return;
    // A copy, not a reference: a reload during the close or the report replaces shifts_ and would
    // leave a reference dangling.
    const CashierShift shift = shifts_.at(row);
    if (action == ShiftCardDelegate::Action::closeShift) {
        // The right to close is asked again at the click, since the answer may have changed after
        // the card was painted.
        if (!deps_.mayClose || !deps_.closeShift || !deps_.mayClose(shift)) return;
        // The callback reloads the list so that the card shows the shift's new state; the QPointer
        // covers a screen that was destroyed in the meantime.
        deps_.closeShift(shift, this, [self = QPointer<ShiftHistoryScreen>(this)] {
            if (self) self->load();
        });
        return;
    }
    if (action == ShiftCardDelegate::Action::print)
        shift_ui::printShiftReport(deps_.report, shift, this);
    else
        shift_ui::saveShiftReport(deps_.report, shift, this);
}

}  // namespace qpos
