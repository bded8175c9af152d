#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/user.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qpos {

class AppTextField;
class AuthViewModel;
class ModalPanel;
class RolePermissionService;
class SettingsViewModel;
class SwitchButton;

// What the dialogs of the user management screen work with.
struct UserDialogContext {
    QWidget* host = nullptr;
    AuthViewModel* auth = nullptr;
    RolePermissionService* roles = nullptr;
    SettingsViewModel* settings = nullptr;  // keyboard shortcuts; may be null
    // Called after a saved permission change (bumps the refresh signal, so the
    // signed-in user's checks follow at once).
    std::function<void()> changed;
};

// The user editor: creates a user (none given) or edits one. It stays open
// with its input until the save succeeds; a refusal shows in a message bar.
class UserEditorForm : public QWidget {
    Q_OBJECT
public:
    UserEditorForm(const UserDialogContext& context, const std::optional<User>& user, const QStringList& roleChoices,
                   QWidget* parent = nullptr);

    // Starts the save (its derivations run on a worker) and answers whether it
    // started; saved() follows when it succeeds (the dialog then closes), a
    // refusal shows in a message bar and the form stays open.
    bool save();
    bool isSaving() const { return saving_; }
    QString title() const;

signals:
    void saved();
    void cancelled();

private:
    void updateBadges();
    void updateOfflineFields();

    UserDialogContext context_;
    std::optional<User> user_;
    bool backendSynced_;
    bool saving_ = false;
    AppTextField* name_;
    AppTextField* username_;
    AppTextField* password_;
    QComboBox* role_;
    QLabel* roleDescription_;
    SwitchButton* active_;
    SwitchButton* offline_;
    QLabel* activeBadge_;
    QWidget* offlineFields_;
    AppTextField* pin_;
    AppTextField* confirmPin_;
    QPushButton* saveButton_;
};

// Opens the editor for a new user (none) or the given one; the role choices
// come from the role rows. Null when the host is gone.
ModalPanel* openUserEditor(const UserDialogContext& context, const std::optional<User>& user);
// "Change Password - <name>".
ModalPanel* openPasswordDialog(const UserDialogContext& context, const User& user);
// "Delete <name>?"; deletes on "Delete".
ModalPanel* openDeleteConfirmation(const UserDialogContext& context, const User& user);
// "Permissions - <name>": the 50 per-user switches; an owner's or admin's
// grants are fixed and shown without switches.
ModalPanel* openUserPermissions(const UserDialogContext& context, const User& user);

}  // namespace qpos
