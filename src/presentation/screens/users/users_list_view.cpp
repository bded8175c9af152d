/*
 * Supplies the shared model of the user list and the two delegates that paint it as table rows or
 * as cards. The action buttons are not widgets: UserActionStrip::layout() computes their
 * rectangles, and painting, hit testing and height all call it, so a click finds the button that
 * was drawn as long as each caller passes the same area and permission flag. A hit makes a
 * delegate emit actionTriggered with the row and the action; the delegates change no user
 * themselves. The chips for origin and state are painted by one function for both forms.
 */
#include "presentation/screens/users/users_list_view.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "models/role_registry.h"
#include "utils/app_theme.h"
#include "viewmodels/user_management_rules.h"
#include "widgets/icons.h"
#include "widgets/switch_button.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// The weight is a number on the scale of QFont::Weight, where 400 is Normal and 700 is Bold.
QFont pixelFont(const QFont& base, int px, int weight) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

const char* actionIcon(UserAction a) {
    switch (a) {
    case UserAction::permissions: return "shield-outline";
    case UserAction::edit: return "pencil";
    case UserAction::changePassword: return "lock-outline";
    // Has no icon, since UserActionStrip::paint() draws a switch for this action and moves on
    // before it asks for one.
    case UserAction::active: return "";
    case UserAction::remove: return "delete";
    }
    return "";
}

// The order of this list is the order on screen from left to right, and layout() wraps it in the
// same order. With permissions there are five actions, without them four.
QList<UserAction> actionsShown(bool withPermissions) {
    QList<UserAction> list;
    if (withPermissions) list << UserAction::permissions;
    list << UserAction::edit << UserAction::changePassword << UserAction::active << UserAction::remove;
    return list;
}

// The switch gets 8 pixels more than its own width, 4 on each side; paint() starts the track 4
// pixels in to match.
int actionWidth(UserAction a) { return a == UserAction::active ? SwitchButton::kWidth + 8 : UserActionStrip::kButton; }

// Answers null for an invalid index, a row out of range or an index of another model, such as a
// proxy put in between. The pointer leads into the model's own list, so it must not be kept beyond
// the next setUsers().
const User* userAt(const QModelIndex& index) {
    const auto* model = qobject_cast<const UsersTableModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->users().size()) return nullptr;
    return &model->users().at(index.row());
}

// The type is tested first, because the cast to QMouseEvent is valid only for a mouse event.
bool isClick(const QEvent* event) {
    return event->type() == QEvent::MouseButtonRelease &&
           static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

}  // namespace

// ---------------------------------------------------------------- model

void UsersTableModel::setUsers(const QList<User>& users) {
    // The reset invalidates every index, so the views drop their current row and selection with
    // each refill.
    beginResetModel();
    users_ = users;
    endResetModel();
}

int UsersTableModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(users_.size());
}

int UsersTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant UsersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= users_.size()) return {};
    const User& u = users_.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case nameColumn: return u.name;
        case usernameColumn: return u.username;
        case roleColumn: return RoleRegistry::label(u.role);
        case statusColumn: return {};  // painted as chips
        case activeColumn: return u.isActive ? QStringLiteral("Yes") : QStringLiteral("No");
        default: return {};
        }
    }
    if (role == Qt::FontRole && index.column() == nameColumn) {
        QFont f;
        f.setWeight(QFont::Bold);
        return f;
    }
    // Names both chips in full, which matters in a narrow column, where paintUserChips() leaves
    // out a chip that does not fit.
    if (role == Qt::ToolTipRole && index.column() == statusColumn)
        return userOriginChip(u).text + QStringLiteral(" | ") + userStateChip(u).text;
    if (role == UserRole) return index.row();
    return {};
}

QVariant UsersTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // The last header is aligned right because the action strip is laid out from the right edge of
    // its cell.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == actionsColumn ? Qt::AlignRight | Qt::AlignVCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    // The texts stand in column order and the bound below is columnCount_, so a new column needs
    // its text here at the same position.
    static const char* headers[] = {"Name", "Username", "Role", "Status", "Active", "Actions"};
    return section >= 0 && section < columnCount_ ? QString::fromLatin1(headers[section]) : QVariant();
}

