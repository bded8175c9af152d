#pragma once

#include <QString>
#include <QStringList>

namespace qpos {

struct ShellInputs;

// What the menus' searches share: which screens a search may offer, whether
// the user may open one now, and how a search text matches a title.

// The routes a search may offer: every catalogued route that is a screen of
// its own, in catalogue order. Left out: the splash, the sign-in,
// "/dashboard" (the home shell again) and the pages that show one sale, one
// payment or one label and are opened from them.
const QStringList& searchableScreenRoutes();

// Whether the signed-in user may open the route now: the shell's own answer
// (the navigator's gates) when it has one, else the route's module,
// permissions and reserved role.
bool routeOpensNow(const ShellInputs& inputs, const QString& route);

// The searchable screens the user may open now, in catalogue order.
QStringList screensOpenNow(const ShellInputs& inputs);

// Whether a title matches a search text. The text is trimmed and
// lower-cased; a title holding it matches, and so does one holding it once
// spaces, hyphens and other marks are set aside on both sides, so that
// "Z-Reading", "z reading" and "zreading" all find "Z Reading". An empty text
// matches every title.
bool searchMatches(const QString& title, const QString& query);

// Whether a catalogued screen matches a search text: the label a menu shows
// for it, its catalogue label, or a title its own page shows ("Compliance
// Command Center", "Z-Reading / End of Day", "Users & Permissions").
bool screenMatches(const QString& route, const QString& label, const QString& query);

}  // namespace qpos
