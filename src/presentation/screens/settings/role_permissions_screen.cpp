/*
 * Lets a user pick a role from a list, switch its permissions on or off, save them, and add custom
 * roles. State flows one way: load() reads the roles from the service, fixes the selection and
 * copies that role's grants into edited_, then showRoles() and showEditor() redraw from those
 * members. A user's toggle writes back into edited_, which is what save() sends. Programmatic
 * redraws block widget signals so they are not mistaken for user input. Calls into the service or
 * the callbacks are followed by QPointer checks, because the screen may be gone when they return.
 */
#include "presentation/screens/settings/role_permissions_screen.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include "models/role_registry.h"
#include "utils/app_theme.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/user_management_rules.h"
#include "widgets/app_messenger.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/page_scaffold.h"
#include "widgets/switch_button.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// A role map without a code yields an empty string, the same value selectedCode() returns when
// nothing is selected.
QString code(const QVariantMap& role) { return role.value(QStringLiteral("code")).toString(); }

}  // namespace

// Builds the complete widget tree once; later changes of role or width only update these widgets,
// apart from the list items, which are recreated. The switches are made from the static permission
// groups and not from a role, so they exist before any role is loaded.
RolePermissionsScreen::RolePermissionsScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("rolePermissionsScreen"));
    const ColorTokens& t = currentTokens();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(QStringLiteral("Roles & Permissions"), true, this);
    outer->addWidget(page_);
    auto* create = new QPushButton(iconText("shield-outline") + QStringLiteral("+"), page_);
    create->setObjectName(QStringLiteral("createRoleButton"));
    create->setToolTip(QStringLiteral("Create Custom Role"));
    create->setProperty("variant", QStringLiteral("text"));
    QFont iconF = iconFont(20);
    create->setFont(iconF);
    connect(create, &QPushButton::clicked, this, &RolePermissionsScreen::createRole);
    page_->appBar()->actions()->addWidget(create);

    page_->body()->setContentsMargins(0, 0, 0, 0);
    auto* area = new QWidget(page_);
    split_ = new QBoxLayout(QBoxLayout::LeftToRight, area);
    split_->setContentsMargins(0, 0, 0, 0);
    split_->setSpacing(0);
    page_->body()->addWidget(area, 1);

    roleList_ = new QListWidget(area);
    roleList_->setObjectName(QStringLiteral("roleList"));
    setListSurface(roleList_, ListSurface::sidebar);
    roleList_->setIconSize(QSize(22, 22));
    // Clearing a list can report row -1, which is not a choice. A row equal to selected_ is
    // already shown, and reloading it would throw away unsaved switches.
    connect(roleList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != selected_) selectRole(row);
    });
    split_->addWidget(roleList_);
    auto* divider = new QFrame(area);
    divider->setObjectName(QStringLiteral("roleDivider"));
    setDivider(divider, Qt::Vertical);
    split_->addWidget(divider);

    auto* editor = new QWidget(area);
    auto* ev = new QVBoxLayout(editor);
    ev->setContentsMargins(0, 0, 0, 12);
    editorScroll_ = new QScrollArea(editor);
    editorScroll_->setObjectName(QStringLiteral("rolePermissionEditor"));
    editorScroll_->setWidgetResizable(true);
    editorScroll_->setFrameShape(QFrame::NoFrame);
    editorScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(editorScroll_);
    auto* iv = new QVBoxLayout(inner);
    iv->setContentsMargins(16, 16, 16, 16);
    iv->setSpacing(10);
    heading_ = themedLabel({}, TextStyle::titleLarge, 800, false, inner);
    heading_->setObjectName(QStringLiteral("roleHeading"));
    note_ = themedLabel({}, TextStyle::bodyMedium, 400, true, inner);
    note_->setObjectName(QStringLiteral("roleNote"));
    iv->addWidget(heading_);
    iv->addWidget(note_);
    groups_ = new QWidget(inner);
    auto* gv = new QVBoxLayout(groups_);
    gv->setContentsMargins(0, 0, 0, 0);
    gv->setSpacing(12);
    // One card per permission group, with its switches registered in switches_ by permission key
    // so that showEditor() and setPermission() can reach them without walking the cards.
    for (const QString& group : permissionGroups()) {
        auto* card = new QFrame(groups_);
        card->setObjectName(QStringLiteral("permissionGroup_") + group);
        setSurface(card, Surface::card);
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(14, 10, 14, 10);
        auto* toggle = new QPushButton(permissionGroupTitle(group), card);
        toggle->setObjectName(QStringLiteral("permissionGroupToggle_") + group);
        setBareButton(toggle);
        setTextStyle(toggle, TextStyle::bodyLarge, 800, TextTone::primary);
        cv->addWidget(toggle);
        auto* rows = new QWidget(card);
        auto* rv = new QVBoxLayout(rows);
        rv->setContentsMargins(0, 0, 0, 0);
        for (const QString& key : permissionKeysOfGroup(group)) {
            auto* row = new QWidget(rows);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            const QString label = RolePermissionService::permissionLabel(key);
            // A key that has no label is shown as the raw key, so its switch can still be
            // identified.
            h->addWidget(themedLabel(label.isEmpty() ? key : label, TextStyle::bodyLarge, 500, false, row), 1);
            auto* sw = new SwitchButton(row);
            sw->setObjectName(QStringLiteral("rolePermission_") + key);
            // Records the change in edited_ without storing it; save() does that. Roles with fixed
            // grants are skipped so that their displayed state never enters the map.
            connect(sw, &QAbstractButton::toggled, this, [this, key](bool on) {
                if (!selectedFixed()) edited_.insert(key, on);
            });
            switches_.insert(key, sw);
            h->addWidget(sw);
            rv->addWidget(row);
        }
        cv->addWidget(rows);
        // Collapsing hides the rows but leaves edited_ alone, so permissions in a collapsed group
        // are still saved.
        connect(toggle, &QPushButton::clicked, rows, [rows] { rows->setVisible(!rows->isVisible()); });
        gv->addWidget(card);
    }
    iv->addWidget(groups_);
    iv->addStretch(1);
    editorScroll_->setWidget(inner);
    ev->addWidget(editorScroll_, 1);
    noRole_ = themedLabel(QStringLiteral("Create or select a role."), TextStyle::bodyLarge, 500, true, editor);
    noRole_->setAlignment(Qt::AlignCenter);
    noRole_->setObjectName(QStringLiteral("noRoleText"));
    // The hint and the scroll area have the same stretch and showEditor() shows one of them at a
    // time, so whichever is visible fills the space above the button.
    ev->addWidget(noRole_, 1);
    saveButton_ = new QPushButton(editor);
    saveButton_->setObjectName(QStringLiteral("saveRolePermissionsButton"));
    saveButton_->setAutoDefault(false);
    connect(saveButton_, &QPushButton::clicked, this, &RolePermissionsScreen::save);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 0);
    buttonRow->addWidget(saveButton_);
    ev->addLayout(buttonRow);
    split_->addWidget(editor, 1);

    // The layout comes first because it sets wide_, which showRoles() reads when load() creates
    // the items. It needs the list, the divider and split_ to exist already.
    updateLayout();
    load({});
}

