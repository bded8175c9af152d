#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "services/role_permission_service.h"

class QBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qpos {

class AuthViewModel;
class PageScaffold;
class SwitchButton;

// "/role-permissions": every role with its 52 switches. Owner and admin hold
// every permission whatever is stored (as AuthViewModel::can answers), so
// their switches show all on and cannot be changed. Saving goes through
// RolePermissionService, which refuses anyone without admin.manage_roles;
// after a save the refresh signal makes every signed-in check follow.
class RolePermissionsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 900;
    static constexpr int kMessageMsecs = 4000;

    struct Dependencies {
        AuthViewModel* auth = nullptr;
        RolePermissionService* roles = nullptr;
        std::function<void()> permissionsChanged;
    };

    explicit RolePermissionsScreen(Dependencies deps, QWidget* parent = nullptr);

    const QList<QVariantMap>& roles() const { return roles_; }
    QString selectedCode() const;
    const PermissionMap& editedPermissions() const { return edited_; }
    bool isWide() const { return wide_; }

    void selectRole(int index);
    void setPermission(const QString& key, bool on);
    void save();
    // Opens "Create Custom Role"; "Create" runs createRoleNamed.
    void createRole();
    // Creates a custom role with every permission off and selects it.
    void createRoleNamed(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void load(const QString& selectCode);
    void showRoles();
    void showEditor();
    void updateLayout();
    bool selectedFixed() const;

    Dependencies deps_;
    QList<QVariantMap> roles_;
    int selected_ = -1;
    PermissionMap edited_;
    bool saving_ = false;
    bool wide_ = true;

    PageScaffold* page_;
    QBoxLayout* split_;
    QListWidget* roleList_;
    QScrollArea* editorScroll_;
    QLabel* heading_;
    QLabel* note_;
    QLabel* noRole_;
    QWidget* groups_;
    QPushButton* saveButton_;
    QHash<QString, SwitchButton*> switches_;
};

}  // namespace qpos
