#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "models/user.h"

namespace qpos {

// The pure rules of the user management screen and its dialogs: what a user
// row shows, the role choices of the editor and the record the editor saves.

// A small chip or badge: its text and its icon glyph.
struct UserChip {
    QString text;
    const char* icon;
};

// Synced from the backend: source "synced" or a backend user id.
bool isBackendSyncedUser(const User& user);
// "Backend Synced" or "Local User".
UserChip userOriginChip(const User& user);
// The state chip: the first matching of Inactive, Offline Ready, Needs PIN,
// Pending Sync, Active and Offline Disabled.
UserChip userStateChip(const User& user);
// The line under the role choice of the editor.
QString roleDescription(const QString& role);

// The roles the editor offers: the eleven built-in keys in their order, then
// every other key of the role rows (their code, else their name, normalised)
// and the edited user's role, by label; no key twice.
QStringList editorRoleChoices(const QList<QVariantMap>& roleRows, const std::optional<QString>& editedRole = {});

// What the editor's form holds when Save is pressed.
struct UserEditorInput {
    QString name;
    QString username;
    QString password;
    QString role;
    bool isActive = true;
    bool allowOfflineLogin = true;
    QString pin;
    QString confirmPin;
};

// The outcome of checking the form before anything is saved.
struct UserEditorSave {
    // Set when the form is refused before saving ("Offline PIN does not match.").
    QString refusal;
    User record;
    std::optional<QString> newPassword;
};

// Builds the record to save over the edited user (none for a new one): the
// form's fields, the edited user's stored fields, sync status "pending" for an
// edit and "local" for a new user; the PIN only when one was typed. A user
// given the Owner role (new, promoted, or an owner without a module map of
// his own) gets the explicit map of every module.
UserEditorSave editorSave(const std::optional<User>& edited, const UserEditorInput& input);

// The copy of `user` that the Active switch saves.
User withActiveSwitched(const User& user, bool active);

// The role permissions screen: the role to select after a load (the first
// role whose code is `selectCode`, else the first role; -1 for no roles).
int roleIndexToSelect(const QList<QVariantMap>& roles, const QString& selectCode);
// The code a custom role name is selected by after its creation: lower-cased,
// each blank replaced by "_".
QString createdRoleSelectCode(const QString& name);
// A permission group's title: its first character upper-cased.
QString permissionGroupTitle(const QString& group);
// The permission groups in the order they first occur in the catalogue.
QStringList permissionGroups();
QStringList permissionKeysOfGroup(const QString& group);

}  // namespace qpos