// The range check also covers the first load(), when roles_ is still empty: the result is then an
// empty code.
QString RolePermissionsScreen::selectedCode() const {
    return selected_ >= 0 && selected_ < roles_.size() ? code(roles_.at(selected_)) : QString();
}

// Shared test for roles whose grants cannot be edited. The switch handler, showEditor() and save()
// all rely on it, so a fixed role is neither changed nor written from here.
bool RolePermissionsScreen::selectedFixed() const {
    return selected_ >= 0 && RolePermissionService::hasFixedGrants(selectedCode());
}

// Rereads the roles and the chosen role's grants, replacing edited_ and with it any unsaved
// switches. An empty selectCode means keep the current role: with "owner" selected, load({}) looks
// for "owner" again, even if its row has moved.
void RolePermissionsScreen::load(const QString& selectCode) {
    QPointer<RolePermissionsScreen> self(this);
    const QList<QVariantMap> rows = deps_.roles->roles();
    if (!self) return;
    // Must run before roles_ and selected_ are replaced, since selectedCode() reads the old pair.
    // A negative index means that there is no role to show.
    const int index = roleIndexToSelect(rows, selectCode.isEmpty() ? selectedCode() : selectCode);
    roles_ = rows;
    selected_ = index;
    edited_ = index < 0 ? PermissionMap{} : deps_.roles->rolePermissions(code(rows.at(index)));
    showRoles();
    showEditor();
}

