/*
 * Supplies the shared pieces of the shift pages: labels, chips and rows, report printing and
 * saving, a painter for text cards, a box with a flexible width, a stacked record area and date
 * dialogs. A date dialog is built as a plain widget, gets its two buttons last and is then handed
 * to openDialog; the chosen date reaches the caller through a callback. Printing and saving turn
 * their failures into exceptions, so that one catch in each logs the cause and tells the user. The
 * record area switches between four pages and numbers its load requests, so that a replaced
 * request does nothing.
 */
#include "presentation/screens/shifts/shift_ui.h"

#include <QDateEdit>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include "models/cashier_shift.h"
#include "platform/print_service.h"
#include "services/documents/shift_report_pdf_service.h"
#include "utils/log_categories.h"
#include "viewmodels/shift_screen_rules.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"

namespace qpos::shift_ui {

// Wrapping is switched on for each label made here, so long text grows downwards instead of
// forcing the dialog wider.
QLabel* label(const QString& text, TextStyle style, int weight, bool muted, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    setTextStyle(l, style, weight, muted ? TextTone::muted : TextTone::onSurface);
    l->setWordWrap(true);
    return l;
}

// Creates and places the two buttons but connects neither; the caller must wire the clicks, as
// pickDate does once it has the panel. The leading stretch takes the spare width and pushes both
// buttons to the right.
ConfirmButtons addConfirmButtons(QBoxLayout* layout, QWidget* root, const QString& cancelName,
                                 const QString& confirmText, const QString& confirmName) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ConfirmButtons b{new AppButton(AppButton::Role::text, cancelName, QStringLiteral("Cancel"), nullptr, root),
                     new AppButton(AppButton::Role::filled, confirmName, confirmText, nullptr, root)};
    row->addWidget(b.cancel);
    row->addWidget(b.confirm);
    layout->addLayout(row);
    return b;
}

// Both labels get stretch 1, so the row is split evenly and the values of stacked rows line up. An
// empty value is drawn as "-".
QWidget* summaryRow(const QString& labelText, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 3, 0, 3);
    h->addWidget(label(labelText, TextStyle::bodyMedium, 400, true, row), 1);
    auto* v = label(value.isEmpty() ? QStringLiteral("-") : value, TextStyle::bodyMedium, 700, false, row);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(v, 1);
    return row;
}

// The panel is already open when it is returned, and the callers then connect their buttons to its
// accept and reject.
ModalPanel* openDialog(QWidget* host, QWidget* content, const QString& objectName, int width) {
    auto* panel = new ModalPanel(host, content, ModalPanel::Placement::centredDialog);
    panel->setObjectName(objectName);
    panel->setContentWidth(width);
    panel->setMaxContentWidth(width);
    panel->open();
    return panel;
}

// There is no default case, so a compiler can warn when a tone is added without a mapping. The
// return after the switch covers a value outside the enum.
StatusTone statusTone(shift_rules::StatusChip::Tone tone) {
    using Tone = shift_rules::StatusChip::Tone;
    switch (tone) {
    case Tone::blue: return StatusTone::primary;
    case Tone::green: return StatusTone::success;
    case Tone::red: return StatusTone::error;
    case Tone::orange: return StatusTone::warning;
    }
    return StatusTone::primary;
}

// The colour is looked up in the tokens current at the call, so a colour kept by the caller does
// not follow a later theme change.
QColor toneColor(shift_rules::StatusChip::Tone tone) { return AppTheme::statusColor(currentTokens(), statusTone(tone)); }

QWidget* statusChip(const QString& text, StatusTone tone, QWidget* parent) {
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("shiftStatusChipFrame"));
    setSurface(chip, Surface::tinted(tone));
    auto* h = new QHBoxLayout(chip);
    h->setContentsMargins(10, 2, 10, 2);
    h->setSpacing(6);
    auto* dot = new QLabel(QStringLiteral("●"), chip);
    setTextTone(dot, textTone(tone));
    auto* name = new QLabel(text, chip);
    name->setObjectName(QStringLiteral("shiftStatusChip"));
    setTextStyle(name, TextStyle::bodySmall, 700);
    h->addWidget(dot);
    h->addWidget(name);
    // Maximum stops a wider layout from stretching the chip beyond its text, and Fixed does the
    // same for its height.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

