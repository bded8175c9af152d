/*
 * Builds the panels through which a device joins or leaves a local host. The network modal shows
 * the state found when it opens and leads on to the join dialog or the disconnect question,
 * closing itself first. The join dialog hands address and port to the view model and redraws from
 * it on each changed() signal, so the view model holds the state of an attempt and the widgets
 * only mirror it. The view model is captured by reference and must outlive the panels, while the
 * actions are copied into the handlers and the host is watched through a QPointer.
 */
#include "presentation/screens/auth/local_host_join_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "services/local_host/local_host_certificate.h"
#include "services/local_host/local_host_network.h"
#include "utils/app_theme.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/question_box.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kDialogBreakpoint = 600;
constexpr int kModalMaxWidth = 620;
constexpr int kJoinWidth = 420;

// Runs `proceed` behind the administrator check, or at once when no check is set. The check may
// call it long after this function has returned, so `proceed` must own or guard what it uses and
// not refer to the caller's locals.
void guarded(QWidget* host, const LocalHostNetworkActions& actions, std::function<void()> proceed) {
    if (actions.confirmAdmin)
        actions.confirmAdmin(host, std::move(proceed));
    else
        proceed();
}

// Returns the label it was given, so a label can be created, named and added to a layout in one
// expression.
QLabel* named(QLabel* label, const char* name) {
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

// The certificate line needs a network whose server is running and has a fingerprint; otherwise it
// is left out. A server without an address shows "(no network)" in its place, followed by the
// port.
ModalPanel* showLocalHostNetworkModal(QWidget* host, LocalHostJoinViewModel& join,
                                      const LocalHostNetworkActions& actions) {
    // Read once: icon, texts and buttons all follow this value and do not change while the modal
    // is open. That is enough because both actions close the modal before they start.
    const bool connected = join.isJoined();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("localHostNetworkModal"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 18, 20, 20);
    col->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* headerIcon = new IconLabel("lan", 28, content);
    headerIcon->setTone(TextTone::primary);
    header->addWidget(headerIcon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        named(themedLabel(QStringLiteral("Local Host Network"), TextStyle::titleLarge, 800, false, content),
              "localHostNetworkTitle"));
    titles->addWidget(themedLabel(QStringLiteral("Connect this device to a nearby Host/Admin POS on the same Wi-Fi."),
                                  TextStyle::bodyMedium, 400, true, content));
    header->addLayout(titles, 1);
    auto* close = new AppButton(AppButton::Role::icon, QStringLiteral("localHostNetworkClose"), QStringLiteral("Close"),
                                "close", content);
    header->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(header);

    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("localHostNetworkCard"));
    setSurface(card, Surface::outlined);
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(16, 14, 16, 14);
    cardCol->setSpacing(8);
    auto* cardHead = new QHBoxLayout;
    auto* cardIcon = new IconLabel(connected ? "lan-connect" : "lan-pending", 24, card);
    setTextTone(cardIcon, connected ? TextTone::ready : TextTone::primary);
    cardHead->addWidget(cardIcon);
    cardHead->addWidget(themedLabel(QStringLiteral("Local Host Network"), TextStyle::titleMedium, 700, false, card), 1);
    cardCol->addLayout(cardHead);
    cardCol->addWidget(named(
        themedLabel(connected ? QStringLiteral("This device is connected to a Local Host on the same network.")
                              : QStringLiteral("Connect this device to a nearby Host/Admin POS on the same Wi-Fi."),
                    TextStyle::bodyMedium, 400, true, card),
        "localHostNetworkState"));
    // Both ends show the same 16 digits, so a person can compare them.
    if (actions.network && actions.network->server().isRunning() &&
        !actions.network->server().certificateFingerprint().isEmpty())
        cardCol->addWidget(named(
            themedLabel(
                QStringLiteral("This device hosts at %1:%2. Host certificate: %3")
                    .arg(actions.network->server().hostIp().isEmpty() ? QStringLiteral("(no network)")
                                                                      : actions.network->server().hostIp())
                    .arg(actions.network->server().port())
                    .arg(LocalHostCertificate::shortFingerprint(actions.network->server().certificateFingerprint())),
                TextStyle::bodySmall, 600, false, card),
            "localHostOwnFingerprint"));
    auto* buttons = new QHBoxLayout;
    auto* joinButton =
        new AppButton(AppButton::Role::tonal, QStringLiteral("localHostJoinButton"),
                      connected ? QStringLiteral("Change Host") : QStringLiteral("Join Local Host"), "magnify", card);
    buttons->addWidget(joinButton);
    // Stays null when no host is joined; the connection further down depends on that.
    AppButton* disconnect = nullptr;
    if (connected) {
        disconnect = new AppButton(AppButton::Role::text, QStringLiteral("localHostDisconnectButton"),
                                   QStringLiteral("Disconnect Host"), "link-off", card);
        buttons->addWidget(disconnect);
    }
    buttons->addStretch(1);
    cardCol->addLayout(buttons);
    col->addWidget(card);

    // A window 600 wide gets the centred panel, one 599 wide the bottom sheet. A null host counts
    // as narrow.
    const bool wide = host && host->window() && host->window()->width() >= kDialogBreakpoint;
    ModalPanel* panel = nullptr;
    if (wide) {
        panel = ModalPanel::openCentred(host, content, QStringLiteral("localHostNetworkPanel"), kModalMaxWidth);
    } else {
        // This branch names and opens the panel itself, which openCentred() does in the other one.
        panel = new ModalPanel(host, content, ModalPanel::Placement::bottomSheet);
        panel->setObjectName(QStringLiteral("localHostNetworkPanel"));
        panel->open();
    }
    QPointer<QWidget> guard(host);
    QObject::connect(close, &QPushButton::clicked, panel, &ModalPanel::reject);
    // The modal closes first, so the administrator check and the join dialog do not open on top of
    // it. The host is tested again inside the inner step, since it may be gone by the time the
    // check approves.
    QObject::connect(joinButton, &QPushButton::clicked, panel, [panel, guard, &join, actions] {
        panel->reject();
        if (!guard) return;
        guarded(guard, actions, [guard, &join, actions] {
            if (guard) showJoinLocalHostDialog(guard, join, actions);
        });
    });
    // No guarded() here, because confirmLocalHostDisconnect() runs the check itself; adding it
    // would ask twice.
    if (disconnect)
        QObject::connect(disconnect, &QPushButton::clicked, panel, [panel, guard, &join, actions] {
            panel->reject();
            if (guard) confirmLocalHostDisconnect(guard, join, actions);
        });
    return panel;
}

