#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

class QPushButton;

namespace qpos {

class IconLabel;

// A row of filter chips that scrolls sideways when it does not fit (the
// wheel, leaving a turn at the row's ends to the page around it, or the
// focus: the chip that takes it is brought into view).
//   Chips      checkable push buttons named by their Chip (else `namePrefix`
//              followed by their index), styled by the theme's style sheet (property "chip"); a
//              selected chip is checked, which the theme draws selected in
//              both themes. An optional icon-font glyph stands before a label.
//              A label shows as written ("&" is no mnemonic; the chip's
//              text() holds it doubled, its "chipLabel" property as given).
//   Selection  single: at most one chip is selected; a click selects its chip
//              (a click on the selected chip keeps it selected). multiple: a
//              click toggles its chip.
//   Keyboard   Tab reaches each chip; Left/Right move the focus to the
//              neighbouring chip, Home/End to the first/last; Space, Enter and
//              Return act as a click on the focused chip. A click takes the
//              focus unless setClickFocus(false): then the focus stays where
//              it was (the POS keeps it in the scanner's field).
//   Overflow   while chips lie beyond an end of the row, a round arrow
//              sits over that end: it shows the row scrolls, and a click on
//              it scrolls the row by most of its width.
//   Signals    chipClicked(index) after every click or key press on a chip,
//              also on the selected one, once the selection follows it;
//              selectionChanged() right before it when that changed the
//              selection. The setters change the selection silently, so a
//              screen that mirrors its view model does not hear itself.
class ChipRow : public QScrollArea {
    Q_OBJECT
public:
    struct Chip {
        QString label;
        const char* icon = nullptr;
        // Empty: `namePrefix` followed by the chip's index.
        QString objectName = {};
    };
    enum class Selection { single, multiple };

    ChipRow(const QList<Chip>& chips, const QString& namePrefix, QWidget* parent = nullptr);
    ChipRow(const QList<Chip>& chips, const QString& namePrefix, Selection selection, QWidget* parent = nullptr);

    // Plain chips, one per label.
    static QList<Chip> fromLabels(const QStringList& labels);

    // Replaces the chips (names restart at index 0) with none selected.
    void setChips(const QList<Chip>& chips);
    // Single: that chip alone, -1 or an index out of range: none. Multiple:
    // that chip alone as well.
    void setSelectedIndex(int index);
    // Indexes out of range are skipped; single keeps the first valid one.
    void setSelectedIndexes(const QList<int>& indexes);
    // The first selected chip, -1 when none is.
    int selectedIndex() const;
    QList<int> selectedIndexes() const;

    // Whether a click on a chip moves the focus to it (the default); Tab
    // reaches the chips either way. Kept across setChips.
    void setClickFocus(bool on);
    bool clickFocus() const { return clickFocus_; }

    Selection selection() const { return selection_; }
    QPushButton* chip(int index) const;
    int count() const { return static_cast<int>(chips_.size()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The arrow over the start (-1) or the end (1) of the row; shown while
    // chips lie beyond that end.
    QWidget* overflowMark(int side) const { return side < 0 ? marks_[0] : marks_[1]; }

signals:
    void chipClicked(int index);
    void selectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void press(int index);
    void applySelection(const QList<bool>& on);
    void colorGlyphs();
    void placeMarks();

    QString namePrefix_;
    Selection selection_;
    QList<QPushButton*> chips_;
    QList<IconLabel*> glyphs_;  // null for a chip without an icon
    QList<bool> selected_;
    bool dark_ = false;
    bool clickFocus_ = true;
    QWidget* marks_[2] = {nullptr, nullptr};
};

}  // namespace qpos
