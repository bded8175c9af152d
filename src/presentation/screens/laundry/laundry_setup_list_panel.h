#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace qpos {

class AppButton;
class LaundryViewModel;
class ModalPanel;
class SettingsViewModel;

namespace laundry_setup_ui {
class RowList;
struct Row;
}  // namespace laundry_setup_ui

// A list card of the laundry set-up (the services, the supplies): the view
// model's records as painted rows under a titled card, the empty state when
// there are none, rebuilt whenever the view model changes. A user who may
// manage the set-up adds a record by the card's button, taps a row and opens
// a row's menu; anyone else sees the rows only. A kind of list gives its
// texts, its rows, what a tap does and its menu's entries.
class LaundrySetupListPanel : public QWidget {
    Q_OBJECT
public:
    laundry_setup_ui::RowList* list() const { return list_; }
    AppButton* addButton() const { return add_; }
    bool canManage() const;

    // The add dialog; null for a user who may not manage the set-up.
    virtual ModalPanel* openAdd() = 0;
    // The row's menu at the global position (nothing without the right).
    void showRowMenu(int row, const QPoint& globalPos);

protected:
    // The words and object names of one kind of list.
    struct Texts {
        QString name;  // the panel's
        QString listName;
        QString emptyTitle, emptyText, emptyName;
        QString addName, addLabel;
        QString cardTitle;
        QString menuName, menuTip;
    };
    struct MenuEntry {
        QString label;
        QString name;
        std::function<void(int row)> run;
    };

    // Builds the card; the kind's constructor calls rebuild() once it is whole.
    LaundrySetupListPanel(LaundryViewModel& model, SettingsViewModel* settings, Texts texts, QWidget* parent);

    // Reads the kind's records from the view model (kept for the row
    // actions) and answers them as rows.
    virtual QList<laundry_setup_ui::Row> readRows() = 0;
    // A tap on a row by a user who may manage the set-up.
    virtual void tapRow(int row) = 0;
    virtual QList<MenuEntry> menuEntries() = 0;

    void rebuild();
    // Whether the user may manage the set-up and the row is one shown.
    bool mayActOn(int row) const;
    // The dialog centred over the window, Enter saving and Escape
    // cancelling while it lives; the dialog is told its panel.
    template <typename Dialog>
    ModalPanel* openInPanel(Dialog* dialog, const QString& name, int width) {
        QPointer<Dialog> guard(dialog);
        ModalPanel* panel = openPanel(
            dialog, name, width,
            [guard] {
                if (guard) guard->save();
            },
            [guard] {
                if (guard) guard->cancel();
            });
        dialog->setPanel(panel);
        return panel;
    }

    LaundryViewModel& model_;
    SettingsViewModel* settings_;

private:
    ModalPanel* openPanel(QWidget* dialog, const QString& name, int width, std::function<void()> save,
                          std::function<void()> cancel);

    Texts texts_;
    int shownRows_ = 0;
    laundry_setup_ui::RowList* list_;
    QWidget* empty_;
    AppButton* add_;
};

}  // namespace qpos
