#include "presentation/shell/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "utils/app_crash_logger.h"
#include "viewmodels/access_context.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/route_gates.h"
#include "widgets/app_button.h"
#include "widgets/leave_guard.h"
#include "widgets/notice_panel.h"
#include "widgets/page_scaffold.h"

namespace qpos {

namespace {

// What Back does (the app bar's button, Escape, Alt+Left): leaves the page
// once the user agreed to drop its unsaved edits (LeaveGuard).
void goBack(Navigator* nav, QWidget* page) {
    if (nav->routeStack().size() <= 1) return;
    QPointer<Navigator> guardNav(nav);
    QPointer<QWidget> guardPage(page);
    LeaveGuard::leaveAfterAsking(page, [guardNav, guardPage] {
        if (guardNav && guardPage && guardNav->currentPage() == guardPage) guardNav->pop();
    });
}

// The page of a route: shows the screen, or the refusal of the outermost
// refusing gate, and decides again whenever the access context changes.
class GatedPage : public QWidget {
public:
    GatedPage(const RouteDefinition& def, AccessContext* access, Navigator* nav, Navigator::ScreenFactory factory,
              QVariant args, QWidget* parent)
        : QWidget(parent),
          def_(def),
          access_(access),
          nav_(nav),
          factory_(std::move(factory)),
          args_(std::move(args)),
          // Built before it joins the stack: the first page is the bottom one for good.
          root_(nav->routeStack().isEmpty()) {
        setObjectName(QStringLiteral("route:") + def.name);
        // Takes the focus when nothing inside does, so that the back keys reach it.
        setFocusPolicy(Qt::StrongFocus);
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        decide();
        if (access_) QObject::connect(access_, &AccessContext::changed, this, [this] { decide(); });
    }

protected:
    // Keys nobody inside took: Escape and Alt+Left go back on a sub-page.
    void keyPressEvent(QKeyEvent* event) override {
        if (isBackKey(event) && isSubPageRoute(def_.name) && nav_->routeStack().size() > 1 &&
            nav_->currentPage() == this) {
            event->accept();
            goBack(nav_, this);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void decide() {
        const Refusal r = access_ ? decideGates(def_.gates, *access_) : Refusal::None;
        if (current_ && r == shown_) return;
        if (current_) {
            // Detached at once, deleted later: the change may come from a click inside it.
            current_->hide();
            current_->setParent(nullptr);
            current_->deleteLater();
        }
        shown_ = r;
        setFocusProxy(nullptr);
        current_ = build(r);
        // Runs after the screen's own handler of the button (connected when the
        // screen was built): a screen that left the page already, or asked
        // before leaving, is not also left here. One press leaves one page.
        for (AppBar* bar : current_->findChildren<AppBar*>())
            QObject::connect(bar, &AppBar::backRequested, nav_, [nav = nav_, page = QPointer<QWidget>(this)] {
                if (page && nav->currentPage() == page) goBack(nav, page);
            });
        layout_->addWidget(current_);
    }

    QWidget* build(Refusal r) {
        const QString& label = def_.label;
        switch (r) {
        case Refusal::None:
            if (factory_) {
                if (QWidget* w = factory_(args_)) {
                    w->setParent(this);
                    return w;
                }
            }
            return makeMessagePage(QStringLiteral("notAvailablePage"), label, "inbox", label,
                                   QStringLiteral("%1 is not available yet.").arg(label), this);
        case Refusal::PermissionDenied:
            // With an app bar: the refusal is a sub-page the user can leave.
            return withWayOut(makeMessagePage(QStringLiteral("permissionDeniedPage"), label, "lock-outline",
                                              QString(),
                                              QStringLiteral("Permission denied. Contact an Owner or Admin."), this));
        case Refusal::ModuleUnavailable:
            return withWayOut(makeMessagePage(
                QStringLiteral("moduleUnavailablePage"), label, "inbox", QStringLiteral("Module not available"),
                QStringLiteral("This module is not enabled for this store. It can be enabled in Settings."), this));
        case Refusal::SignInRequired: {
            QWidget* page =
                makeMessagePage(QStringLiteral("signInRequiredPage"), QString(), "lock",
                                QStringLiteral("Sign in required"), QStringLiteral("Sign in to continue."), this);
            auto* go = new QPushButton(QStringLiteral("Go to login"), page);
            go->setObjectName(QStringLiteral("goToLogin"));
            QObject::connect(go, &QPushButton::clicked, nav_, [nav = nav_] { nav->pushAndRemoveAll(routes::login); });
            if (auto* scaffold = qobject_cast<PageScaffold*>(page))
                scaffold->body()->insertWidget(scaffold->body()->count() - 1, go, 0, Qt::AlignHCenter);
            return page;
        }
        }
        return new QWidget(this);
    }

    // A refusal always leaves a way out: back to the page below, or, on the
    // bottom page (where a signed-in user lands after the start or the
    // sign-in), signing out to the login screen instead of a back arrow that
    // has nowhere to go.
    QWidget* withWayOut(QWidget* page) {
        if (!root_) return page;
        if (auto* back = page->findChild<QToolButton*>(QStringLiteral("appBarBack"))) back->hide();
        auto* notice = page->findChild<NoticePanel*>();
        if (!notice) return page;
        auto* out = new AppButton(AppButton::Role::filled, QStringLiteral("refusalSignOut"), QStringLiteral("Sign Out"),
                                  "logout");
        QObject::connect(out, &QPushButton::clicked, nav_, [nav = nav_] { nav->signOut(); });
        notice->addAction(out);
        // The page's focus goes to the button, so Enter or Space signs out.
        setFocusProxy(out);
        return page;
    }

    const RouteDefinition& def_;
    AccessContext* access_;
    Navigator* nav_;
    Navigator::ScreenFactory factory_;
    QVariant args_;
    QVBoxLayout* layout_;
    QWidget* current_ = nullptr;
    Refusal shown_ = Refusal::None;
    bool root_ = false;
};

}  // namespace

bool isBackKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape) return mods == Qt::NoModifier;
    return event->key() == Qt::Key_Left && mods == Qt::AltModifier;
}

bool isSubPageRoute(const QString& route) {
    return route != routes::splash && route != routes::login && route != routes::home && route != routes::dashboard;
}

Navigator::Navigator(QStackedWidget* stack, AccessContext* access, QObject* parent)
    : QObject(parent), stack_(stack), access_(access) {}

void Navigator::setScreenFactory(const QString& route, ScreenFactory factory) {
    factories_.insert(route, std::move(factory));
}

bool Navigator::hasScreen(const QString& route) const { return factories_.contains(route); }

bool Navigator::opensFor(const QString& route) const {
    const RouteDefinition* def = findRoute(route);
    if (!def || !hasScreen(route)) return false;
    return !access_ || decideGates(def->gates, *access_) == Refusal::None;
}

QWidget* Navigator::buildPage(const QString& route, const QVariant& arguments) {
    const RouteDefinition* def = findRoute(route);
    if (!def) {
        return makeMessagePage(QStringLiteral("unknownRoutePage"), QStringLiteral("Not found"), "alert-circle-outline",
                               QStringLiteral("Page not found"),
                               QStringLiteral("There is no screen named %1.").arg(route), stack_);
    }
    return new GatedPage(*def, access_, this, factories_.value(route), arguments, stack_);
}

void Navigator::removeTop() {
    if (entries_.isEmpty()) return;
    Entry e = entries_.takeLast();
    if (e.page) {
        stack_->removeWidget(e.page);
        e.page->deleteLater();
    }
}

void Navigator::showTop() {
    if (entries_.isEmpty()) return;
    QWidget* page = entries_.last().page;
    stack_->setCurrentWidget(page);
    // The focus follows the page shown (a widget of the page below would keep it hidden).
    QWidget* focus = QApplication::focusWidget();
    if (page && (!focus || !page->isAncestorOf(focus)) && (!focus || focus->window() == page->window()))
        page->setFocus(Qt::OtherFocusReason);
    AppCrashLogger::instance().setCurrentRoute(entries_.last().route);
    emit routeChanged(entries_.last().route);
}

void Navigator::push(const QString& route, const QVariant& arguments) {
    QWidget* page = buildPage(route, arguments);
    stack_->addWidget(page);
    entries_.append({route, page});
    showTop();
}

void Navigator::replace(const QString& route, const QVariant& arguments) {
    removeTop();
    push(route, arguments);
}

void Navigator::pushAndRemoveUntil(const QString& route, const QString& until, const QVariant& arguments) {
    while (!entries_.isEmpty() && entries_.last().route != until) removeTop();
    push(route, arguments);
}

void Navigator::pushAndRemoveAll(const QString& route, const QVariant& arguments) {
    while (!entries_.isEmpty()) removeTop();
    push(route, arguments);
}

void Navigator::showUnattended(const QString& route, QWidget* page) {
    while (!entries_.isEmpty()) removeTop();
    page->setParent(stack_);
    stack_->addWidget(page);
    entries_.append({route, page});
    showTop();
}

bool Navigator::pop() {
    if (entries_.size() <= 1) return false;
    removeTop();
    showTop();
    return true;
}

void Navigator::setSignOutAction(std::function<void()> action) { signOut_ = std::move(action); }

void Navigator::signOut() {
    if (signOut_) signOut_();
    // The sign-out normally brings the login screen itself; without a session
    // service (or when it did not) the pages are left here.
    if (currentRoute() != routes::login) pushAndRemoveAll(routes::login);
}

QString Navigator::currentRoute() const { return entries_.isEmpty() ? QString() : entries_.last().route; }

QStringList Navigator::routeStack() const {
    QStringList names;
    for (const auto& e : entries_) names << e.route;
    return names;
}

QWidget* Navigator::currentPage() const { return entries_.isEmpty() ? nullptr : entries_.last().page.data(); }

}  // namespace qpos