// QSaveFile writes to a temporary file and commit() moves it over the target, so a failure on the
// way leaves a file already at that path as it was.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A short write counts as a failure: 900 of 1000 bytes cancels the save instead of committing
    // a cut-off file.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A missing print service is thrown like any other error, so it ends in the same log line and
// message. With a null guard, or one destroyed in the meantime, the failure is only logged.
void printShiftReport(const ShiftReportOutput& output, const CashierShift& shift, QWidget* guard) {
    QPointer<QWidget> alive(guard);
    try {
        if (!output.print) throw std::runtime_error("no print service");
        // The document builder owns its copy, because it may be run when the caller's shift, known
        // here only by reference, no longer exists.
        const CashierShift copy = shift;
        output.print->printDocument(shift_rules::shiftReportFileName(shift),
                                    [copy] { return ShiftReportPdfService::document(copy); });
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "shift report print failed:" << e.what();
        if (alive)
            AppMessenger::showSnackBar(QStringLiteral("Unable to print shift report."), SnackBarStyle::Error, 4000);
    }
}

// The PDF is built before the path is asked for, so a report that cannot be built fails without
// first making the user choose a file.
void saveShiftReport(const ShiftReportOutput& output, const CashierShift& shift, QWidget* guard) {
    QPointer<QWidget> alive(guard);
    try {
        const QByteArray pdf = ShiftReportPdfService::buildShiftReportPdf(shift);
        if (!output.chooseSavePath) throw std::runtime_error("no save dialog");
        const auto path = output.chooseSavePath(QStringLiteral("Save Shift Report"),
                                                shift_rules::shiftReportFileName(shift), QStringLiteral("pdf"));
        // No path means the user cancelled, which is not an error and shows no message.
        if (!path) return;
        if (!writeFile(*path, pdf)) throw std::runtime_error("write failed");
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "shift report save failed:" << e.what();
        if (alive)
            AppMessenger::showSnackBar(QStringLiteral("Unable to save shift report."), SnackBarStyle::Error, 4000);
    }
}

}  // namespace qpos::shift_ui

namespace qpos::shift_ui {

namespace {

// These pixel heights are used for painting and for contentHeight alike; a change has to suit
// both, or text runs out of its card.
constexpr int kTitleLine = 22;
constexpr int kTextLine = 19;
constexpr int kIconBox = 36;

QFont sized(QFont f, int px, int weight) {
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// Counts line breaks plus one: "a\nb" has one break and gives 2, and an empty subtitle gives 0.
int lineCount(const QModelIndex& index) {
    const QString sub = index.data(TextCardDelegate::SubtitleRole).toString();
    return sub.isEmpty() ? 0 : static_cast<int>(sub.count(QLatin1Char('\n'))) + 1;
}

// setDateRange also pulls the starting value into the range, so an initial date after `last` is
// shown as `last`.
QDateEdit* dateEdit(const QDate& value, const QDate& first, const QDate& last, const QString& name, QWidget* parent) {
    auto* e = new QDateEdit(value, parent);
    e->setObjectName(name);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("MMM dd, yyyy"));
    e->setDateRange(first, last);
    e->setMinimumHeight(40);
    return e;
}

}  // namespace

// Works by narrowing `area`: the icon takes its space from the left, the trailing text from the
// right, and the title and subtitle lines share what remains. Without an icon or trailing text
// that space stays with the title.
void TextCardDelegate::paintContent(QPainter* p, const QRect& content, const QModelIndex& index, const ColorTokens& t,
                                    bool) const {
    // Kept before the icon font is set on the painter; the text fonts below are derived from it
    // and would otherwise inherit the icon font.
    const QFont base = p->font();
    QRect area = content;
    const QString icon = index.data(IconRole).toString();
    if (!icon.isEmpty()) {
        const QRect box(area.left(), area.top() + 2, kIconBox, kIconBox);
        p->setFont(iconFont(24));
        p->setPen(AppTheme::statusColor(t, StatusTone(index.data(IconToneRole).toInt())));
        p->drawText(box, Qt::AlignCenter, iconText(icon.toLatin1().constData()));
        // QRect::right() is the last pixel inside the box: with the area starting at 0 the box
        // covers 0 to 35, and the text begins at 47.
        area.setLeft(box.right() + 12);
    }
    const QString trailing = index.data(TrailingRole).toString();
    if (!trailing.isEmpty()) {
        const QFont f = sized(base, 13, 500);
        p->setFont(f);
        p->setPen(mutedText(t));
        // A third of the remaining width, capped at 150: an area of 300 gives 100, one of 600
        // gives 150. The title keeps the larger part this way.
        const int w = qMin(area.width() / 3, 150);
        p->drawText(QRect(area.right() - w, area.top(), w, area.height()), Qt::AlignRight | Qt::AlignTop, trailing);
        area.setRight(area.right() - w - 8);
    }
    const QFont titleFont = sized(base, 16, 800);
    p->setFont(titleFont);
    p->setPen(t.onSurface);
    QRect line(area.left(), area.top(), area.width(), kTitleLine);
    p->drawText(
        line, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, line.width()));
    const QFont bodyFont = sized(base, 14, 400);
    p->setFont(bodyFont);
    p->setPen(mutedText(t));
    // The first subtitle line starts 22 + 2 = 24 pixels below the top and each further one 19
    // lower, the same sum contentHeight reserves.
    line.translate(0, kTitleLine + 2);
    line.setHeight(kTextLine);
    for (const QString& text : index.data(SubtitleRole).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bodyFont).elidedText(text, Qt::ElideRight, line.width()));
        line.translate(0, kTextLine);
    }
}

