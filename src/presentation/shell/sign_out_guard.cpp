/*
 * Puts a question between the request to sign out and the sign-out itself while a shift is open.
 * The call does not wait for the answer: the two buttons close the panel through accept or reject,
 * and the panel's accepted signal runs the callback.
 */
#include "presentation/shell/sign_out_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "presentation/shell/shell_environment.h"
#include "widgets/app_button.h"
#include "widgets/modal_panel.h"

namespace qpos {

QString signOutWarning(bool shiftOpen) {
    if (!shiftOpen) return {};
    return QStringLiteral(
        "Your cashier shift is still open. Close the shift first so the drawer is counted, or sign out and "
        "leave it open for later.");
}

QWidget* confirmSignOut(QWidget* host, const ShellEnvironment& environment, std::function<void()> signOut) {
    // An unset shiftOpen counts as no open shift. The state is read once here and not again when a
    // button is clicked.
    const QString warning = signOutWarning(environment.shiftOpen && environment.shiftOpen());
    // Without a host there is nowhere to ask, so the sign-out goes ahead even with an open shift.
    if (warning.isEmpty() || !host) {
        if (signOut) signOut();
        return nullptr;
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("signOutWarning"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Shift Still Open"), content);
    title->setProperty("textWeight", 700);
    v->addWidget(title);
    auto* text = new QLabel(warning, content);
    text->setObjectName(QStringLiteral("signOutWarningText"));
    text->setWordWrap(true);
    v->addWidget(text);
    auto* row = new QHBoxLayout;
    auto* stay = new AppButton(AppButton::Role::text, QStringLiteral("signOutStay"), QStringLiteral("Stay Signed In"),
                               nullptr, content);
    auto* leave = new AppButton(AppButton::Role::filled, QStringLiteral("signOutAnyway"),
                                QStringLiteral("Sign Out Anyway"), "logout", content);
    row->addWidget(stay);
    row->addStretch(1);
    row->addWidget(leave);
    v->addLayout(row);
    ModalPanel* panel = ModalPanel::openCentred(host, content, QStringLiteral("signOutWarningDialog"), 420);
    // Becomes null when the panel is destroyed, which the button handlers check before closing it.
    QPointer<ModalPanel> guard(panel);
    QObject::connect(stay, &QPushButton::clicked, panel, [guard] {
        if (guard) guard->reject();
    });
    QObject::connect(leave, &QPushButton::clicked, panel, [guard] {
        if (guard) guard->accept();
    });
    // The callback is copied into the connection because confirmSignOut has already returned when
    // the user answers.
    QObject::connect(panel, &ModalPanel::accepted, panel, [signOut] {
        if (signOut) signOut();
    });
    return panel;
}

}  // namespace qpos