// ---------------------------------------------------------------- action strip

QList<QPair<UserAction, QRect>> UserActionStrip::layout(const QRect& area, bool withPermissions) {
    // Lines of buttons from the right, wrapping when a line is full.
    QList<QList<UserAction>> lines{{}};
    int used = 0;
    for (UserAction a : actionsShown(withPermissions)) {
        const int w = actionWidth(a) + (lines.last().isEmpty() ? 0 : kGap);
        // An empty line takes its first action even if that is wider than the area, so no line
        // stays empty and a very narrow area gets one action per line.
        if (!lines.last().isEmpty() && used + w > area.width()) {
            lines.append(QList<UserAction>());
            used = 0;
        }
        lines.last() << a;
        // After a wrap, w still includes the gap to the previous line's last action, so the first
        // action of a line counts with its bare width.
        used += lines.last().size() == 1 ? actionWidth(a) : w;
    }
    QList<QPair<UserAction, QRect>> out;
    const int totalHeight = static_cast<int>(lines.size()) * kButton + static_cast<int>(lines.size() - 1) * kGap;
    // Centres the lines vertically. If they are taller than the area, the offset is held at 0, so
    // the strip starts at the top and runs over at the bottom.
    int y = area.top() + qMax(0, (area.height() - totalHeight) / 2);
    for (const auto& line : lines) {
        int width = 0;
        for (UserAction a : line) width += actionWidth(a);
        width += static_cast<int>(line.size() - 1) * kGap;
        // QRect::right() is left + width - 1, hence the 1 added to reach the true edge.
        int x = area.right() + 1 - width;
        for (UserAction a : line) {
            out.append({a, QRect(x, y, actionWidth(a), kButton)});
            x += actionWidth(a) + kGap;
        }
        y += kButton + kGap;
    }
    return out;
}

// Lays the strip out in an area without height, where the lines start at the top, and measures
// from there to the lowest edge. Two lines of 36 with a gap of 4 would give 76. The width must be
// the one used for painting, or the lines would wrap differently.
int UserActionStrip::height(int width, bool withPermissions) {
    const auto rects = layout(QRect(0, 0, width, 0), withPermissions);
    int bottom = 0;
    for (const auto& r : rects) bottom = qMax(bottom, r.second.bottom() + 1 - rects.first().second.top());
    return bottom;
}

QString UserActionStrip::tooltip(UserAction action) {
    switch (action) {
    case UserAction::permissions: return QStringLiteral("User Permissions");
    case UserAction::edit: return QStringLiteral("Edit");
    case UserAction::changePassword: return QStringLiteral("Change Password");
    case UserAction::active: return QStringLiteral("Active");
    case UserAction::remove: return QStringLiteral("Delete");
    }
    return {};
}

void UserActionStrip::paint(QPainter& painter, const QRect& area, bool withPermissions, bool active) {
    const ColorTokens& t = currentTokens();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [action, rect] : layout(area, withPermissions)) {
        if (action == UserAction::active) {
            // The centre of a rectangle of even height is rounded up towards its top, and the 1
            // makes up for it. In a slot from 0 to 35 the centre is 17; a switch 20 high then
            // starts at 17 - 10 + 1 = 8 and leaves 8 pixels above and below.
            const QRect track(rect.left() + 4, rect.center().y() - SwitchButton::kHeight / 2 + 1, SwitchButton::kWidth,
                              SwitchButton::kHeight);
            SwitchButton::paintSwitch(painter, track, active, true);
            continue;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(t.iconButtonBackground, 1.0));
        painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 8, 8);
        painter.setFont(iconFont(18));
        painter.setPen(action == UserAction::remove ? t.error : t.icon);
        painter.drawText(rect, Qt::AlignCenter, iconText(actionIcon(action)));
    }
    painter.restore();
}

