/*
 * Keeps a stack of route pages inside a QStackedWidget and shows the last one. A push looks the
 * route up, wraps its screen factory in a page that asks the route's gates, and announces the
 * route; removals take pages off the end. The entry list and the stacked widget change together,
 * so they have to stay in step. A factory must be set before its route is pushed, because the page
 * copies it when built. An open page can turn into a refusal and back while it stays on the stack.
 */
#include "app/navigator.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "utils/app_crash_logger.h"
#include "viewmodels/access_context.h"
#include "viewmodels/route_gates.h"
#include "widgets/page_scaffold.h"

namespace qpos {

namespace {

// "ProductListScreen" → "Product List"
QString screenLabel(const QString& screen) {
    QString s = screen;
    if (s.endsWith(QLatin1String("Screen"))) s.chop(6);
    // Splits only where a lower-case letter meets a capital, so a run of capitals stays whole:
    // "QRCodeListScreen" becomes "QRCode List".
    s.replace(QRegularExpression(QStringLiteral("([a-z])([A-Z])")), QStringLiteral("\\1 \\2"));
    return s;
}

// The page of a route: shows the screen, or the refusal of the outermost
// refusing gate, and decides again whenever the access context changes.
class GatedPage : public QWidget {
public:
    GatedPage(const RouteDefinition& def, AccessContext* access, Navigator* nav, Navigator::ScreenFactory factory,
              QVariant args, QWidget* parent)
        : QWidget(parent), def_(def), access_(access), nav_(nav), factory_(std::move(factory)), args_(std::move(args)) {
        setObjectName(QStringLiteral("route:") + def.name);
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        decide();
        // The page itself is the connection's context, so a removed page stops deciding once it is
        // deleted.
        if (access_) QObject::connect(access_, &AccessContext::changed, this, [this] { decide(); });
    }

private:
    // Swaps the content only when the decision differs from the one on show. Going from refused
    // back to allowed runs the factory again, so the screen starts afresh and loses whatever state
    // it held before.
    void decide() {
        const Refusal r = access_ ? decideGates(def_.gates, *access_) : Refusal::None;
        // An access change with the same outcome keeps the current widget, and with it the user's
        // input. The test of current_ lets the first call through, since shown_ already starts as
        // None.
        if (current_ && r == shown_) return;
        if (current_) {
            // Detached at once, deleted later: the change may come from a click inside it.
            current_->hide();
            current_->setParent(nullptr);
            current_->deleteLater();
        }
        shown_ = r;
        current_ = build(r);
        // Only the app bars present in the content at this moment are connected, so a screen has
        // to create its bar before its factory returns.
        for (AppBar* bar : current_->findChildren<AppBar*>())
            QObject::connect(bar, &AppBar::backRequested, nav_, [nav = nav_] { nav->pop(); });
        layout_->addWidget(current_);
    }

    // Makes the widget for one decision, parented to this page. An allowed route whose factory is
    // unset or returns null gets the "not available yet" page instead of an empty one.
    QWidget* build(Refusal r) {
        switch (r) {
        case Refusal::None:
            if (factory_) {
                if (QWidget* w = factory_(args_)) {
                    w->setParent(this);
                    return w;
                }
            }
            return makeMessagePage(QStringLiteral("notAvailablePage"), screenLabel(def_.screen), "inbox",
                                   screenLabel(def_.screen),
                                   QStringLiteral("%1 is not available yet.").arg(screenLabel(def_.screen)), this);
        case Refusal::PermissionDenied:
            return makeMessagePage(QStringLiteral("permissionDeniedPage"), QString(), nullptr, QString(),
                                   QStringLiteral("Permission denied. Contact an Owner or Admin."), this);
        case Refusal::ModuleUnavailable:
            return makeMessagePage(QStringLiteral("moduleUnavailablePage"), screenLabel(def_.screen), "inbox",
                                   QStringLiteral("Module not available"),
                                   QStringLiteral("This module is not enabled for this store. It can be enabled in Settings."),
                                   this);
        case Refusal::SignInRequired: {
            QWidget* page = makeMessagePage(QStringLiteral("signInRequiredPage"), QString(), "lock",
                                            QStringLiteral("Sign in required"),
                                            QStringLiteral("Sign in to continue."), this);
            auto* go = new QPushButton(QStringLiteral("Go to login"), page);
            go->setObjectName(QStringLiteral("goToLogin"));
            QObject::connect(go, &QPushButton::clicked, nav_, [nav = nav_] { nav->pushAndRemoveAll(QStringLiteral("/login")); });
            // Inserting at count() - 1 puts the button ahead of the body layout's last item; with
            // three items it goes in at index 2 and the old last one moves to 3.
            if (auto* scaffold = qobject_cast<PageScaffold*>(page)) scaffold->body()->insertWidget(scaffold->body()->count() - 1, go, 0, Qt::AlignHCenter);
            return page;
        }
        }
        return new QWidget(this);
    }

