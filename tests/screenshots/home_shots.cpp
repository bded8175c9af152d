/*
 * Draws the home shell for three roles at six sizes, eighteen pictures in all, plus the owner's
 * open drawer at sizes that have one. The cashier's price-mode prompt comes first, at two sizes.
 * Settings, sign-in and shift are set on a fixture before openHome builds the shell.
 */
#include "home_shots.h"

#include <QApplication>
#include <QDir>

#include <QTest>

#include "presentation/shell/app_shell.h"
#include "support/shell_fixture.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// Handles the pending events once and does not wait for time to pass, so callers must let an
// animation finish before they call it.
void save(QWidget& w, const QString& folder, const QString& name) {
    QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QString sizeName(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

}  // namespace

void renderHomeShots(const QString& folder, const QString& suffix) {
    // 1400 and 1440: the widths where the owner's six labelled header buttons
    // appear and the top bar's chips and title must give way first.
    const QList<QSize> sizes = {{1440, 900}, {1400, 900}, {1366, 768}, {1024, 768}, {800, 1280}, {390, 844}};
    struct Who {
        const char* role;
        QStringList modules;
    };
    const Who people[] = {
        {"owner", {"pos_sales", "inventory", "customers", "reports", "settings", "sales_history"}},
        {"manager", {"pos_sales", "inventory", "customers", "sales_history"}},
        {"cashier", {"pos_sales", "customers", "open_bills"}},
    };
    // The cashier's price-mode prompt: a dialog on desktop widths, a bottom sheet below.
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        // A new fixture for each size, so a prompt already answered at one size has no bearing on
        // the next.
        test::ShellFixture s;
        // Wholesale is turned on in the store's settings here and granted to the cashier as a
        // module below, both before home opens.
        s.changeSettings([](StoreSettings& st) { st.enableWholesale = true; });
        s.signIn(QStringLiteral("cashier"), {QStringLiteral("pos_sales"), QStringLiteral("wholesale")});
        s.setActiveShift(true);
        s.openHome(size);
        QWidget* prompt = nullptr;
        test::waitUntil(
            [&] {
                // The prompt is looked for among all widgets of the process by name. Hidden ones
                // are passed over, and the search repeats for up to 2000 ms since the prompt may
                // appear late.
                for (QWidget* w : QApplication::allWidgets())
                    if (w->objectName() == QLatin1String("priceModePrompt") && w->isVisible()) prompt = w;
                return prompt != nullptr;
            },
            2000);
        if (prompt) {
            // The prompt is drawn inside the window: the window's picture holds it.
            save(*prompt->window(), folder, QStringLiteral("price-mode-prompt-%1").arg(sizeName(size)) + suffix);
            if (auto* panel = qobject_cast<ModalPanel*>(prompt)) panel->reject();
        }
    }
    for (const Who& who : people) {
        // One fixture serves all six sizes of a person; only the shell is asked for again each
        // time.
        test::ShellFixture s;
        s.changeSettings([](StoreSettings& st) {
            st.storeName = QStringLiteral("Sari-Sari ni Aling Nena");
            st.syncDeviceRole = QStringLiteral("Counter 1");
            st.printerName = QStringLiteral("XP-58");
        });
        s.signIn(QString::fromLatin1(who.role), who.modules);
        s.setActiveShift(true);
        for (QSize size : sizes) {
            HomeShellScreen* shell = s.openHome(size);
            const QString role = QString::fromLatin1(who.role);
            save(s.stack, folder, QStringLiteral("home-%1-%2").arg(role, sizeName(size)) + suffix);
            // Sizes whose shell has no drawer get no drawer picture.
            if (role == QLatin1String("owner") && shell->appShell()->drawer()) {
                shell->appShell()->openDrawer();
                // qWait keeps the event loop running, so the slide can finish; 100 ms are added as
                // a margin.
                QTest::qWait(AppShell::kDrawerAnimationMs + 100);
                save(s.stack, folder, QStringLiteral("home-drawer-%1").arg(sizeName(size)) + suffix);
                shell->appShell()->closeDrawer();
                // Lets the drawer close completely before openHome is called for the next size.
                QTest::qWait(AppShell::kDrawerAnimationMs + 100);
            }
        }
    }
}