// A point in a gap between buttons hits nothing. For the switch the whole slot counts, including
// the margins around the track.
std::optional<UserAction> UserActionStrip::hit(const QRect& area, bool withPermissions, const QPoint& pos) {
    for (const auto& [action, rect] : layout(area, withPermissions))
        if (rect.contains(pos)) return action;
    return std::nullopt;
}

// ---------------------------------------------------------------- chips

int paintUserChips(QPainter& painter, const QRect& row, int left, const User& user) {
    const ColorTokens& t = currentTokens();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Derived before the loop, which switches the painter between the icon font and this one.
    const QFont textFont = pixelFont(painter.font(), 12, 700);
    const QFontMetrics fm(textFont);
    int x = left;
    for (const UserChip& chip : {userOriginChip(user), userStateChip(user)}) {
        // The tone is chosen by comparing the chip's text, so these words must stay equal to those
        // that userOriginChip() and userStateChip() produce; a reworded chip would silently lose
        // its error colour.
        const bool warn = chip.text == QLatin1String("Inactive") || chip.text == QLatin1String("Needs PIN") ||
                          chip.text == QLatin1String("Offline Disabled");
        const QColor tone = warn ? t.error : t.primary;
        // Left padding 8, icon 14, gap 4, the text, right padding 10. The text is drawn from 8 +
        // 14 + 4 = 26, and a text 50 wide makes a chip of 86.
        const int w = 8 + 14 + 4 + fm.horizontalAdvance(chip.text) + 10;
        const QRect r(x, row.center().y() - 12, w, 24);
        // A chip that would cross the right edge is left out whole, together with the one after
        // it, rather than cut off.
        if (r.right() > row.right()) break;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tone, t.dark ? 0.22 : 0.10));
        painter.drawRoundedRect(QRectF(r), 12, 12);
        painter.setPen(tone);
        painter.setFont(iconFont(14));
        painter.drawText(QRect(r.left() + 8, r.top(), 14, r.height()), Qt::AlignCenter, iconText(chip.icon));
        painter.setFont(textFont);
        painter.drawText(QRect(r.left() + 26, r.top(), w - 26, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         chip.text);
        // Continues 6 pixels after the chip: one that starts at 8 and is 86 wide ends at 93, so
        // the next starts at 100.
        x = r.right() + 1 + 6;
    }
    painter.restore();
    return x;
}

// ---------------------------------------------------------------- table delegate

UsersTableDelegate::UsersTableDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void UsersTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const User* user = userAt(index);
    if (!user ||
        (index.column() != UsersTableModel::statusColumn && index.column() != UsersTableModel::actionsColumn)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QStyledItemDelegate::paint(painter, plain, QModelIndex());
    // editorEvent() and helpEvent() inset the cell by the same 8 pixels. If one of the three
    // changes alone, clicks or tooltips no longer match the painted buttons.
    const QRect area = option.rect.adjusted(8, 0, -8, 0);
    painter->save();
    // The strip can wrap to more lines than the row has room for; the clip keeps it from painting
    // over neighbouring rows.
    painter->setClipRect(option.rect);
    if (index.column() == UsersTableModel::statusColumn)
        paintUserChips(*painter, area, area.left(), *user);
    else
        UserActionStrip::paint(*painter, area, permissionsShown_, user->isActive);
    painter->restore();
}