    // Held by reference, so the route definition has to outlive the page.
    const RouteDefinition& def_;
    AccessContext* access_;
    Navigator* nav_;
    Navigator::ScreenFactory factory_;
    QVariant args_;
    QVBoxLayout* layout_;
    QWidget* current_ = nullptr;
    Refusal shown_ = Refusal::None;
};

}  // namespace

Navigator::Navigator(QStackedWidget* stack, AccessContext* access, QObject* parent)
    : QObject(parent), stack_(stack), access_(access) {}

// Setting a route again replaces its factory for later pushes; pages already open keep their copy.
void Navigator::setScreenFactory(const QString& route, ScreenFactory factory) { factories_.insert(route, std::move(factory)); }

QWidget* Navigator::buildPage(const QString& route, const QVariant& arguments) {
    const RouteDefinition* def = findRoute(route);
    if (!def) {
        return makeMessagePage(QStringLiteral("unknownRoutePage"), QStringLiteral("Not found"), "alert-circle-outline",
                               QStringLiteral("Page not found"),
                               QStringLiteral("There is no screen named %1.").arg(route), stack_);
    }
    // value() gives an empty function for a route without a factory, which the gated page turns
    // into its "not available yet" message.
    return new GatedPage(*def, access_, this, factories_.value(route), arguments, stack_);
}

// Takes the last page off without showing the one below or announcing a route; the callers do that
// once the stack is final.
void Navigator::removeTop() {
    if (entries_.isEmpty()) return;
    Entry e = entries_.takeLast();
    if (e.page) {
        stack_->removeWidget(e.page);
        // Deletion waits for the event loop because the call may come from a button or app bar
        // inside this very page.
        e.page->deleteLater();
    }
}

// Brings the last entry to the front, then tells the crash logger and the listeners its route, so
// a crash report names the screen the user was on.
void Navigator::showTop() {
    if (entries_.isEmpty()) return;
    stack_->setCurrentWidget(entries_.last().page);
    AppCrashLogger::instance().setCurrentRoute(entries_.last().route);
    emit routeChanged(entries_.last().route);
}

void Navigator::push(const QString& route, const QVariant& arguments) {
    QWidget* page = buildPage(route, arguments);
    stack_->addWidget(page);
    entries_.append({route, page});
    showTop();
}

// Since removeTop is silent, routeChanged is emitted once, for the new route, and not for the page
// briefly uncovered. On an empty stack this is a plain push.
void Navigator::replace(const QString& route, const QVariant& arguments) {
    removeTop();
    push(route, arguments);
}

// Keeps the nearest entry named by until and puts the new page on it: with A, B, C open and until
// B, pushing D leaves A, B, D. If until is not on the stack, everything goes and D is alone.
void Navigator::pushAndRemoveUntil(const QString& route, const QString& until, const QVariant& arguments) {
    while (!entries_.isEmpty() && entries_.last().route != until) removeTop();
    push(route, arguments);
}

void Navigator::pushAndRemoveAll(const QString& route, const QVariant& arguments) {
    while (!entries_.isEmpty()) removeTop();
    push(route, arguments);
}

// The last remaining page is never popped, so the window is not left blank; false tells the caller
// that there was nothing to go back to.
bool Navigator::pop() {
    if (entries_.size() <= 1) return false;
    removeTop();
    showTop();
    return true;
}

QString Navigator::currentRoute() const { return entries_.isEmpty() ? QString() : entries_.last().route; }

QStringList Navigator::routeStack() const {
    QStringList names;
    for (const auto& e : entries_) names << e.route;
    return names;
}

QWidget* Navigator::currentPage() const { return entries_.isEmpty() ? nullptr : entries_.last().page.data(); }

}  // namespace qpos
