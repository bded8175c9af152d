/*
 * Builds a tabbed page of cards from a view model's state and sends button clicks back to that
 * view model. The data, the selected tab and the busy flag live in the view model; of the widgets,
 * the app bar, its refresh button and the scroll area stay, while everything scrolled is made
 * anew. A click calls the view model, its changed signal runs rebuild, and rebuild reads the state
 * again and asks tabPanel for the panel of the current tab. Crossing the phone width is the other
 * trigger, because the phone flag is the one piece of layout state kept here.
 */
#include "presentation/screens/inspection/inspection_mode_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "models/bir_profile.h"
#include "presentation/screens/einvoice/compliance_screen_parts.h"
#include "utils/app_theme.h"
#include "utils/responsive.h"
#include "viewmodels/inspection_mode_viewmodel.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/chip_row.h"
#include "widgets/icons.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace parts = compliance_parts;

namespace {

// Lays out caption and value pairs as two-line labels that wrap to the width available. The value
// goes through fieldValue first, so what a missing value looks like is decided there and not here.
QWidget* fields(const QList<QPair<QString, QString>>& values, bool phone, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* wrap = new WrapLayout(12, 12, box);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const auto& [label, value] : values) {
        auto* f = themedLabel(label + QLatin1Char('\n') + inspection_rules::fieldValue(value), TextStyle::bodyMedium,
                              500, false, box);
        // On a phone the label may shrink below its natural width, since the page has no
        // horizontal scroll bar to reach a cut-off part. Elsewhere the fixed width lines the
        // fields up in columns: three of them with two gaps of 12 take 3 * 240 + 2 * 12 = 744
        // pixels.
        if (phone)
            f->setMinimumWidth(0);
        else
            f->setFixedWidth(240);
        wrap->addWidget(f);
    }
    return box;
}

// Shows one tile per row, or the given text when there are none. The column differs from list to
// list, such as export_type for exports and dataset_name for demo data, and must match a key of
// the maps passed in.
QWidget* rowList(const QList<QVariantMap>& list, const QString& column, const QString& empty, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const QList<InspectionRowView> rows = inspection_rules::rows(list, column);
    // The test is on the converted rows, not on the input list, so the text also appears if the
    // conversion yields nothing. The loop below then adds no tiles.
    if (rows.isEmpty()) v->addWidget(parts::emptyText(empty, box));
    for (const InspectionRowView& r : rows) v->addWidget(parts::rowTile("file-document", r.title, r.subtitle, {}, box));
    return box;
}

}  // namespace

InspectionModeScreen* InspectionModeScreen::create(
    InspectionModeService& service, std::function<BirProfile()> profile,
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> chooseSavePath,
    QWidget* parent) {
    // The effects must exist before the view model, and the view model before the screen, so the
    // preview callback gets a shared slot that is filled in afterwards. The QPointer in it turns
    // null when the screen is destroyed, and a preview requested before or after the screen's life
    // does nothing.
    auto host = std::make_shared<QPointer<QWidget>>();
    InspectionModeViewModel::Effects effects;
    effects.chooseSavePath = std::move(chooseSavePath);
    effects.message = [](const QString& text, bool error) { AppMessenger::showMessage(text, error); };
    effects.preview = [host](const QString& title, const QString& text) {
        if (*host) parts::showTextDialog(*host, title, text, QStringLiteral("inspectionPreviewDialog"));
    };
    auto* screen =
        new InspectionModeScreen(new InspectionModeViewModel(service, std::move(effects)), std::move(profile), parent);
    *host = screen;
    // Loading comes after construction because the constructor connects changed to rebuild; a
    // signal sent during this very call already reaches the screen.
    screen->inspection().load();
    return screen;
}

// Takes a non-null view model and makes it a child, so it is deleted with the screen. The refresh
// button and the scroll area must both exist before the closing rebuild, which uses them. That
// first build has the wide layout, as phone_ starts false until a resize says otherwise.
InspectionModeScreen::InspectionModeScreen(InspectionModeViewModel* inspection, std::function<BirProfile()> profile,
                                           QWidget* parent)
    : PageScaffold(QStringLiteral("Inspection Mode"), true, parent),
      inspection_(inspection),
      profile_(std::move(profile)) {
    setObjectName(QStringLiteral("inspectionModeScreen"));
    inspection_->setParent(this);
    refresh_ = new QToolButton(appBar());
    refresh_->setObjectName(QStringLiteral("inspectionRefreshButton"));
    refresh_->setProperty("iconFont", true);
    refresh_->setText(iconText("refresh"));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    appBar()->actions()->addWidget(refresh_);
    connect(refresh_, &QToolButton::clicked, this, [this] { inspection_->load(); });

    // The page margin is part of the scrolled content instead (see pad in rebuild), so the scroll
    // area reaches the edges of the body.
    body()->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("inspectionScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body()->addWidget(scroll_);
    connect(inspection_, &InspectionModeViewModel::changed, this, &InspectionModeScreen::rebuild);
    rebuild();
}

void InspectionModeScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    const bool phone = Responsive::isMobile(event->size().width());
    // Only crossing the phone limit rebuilds. Resizing on one side of it leaves the widgets alone
    // and lets the layouts adapt.
    if (phone != phone_) {
        phone_ = phone;
        rebuild();
    }
}