void RolePermissionsScreen::showRoles() {
    // Keeps the row changes caused by clearing and refilling from being taken as a user's choice,
    // which could call selectRole() and start another rebuild inside this one.
    const QSignalBlocker block(roleList_);
    roleList_->clear();
    const ColorTokens& t = currentTokens();
    for (const QVariantMap& role : roles_) {
        const bool owner = code(role) == QLatin1String("owner");
        // A missing or non-numeric is_system converts to 0, so such a role is labelled as custom.
        const bool system = role.value(QStringLiteral("is_system")).toInt() == 1;
        auto* item = new QListWidgetItem(role.value(QStringLiteral("name")).toString() + QStringLiteral("\n") +
                                             (system ? QStringLiteral("System role") : QStringLiteral("Custom role")),
                                         roleList_);
        // The glyph from the icon font is painted into a pixmap of the list's 22 x 22 icon size.
        // Painting has to end before the pixmap is handed to the icon.
        QPixmap pm(22, 22);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setFont(iconFont(20));
        p.setPen(t.primary);
        p.drawText(pm.rect(), Qt::AlignCenter, iconText(owner ? "crown" : "shield-outline"));
        p.end();
        item->setIcon(QIcon(pm));
        // In the narrow layout the roles form a horizontal strip of tiles. At 72 high, a tile
        // leaves 20 of the strip's 92 pixels, set in updateLayout(), for the frame and scroll bar.
        if (!wide_) item->setSizeHint(QSize(170, 72));
    }
    roleList_->setCurrentRow(selected_);
}

// Redraws the editor from selected_, edited_ and saving_, so it has to be called after any of them
// changes. It reads nothing from the service.
void RolePermissionsScreen::showEditor() {
    const bool any = selected_ >= 0;
    editorScroll_->setVisible(any);
    noRole_->setVisible(!any);
    saveButton_->setVisible(any);
    if (!any) return;
    const QVariantMap& role = roles_.at(selected_);
    const bool fixed = selectedFixed();
    const bool owner = selectedCode() == QLatin1String("owner");
    heading_->setText(role.value(QStringLiteral("name")).toString());
    // Any fixed role other than the owner gets the admin wording, so another kind of fixed role
    // would need its own case here.
    note_->setText(
        owner   ? QStringLiteral("Owner always has full access and cannot be restricted.")
        : fixed ? QStringLiteral("Admin always has full access, including settings and user management.")
                : QStringLiteral("Choose exactly what this role can perform. Backend module locks still apply."));
    // Signals are blocked because setChecked() would otherwise run the toggle handler and write
    // into edited_ while it is being displayed. A fixed role shows every switch on, whatever
    // edited_ holds; for other roles a key absent from the map shows as off.
    for (auto it = switches_.cbegin(); it != switches_.cend(); ++it) {
        const QSignalBlocker block(it.value());
        it.value()->setChecked(fixed || edited_.value(it.key(), false));
        it.value()->setEnabled(!fixed);
    }
    saveButton_->setEnabled(!fixed && !saving_);
    saveButton_->setText(saving_ ? QStringLiteral("Saving...")
                                 : iconText("content-save") + QStringLiteral("  Save Permissions"));
    QFont f = saveButton_->font();
    // The label mixes an icon glyph with ordinary letters, so the icon font is listed first and
    // Inter supplies the text.
    f.setFamilies({iconFontFamily(), QStringLiteral("Inter")});
    saveButton_->setFont(f);
}

// Selects through the role's code and not the index, because load() fetches the list again and the
// role may come back at another position. An index out of range is ignored.
void RolePermissionsScreen::selectRole(int index) {
    if (index < 0 || index >= roles_.size()) return;
    selected_ = index;
    // Unsaved switches of the previous role are dropped.
    load(code(roles_.at(index)));
}

// Goes through the switch so that its toggled signal updates edited_, as a click would. Unknown
// keys and the disabled switches of fixed roles are ignored, and setting the present value emits
// nothing.
void RolePermissionsScreen::setPermission(const QString& key, bool on) {
    if (SwitchButton* sw = switches_.value(key); sw && sw->isEnabled()) sw->setChecked(on);
}

void RolePermissionsScreen::save() {
    if (selected_ < 0 || selectedFixed() || saving_) return;
    // Set before the redraw so the button shows "Saving..." and is disabled; the flag also turns
    // away a second save() that arrives during the service call or the callback.
    saving_ = true;
    showEditor();
    QPointer<RolePermissionsScreen> self(this);
    // A copy, so the name and id passed on do not depend on roles_ staying unchanged during the
    // calls below.
    const QVariantMap role = roles_.at(selected_);
    try {
        deps_.roles->saveRole(deps_.auth->currentUser(), role.value(QStringLiteral("name")).toString(), edited_,
                              role.value(QStringLiteral("id")).toString());
        // Reached only when saveRole() returns without throwing, so listeners are not told of a
        // failed save. The callback may close this screen, hence the checks of self after it.
        if (deps_.permissionsChanged) deps_.permissionsChanged();
        if (self)
            AppMessenger::showSnackBar(QStringLiteral("Role permissions saved."), SnackBarStyle::Normal, kMessageMsecs);
    } catch (const std::exception&) {
        if (self)
            AppMessenger::showSnackBar(QStringLiteral("Unable to save role permissions."), SnackBarStyle::Error,
                                       kMessageMsecs);
    }
    if (!self) return;
    // Cleared on success and failure alike, and before the redraw, or the button would stay
    // disabled. edited_ is kept, so after a failure the user can try again with the same switches.
    saving_ = false;
    showEditor();
}

