#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QLabel;
class QListView;
class QVBoxLayout;

namespace qpos {

class AppButton;
class ModalPanel;
class SettingsViewModel;

// The small parts the laundry set-up panels and dialogs share.
namespace laundry_setup_ui {

inline constexpr int kMessageMs = 4000;

// A message in the application's message bar for 4 seconds.
void showNotice(const QString& text, bool isError = false);

// One row of a set-up list, painted by RowDelegate.
struct Row {
    QString key;        // "laundry_supply_<id>", "laundry_service_<id>"
    const char* glyph;  // the leading icon
    bool warning;       // the icon in orange instead of the primary colour
    QString title;
    QString subtitle;
    QString trailing;  // bold at the right, may be empty
};

// The rows of a set-up list; Qt::DisplayRole is the title, kKeyRole the key.
class RowModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kKeyRole = Qt::UserRole + 1;
    static constexpr int kWarningRole = Qt::UserRole + 2;
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<Row> rows);
    void setMenuTip(const QString& tip) { menuTip_ = tip; }
    const Row& row(int i) const { return rows_.at(i); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Row> rows_;
    QString menuTip_;
};

// Paints a row: icon, title over subtitle, the trailing text, and the
// "more" mark when rows have a menu.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kMenuWidth = 40;
    RowDelegate(const RowModel& model, QObject* parent = nullptr) : QStyledItemDelegate(parent), model_(model) {}
    void setShowsMenu(bool shows) { showsMenu_ = shows; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const RowModel& model_;
    bool showsMenu_ = false;
};

// A list of rows that reports a tap (or Enter) on a row and a tap on its
// menu mark (or the context-menu key).
class RowList : public QWidget {
    Q_OBJECT
public:
    RowList(const QString& objectName, QWidget* parent = nullptr);
    RowModel* model() const { return model_; }
    QListView* view() const { return view_; }
    void setRows(QList<Row> rows, bool withMenu, const QString& menuTip);

signals:
    void rowTapped(int row);
    void menuRequested(int row, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RowModel* model_;
    RowDelegate* delegate_;
    QListView* view_;
    bool withMenu_ = false;
};

// A centred dialog over the host's window with the content, Enter and
// Escape bound to the given actions.
ModalPanel* openDialog(QWidget* host, QWidget* content, const QString& objectName, int width,
                       SettingsViewModel* settings, std::function<void()> primary, std::function<void()> cancel);

// A sheet resting on the window's bottom edge: the title over the content,
// at most 760 wide and 88 % of the window high.
ModalPanel* openSheet(QWidget* host, QWidget* content, const QString& title, const QString& objectName);

// A title, a text and two buttons; the confirm action runs once with the
// buttons disabled while it runs, then the dialog closes.
class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& text, const QString& confirmLabel,
                  std::function<void()> onConfirm, const QString& namePrefix, QWidget* parent = nullptr);
    AppButton* confirmButton() const { return confirm_; }
    AppButton* cancelButton() const { return cancel_; }
    void setPanel(ModalPanel* panel) { panel_ = panel; }
    void confirm();
    void cancel();

private:
    std::function<void()> onConfirm_;
    AppButton* confirm_;
    AppButton* cancel_;
    QPointer<ModalPanel> panel_;
    bool busy_ = false;
};

ModalPanel* openConfirm(QWidget* host, const QString& title, const QString& text, const QString& confirmLabel,
                        std::function<void()> onConfirm, const QString& namePrefix, SettingsViewModel* settings);

// A heading label in the dialogs' title style.
QLabel* dialogTitle(const QString& text, QWidget* parent);
// A warning line: the error colour, small and bold, after a warning icon.
QWidget* warningLine(const QString& text, const QString& objectName, QWidget* parent);
// "Cancel" at the left of the confirm button, both at the right.
QLayout* buttonRow(AppButton* cancel, AppButton* confirm);

}  // namespace laundry_setup_ui
}  // namespace qpos
