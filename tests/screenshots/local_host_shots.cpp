/*
 * Pictures the login screen with the local host dialogs over it, first with nothing joined and
 * then as a joined terminal whose own server runs. Both passes share one settings view model, one
 * join view model and one network, so what is saved between them changes what the later dialogs
 * show. The order matters: the pictures without a connection have to be taken before the settings
 * are saved and the server is started.
 */
#include "local_host_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "login_bed.h"
#include "models/store_settings.h"
#include "platform/in_memory_secret_store.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "repositories/settings_repository.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "services/login_service.h"
#include "services/session_service.h"
#include "shot_support.h"
#include "support/auth_fixture.h"
#include "utils/clock.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/modal_panel.h"

using namespace qpos;

void renderLocalHostShots(const QString& folder, const QString& suffix) {
    shots::LoginBed bed;
    // The names bind to the members of LoginBed in their declaration order and all of them must be
    // listed, so a member added there has to be added here too.
    auto& [f, login, auth, secrets, session, repository] = bed;
    QTemporaryDir identity;
    LocalHostHttp http;
    // The address callback returns a fixed address, so that value does not change with the
    // machine's own network. The temporary folder and the HTTP object are declared earlier and so
    // outlive the network that uses them.
    LocalHostNetwork network(LocalHostNetwork::Dependencies{*f.users, Clock::system(), identity.path(), nullptr, &http,
                                                            QHostAddress(QHostAddress::LocalHost),
                                                            [] { return QStringLiteral("192.168.1.25"); }});
    SettingsViewModel settings(repository, network);
    settings.loadSettings();
    LocalHostJoinViewModel join(LocalHostJoinViewModel::Dependencies{network.client(), settings, session, {}});
    LocalHostNetworkActions actions;
    actions.network = &network;

    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        const QString at = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        LoginScreen screen(auth, &settings, [] {});
        screen.resize(size);
        screen.show();
        shots::grabSettled(screen, folder, QStringLiteral("local-host-login") + at + suffix, size);
        ModalPanel* modal = showLocalHostNetworkModal(&screen, join, actions);
        shots::grabSettled(screen, folder, QStringLiteral("local-host-modal") + at + suffix, size);
        modal->reject();
        ModalPanel* dialog = showJoinLocalHostDialog(&screen, join, actions);
        // Run on the view model that the dialog was given, not typed into its fields.
        join.testAndSave(QString(), QStringLiteral("8456"));
        shots::grabSettled(screen, folder, QStringLiteral("local-host-join") + at + suffix, size);
        dialog->reject();
    }

    // A joined terminal, whose own host also runs (both fingerprints shown).
    StoreSettings joined = *settings.settings();
    // These edits go to a copy and take effect only when save() is called.
    joined.kdsConnectionMode = QStringLiteral("local_network");
    joined.kdsLocalHostEnabled = false;
    joined.kdsHostIp = QStringLiteral("192.168.1.25");
    settings.save(joined);
    network.server().startHost(0);
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        const QString at = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        LoginScreen screen(auth, &settings, [] {});
        screen.resize(size);
        screen.show();
        ModalPanel* modal = showLocalHostNetworkModal(&screen, join, actions);
        shots::grabSettled(screen, folder, QStringLiteral("local-host-connected") + at + suffix, size);
        modal->reject();
    }
    network.server().stopHost();
}
