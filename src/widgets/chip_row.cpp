/*
 * Lays out checkable buttons in one row inside a scroll area without visible bars; arrow marks at
 * the ends, the wheel and the keyboard move it instead. chips_, glyphs_ and selected_ are parallel
 * lists that setChips() rebuilds together, and the buttons' checked state is a copy of selected_.
 * A click goes through press(), which emits signals, while setSelectedIndexes() changes the
 * selection without emitting them; both meet in applySelection().
 */
#include "widgets/chip_row.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "widgets/icons.h"
#include "widgets/literal_text.h"
#include "utils/app_theme.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// A round arrow over one end of a row of chips that goes on past it.
class ChipRowMark : public QWidget {
public:
    // The mark is a child of the row and not of its viewport, so it stays in place while the chips
    // scroll. The side, -1 or 1, is also the sign of the scroll step.
    ChipRowMark(int side, ChipRow* row) : QWidget(row), side_(side), row_(row) {
        setObjectName(side < 0 ? QStringLiteral("chipRowMoreBefore") : QStringLiteral("chipRowMoreAfter"));
        setFixedSize(kSide, kSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(side < 0 ? QStringLiteral("Earlier chips") : QStringLiteral("More chips"));
        hide();
    }
    static constexpr int kSide = 30;

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Raised over the chips it covers: in the dark theme the plain
        // surface would melt into the page.
        p.setPen(QPen(t.dark ? t.outline : t.outlineVariant, 1));
        p.setBrush(t.dark ? t.surfaceHighest : t.surface);
        // The half-pixel inset keeps the one-pixel outline wholly inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setFont(iconFont(20));
        p.setPen(t.dark ? t.onSurface : t.onSurfaceVariant);
        p.drawText(rect(), Qt::AlignCenter, iconText(side_ < 0 ? "chevron-left" : "chevron-right"));
    }
    void mousePressEvent(QMouseEvent* event) override {
        QScrollBar* bar = row_->horizontalScrollBar();
        // Moves by two thirds of the visible width, so some chips stay in view: 300 pixels give
        // 200, while a narrow 60 gives 40, raised to 60. The bar clamps the value at its ends.
        bar->setValue(bar->value() + side_ * std::max(60, row_->viewport()->width() * 2 / 3));
        event->accept();
    }

private:
    int side_;
    ChipRow* row_;
};

}  // namespace

ChipRow::ChipRow(const QList<Chip>& chips, const QString& namePrefix, QWidget* parent)
    : ChipRow(chips, namePrefix, Selection::single, parent) {}

ChipRow::ChipRow(const QList<Chip>& chips, const QString& namePrefix, Selection selection, QWidget* parent)
    : QScrollArea(parent), namePrefix_(namePrefix), selection_(selection), dark_(isDarkTheme()) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // A bar would take more room than the chips.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Made before setChips() and the bar's connections, since placeMarks() uses both without a
    // null check.
    marks_[0] = new ChipRowMark(-1, this);
    marks_[1] = new ChipRowMark(1, this);
    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { placeMarks(); });
    // New chips or a new width change the range without always changing the value, and the marks
    // depend on both.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { placeMarks(); });
    setChips(chips);
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        colorGlyphs();
        for (QWidget* m : marks_) m->update();
    });
}

void ChipRow::placeMarks() {
    const QScrollBar* bar = horizontalScrollBar();
    const QRect inside = viewport()->geometry();
    const int y = inside.top() + (inside.height() - ChipRowMark::kSide) / 2;
    marks_[0]->move(inside.left(), y);
    // QRect::right() is the last pixel inside, hence the + 1: a viewport from 0 with a width of
    // 300 puts the mark at 270.
    marks_[1]->move(inside.right() + 1 - ChipRowMark::kSide, y);
    // When all chips fit, minimum and maximum are equal and both marks stay hidden.
    marks_[0]->setVisible(bar->value() > bar->minimum());
    marks_[1]->setVisible(bar->value() < bar->maximum());
    for (QWidget* m : marks_) m->raise();
}

void ChipRow::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeMarks();
}

