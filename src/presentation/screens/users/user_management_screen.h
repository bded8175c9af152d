#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "models/user.h"
#include "presentation/screens/users/users_list_view.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace qpos {

class AuthViewModel;
class EmptyState;
class MobileCardList;
class ModalPanel;
class PageScaffold;
class RolePermissionService;
class SettingsViewModel;

// "/user-management": the users of this terminal (every user but the built-in
// administrator, by name) as a table from 760 wide, else as cards, with the
// actions of each user and the buttons "Manage Roles" and "Create Local
// User". It follows the AuthViewModel's user list; the view model and the
// role service refuse what the signed-in user may not do.
class UserManagementScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTableWidth = 760;

    struct Dependencies {
        AuthViewModel* auth = nullptr;
        RolePermissionService* roles = nullptr;
        SettingsViewModel* settings = nullptr;
        std::function<void()> openRolePermissions;
        std::function<void()> permissionsChanged;
    };

    explicit UserManagementScreen(Dependencies deps, QWidget* parent = nullptr);

    enum class Form { empty, table, cards };
    Form form() const { return form_; }
    QTableView* table() const { return table_; }
    MobileCardList* cards() const { return cards_; }
    const UsersTableModel& model() const { return model_; }

    // The actions of the row of `userId` (as the buttons run them).
    ModalPanel* createUser();
    ModalPanel* runAction(const QString& userId, UserAction action);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();
    void updateForm();
    void fitColumns();
    void setActive(const User& user, bool active);
    std::optional<User> userById(const QString& id) const;

    Dependencies deps_;
    UsersTableModel model_;
    UsersTableDelegate* tableDelegate_;
    UserCardDelegate* cardDelegate_;
    PageScaffold* page_;
    QWidget* content_;
    QPushButton* manageRoles_;
    QPushButton* createButton_;
    QStackedWidget* stack_;
    EmptyState* empty_;
    QTableView* table_;
    MobileCardList* cards_;
    Form form_ = Form::empty;
};

}  // namespace qpos