// The view hands mouse events to the delegate even with its edit triggers switched off, which is
// what makes painted buttons clickable. True marks the event as used; a click beside the buttons
// takes the normal path.
bool UsersTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (index.column() == UsersTableModel::actionsColumn && isClick(event)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (auto action = UserActionStrip::hit(option.rect.adjusted(8, 0, -8, 0), permissionsShown_,
                                               mouse->position().toPoint())) {
            emit actionTriggered(index.row(), *action);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool UsersTableDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (index.column() == UsersTableModel::actionsColumn) {
        if (auto action = UserActionStrip::hit(option.rect.adjusted(8, 0, -8, 0), permissionsShown_, event->pos())) {
            QToolTip::showText(event->globalPos(), UserActionStrip::tooltip(*action), view);
            return true;
        }
    }
    // Outside the buttons the base class shows the model's tooltip, which for the status column is
    // the text of both chips.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------- card delegate

namespace {
// These heights are added up in contentHeight(), in actionArea() and step by step in
// paintContent(), and the three must agree. The text lines start at 0, 30 and 54, the last ends at
// 74, and the actions start at 84.
constexpr int kTitleLine = 26;
constexpr int kTextLine = 20;
constexpr int kLineGap = 4;
constexpr int kActionsGap = 10;
}  // namespace

UserCardDelegate::UserCardDelegate(QObject* parent) : CardDelegate(parent) {}

// The height depends on the width, since a narrow card wraps its actions onto more lines, and on
// the permission flag, which adds a button.
int UserCardDelegate::contentHeight(const QModelIndex&, int width) const {
    return kTitleLine + kLineGap + kTextLine + kLineGap + kTextLine + kActionsGap +
           UserActionStrip::height(width, permissionsShown_);
}

// The area is exactly as high as the strip, so layout() has nothing to centre and the first line
// starts at the top.
QRect UserCardDelegate::actionArea(const QRect& content, int width) const {
    const int top = content.top() + kTitleLine + kLineGap + kTextLine + kLineGap + kTextLine + kActionsGap;
    return QRect(content.left(), top, width, UserActionStrip::height(width, permissionsShown_));
}

void UserCardDelegate::paintContent(QPainter* p, const QRect& content, const QModelIndex& index, const ColorTokens& t,
                                    bool) const {
    const User* user = userAt(index);
    if (!user) return;
    const QFont titleFont = pixelFont(p->font(), 16, 800);
    const QFont bodyFont = pixelFont(p->font(), 14, 400);
    QRect line(content.left(), content.top(), content.width(), kTitleLine);
    p->setFont(titleFont);
    p->setPen(t.onSurface);
    const QFontMetrics tm(titleFont);
    // The name gets at most half the width, which leaves room for the chips on the same line: in a
    // card with 300 pixels of content it is cut at 150, and the chips follow 10 pixels after its
    // end.
    const QString name = tm.elidedText(user->name, Qt::ElideRight, content.width() / 2);
    p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, name);
    paintUserChips(*p, line, line.left() + tm.horizontalAdvance(name) + 10, *user);
    p->setFont(bodyFont);
    p->setPen(mutedText(t));
    line.translate(0, kTitleLine + kLineGap);
    line.setHeight(kTextLine);
    p->drawText(
        line, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(bodyFont).elidedText(user->username + QStringLiteral(" | ") + RoleRegistry::label(user->role),
                                          Qt::ElideRight, line.width()));
    line.translate(0, kTextLine + kLineGap);
    p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                user->isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    UserActionStrip::paint(*p, actionArea(content, content.width()), permissionsShown_, user->isActive);
}

bool UserCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (isClick(event)) {
        // Must give the same rectangle that paintContent() gets as its content, or the hits would
        // be shifted against the painted buttons. Only its left, top and width count here, because
        // actionArea() works out the height itself.
        const QRect content = option.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding - kGap);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (auto action = UserActionStrip::hit(actionArea(content, content.width()), permissionsShown_,
                                               mouse->position().toPoint())) {
            emit actionTriggered(index.row(), *action);
            return true;
        }
    }
    return CardDelegate::editorEvent(event, model, option, index);
}

bool UserCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    // No column is tested as in the table, since a whole card is one item; the position alone
    // decides.
    const QRect content = option.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding - kGap);
    if (auto action = UserActionStrip::hit(actionArea(content, content.width()), permissionsShown_, event->pos())) {
        QToolTip::showText(event->globalPos(), UserActionStrip::tooltip(*action), view);
        return true;
    }
    return CardDelegate::helpEvent(event, view, option, index);
}

}  // namespace qpos
