/*
 * Shows the users in one of three stacked forms (an empty note, a table or cards) and turns clicks
 * and keys into dialogs or saves. The table and the cards read one shared model, which reload()
 * refills from the AuthViewModel whenever that emits changed. updateForm() then picks the form
 * from the row count and the window width, and fitColumns() spreads the table's columns. Clicks
 * and keys both turn a row into a user id and end in runAction(), which looks the user up again
 * before it acts.
 */
#include "presentation/screens/users/user_management_screen.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "presentation/screens/users/user_dialogs.h"
#include "utils/app_theme.h"
#include "utils/shown_text.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/user_management_rules.h"
#include "widgets/app_button.h"
#include "widgets/surface.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/responsive_data_view.h"
#include "widgets/state_views.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kRowHeight = 52;

}  // namespace

UserManagementScreen::UserManagementScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), model_(this) {
    setObjectName(QStringLiteral("userManagementScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(QStringLiteral("Users & Permissions"), true, this);
    outer->addWidget(page_);

    content_ = new QWidget(page_);
    auto* v = new QVBoxLayout(content_);
    v->setSpacing(16);
    page_->body()->addWidget(content_, 1);

    auto* header = new QFrame(content_);
    header->setObjectName(QStringLiteral("usersHeaderCard"));
    setSurface(header, Surface::card);
    auto* hv = new QHBoxLayout(header);
    hv->setContentsMargins(16, 14, 16, 14);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("POS Users"), header);
    setTextStyle(title, TextStyle::titleLarge, 800);
    auto* line = new QLabel(QStringLiteral("Local and backend-synced users cached for offline login."), header);
    line->setWordWrap(true);
    setTextStyle(line, TextStyle::bodyMedium, 400, TextTone::muted);
    titles->addWidget(title);
    titles->addWidget(line);
    hv->addLayout(titles, 1);
    manageRoles_ = new AppButton(AppButton::Role::outlined, QStringLiteral("manageRolesButton"),
                                 QStringLiteral("Manage Roles"), "shield-outline", header);
    createButton_ = new AppButton(AppButton::Role::filled, QStringLiteral("createUserButton"),
                                  QStringLiteral("Create Local User"), "account-plus", header);
    hv->addWidget(manageRoles_);
    hv->addWidget(createButton_);
    connect(manageRoles_, &QPushButton::clicked, this, [this] {
        // The callback is optional; calling an empty std::function would throw
        // std::bad_function_call.
        if (deps_.openRolePermissions) deps_.openRolePermissions();
    });
    connect(createButton_, &QPushButton::clicked, this, [this] { createUser(); });
    v->addWidget(header);

    stack_ = new QStackedWidget(content_);
    empty_ = new EmptyState(QStringLiteral("No users"), QStringLiteral("Create a local cashier or staff account."),
                            "inbox", nullptr, stack_);
    empty_->setObjectName(QStringLiteral("usersEmptyState"));
    empty_->setFixedHeight(320);
    table_ = new QTableView(stack_);
    table_->setObjectName(QStringLiteral("usersTable"));
    table_->setModel(&model_);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setShowGrid(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    // No sideways scrolling is offered, so fitColumns() has to keep the sum of the column widths
    // within the viewport.
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setMouseTracking(true);
    setListSurface(table_, ListSurface::ruled);
    tableDelegate_ = new UsersTableDelegate(table_);
    table_->setItemDelegate(tableDelegate_);
    table_->viewport()->installEventFilter(this);
    cards_ = new MobileCardList(stack_);
    cards_->setObjectName(QStringLiteral("usersCards"));
    cardDelegate_ = new UserCardDelegate(cards_);
    cards_->setCardDelegate(cardDelegate_);
    cards_->setModel(&model_);
    // The order of these three calls gives the stack indexes 0, 1 and 2, and updateForm() casts a
    // Form straight to such an index. It must stay the order of the enum: empty, table, cards.
    stack_->addWidget(empty_);
    stack_->addWidget(table_);
    stack_->addWidget(cards_);
    v->addWidget(stack_, 1);

    // The delegates report only a row. It is checked against the current list and exchanged for
    // the user's id, because a row number loses its meaning as soon as the model is refilled.
    auto onAction = [this](int row, UserAction action) {
        if (row >= 0 && row < model_.users().size()) runAction(model_.users().at(row).id, action);
    };
    connect(tableDelegate_, &UsersTableDelegate::actionTriggered, this, onAction);
    connect(cardDelegate_, &UserCardDelegate::actionTriggered, this, onAction);
    // Connected only now because reload() touches both delegates, the model and the stack, which
    // must all exist by then. The direct reload() below fills the screen even if loadUsers() emits
    // nothing.
    connect(deps_.auth, &AuthViewModel::changed, this, &UserManagementScreen::reload);
    deps_.auth->loadUsers();
    reload();
}

// Both delegates get the flag before the model is refilled: it decides how many actions are laid
// out and so how tall a card is, and the model reset makes the views lay out and paint anew.
// updateForm() comes last because it reads the new row count.
void UserManagementScreen::reload() {
    const bool rolesShown = deps_.auth->can(QStringLiteral("admin.manage_roles"));
    manageRoles_->setVisible(rolesShown);
    tableDelegate_->setPermissionsShown(rolesShown);
    cardDelegate_->setPermissionsShown(rolesShown);
    model_.setUsers(deps_.auth->users());
    updateForm();
}

// Measures the window and not this widget, so the change of form does not depend on how much of
// the window the screen is given. A window 760 wide gets margins of 20 and the table, one 759 wide
// gets 12 and the cards. Without rows the empty form wins at either width, while the margins still
// follow the width.
void UserManagementScreen::updateForm() {
    const int width = window() ? window()->width() : this->width();
    const int margin = width >= kTableWidth ? 20 : 12;
    content_->layout()->setContentsMargins(margin, margin, margin, margin);
    Form form = model_.rowCount() == 0 ? Form::empty : width >= kTableWidth ? Form::table : Form::cards;
    // Stored before fitColumns() runs, which does nothing unless form_ is the table.
    form_ = form;
    stack_->setCurrentIndex(static_cast<int>(form));
    // The empty note has a fixed height of 320, so the stack is capped to the same. The cap must
    // be lifted for the other forms, or the list would stay 320 high.
    if (form == Form::empty)
        stack_->setMaximumHeight(320);
    else
        stack_->setMaximumHeight(QWIDGETSIZE_MAX);
    fitColumns();
}

void UserManagementScreen::fitColumns() {
    if (form_ == Form::table) {
        // Relative column widths 3:3:2:3:1:4 over the table's width.
        int total = 0;
        for (int w : UsersTableModel::kColumnWeights) total += w;
        // Integer division rounds each width down, so the columns never add up to more than the
        // viewport. With these weights (16 in total) a viewport of 800 gives 150, 150, 100, 150,
        // 50 and 200; one of 810 gives 151 for a weight of 3 and leaves a few pixels free at the
        // right.
        const int available = qMax(0, table_->viewport()->width());
        for (int c = 0; c < UsersTableModel::columnCount_; ++c)
            table_->setColumnWidth(c, available * UsersTableModel::kColumnWeights[c] / total);
    }
}

// The viewport can change its width while the screen keeps its size, for example when the vertical
// scroll bar appears, and resizeEvent() would not notice that. The event is only observed and
// still reaches the table.
bool UserManagementScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QWidget::eventFilter(watched, event);
}

void UserManagementScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateForm();
}

