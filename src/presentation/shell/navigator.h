#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class QKeyEvent;
class QStackedWidget;
class QWidget;

namespace qpos {

class AccessContext;
struct RouteDefinition;

// Escape, or Alt+Left: the keys that leave a sub-page.
bool isBackKey(const QKeyEvent* event);
// A page the back keys leave: every route but the splash, the sign-in and the
// home shell (and "/dashboard", the same shell).
bool isSubPageRoute(const QString& route);

// Named-route navigation over a stacked page area. Each page is the route's
// screen behind its gates; gates are decided again whenever the access
// context changes, so an open page loses or gains its screen at once. A
// page's title is the route's menu label; Escape or Alt+Left that nothing
// inside handled goes back on a sub-page, refusal pages included; a refusal on
// the bottom page offers "Sign Out" instead of a back arrow.
class Navigator : public QObject {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*(const QVariant& arguments)>;

    Navigator(QStackedWidget* stack, AccessContext* access, QObject* parent = nullptr);

    void setScreenFactory(const QString& route, ScreenFactory factory);
    // Whether a screen is registered for the route.
    bool hasScreen(const QString& route) const;
    // Whether the route's gates let the current user in now (no refusal page).
    bool opensFor(const QString& route) const;

    void push(const QString& route, const QVariant& arguments = {});
    void replace(const QString& route, const QVariant& arguments = {});
    // Pushes the route after removing every page above `until` (all pages when absent).
    void pushAndRemoveUntil(const QString& route, const QString& until, const QVariant& arguments = {});
    void pushAndRemoveAll(const QString& route, const QVariant& arguments = {});
    // Shows `page` as the only page, named `route` but outside the route's
    // gates: a screen the terminal runs with nobody signed in (the
    // self-service kiosk). The navigator takes the page over.
    void showUnattended(const QString& route, QWidget* page);
    bool pop();
    // Signs the user out (the action set below) and shows the login screen:
    // the way out of a refusal on the bottom page.
    void signOut();
    void setSignOutAction(std::function<void()> action);

    QString currentRoute() const;
    QStringList routeStack() const;
    QWidget* currentPage() const;

signals:
    void routeChanged(const QString& route);

private:
    struct Entry {
        QString route;
        QPointer<QWidget> page;
    };
    QWidget* buildPage(const QString& route, const QVariant& arguments);
    void removeTop();
    void showTop();

    QStackedWidget* stack_;
    AccessContext* access_;
    QHash<QString, ScreenFactory> factories_;
    QList<Entry> entries_;
    std::function<void()> signOut_;
};

}  // namespace qpos
