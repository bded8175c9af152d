#include "app/quorvel_pos_app.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/app_services.h"

namespace qpos {

QuorvelPosApp::QuorvelPosApp(AppServices* services, QWidget* parent)
    : QMainWindow(parent), services_(services), pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("quorvelPosApp"));
    setWindowTitle(QStringLiteral("Quorvel POS"));
    resize(1366, 768);
    setCentralWidget(pages_);

    auto* home = new QWidget(pages_);
    home->setObjectName(QStringLiteral("startPage"));
    auto* layout = new QVBoxLayout(home);
    auto* title = new QLabel(QStringLiteral("Quorvel POS"), home);
    title->setObjectName(QStringLiteral("appTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(24);
    f.setBold(true);
    title->setFont(f);
    auto* subtitle = new QLabel(QStringLiteral("Offline-first retail POS"), home);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addStretch();
    pages_->addWidget(home);
}

}  // namespace qpos