// The width is ignored because lines are elided, not wrapped. No subtitle gives 24, raised to the
// icon's 36; one line gives 43 and two give 62.
int TextCardDelegate::contentHeight(const QModelIndex& index, int) const {
    return qMax(kIconBox, kTitleLine + 2 + lineCount(index) * kTextLine);
}

// The box becomes the child's parent and so deletes it. With no margins the child fills the box,
// which lets the size hints pass on the child's own height.
FillBox::FillBox(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    child_->setParent(this);
    v->addWidget(child_);
}

void FillBox::setPreferredWidth(int width) {
    width_ = width;
    // Makes the surrounding layout ask for sizeHint again; without it the old width would stay in
    // use.
    updateGeometry();
}

QSize FillBox::sizeHint() const {
    constexpr int kWholeLine = 100000;  // the wrap layout cuts it to the line
    return {width_ > 0 ? width_ : kWholeLine, child_->sizeHint().height()};
}

// The 160 is an upper limit for the minimum: a set width of 240 may shrink to 160, one of 120
// stays at 120, and a whole-line box reports 160.
QSize FillBox::minimumSizeHint() const {
    return {qMin(width_ > 0 ? width_ : 160, 160), child_->minimumSizeHint().height()};
}

// Takes over the given list as a child page. The retry button only emits retryRequested; starting
// the next load is up to whoever listens.
RecordListArea::RecordListArea(QWidget* list, const QString& loadingText, const QString& emptyTitle,
                               const QString& emptyMessage, const char* emptyIcon, QWidget* parent)
    : QStackedWidget(parent), list_(list) {
    setObjectName(QStringLiteral("recordListArea"));
    loading_ = new LoadingView(loadingText, this);
    loading_->setObjectName(QStringLiteral("recordListLoading"));
    empty_ = new EmptyState(emptyTitle, emptyMessage, emptyIcon, nullptr, this);
    empty_->setObjectName(QStringLiteral("recordListEmpty"));
    auto* retry =
        new AppButton(AppButton::Role::filled, QStringLiteral("recordListRetryButton"), QStringLiteral("Retry"));
    auto* error = new EmptyState(QStringLiteral("Could not load"), QString(), "alert-circle-outline", retry, this);
    error->setObjectName(QStringLiteral("recordListError"));
    error_ = error;
    errorText_ = error->messageLabel();
    connect(retry, &QPushButton::clicked, this, &RecordListArea::retryRequested);
    // A stacked widget shows the first page added to it, so isLoading() is already true before any
    // load was requested.
    addWidget(loading_);
    addWidget(empty_);
    addWidget(error_);
    list_->setParent(this);
    addWidget(list_);
    setMinimumHeight(320);
}

