#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/cashier_shift.h"
#include "presentation/screens/shifts/shift_ui.h"
#include "viewmodels/shift_screen_rules.h"

class QComboBox;
class QGridLayout;
class QPushButton;
class QStandardItemModel;

namespace qpos {

class AppTextField;
class MobileCardList;

// A shift card of the history: the cashier and status chip, twelve figures
// in 150-wide blocks, then "Close Shift" (on the shifts the viewer may
// close), "Save PDF" and "Print".
class ShiftCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    enum class Action { savePdf, print, closeShift };
    static constexpr int kFigureWidth = 176;  // fits "Dec 31, 2026 12:59 PM"
    explicit ShiftCardDelegate(QObject* parent = nullptr) : CardDelegate(parent) {}
    void setShifts(const QList<CashierShift>* shifts) { shifts_ = shifts; }
    // Which cards offer "Close Shift"; none: no card does.
    void setClosable(std::function<bool(const CashierShift&)> closable) { closable_ = std::move(closable); }
    // The two buttons' rectangles inside a card's content rectangle.
    static QRect buttonRect(const QRect& content, Action action);
    // The content rectangle of a card painted in `cardRect`.
    static QRect contentRect(const QRect& cardRect);
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void actionTriggered(int row, ShiftCardDelegate::Action action);

protected:
    void paintContent(QPainter* painter, const QRect& content, const QModelIndex& index, const ColorTokens& tokens,
                      bool selected) const override;
    int contentHeight(const QModelIndex& index, int width) const override;

private:
    bool offersClose(int row) const;

    const QList<CashierShift>* shifts_ = nullptr;
    std::function<bool(const CashierShift&)> closable_;
};

// "/shift-history": the stored cashier shifts, newest opened first, filtered
// by cashier, terminal, status and opening dates, each card printing or
// saving the shift closing report. Only the status reaches the query; the
// other filters apply in memory when a field is submitted or "Apply" pressed.
class ShiftHistoryScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The stored shifts of that status (none: all), newest opened first.
        std::function<QList<CashierShift>(const std::optional<QString>& status)> loadShifts;
        shift_ui::ShiftReportOutput report;
        // Whether the viewer may close this shift (an owner or administrator,
        // an open shift of this device); none: no shift is closed here.
        std::function<bool(const CashierShift&)> mayClose;
        // Asks for the count and closes the shift; `closed` runs after a close.
        std::function<void(const CashierShift&, QWidget* host, std::function<void()> closed)> closeShift;
    };

    explicit ShiftHistoryScreen(Dependencies deps, QWidget* parent = nullptr);

    void load();
    void reset();
    void setDates(const std::optional<QDate>& from, const std::optional<QDate>& to);
    const QList<CashierShift>& shifts() const { return shifts_; }
    bool isLoading() const { return area_->isLoading(); }
    shift_ui::RecordListArea* listArea() const { return area_; }
    MobileCardList* list() const { return list_; }
    void triggerAction(int row, ShiftCardDelegate::Action action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidths();
    shift_rules::ShiftHistoryFilter filter() const;

    Dependencies deps_;
    std::optional<QDate> from_, to_;
    QList<CashierShift> shifts_;
    AppTextField* cashier_ = nullptr;
    AppTextField* terminal_ = nullptr;
    QComboBox* status_ = nullptr;
    QList<shift_ui::FillBox*> fieldBoxes_;
    QPushButton* fromButton_ = nullptr;
    QPushButton* toButton_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    MobileCardList* list_ = nullptr;
    ShiftCardDelegate* delegate_ = nullptr;
    shift_ui::RecordListArea* area_ = nullptr;
};

}  // namespace qpos
