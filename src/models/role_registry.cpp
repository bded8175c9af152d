/*
 * Turns free-form role text into a key and answers questions about it: its label, its rank and
 * whether one user may change another. Apart from the key list, every public query goes through
 * the same normalisation, which looks up a compact spelling in an alias table and otherwise builds
 * a key from the text itself. Unknown roles therefore still work, with a title-cased label and
 * rank 0. The alias table and the key list are built once, on first use, and only read afterwards.
 */
#include "models/role_registry.h"

#include <QHash>
#include <QRegularExpression>

namespace qpos {

namespace {

struct RoleEntry {
    const char* key;
    const char* label;
};

// keys() hands these out in this order and label() searches them. Each key must normalise to
// itself, or isKnown() and label() would miss it.
constexpr RoleEntry kRoles[] = {
    {"owner", "Owner"},
    {"admin", "Admin"},
    {"manager", "Manager"},
    {"cashier", "Cashier"},
    {"auditor", "Auditor"},
    {"viewer", "Viewer"},
    {"laundry_cashier", "Laundry Cashier"},
    {"staff", "Staff"},
    {"kitchen", "Kitchen"},
    {"order_display", "Order Display"},
    {"queue_counter", "Queue Counter"},
};

// Compact spelling (no blanks, underscores or hyphens) -> role key.
const QHash<QString, QString>& aliases() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // Compact spellings must be lower case and free of separators, because normalize() strips
        // those before the lookup; an entry written "store_admin" would never match.
        auto add = [&t](std::initializer_list<const char*> compact, const char* key) {
            for (const char* c : compact) t.insert(QString::fromLatin1(c), QString::fromLatin1(key));
        };
        add({"owner"}, "owner");
        add({"admin", "storeadmin", "quorveladmin", "superadmin"}, "admin");
        add({"manager"}, "manager");
        add({"cashier"}, "cashier");
        add({"auditor"}, "auditor");
        add({"viewer"}, "viewer");
        add({"staff"}, "staff");
        add({"laundry", "laundrycashier"}, "laundry_cashier");
        add({"kds", "kitchen", "kitchendisplay"}, "kitchen");
        add({"display", "orderdisplay"}, "order_display");
        add({"queue", "queuecounter"}, "queue_counter");
        return t;
    }();
    return table;
}

}  // namespace

const QStringList& RoleRegistry::keys() {
    static const QStringList list = [] {
        QStringList l;
        for (const auto& r : kRoles) l << QString::fromLatin1(r.key);
        return l;
    }();
    return list;
}

// "Order-Display" compacts to "orderdisplay" and hits the alias for order_display. "Shift  Lead"
// has no alias, so its run of blanks becomes one underscore: "shift_lead". Blank text gives an
// empty key.
QString RoleRegistry::normalize(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\s_-]+"));
    static const QRegularExpression blanksOrHyphens(QStringLiteral("[\\s-]+"));
    const QString t = text.trimmed().toLower();
    QString compact = t;
    compact.remove(separators);
    const auto hit = aliases().constFind(compact);
    if (hit != aliases().constEnd()) return hit.value();
    QString key = t;
    key.replace(blanksOrHyphens, QStringLiteral("_"));
    return key;
}

bool RoleRegistry::isKnown(const QString& text) { return keys().contains(normalize(text)); }

QString RoleRegistry::label(const QString& text) {
    const QString key = normalize(text);
    for (const auto& r : kRoles)
        if (key == QLatin1String(r.key)) return QString::fromLatin1(r.label);
    return titleCase(key);
}

int RoleRegistry::rank(const QString& text) {
    const QString key = normalize(text);
    if (key == QLatin1String("owner")) return 3;
    if (key == QLatin1String("admin")) return 2;
    if (key == QLatin1String("manager")) return 1;
    return 0;
}

// Only a strictly higher rank is refused: a manager (1) may assign manager but not admin (2). A
// blank target or new role skips its check, and when both fail the message about the target is
// returned. Actors of rank 0 pass for other rank 0 roles, so whether somebody may manage users at
// all has to be decided elsewhere.
QString RoleRegistry::userChangeRefusal(const QString& actorRole, const QString& targetRole, const QString& newRole) {
    const int own = rank(actorRole);
    if (!targetRole.trimmed().isEmpty() && rank(targetRole) > own)
        return QStringLiteral("You cannot change a user whose role is above your own.");
    if (!newRole.trimmed().isEmpty() && rank(newRole) > own)
        return QStringLiteral("You cannot assign a role above your own.");
    return {};
}

QString RoleRegistry::titleCase(const QString& key) {
    QString spaced = key;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList pieces;
    // Skipping empty parts absorbs leading or doubled underscores, so "shift__lead" becomes "Shift
    // Lead".
    for (const QString& piece : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        pieces << piece.left(1).toUpper() + piece.mid(1);
    return pieces.join(QLatin1Char(' '));
}

}  // namespace qpos