QList<ChipRow::Chip> ChipRow::fromLabels(const QStringList& labels) {
    QList<Chip> chips;
    for (const QString& label : labels) chips.append({label});
    return chips;
}

void ChipRow::setChips(const QList<Chip>& chips) {
    // The old row goes with its chips; a chip being clicked is deleted later.
    if (QWidget* old = takeWidget()) old->deleteLater();
    // The old buttons may live until the event loop deletes them, but eventFilter() no longer
    // finds them in chips_. The selection is not carried over, and no signal tells of its loss.
    chips_.clear();
    glyphs_.clear();
    selected_.clear();
    auto* inner = new QWidget(this);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < chips.size(); ++i) {
        const Chip& c = chips.at(i);
        auto* b = new QPushButton(inner);
        setLiteralText(b, c.label);
        b->setObjectName(c.objectName.isEmpty() ? namePrefix_ + QString::number(i) : c.objectName);
        b->setProperty("chip", true);
        b->setProperty("chipLabel", c.label);
        b->setCheckable(true);
        // Otherwise a focused chip in a dialog would become its default button.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        // By default a mouse click leaves the focus where it was, for example in a search field;
        // Tab still reaches the chips.
        b->setFocusPolicy(clickFocus_ ? Qt::StrongFocus : Qt::TabFocus);
        // The captured index stays right because setChips() makes new buttons and never renumbers
        // existing ones.
        connect(b, &QPushButton::clicked, this, [this, i] { press(i); });
        b->installEventFilter(this);
        IconLabel* glyph = nullptr;
        if (c.icon) {
            // The glyph sits in the chip's left padding; the label keeps the text font.
            b->setProperty("chipGlyph", true);
            glyph = new IconLabel(c.icon, 18, b);
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* inside = new QHBoxLayout(b);
            inside->setContentsMargins(12, 0, 0, 0);
            inside->addWidget(glyph);
            inside->addStretch(1);
        }
        row->addWidget(b);
        chips_.append(b);
        // Null for a chip without an icon, so that the index still matches chips_.
        glyphs_.append(glyph);
        selected_.append(false);
    }
    // Takes up the spare width, so a short row keeps its chips together at the start.
    row->addStretch(1);
    setWidget(inner);
    colorGlyphs();
    updateGeometry();
}

// Remembered as well as applied, so chips made by a later setChips() get the same policy.
void ChipRow::setClickFocus(bool on) {
    clickFocus_ = on;
    for (QPushButton* b : chips_) b->setFocusPolicy(on ? Qt::StrongFocus : Qt::TabFocus);
}

// Null for an index out of range; the selection and keyboard code use this as their bounds check.
QPushButton* ChipRow::chip(int index) const { return index >= 0 && index < chips_.size() ? chips_.at(index) : nullptr; }

// An index out of range, such as -1, clears the selection.
void ChipRow::setSelectedIndex(int index) { setSelectedIndexes(chip(index) ? QList<int>{index} : QList<int>{}); }

void ChipRow::setSelectedIndexes(const QList<int>& indexes) {
    QList<bool> on(chips_.size(), false);
    for (int i : indexes) {
        if (!chip(i)) continue;
        on[i] = true;
        // A single-choice row takes the first valid index: {9, 2} on five chips selects 2.
        if (selection_ == Selection::single) break;
    }
    applySelection(on);
    // The margin of 24 pixels lets a bit of the neighbouring chip show. With several selected, the
    // lowest index is brought into view.
    if (QPushButton* b = chip(selectedIndex())) ensureWidgetVisible(b, 24, 0);
}

// Gives -1 when nothing is selected, which chip() turns into null.
int ChipRow::selectedIndex() const { return static_cast<int>(selected_.indexOf(true)); }

QList<int> ChipRow::selectedIndexes() const {
    QList<int> out;
    for (int i = 0; i < selected_.size(); ++i)
        if (selected_.at(i)) out.append(i);
    return out;
}

