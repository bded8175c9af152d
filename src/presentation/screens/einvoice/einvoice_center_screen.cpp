/*
 * Shows the e-invoice export queue as status cards, a tab row and one panel of rows, all drawn
 * from EInvoiceCenterViewModel. Clicks go to the view model, and its changed() signal leads back
 * to rebuild(), which replaces the whole scroll content. The selected tab, the busy flag and the
 * rows live in the view model, so they survive a rebuild; the screen itself keeps the phone flag
 * and carries over the scroll position. create() wires the two together and starts the first load.
 */
#include "presentation/screens/einvoice/einvoice_center_screen.h"

#include <QBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "presentation/screens/einvoice/compliance_screen_parts.h"
#include "utils/responsive.h"
#include "viewmodels/einvoice_center_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/chip_row.h"
#include "widgets/icons.h"

namespace qpos {

namespace parts = compliance_parts;

// Effects must be complete before the view model is made, and the view model before the screen,
// yet confirmCancel needs the screen as its host. The shared QPointer bridges this: the lambda
// holds it while empty, and it is filled once the screen exists. It turns null again when the
// screen is destroyed, and a request to confirm is then dropped without calling `yes`.
EInvoiceCenterScreen* EInvoiceCenterScreen::create(EInvoiceExportQueue& queue, SaveFileChooser chooseSavePath,
                                                   QWidget* parent) {
    auto host = std::make_shared<QPointer<QWidget>>();
    EInvoiceCenterViewModel::Effects effects;
    effects.chooseSavePath = std::move(chooseSavePath);
    effects.message = [](const QString& text, bool error) { AppMessenger::showMessage(text, error); };
    effects.confirmCancel = [host](std::function<void()> yes) {
        if (!*host) return;
        parts::confirm(*host, QStringLiteral("Cancel Pending Export?"),
                       QStringLiteral("This only cancels the local transmission queue item. It does not delete the "
                                      "invoice or sales record."),
                       QStringLiteral("No"), QStringLiteral("Cancel Export"), QStringLiteral("eInvoiceCancelDialog"),
                       std::move(yes));
    };
    auto* screen = new EInvoiceCenterScreen(new EInvoiceCenterViewModel(queue, std::move(effects)), parent);
    *host = screen;
    // Comes after the host is set and the constructor has connected changed(), so whatever the
    // load reports finds the screen ready.
    screen->center().load();
    return screen;
}

// Takes ownership of `center`, which is deleted with the screen. The refresh button and the scroll
// area have to exist before the closing rebuild(), because it uses both.
EInvoiceCenterScreen::EInvoiceCenterScreen(EInvoiceCenterViewModel* center, QWidget* parent)
    : PageScaffold(QStringLiteral("E-Invoice Center"), true, parent), center_(center) {
    setObjectName(QStringLiteral("eInvoiceCenterScreen"));
    center_->setParent(this);
    refresh_ = new QToolButton(appBar());
    refresh_->setObjectName(QStringLiteral("eInvoiceRefreshButton"));
    refresh_->setProperty("iconFont", true);
    refresh_->setText(iconText("refresh"));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    appBar()->actions()->addWidget(refresh_);
    connect(refresh_, &QToolButton::clicked, this, [this] { center_->load(); });

    body()->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("eInvoiceScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body()->addWidget(scroll_);
    connect(center_, &EInvoiceCenterViewModel::changed, this, &EInvoiceCenterScreen::rebuild);
    rebuild();
}

// Only a change between phone and wider layout rebuilds; other resizes are left to the layouts.
void EInvoiceCenterScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    const bool phone = Responsive::isMobile(event->size().width());
    if (phone != phone_) {
        phone_ = phone;
        rebuild();
    }
}

void EInvoiceCenterScreen::rebuild() {
    // Read before the content is swapped, since setWidget() moves the scroll bar back to 0.
    const int keep = scroll_->verticalScrollBar()->value();
    const bool busy = center_->busy();
    refresh_->setEnabled(!busy);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("eInvoiceContent"));
    auto* v = new QVBoxLayout(content);
    const int pad = phone_ ? 12 : 24;
    v->setContentsMargins(pad, pad, pad, pad);
    v->setSpacing(16);

