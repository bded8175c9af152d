/*
 * Holds back an action that would drop a page while something under it has unsaved edits.
 * leaveAfterAsking() asks the guards below the page, which run their screens' tests afresh, and
 * either calls the action directly or opens a panel over the window. In the second case it returns
 * before the answer, and the panel's accepted signal runs the action later.
 */
#include "widgets/leave_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/modal_panel.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

const char* const kPanelName = "discardChangesPanel";

}  // namespace

// The screen becomes the parent: that is how anyUnsaved() finds the guard, and the guard is
// deleted with it.
LeaveGuard::LeaveGuard(QWidget* screen, std::function<bool()> hasUnsavedChanges)
    : QObject(screen), check_(std::move(hasUnsavedChanges)) {
    setObjectName(QStringLiteral("leaveGuard"));
}

// A guard given an empty function counts as having nothing unsaved.
bool LeaveGuard::hasUnsavedChanges() const { return check_ && check_(); }

bool LeaveGuard::anyUnsaved(const QWidget* root) {
    if (!root) return false;
    for (const LeaveGuard* guard : root->findChildren<LeaveGuard*>())
        if (guard->hasUnsavedChanges()) return true;
    return false;
}

ModalPanel* LeaveGuard::leaveAfterAsking(QWidget* page, const std::function<void()>& leave) {
    // A null page also ends here, since it has no guards, so page->window() below needs no check.
    if (!anyUnsaved(page)) {
        if (leave) leave();
        return nullptr;
    }
    QWidget* window = page->window();
    // A closed panel can linger until its deferred deletion, so only an open one is reused. The
    // `leave` given with the first call stays the one that runs.
    if (auto* open = window->findChild<ModalPanel*>(QLatin1String(kPanelName)); open && !open->isClosed()) return open;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("discardChangesQuestion"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(themedLabel(QStringLiteral("Discard changes?"), TextStyle::titleLarge, 800, false, content));
    v->addWidget(themedLabel(QStringLiteral("The changes on this screen are not saved yet. Leaving now drops them."),
                             TextStyle::bodyMedium, 400, true, content));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Cancel comes first and takes the focus: Enter on it keeps the form.
    auto* keep = new QPushButton(QStringLiteral("Cancel"), content);
    keep->setObjectName(QStringLiteral("discardChangesCancel"));
    keep->setProperty("variant", QStringLiteral("outlined"));
    auto* discard = new QPushButton(QStringLiteral("Discard"), content);
    discard->setObjectName(QStringLiteral("discardChangesDiscard"));
    for (QPushButton* b : {keep, discard}) {
        // Auto-default makes Enter click the focused button; otherwise a push button outside a
        // dialog answers to Space only.
        b->setAutoDefault(true);
        row->addWidget(b);
    }
    v->addLayout(row);
    auto* panel = new ModalPanel(page, content, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QLatin1String(kPanelName));
    panel->setContentWidth(380);
    QObject::connect(keep, &QPushButton::clicked, panel, &ModalPanel::reject);
    QObject::connect(discard, &QPushButton::clicked, panel, &ModalPanel::accept);
    // The page may be gone by the answer (a sign-out meanwhile): then nothing is left.
    QPointer<QWidget> guarded(page);
    // `leave` is copied because the caller's function may be gone by the time of the answer.
    // Cancel, Escape and a tap outside end in rejected, which is not connected, so nothing runs.
    QObject::connect(panel, &ModalPanel::accepted, window, [guarded, leave] {
        if (guarded && leave) leave();
    });
    panel->open();
    return panel;
}

}  // namespace qpos
