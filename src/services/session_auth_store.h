/*
 * Adapts SessionService to the interface sign-in works with, holding no state beyond a reference
 * to the service. Optional values become plain strings here, so a caller sees an empty string both
 * for a missing value and for one stored empty. Module permissions are the exception: they are
 * parsed into a map on each read.
 */
#pragma once

#include "repositories/auth_session_store.h"
#include "services/session_service.h"

namespace qpos {

// Sign-in's view of the per-device session store.
class SessionAuthStore : public AuthSessionStore {
public:
    explicit SessionAuthStore(SessionService& session) : session_(session) {}

    QString getUserId() const override { return session_.getUserId().value_or(QString()); }
    void saveUserId(const QString& userId) override { session_.saveUserId(userId); }
    void clearSession() override { session_.clearSession(); }
    void clearBackendAuthState() override { session_.clearBackendAuthState(); }
    QString getOrCreateDeviceId() override { return session_.getOrCreateDeviceId(); }
    QString getBackendSessionToken() const override { return session_.getBackendSessionToken().value_or(QString()); }
    QString getBackendAuthToken() const override { return session_.getBackendAuthToken().value_or(QString()); }
    // Without stored permissions the defaults apply; stored text is normalized on every call, as
    // the service keeps it unchecked.
    ModuleMap getModulePermissions() const override {
        const auto json = session_.getModulePermissionsJson();
        return json ? ModulePermissions::normalize(*json) : ModulePermissions::defaults();
    }

    SignInContext signInContext() const override {
        // The two values are read separately, and both are empty again after clearSession.
        return {session_.value(QString::fromLatin1(SessionKeys::kSignedInAt)).value_or(QString()),
                session_.value(QString::fromLatin1(SessionKeys::kSignedInTerminal)).value_or(QString())};
    }
    void saveSignInContext(const SignInContext& context) override {
        // One write of the preference file for both (each write replaces it whole).
        session_.inOneWrite([&] {
            session_.setValue(QString::fromLatin1(SessionKeys::kSignedInAt), context.signedInAt);
            session_.setValue(QString::fromLatin1(SessionKeys::kSignedInTerminal), context.terminalId);
        });
    }
    QString getBackendSessionExpiresAt() const override {
        return session_.value(QString::fromLatin1(SessionKeys::kSessionExpiresAt)).value_or(QString());
    }

private:
    // Not owned, so the service must outlive this object. Being a reference, it lets the const
    // getters call the service's non-const reads.
    SessionService& session_;
};

}  // namespace qpos
