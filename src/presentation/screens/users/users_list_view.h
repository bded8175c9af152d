#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStyledItemDelegate>

#include "models/user.h"
#include "widgets/responsive_data_view.h"

namespace qpos {

// The actions of one user row, in their order on screen.
enum class UserAction { permissions, edit, changePassword, active, remove };

// The users of the management screen as a table: Name, Username, Role,
// Status, Active, Actions. The user itself is at UserRole of every cell.
class UsersTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { nameColumn, usernameColumn, roleColumn, statusColumn, activeColumn, actionsColumn, columnCount_ };
    static constexpr int UserRole = Qt::UserRole + 1;
    // The relative widths of the columns.
    static constexpr int kColumnWeights[columnCount_] = {3, 3, 2, 3, 1, 4};

    using QAbstractTableModel::QAbstractTableModel;
    void setUsers(const QList<User>& users);
    const QList<User>& users() const { return users_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<User> users_;
};

// Where the action buttons of a row sit: right-aligned in `area`, wrapping
// onto a second line when they do not fit. The permissions button only when
// shown.
struct UserActionStrip {
    static constexpr int kButton = 32;
    static constexpr int kGap = 4;
    static QList<QPair<UserAction, QRect>> layout(const QRect& area, bool withPermissions);
    static int height(int width, bool withPermissions);
    static QString tooltip(UserAction action);
    static void paint(QPainter& painter, const QRect& area, bool withPermissions, bool active);
    // The action under `pos`, if any.
    static std::optional<UserAction> hit(const QRect& area, bool withPermissions, const QPoint& pos);
};

// Paints the Status and Actions cells and turns clicks on an action into
// actionTriggered.
class UsersTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit UsersTableDelegate(QObject* parent = nullptr);
    void setPermissionsShown(bool shown) { permissionsShown_ = shown; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void actionTriggered(int row, qpos::UserAction action);

private:
    bool permissionsShown_ = false;
};

// The narrow form: one card per user with the name and its chips, the user
// name and role, the active line and the actions.
class UserCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit UserCardDelegate(QObject* parent = nullptr);
    void setPermissionsShown(bool shown) { permissionsShown_ = shown; }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void actionTriggered(int row, qpos::UserAction action);

protected:
    void paintContent(QPainter* painter, const QRect& content, const QModelIndex& index, const ColorTokens& tokens,
                      bool selected) const override;
    int contentHeight(const QModelIndex& index, int width) const override;

private:
    QRect actionArea(const QRect& content, int width) const;
    bool permissionsShown_ = false;
};

// Paints two chips (icon and text) from `left`, vertically centred in `row`;
// answers the x after the last one.
int paintUserChips(QPainter& painter, const QRect& row, int left, const User& user);

}  // namespace qpos