// Opens without an administrator check of its own: the network modal runs it beforehand, and
// another caller that needs it has to do the same.
ModalPanel* showJoinLocalHostDialog(QWidget* host, LocalHostJoinViewModel& join,
                                    const LocalHostNetworkActions& actions) {
    const ColorTokens& t = currentTokens();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("joinLocalHostDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(10);
    col->addWidget(themedLabel(QStringLiteral("Join Local Host Network"), TextStyle::titleLarge, 800, false, content));
    col->addWidget(themedLabel(
        QStringLiteral("Enter the host address from the admin device. Both devices must be on the same Wi-Fi."),
        TextStyle::bodyMedium, 400, true, content));
    auto* address = new AppTextField(QStringLiteral("Host Address"),
                                     {.hint = QStringLiteral("Example: 192.168.1.25"),
                                      .keyboard = KeyboardType::url,
                                      .name = QStringLiteral("joinHostAddressField")},
                                     content);
    address->setText(join.storedHost());
    auto* port =
        new AppTextField(QStringLiteral("Port"),
                         {.keyboard = KeyboardType::number, .name = QStringLiteral("joinHostPortField")}, content);
    port->setText(join.storedPort());
    col->addWidget(address);
    col->addWidget(port);
    auto* message = named(themedLabel(QString(), TextStyle::bodyMedium, 600, false, content), "joinHostMessage");
    auto* fingerprint = named(themedLabel(QString(), TextStyle::bodySmall, 600, true, content), "joinHostFingerprint");
    col->addWidget(message);
    col->addWidget(fingerprint);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("joinHostCancel"), QStringLiteral("Cancel"),
                                 nullptr, content);
    auto* save = new AppButton(AppButton::Role::filled, QStringLiteral("joinHostTestSave"),
                               QStringLiteral("Test & Save"), "magnify", content);
    row->addWidget(cancel);
    row->addWidget(save);
    col->addLayout(row);

    ModalPanel* panel = ModalPanel::openCentred(host, content, QStringLiteral("joinLocalHostPanel"), kJoinWidth);
    QPointer<ModalPanel> alive(panel);
    // Brings every changing widget in line with the view model, so it can run at any time and in
    // any number. `alive` stops it from touching widgets of a panel that has been destroyed.
    auto refresh = [=, &join] {
        if (!alive) return;
        const QString text = join.message();
        message->setVisible(!text.isEmpty());
        message->setText(text);
        setTextStyle(message, TextStyle::bodyMedium, 600,
                     LocalHostJoinViewModel::isErrorMessage(text) ? TextTone::error : TextTone::primary);
        const QString fp = join.hostFingerprint();
        fingerprint->setVisible(!fp.isEmpty());
        fingerprint->setText(QStringLiteral("Host certificate: ") + fp);
        // While an attempt runs, both buttons are disabled and the save button shows
        // "Connecting..."; the next change after it ends restores them.
        const bool busy = join.isBusy();
        cancel->setEnabled(!busy);
        save->setEnabled(!busy);
        save->setLabel(busy ? QStringLiteral("Connecting...") : QStringLiteral("Test & Save"));
        save->setGlyph(busy ? "timer-sand" : "magnify");
        // Message and fingerprint appear and vanish with their text, which changes the height the
        // content needs.
        panel->relayout();
    };
    // The first call sets the starting state, hiding the empty labels, since changed() may not
    // come until an attempt starts.
    refresh();
    // The panel is the context object, so the connection ends with it although the view model
    // lives on.
    QObject::connect(&join, &LocalHostJoinViewModel::changed, panel, refresh);
    QObject::connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    auto run = [&join, address, port] { join.testAndSave(address->text(), port->text()); };
    QObject::connect(save, &QPushButton::clicked, panel, run);
    QObject::connect(address, &AppTextField::submitted, panel, run);
    QObject::connect(port, &AppTextField::submitted, panel, run);
    // The caller's step runs while the dialog is still open; only then does the panel close and
    // the notice appear.
    QObject::connect(&join, &LocalHostJoinViewModel::joined, panel, [panel, actions] {
        if (actions.joined) actions.joined();
        panel->accept();
        AppMessenger::showSnackBar(LocalHostJoinViewModel::kConnected, SnackBarStyle::Normal, 4000);
    });
    // Covers each way of closing the panel: an attempt still running is abandoned, so it does not
    // go on without its dialog. The view model is the context here, as it is all the handler uses.
    QObject::connect(panel, &ModalPanel::finished, &join, [&join](int) {
        if (join.isBusy()) join.abandon();
    });
    address->setFocus(Qt::OtherFocusReason);
    return panel;
}

// Three things must hold before anything is reported: the check approves, the answer is
// "Disconnect", and join.disconnect() returns true. Otherwise the flow ends silently and
// `disconnected` is not called.
void confirmLocalHostDisconnect(QWidget* host, LocalHostJoinViewModel& join, const LocalHostNetworkActions& actions) {
    QPointer<QWidget> guard(host);
    guarded(host, actions, [guard, &join, actions] {
        if (!guard) return;
        const int answer = askQuestion(
            guard, QStringLiteral("Disconnect from Host?"),
            QStringLiteral("Local network sync will stop until you reconnect. Pending local data is not deleted."),
            {QStringLiteral("Cancel"), QStringLiteral("Disconnect")});
        // The answer is the button's position: "Cancel" is 0 and "Disconnect" is 1, so any other
        // value counts as a cancel. The host is tested again because it may have been destroyed
        // while the question was open.
        if (answer != 1 || !guard) return;
        if (!join.disconnect()) return;
        if (!guard) return;
        if (actions.disconnected) actions.disconnected();
        AppMessenger::showSnackBar(LocalHostJoinViewModel::kDisconnected, SnackBarStyle::Normal, 4000);
    });
}

}  // namespace qpos