// Returns the panel for the selected tab, built from the view model's present state. Nothing in it
// updates in place: a new busy flag or new data shows only after the next rebuild.
QWidget* InspectionModeScreen::tabPanel(QWidget* parent) {
    const bool busy = inspection_->busy();
    const inspection_rules::InspectionData& d = inspection_->data();
    // The click handler copies the member pointer, because this lambda and its arguments are gone
    // by the time the button is pressed. The button has no parent yet; it is handed to panelCard.
    auto actionButton = [this, busy](const QString& text, const QString& name, void (InspectionModeViewModel::*op)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setEnabled(!busy);
        connect(b, &QPushButton::clicked, this, [this, op] { (inspection_->*op)(); });
        return b;
    };
    // The case numbers are positions in inspection_rules::kTabs, from which rebuild makes the
    // chips. Adding or moving a label there needs the same change here, or a chip opens another
    // tab's panel.
    switch (inspection_->tab()) {
    case 0: {
        BirProfile p;
        try {
            // The profile is read again on each rebuild while this tab is selected, so it is never
            // cached. An empty function or a std::exception leaves p at its defaults; an exception
            // of another type passes through.
            if (profile_) p = profile_();
        } catch (const std::exception&) {
            // The fields keep "-" when the profile cannot be read.
        }
        return parts::panelCard(QStringLiteral("Business Profile Preview"), {}, nullptr,
                                fields({{"Business Name", p.registeredBusinessName},
                                        {"Trade Name", p.tradeName},
                                        {"TIN", p.tin},
                                        {"Branch Code", p.branchCode},
                                        {"Terminal Serial", p.terminalSerialNumber},
                                        {"Footer", p.invoiceFooterNotes}},
                                       phone_, nullptr),
                                parent);
    }
    case 1: {
        auto* box = new QWidget;
        auto* wrap = new WrapLayout(8, 8, box);
        wrap->setContentsMargins(0, 0, 0, 0);
        const auto& buttons = inspection_rules::sampleButtons();
        for (int i = 0; i < buttons.size(); ++i) {
            auto* b = new QPushButton(buttons[i].button, box);
            b->setObjectName(QStringLiteral("inspectionSample%1").arg(i));
            b->setProperty("variant", QStringLiteral("text"));
            b->setEnabled(!busy);
            // The index is captured by value and is the position in sampleButtons, so the third
            // button, inspectionSample2, calls previewSample(2).
            connect(b, &QPushButton::clicked, this, [this, i] { inspection_->previewSample(i); });
            wrap->addWidget(b);
        }
        return parts::panelCard(QStringLiteral("Sample Documents"), {}, nullptr, box, parent);
    }
    case 2: {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(themedLabel(QStringLiteral("The exported pack includes sample invoice, X/Z readings, audit, "
                                                "sales, void, and refund documents. All outputs are marked SAMPLE "
                                                "ONLY."),
                                 TextStyle::bodyMedium, 400, true, box));
        v->addWidget(
            rowList(d.exports, QStringLiteral("export_type"), QStringLiteral("No inspection exports yet."), box));
        return parts::panelCard(
            QStringLiteral("Reports Samples"), {},
            actionButton(QStringLiteral("Export Demo Report Pack"), QStringLiteral("inspectionExportPackButton"),
                         &InspectionModeViewModel::exportPack),
            box, parent);
    }
    case 3:
        return parts::panelCard(QStringLiteral("Terminal Information"), {}, nullptr,
                                fields(inspection_rules::terminalFields(d.terminal), phone_, nullptr), parent);
    case 4: {
        auto* box = new QWidget;
        auto* wrap = new WrapLayout(8, 8, box);
        wrap->setContentsMargins(0, 0, 0, 0);
        int i = 0;
        for (const auto& [item, state] : d.checklist) {
            // One flag drives the icon, the property and the tone, so the three cannot disagree
            // about an item.
            const bool done = inspection_rules::checklistComplete(state);
            auto* chip = new QLabel(iconText(done ? "check-circle" : "alert") + QStringLiteral("  ") +
                                        inspection_rules::checklistChip(item, state),
                                    box);
            chip->setObjectName(QStringLiteral("inspectionCheck%1").arg(i++));
            chip->setProperty("complete", done);
            setTextTone(chip, done ? TextTone::ready : TextTone::pending);
            setSurface(chip, Surface::outlined);
            chip->setContentsMargins(Spacing::sm + 2, Spacing::xs + 2, Spacing::sm + 2, Spacing::xs + 2);
            wrap->addWidget(chip);
        }
        return parts::panelCard(QStringLiteral("Compliance Checklist"), {}, nullptr, box, parent);
    }
    // Catches each index other than 0 to 4. Unlike the other tabs it returns a plain column of
    // three cards, so the column itself takes the parent and the cards take the column.
    default: {
        auto* box = new QWidget(parent);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(16);
        v->addWidget(parts::panelCard(
            QStringLiteral("Demo Data Generator"), {},
            actionButton(QStringLiteral("Generate Demo Data"), QStringLiteral("inspectionDemoDataButton"),
                         &InspectionModeViewModel::generateDemoData),
            rowList(d.demoDataSets, QStringLiteral("dataset_name"), QStringLiteral("No demo data sets yet."), nullptr),
            box));
        v->addWidget(parts::panelCard(
            QStringLiteral("Training Mode"), {},
            actionButton(QStringLiteral("Start Training"), QStringLiteral("inspectionTrainingButton"),
                         &InspectionModeViewModel::startTraining),
            rowList(d.trainingSessions, QStringLiteral("session_name"), QStringLiteral("No training sessions yet."),
                    nullptr),
            box));
        v->addWidget(parts::panelCard(
            QStringLiteral("Inspection Sessions"), {}, nullptr,
            rowList(d.sessions, QStringLiteral("session_type"), QStringLiteral("No inspection sessions yet."), nullptr),
            box));
        return box;
    }
    }
}