// `load` runs on the thread of this widget and blocks it until it returns. Exceptions not derived
// from std::exception are not caught here.
void RecordListArea::startLoad(std::function<bool()> load, const QString& failureText) {
    showLoading();
    // Each request takes the next number and its timer compares it on firing. After two quick
    // calls the first sees 1 against 2 and returns, so only the second load runs.
    const int serial = ++loadSerial_;
    QTimer::singleShot(0, this, [this, serial, load = std::move(load), failureText] {
        if (serial != loadSerial_) return;
        try {
            showRecords(load());
        } catch (const std::exception& e) {
            qCWarning(lcUi) << "list load failed:" << e.what();
            showError(failureText);
        }
    });
}

void RecordListArea::showLoading() { setCurrentWidget(loading_); }
void RecordListArea::showRecords(bool empty) { setCurrentWidget(empty ? empty_ : list_); }
void RecordListArea::showError(const QString& message) {
    errorText_->setText(message);
    setCurrentWidget(error_);
}

// Cancelling only rejects the panel, so `done` is not called then and the caller gets no separate
// notice of it.
void pickDate(QWidget* host, const QString& title, const QDate& initial, const QDate& first, const QDate& last,
              std::function<void(QDate)> done) {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("datePickerDialog"));
    auto* v = new QVBoxLayout(root);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(label(title, TextStyle::titleMedium, 700, false, root));
    auto* edit = dateEdit(initial, first, last, QStringLiteral("datePickerDate"), root);
    v->addWidget(edit);
    const auto [cancel, ok] = addConfirmButtons(v, root, QStringLiteral("datePickerCancelButton"), QStringLiteral("OK"),
                                                QStringLiteral("datePickerOkButton"));
    ModalPanel* panel = openDialog(host, root, QStringLiteral("datePickerPanel"), 340);
    QObject::connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    QObject::connect(ok, &QPushButton::clicked, panel, [panel, edit, done] {
        // The date is read before accept() closes the panel, so nothing after the close depends on
        // the edit field.
        const QDate picked = edit->date();
        panel->accept();
        if (done) done(picked);
    });
}

// Both fields are limited to [first, last] but not to each other, so the user may enter them in
// reverse.
void pickDateRange(QWidget* host, const QDate& initialStart, const QDate& initialEnd, const QDate& first,
                   const QDate& last, std::function<void(QDate, QDate)> done) {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("dateRangeDialog"));
    auto* v = new QVBoxLayout(root);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(label(QStringLiteral("Date Range"), TextStyle::titleMedium, 700, false, root));
    v->addWidget(label(QStringLiteral("From"), TextStyle::bodySmall, 500, true, root));
    auto* start = dateEdit(initialStart, first, last, QStringLiteral("dateRangeStart"), root);
    v->addWidget(start);
    v->addWidget(label(QStringLiteral("To"), TextStyle::bodySmall, 500, true, root));
    auto* end = dateEdit(initialEnd, first, last, QStringLiteral("dateRangeEnd"), root);
    v->addWidget(end);
    const auto [cancel, ok] = addConfirmButtons(v, root, QStringLiteral("dateRangeCancelButton"),
                                                QStringLiteral("Apply"), QStringLiteral("dateRangeApplyButton"));
    ModalPanel* panel = openDialog(host, root, QStringLiteral("dateRangePanel"), 360);
    QObject::connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    QObject::connect(ok, &QPushButton::clicked, panel, [panel, start, end, done] {
        QDate a = start->date(), b = end->date();
        // From 20 May to 3 May is handed on as 3 May to 20 May, so `done` gets a start no later
        // than the end.
        if (b < a) std::swap(a, b);
        panel->accept();
        if (done) done(a, b);
    });
}

}  // namespace qpos::shift_ui