// In the empty form the table is asked too, but a model without rows has no valid current index,
// so the key goes on to the base class. A key handled here returns early and is not passed on.
void UserManagementScreen::keyPressEvent(QKeyEvent* event) {
    // Keyboard access to the selected row: Enter edits, Delete deletes, Space switches Active.
    QAbstractItemView* view = form_ == Form::cards ? static_cast<QAbstractItemView*>(cards_) : table_;
    const QModelIndex current = view->currentIndex();
    if (current.isValid() && current.row() < model_.users().size()) {
        const QString id = model_.users().at(current.row()).id;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: runAction(id, UserAction::edit); return;
        case Qt::Key_Delete: runAction(id, UserAction::remove); return;
        case Qt::Key_Space: runAction(id, UserAction::active); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

// Answers a copy, so the user stays usable in runAction() even if a reload replaces the model's
// list while an action runs.
std::optional<User> UserManagementScreen::userById(const QString& id) const {
    for (const User& u : model_.users())
        if (u.id == id) return u;
    return std::nullopt;
}

ModalPanel* UserManagementScreen::createUser() {
    return openUserEditor({window(), deps_.auth, deps_.roles, deps_.settings, deps_.permissionsChanged}, std::nullopt);
}

// Null has several meanings here: the id is no longer listed, the permission is lacking, or the
// action switches Active and opens no dialog.
ModalPanel* UserManagementScreen::runAction(const QString& userId, UserAction action) {
    const auto user = userById(userId);
    if (!user) return nullptr;
    const UserDialogContext context{window(), deps_.auth, deps_.roles, deps_.settings, deps_.permissionsChanged};
    switch (action) {
    case UserAction::permissions:
        // Checked again although reload() hides the button, since this method is public and can be
        // called without it.
        if (!deps_.auth->can(QStringLiteral("admin.manage_roles"))) return nullptr;
        return openUserPermissions(context, *user);
    case UserAction::edit: return openUserEditor(context, *user);
    case UserAction::changePassword: return openPasswordDialog(context, *user);
    case UserAction::active: setActive(*user, !user->isActive); return nullptr;
    case UserAction::remove: return openDeleteConfirmation(context, *user);
    }
    return nullptr;
}

// The painted switch shows isActive from the model, and this method leaves the model alone. After
// a refused save the switch therefore still shows the old state.
void UserManagementScreen::setActive(const User& user, bool active) {
    if (!active) {
        // A deactivation checks no credential.
        QPointer<UserManagementScreen> self(this);
        const auto failure = deps_.auth->saveUser(withActiveSwitched(user, false));
        if (self && failure) AppMessenger::showMessage(*failure, true);
        return;
    }
    // The PIN checks an activation makes derive on a worker; the answer is
    // dropped once this screen is gone.
    deps_.auth->saveUserAsync(withActiveSwitched(user, true), std::nullopt)
        .then(this, [](QFuture<std::optional<QString>> done) {
            std::optional<QString> failure;
            try {
                // result() throws again what the worker threw. Uncaught, the exception would end
                // up in the future that then() returns, which nobody reads, and the failure would
                // go unnoticed.
                failure = done.result();
            } catch (const std::exception& e) {
                failure = shownErrorText(e);
            }
            if (failure) AppMessenger::showMessage(*failure, true);
        });
}

}  // namespace qpos