// Asks for a name in a dialog over the whole window. Create and the Enter key both accept the
// panel, and creation happens in the accepted handler, so the two take the same path; a blank name
// creates nothing.
void RolePermissionsScreen::createRole() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(themedLabel(QStringLiteral("Create Custom Role"), TextStyle::titleLarge, 800, false, content));
    AppTextFieldOptions options;
    options.name = QStringLiteral("roleNameField");
    options.hint = QStringLiteral("Example: Inventory Clerk");
    auto* field = new AppTextField(QStringLiteral("Role Name"), options, content);
    v->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    cancel->setObjectName(QStringLiteral("createRoleCancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* ok = new QPushButton(QStringLiteral("Create"), content);
    ok->setObjectName(QStringLiteral("createRoleConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    auto* panel = new ModalPanel(window(), content, ModalPanel::Placement::centredDialog);
    panel->setObjectName(QStringLiteral("createRoleDialog"));
    panel->setContentWidth(400);
    connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    connect(ok, &QPushButton::clicked, panel, &ModalPanel::accept);
    if (field->lineEdit()) connect(field->lineEdit(), &QLineEdit::returnPressed, panel, &ModalPanel::accept);
    QPointer<RolePermissionsScreen> self(this);
    connect(panel, &ModalPanel::accepted, this, [self, field] {
        const QString name = field->text().trimmed();
        if (self && !name.isEmpty()) self->createRoleNamed(name);
    });
    panel->open();
    if (field->lineEdit()) field->lineEdit()->setFocus(Qt::PopupFocusReason);
}

// Trims again because it can be called without the dialog: "  Clerk " is stored as "Clerk", and a
// name of only spaces is ignored. The new role starts from the service's empty permission map,
// with an empty id where save() passes the existing role's id.
void RolePermissionsScreen::createRoleNamed(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    QPointer<RolePermissionsScreen> self(this);
    try {
        deps_.roles->saveRole(deps_.auth->currentUser(), trimmed, RolePermissionService::emptyMap(), {},
                              QStringLiteral("Custom role created."));
        if (!self) return;
        // Rereads the list so the new role appears and is selected by the code derived from its
        // name. Unsaved switches of the role shown before are dropped.
        load(createdRoleSelectCode(trimmed));
    } catch (const std::exception&) {
        if (self)
            AppMessenger::showSnackBar(QStringLiteral("Unable to create role. Please try again."), SnackBarStyle::Error,
                                       kMessageMsecs);
    }
}

// Places the list beside the editor from kWideWidth upwards and above it below that width. Each
// branch pins one dimension of the list and divider and must release the one the other branch
// pinned, since a fixed size sets both minimum and maximum.
void RolePermissionsScreen::updateLayout() {
    const bool wide = width() >= kWideWidth;
    const bool changed = wide != wide_;
    wide_ = wide;
    // The constructor keeps the divider in a local variable, so it is found by object name; the
    // two names must stay the same.
    auto* divider = findChild<QFrame*>(QStringLiteral("roleDivider"));
    if (wide) {
        split_->setDirection(QBoxLayout::LeftToRight);
        roleList_->setFlow(QListView::TopToBottom);
        roleList_->setWrapping(false);
        roleList_->setFixedWidth(280);
        // Undoes the fixed height of 92 from the narrow layout; otherwise the sidebar would stay
        // 92 pixels tall after the window is widened.
        roleList_->setMinimumHeight(0);
        roleList_->setMaximumHeight(QWIDGETSIZE_MAX);
        divider->setFixedWidth(1);
        divider->setMinimumHeight(0);
        divider->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        split_->setDirection(QBoxLayout::TopToBottom);
        roleList_->setFlow(QListView::LeftToRight);
        roleList_->setWrapping(false);
        // Undoes the 280 pixel sidebar width so the strip can span the screen.
        roleList_->setMinimumWidth(0);
        roleList_->setMaximumWidth(QWIDGETSIZE_MAX);
        roleList_->setFixedHeight(92);
        divider->setFixedHeight(1);
        divider->setMinimumWidth(0);
        divider->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The items' size hints depend on wide_, so they are rebuilt when the threshold is crossed,
    // but not on each resize. This redraws the list alone, leaving edited_ and the switches as
    // they are.
    if (changed) showRoles();
}

void RolePermissionsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateLayout();
}

}  // namespace qpos
