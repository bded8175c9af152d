/*
 * Answers a menu search in two separate steps: which routes the user may open, and whether a typed
 * text matches one of a screen's titles. screensOpenNow runs routeOpensNow over the fixed
 * catalogue list, while screenMatches tries each title it knows through searchMatches. Only the
 * two static lists outlive a call; the user's state comes in with the ShellInputs.
 */
#include "presentation/shell/screen_search.h"

#include "presentation/shell/shell_environment.h"
#include "utils/role_groups.h"
#include "viewmodels/route_catalog.h"

namespace qpos {

namespace {

// The letters and digits of a text, lower-cased.
QString compact(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.isLetterOrNumber()) out.append(c.toLower());
    return out;
}

// The titles a screen's own page shows where they differ from its
// catalogue label.
QStringList headingsOf(const QString& route) {
    static const QList<std::pair<QLatin1String, const char*>> headings = {
        {routes::complianceCommandCenter, "Compliance Command Center"},
        {routes::zReading, "Z-Reading / End of Day"},
        {routes::complianceReports, "Reports & Business Intelligence"},
        {routes::userManagement, "Users & Permissions"},
        {routes::productForm, "Add Product"},
        {routes::customerForm, "Add Customer"},
    };
    QStringList out;
    for (const auto& [r, heading] : headings)
        if (route == r) out << QString::fromUtf8(heading);
    return out;
}

}  // namespace

const QStringList& searchableScreenRoutes() {
    // Filled on the first call and kept for the program's life, so callers may hold on to the
    // returned reference.
    static const QStringList routesList = [] {
        const QStringList left = {routes::splash,        routes::login,   routes::dashboard,
                                  routes::payment,       routes::receiptPreview, routes::transactionDetails,
                                  routes::productLabelPreview};
        QStringList out;
        for (const RouteDefinition& r : routeTable())
            if (!left.contains(r.name)) out << r.name;
        return out;
    }();
    return routesList;
}

bool routeOpensNow(const ShellInputs& in, const QString& route) {
    if (!in.signedIn || !findRoute(route)) return false;
    // This answer is final: the role, module and permission checks below run only when no callback
    // is set.
    if (in.routeOpens) return in.routeOpens(route);
    const QString role = catalogRoute(route).requiredRole();
    // Only the user's role is normalised here, so the route's required role must already have the
    // form normalizedRoleText gives.
    if (!role.isEmpty() && normalizedRoleText(in.roleText) != role) return false;
    return routeModuleOn(in, route) && routePermissionsHeld(in, route);
}

QStringList screensOpenNow(const ShellInputs& in) {
    QStringList out;
    for (const QString& route : searchableScreenRoutes())
        if (routeOpensNow(in, route)) out << route;
    return out;
}

bool searchMatches(const QString& title, const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty() || title.toLower().contains(q)) return true;
    const QString letters = compact(q);
    // A query of marks alone, such as "--", compacts to an empty text, which every title contains;
    // without the empty check it would match every title.
    return !letters.isEmpty() && compact(title).contains(letters);
}

bool screenMatches(const QString& route, const QString& label, const QString& query) {
    if (searchMatches(label, query)) return true;
    if (const RouteDefinition* r = findRoute(route); r && searchMatches(r->label, query)) return true;
    for (const QString& heading : headingsOf(route))
        if (searchMatches(heading, query)) return true;
    return false;
}

}  // namespace qpos