    QList<QWidget*> cards;
    int i = 0;
    for (const auto& [caption, value] : einvoice_center::statusCards(center_->data().summary))
        cards << parts::statusCard(caption, value, 250, phone_, QStringLiteral("eInvoiceCard%1").arg(i++), nullptr);
    v->addWidget(parts::cardStrip(cards, phone_, content));
    auto* tabs = new ChipRow(ChipRow::fromLabels(einvoice_center::kTabs), QStringLiteral("eInvoiceTab"), content);
    // Set before the connection below, so restoring the selection can't call selectTab().
    tabs->setSelectedIndex(center_->tab());
    connect(tabs, &ChipRow::chipClicked, this, [this](int tab) { center_->selectTab(tab); });
    v->addWidget(tabs);
    if (busy) {
        auto* bar = new QProgressBar(content);
        bar->setObjectName(QStringLiteral("eInvoiceProgress"));
        // An equal minimum and maximum of 0 makes Qt draw a moving busy indicator instead of a
        // percentage.
        bar->setRange(0, 0);
        bar->setMaximumHeight(4);
        bar->setTextVisible(false);
        v->addWidget(bar);
    }

    const EInvoicePanelView panel = center_->panel();
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The text stands in for the rows only when there are none and the view model supplies one.
    if (panel.rows.isEmpty() && !panel.emptyText.isEmpty()) rows->addWidget(parts::emptyText(panel.emptyText, list));
    int r = 0;
    for (const EInvoiceRowView& row : panel.rows) {
        QList<QWidget*> buttons;
        for (const auto& [text, key] : row.buttons) {
            auto* b = new QPushButton(text);
            // Row number, then label: "Retry" on the first row is named eInvoiceRow0Retry.
            b->setObjectName(QStringLiteral("eInvoiceRow%1%2").arg(r).arg(text));
            b->setProperty("variant", QStringLiteral("text"));
            // The label decides the action: a format label exports, "Retry" retries, and any other
            // label cancels. A new kind of button therefore needs its own branch ahead of the last
            // one. Only the export buttons are disabled while busy.
            if (const auto format = einvoice_center::formatOfButton(text)) {
                b->setEnabled(!busy);
                connect(b, &QPushButton::clicked, this, [this, key, f = *format] { center_->exportSale(key, f); });
            } else if (text == QStringLiteral("Retry")) {
                connect(b, &QPushButton::clicked, this, [this, key] { center_->retry(key); });
            } else {
                connect(b, &QPushButton::clicked, this, [this, key] { center_->cancel(key); });
            }
            buttons << b;
        }
        // Tabs count from 0, so the information icon belongs to the fifth one.
        rows->addWidget(parts::rowTile(center_->tab() == 4 ? "information-outline" : "file-document", row.title,
                                       row.detail, buttons, list));
        ++r;
    }
    // Stays null when the view model names no action, and panelCard() then leaves its place out.
    QPushButton* action = nullptr;
    if (!panel.action.isEmpty()) {
        action = new QPushButton(panel.action);
        action->setObjectName(QStringLiteral("eInvoiceRetryAllButton"));
        connect(action, &QPushButton::clicked, this, [this] { center_->retryAll(); });
    }
    v->addWidget(parts::panelCard(panel.title, panel.subtitle, action, list, content));
    v->addStretch(1);

    scroll_->setWidget(content);  // deletes the previous content
    content_ = content;
    // The scroll bar limits the value to its range: a kept 900 against a maximum of 300 ends at
    // 300.
    scroll_->verticalScrollBar()->setValue(keep);
}

}  // namespace qpos
