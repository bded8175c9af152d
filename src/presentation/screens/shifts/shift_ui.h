#pragma once

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

#include <QStackedWidget>

#include "services/shift_figures.h"
#include "widgets/responsive_data_view.h"
#include "widgets/theme_context.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace qpos {

class ModalPanel;
class PrintService;
struct CashierShift;

// The building blocks the shift dialogs and screens share.
namespace shift_ui {

QLabel* label(const QString& text, TextStyle style, int weight = 400, bool muted = false, QWidget* parent = nullptr);
// "Cancel" and a filled confirm button at the end of a dialog's layout.
struct ConfirmButtons {
    QPushButton* cancel;
    QPushButton* confirm;
};
ConfirmButtons addConfirmButtons(QBoxLayout* layout, QWidget* root, const QString& cancelName,
                                 const QString& confirmText, const QString& confirmName);
// One row: the label at the left, the value bold at the right.
QWidget* summaryRow(const QString& label, const QString& value, QWidget* parent = nullptr);
// A centred dialog over the host's window, opened at once.
ModalPanel* openDialog(QWidget* host, QWidget* content, const QString& objectName, int width);
// blue: primary, green: success, red: error, orange: warning.
StatusTone statusTone(shift_rules::StatusChip::Tone tone);
// The tone's colour in the current theme.
QColor toneColor(shift_rules::StatusChip::Tone tone);
// A rounded chip with a dot in the tone's colour.
QWidget* statusChip(const QString& text, StatusTone tone, QWidget* parent = nullptr);

// Asks where to save a file (title, suggested name, the one allowed
// extension without the dot); the chosen path, or none when cancelled.
using SaveFileChooser =
    std::function<std::optional<QString>(const QString& title, const QString& suggestedName, const QString& extension)>;
// Writes the bytes to the path, replacing a file already there; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

// Printing and saving the shift closing report. The messages are shown only
// while `guard` is still alive.
struct ShiftReportOutput {
    PrintService* print = nullptr;
    SaveFileChooser chooseSavePath;
};
void printShiftReport(const ShiftReportOutput& output, const CashierShift& shift, QWidget* guard);
void saveShiftReport(const ShiftReportOutput& output, const CashierShift& shift, QWidget* guard);

}  // namespace shift_ui

}  // namespace qpos

namespace qpos::shift_ui {

// A card of a record list: an optional leading icon, a bold title, a muted
// subtitle of one or more lines and an optional right-aligned trailing text.
class TextCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    // IconToneRole: the icon's StatusTone (as int), drawn in the theme's colour of it.
    enum Role { SubtitleRole = Qt::UserRole + 40, TrailingRole, IconRole, IconToneRole };
    explicit TextCardDelegate(QObject* parent = nullptr) : CardDelegate(parent) {}

protected:
    void paintContent(QPainter* painter, const QRect& content, const QModelIndex& index, const ColorTokens& tokens,
                      bool selected) const override;
    int contentHeight(const QModelIndex& index, int width) const override;
};

// A box for one control in a WrapLayout: either a set width or the whole
// line. Unlike a fixed width it never holds the window wider than it is:
// on a narrower line it shrinks to at least 160.
class FillBox : public QWidget {
    Q_OBJECT
public:
    explicit FillBox(QWidget* child, QWidget* parent = nullptr);
    // > 0: that width; 0: the whole line.
    void setPreferredWidth(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QWidget* child_;
    int width_ = 0;
};

// The record area of a screen: the loading view, the list, its empty state,
// or a failed load with a "Retry" button (which emits retryRequested).
class RecordListArea : public QStackedWidget {
    Q_OBJECT
public:
    RecordListArea(QWidget* list, const QString& loadingText, const QString& emptyTitle, const QString& emptyMessage,
                   const char* emptyIcon, QWidget* parent = nullptr);
    // Shows the loading view, then runs `load` on the next turn of the event
    // loop; a newer request replaces one still waiting. `load` answers
    // whether there is nothing to list; what it throws shows `failureText`
    // with the retry button, so the loading view never stays.
    void startLoad(std::function<bool()> load, const QString& failureText);
    void showLoading();
    void showRecords(bool empty);
    void showError(const QString& message);
    bool isLoading() const { return currentWidget() == loading_; }
    bool isShowingError() const { return currentWidget() == error_; }
    bool isShowingEmpty() const { return currentWidget() == empty_; }

signals:
    void retryRequested();

private:
    QWidget* list_;
    QWidget* loading_;
    QWidget* empty_;
    QWidget* error_;
    QLabel* errorText_;
    int loadSerial_ = 0;
};

// A date picker dialog (one date, or a range) within [first, last]; `done`
// is called with the confirmed dates only.
void pickDate(QWidget* host, const QString& title, const QDate& initial, const QDate& first, const QDate& last,
              std::function<void(QDate)> done);
void pickDateRange(QWidget* host, const QDate& initialStart, const QDate& initialEnd, const QDate& first,
                   const QDate& last, std::function<void(QDate, QDate)> done);

}  // namespace qpos::shift_ui
