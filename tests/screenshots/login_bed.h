#pragma once

#include "platform/in_memory_secret_store.h"
#include "repositories/settings_repository.h"
#include "services/login_service.h"
#include "services/session_service.h"
#include "support/auth_fixture.h"
#include "viewmodels/auth_viewmodel.h"

// What a screenshot of the login screen stands on: a fresh database with one
// cashier ("ana" / "pass1"), the sign-in view model, a session and the
// settings repository. Each renderer adds the settings view model over the
// local host control it shows.
namespace qpos::shots {

struct LoginBed {
    LoginBed() {
        f.addUser(QStringLiteral("Ana"), QStringLiteral("ana"), QStringLiteral("cashier"), QStringLiteral("pass1"));
    }
    test::AuthFixture f;
    LoginService login{*f.users};
    AuthViewModel auth{login, f.roles};
    InMemorySecretStore secrets;
    SessionService session{secrets};
    SettingsRepository repository{f.db, session, f.audit};
};

}  // namespace qpos::shots
