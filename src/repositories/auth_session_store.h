#pragma once

#include <QString>

#include "models/module_permissions.h"

namespace qpos {

// When and on which terminal the stored user signed in; empty texts when the
// stored session predates them.
struct SignInContext {
    QString signedInAt;  // local ISO timestamp
    QString terminalId;  // this device's terminal at sign-in ("" when unregistered)
};

// What sign-in needs of the per-device session store: the signed-in user,
// the device identity, the backend tokens and the cached module map. The
// device preference store implements it; InMemoryAuthSessionStore serves
// tests and terminals without one.
class AuthSessionStore {
public:
    virtual ~AuthSessionStore() = default;

    virtual QString getUserId() const = 0;
    virtual void saveUserId(const QString& userId) = 0;
    // Removes the signed-in user, then clears the backend auth state.
    virtual void clearSession() = 0;
    // Removes the backend and local-host tokens, the login context, the module
    // map and the account-access cache; keeps the signed-in user.
    virtual void clearBackendAuthState() = 0;
    // The device id, created (UUID v4) when missing or blank.
    virtual QString getOrCreateDeviceId() = 0;
    virtual QString getBackendSessionToken() const = 0;
    virtual QString getBackendAuthToken() const = 0;
    // The cached module map (all off when none is stored).
    virtual ModuleMap getModulePermissions() const = 0;
    // Kept beside the user id; clearSession removes it.
    virtual SignInContext signInContext() const = 0;
    virtual void saveSignInContext(const SignInContext& context) = 0;
    // The backend or local-host session's expiry as received ("" when none).
    virtual QString getBackendSessionExpiresAt() const = 0;
};

class InMemoryAuthSessionStore : public AuthSessionStore {
public:
    QString getUserId() const override { return userId_; }
    void saveUserId(const QString& userId) override { userId_ = userId; }
    void clearSession() override {
        userId_.clear();
        context_ = {};
        clearBackendAuthState();
    }
    void clearBackendAuthState() override {
        sessionToken_.clear();
        sessionExpiresAt_.clear();
        authToken_.clear();
        modules_.reset();
        ++backendClears_;
    }
    QString getOrCreateDeviceId() override;
    QString getBackendSessionToken() const override { return sessionToken_; }
    QString getBackendAuthToken() const override { return authToken_; }
    ModuleMap getModulePermissions() const override { return modules_ ? *modules_ : ModulePermissions::defaults(); }
    SignInContext signInContext() const override { return context_; }
    void saveSignInContext(const SignInContext& context) override { context_ = context; }
    QString getBackendSessionExpiresAt() const override { return sessionExpiresAt_; }
    void setBackendSessionExpiresAt(const QString& t) { sessionExpiresAt_ = t; }

    void setBackendSessionToken(const QString& t) { sessionToken_ = t; }
    void setBackendAuthToken(const QString& t) { authToken_ = t; }
    void setModulePermissions(const ModuleMap& m) {
        modules_ = ModulePermissions::normalize(ModulePermissions::encode(m));
    }
    int backendClears() const { return backendClears_; }

private:
    QString userId_;
    QString deviceId_;
    QString sessionToken_;
    QString sessionExpiresAt_;
    QString authToken_;
    SignInContext context_;
    std::optional<ModuleMap> modules_;
    int backendClears_ = 0;
};

}  // namespace qpos