// Replaces the whole scrolled content. The new tree is completed first and put in place at the
// end, where setWidget deletes the old one, so no pointer to a widget inside the content may be
// kept between rebuilds.
void InspectionModeScreen::rebuild() {
    // Read before the swap, because setWidget resets the scroll position.
    const int keep = scroll_->verticalScrollBar()->value();
    const bool busy = inspection_->busy();
    // This button sits in the app bar and survives the rebuild, so its state is set directly; the
    // other buttons get theirs when they are created.
    refresh_->setEnabled(!busy);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("inspectionContent"));
    auto* v = new QVBoxLayout(content);
    const int pad = phone_ ? 12 : 24;
    v->setContentsMargins(pad, pad, pad, pad);
    v->setSpacing(16);

    auto* banner = new QWidget;
    auto* bv = new QVBoxLayout(banner);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->addWidget(themedLabel(QStringLiteral("Read-only inspection and demo environment"), TextStyle::titleMedium, 700,
                              false, banner));
    bv->addWidget(themedLabel(QStringLiteral("No live sales, inventory, settings, or receipt records are changed. "
                                             "Samples are marked SAMPLE ONLY."),
                              TextStyle::bodyMedium, 400, true, banner));
    auto* open = new QPushButton(QStringLiteral("Open Session"), banner);
    open->setObjectName(QStringLiteral("inspectionOpenSessionButton"));
    open->setEnabled(!busy);
    connect(open, &QPushButton::clicked, this, [this] { inspection_->openSession(); });
    bv->addWidget(open, 0, Qt::AlignLeft);
    v->addWidget(new AppCard(banner, content));

    QList<QWidget*> cards;
    int i = 0;
    for (const auto& [caption, value] : inspection_rules::summaryCards(inspection_->data().summary))
        cards << parts::statusCard(caption, value, 260, phone_, QStringLiteral("inspectionCard%1").arg(i++), nullptr);
    v->addWidget(parts::cardStrip(cards, phone_, content));
    auto* tabs = new ChipRow(ChipRow::fromLabels(inspection_rules::kTabs), QStringLiteral("inspectionTab"), content);
    // Restored from the view model, as the chip row is new each time. Doing it before the
    // connection below means it cannot call selectTab by itself.
    tabs->setSelectedIndex(inspection_->tab());
    connect(tabs, &ChipRow::chipClicked, this, [this](int tab) { inspection_->selectTab(tab); });
    v->addWidget(tabs);
    if (busy) {
        auto* bar = new QProgressBar(content);
        bar->setObjectName(QStringLiteral("inspectionProgress"));
        // An equal minimum and maximum of 0 makes Qt show a moving busy indicator instead of a
        // percentage.
        bar->setRange(0, 0);
        bar->setMaximumHeight(4);
        bar->setTextVisible(false);
        v->addWidget(bar);
    }
    v->addWidget(tabPanel(content));
    // Takes up the spare height when the content is shorter than the viewport, which keeps the
    // cards at the top.
    v->addStretch(1);
    scroll_->setWidget(content);
    // The scroll bar limits the value to its range: with a kept value of 800 and a new maximum of
    // 300, the view ends at 300.
    scroll_->verticalScrollBar()->setValue(keep);
}

}  // namespace qpos