// In a single-choice row a click cannot clear the selection; a click on the selected chip emits
// only chipClicked(). In the other mode each click flips its own chip.
void ChipRow::press(int index) {
    QList<bool> on = selected_;
    if (selection_ == Selection::single) {
        on.fill(false);
        on[index] = true;
    } else {
        on[index] = !on.at(index);
    }
    const bool changed = on != selected_;
    // Needed even when nothing changed: the button has already flipped its own check mark, and a
    // selected single chip would look unselected. It also runs before the signals, so their
    // receivers read the new selection.
    applySelection(on);
    if (changed) emit selectionChanged();
    emit chipClicked(index);
}

// Expects one entry per chip. setChecked() does not emit clicked(), so this does not lead back
// into press().
void ChipRow::applySelection(const QList<bool>& on) {
    selected_ = on;
    // A click toggles the chip it lands on; the row's own state decides.
    for (int i = 0; i < chips_.size(); ++i) chips_.at(i)->setChecked(on.at(i));
    colorGlyphs();
}

void ChipRow::colorGlyphs() {
    for (int i = 0; i < glyphs_.size(); ++i)
        if (IconLabel* g = glyphs_.at(i)) g->setTone(selected_.at(i) ? TextTone::primary : TextTone::muted);
}

void ChipRow::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // A selection made before the row was shown was scrolled against a viewport that may not have
    // had its final size.
    if (QPushButton* b = chip(selectedIndex())) ensureWidgetVisible(b, 24, 0);
}

QSize ChipRow::sizeHint() const {
    const QSize inner = widget() ? widget()->sizeHint() : QSize(0, 40);
    return {inner.width(), inner.height() + 2};
}

// The small width lets a layout squeeze the row far below its chips, which then scroll; the height
// is never cut.
QSize ChipRow::minimumSizeHint() const { return {60, sizeHint().height()}; }

bool ChipRow::eventFilter(QObject* watched, QEvent* event) {
    auto* b = qobject_cast<QPushButton*>(watched);
    const int index = b ? static_cast<int>(chips_.indexOf(b)) : -1;
    // Tab can reach a chip that is scrolled out of sight, so it is brought into view.
    if (index >= 0 && event->type() == QEvent::FocusIn) ensureWidgetVisible(b, 24, 0);
    if (index >= 0 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys with Ctrl, Shift or Alt are left to others. The keypad flag is let through because
        // keypad keys carry it, as do the arrow keys on macOS.
        if (key->modifiers() & ~Qt::KeypadModifier) return QScrollArea::eventFilter(watched, event);
        int target = -1;
        switch (key->key()) {
        case Qt::Key_Left: target = index - 1; break;
        case Qt::Key_Right: target = index + 1; break;
        case Qt::Key_Home: target = 0; break;
        case Qt::Key_End: target = count() - 1; break;
        case Qt::Key_Return:
        // Acts like a mouse click and uses up the key, so it does not also trigger a dialog's
        // default button.
        case Qt::Key_Enter: b->click(); return true;
        default: return QScrollArea::eventFilter(watched, event);
        }
        // Arrows move the focus and not the selection. Past either end chip() gives null and the
        // focus stays, yet the key is used up so that the scroll area does not act on it.
        if (QPushButton* next = chip(target)) next->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void ChipRow::wheelEvent(QWheelEvent* event) {
    // A sideways swipe keeps its own direction; an upright wheel turns
    // sideways. At the row's ends the turn goes on to the page around it.
    event->ignore();
    QScrollBar* bar = horizontalScrollBar();
    // With nothing to scroll, the event stays ignored and reaches the page.
    if (bar->maximum() <= bar->minimum()) return;
    const QPoint pixels = event->pixelDelta(), angle = event->angleDelta();
    const bool sideways = qAbs(angle.x()) > qAbs(angle.y());
    int step = 0;
    // Pixel deltas, as touchpads send them, are used as they are. A wheel notch is an angle of
    // 120: with a single step of 20 and 3 lines it moves 60 pixels.
    if (!pixels.isNull())
        step = sideways ? pixels.x() : pixels.y();
    else
        step = (sideways ? angle.x() : angle.y()) * bar->singleStep() * QApplication::wheelScrollLines() / 120;
    const int before = bar->value();
    bar->setValue(before - step);
    // setValue() clamps, so an unchanged value means that the row was already at its end.
    event->setAccepted(bar->value() != before);
}


}  // namespace qpos
