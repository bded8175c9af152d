#include "home_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "support/shell_fixture.h"

using namespace qpos;

namespace {

void save(QWidget& w, const QString& folder, const QString& name) {
    QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QString sizeName(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

}  // namespace

void renderHomeShots(const QString& folder, const QString& suffix) {
    const QList<QSize> sizes = {{1366, 768}, {1024, 768}, {800, 1280}, {390, 844}};
    struct Who { const char* role; QStringList modules; };
    const Who people[] = {
        {"owner", {"pos_sales", "inventory", "customers", "reports", "settings", "sales_history"}},
        {"manager", {"pos_sales", "inventory", "customers", "sales_history"}},
        {"cashier", {"pos_sales", "customers", "open_bills"}},
    };
    for (const Who& who : people) {
        test::ShellFixture s;
        s.changeSettings([](StoreSettings& st) {
            st.storeName = QStringLiteral("Sari-Sari ni Aling Nena");
            st.syncDeviceRole = QStringLiteral("Counter 1");
            st.printerName = QStringLiteral("XP-58");
        });
        s.signIn(QString::fromLatin1(who.role), who.modules);
        s.setActiveShift(true);
        for (QSize size : sizes) {
            s.openHome(size);
            save(s.stack, folder, QStringLiteral("home-%1-%2").arg(QString::fromLatin1(who.role), sizeName(size)) + suffix);
        }
    }
}
