/*
 * Shows and edits the printer, cash drawer and label settings of the store. The constructor builds
 * all widgets once; after that refresh() is the one path from state to screen, reading form_,
 * drawer_, the stored settings and the loaded, saving and busy flags. User input goes the other
 * way: a handler changes form_ or drawer_, calls refresh() and, for the immediate controls, saves
 * that change at once. Paper size and template wait in form_ for save(). Nothing can be saved or
 * printed until fillFromSettings() has copied loaded settings into the form.
 */
#include "presentation/screens/settings/printer_setup_screen.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSysInfo>
#include <QVBoxLayout>

#include "platform/print_service.h"
#include "services/documents/receipt_pdf_service.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "utils/background.h"
#include "utils/shown_text.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/page_scaffold.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace ps = printer_settings;

namespace {

// The role is a dynamic property for the style sheet to select on; null leaves it unset, and
// callers then style the label with setTextStyle().
QLabel* label(const QString& text, const char* role, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (role) l->setProperty("role", QString::fromLatin1(role));
    return l;
}

// The box is 4 pixels larger than the glyph, so an icon of size 22 gets a fixed 26 by 26.
IconLabel* iconLabel(const char* name, int size, QWidget* parent) {
    auto* l = new IconLabel(name, size, parent);
    l->setFixedSize(size + 4, size + 4);
    return l;
}

QFrame* divider(QWidget* parent) {
    auto* d = new QFrame(parent);
    d->setProperty("divider", true);
    return d;
}

// Each item shows the label and carries the value as its data. Handlers and showValue() work with
// that data, so a label can be reworded without touching what is stored.
QComboBox* choiceCombo(const QString& objectName, const QList<ps::Choice>& choices, QWidget* parent) {
    auto* combo = new GlyphComboBox(parent);
    combo->setObjectName(objectName);
    combo->setMinimumHeight(44);
    for (const ps::Choice& c : choices) combo->addItem(c.label, c.value);
    return combo;
}

// Shows the value's item, or no item when the value is not one of them.
void showValue(QComboBox* combo, const QString& value) {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(combo->findData(value));
}

// Puts a title above a control. The control moves into the new box, so it is hidden and destroyed
// together with its title.
QWidget* field(const QString& title, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* t = label(title, nullptr, box);
    setTextStyle(t, TextStyle::bodyMedium, 600);
    v->addWidget(t);
    control->setParent(box);
    v->addWidget(control);
    return box;
}

}  // namespace

// texts_ is worked out from deps_ and not from the parameter, which has been moved from by then,
// so deps_ must be initialised first. An unset windowsDesktop falls back to asking the running
// system.
PrinterSetupScreen::PrinterSetupScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      texts_(
          ps::systemPrinterTexts(deps_.windowsDesktop.value_or(QSysInfo::productType() == QLatin1String("windows")))) {
    setObjectName(QStringLiteral("printerSetupScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    page_ = new PageScaffold(QStringLiteral("Printer Setup"), true, this);
    outer->addWidget(page_);
    // Without a close callback the back button stays unconnected, so the handler need not test for
    // it.
    if (deps_.close) connect(page_->appBar(), &AppBar::backRequested, this, [this] { deps_.close(); });

    barSaveButton_ = new QPushButton(QStringLiteral("Save Settings"), page_);
    barSaveButton_->setObjectName(QStringLiteral("printerSaveButton"));
    barSaveButton_->setProperty("variant", QStringLiteral("text"));
    connect(barSaveButton_, &QPushButton::clicked, this, &PrinterSetupScreen::save);
    page_->appBar()->actions()->addWidget(barSaveButton_);

    page_->body()->setContentsMargins(0, 0, 0, 0);
    page_->body()->setSpacing(0);
    // The loading view and the scroll area share the body, and refresh() shows one of them
    // depending on loaded_.
    loadingView_ = new LoadingView(QStringLiteral("Loading..."), page_);
    page_->body()->addWidget(loadingView_, 1);

    scroll_ = new QScrollArea(page_);
    scroll_->setObjectName(QStringLiteral("printerSetupScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    page_->body()->addWidget(scroll_, 1);

    stickyBar_ = new QWidget(page_);
    auto* stickyLayout = new QHBoxLayout(stickyBar_);
    stickyLayout->setContentsMargins(16, 8, 16, 12);
    stickySaveButton_ = new QPushButton(QStringLiteral("Save Settings"), stickyBar_);
    stickySaveButton_->setObjectName(QStringLiteral("printerStickySaveButton"));
    stickySaveButton_->setMinimumHeight(46);
    connect(stickySaveButton_, &QPushButton::clicked, this, &PrinterSetupScreen::save);
    stickyLayout->addWidget(stickySaveButton_);
    page_->body()->addWidget(stickyBar_);

    // Must come before the settings are connected or read: fillFromSettings() and refresh() use
    // the widgets created here without testing for null.
    buildForm();
    if (deps_.settings) {
        // Connected before loadSettings() is called, so a change announced during that call is not
        // missed.
        connect(deps_.settings, &SettingsViewModel::changed, this, [this] {
            // The form keeps what the user sees once it has been filled.
            if (!loaded_ && deps_.settings->settings()) fillFromSettings();
        });
        // Three cases: settings already there fill the form now; settings being loaded are awaited
        // through changed(); otherwise this screen starts the load.
        if (deps_.settings->settings())
            fillFromSettings();
        else if (!deps_.settings->isLoading())
            deps_.settings->loadSettings();
    }
    // Also covers the screen without settings so far: it shows the loading view and disables both
    // save buttons.
    refresh();
}

// Adds a titled row with a switch to the parent, which must already have a layout. The switch is
// stored in switches_ under its object name, the key refresh() looks it up by, so the names in
// both places have to match. An empty onToggle gives a switch that only displays a value.
SwitchButton* PrinterSetupScreen::addSwitch(QWidget* parent, const QString& objectName, const QString& title,
                                            const QString& subtitle, std::function<void(bool)> onToggle) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = label(title, nullptr, row);
    setTextStyle(t, TextStyle::bodyMedium, 600);
    texts->addWidget(t);
    if (!subtitle.isEmpty()) texts->addWidget(label(subtitle, "caption", row));
    h->addLayout(texts, 1);
    auto* sw = new SwitchButton(row);
    sw->setObjectName(objectName);
    h->addWidget(sw, 0, Qt::AlignVCenter);
    // toggled also fires when code changes the state, not just on a click. That is why refresh()
    // blocks the signals of a switch before setting it.
    if (onToggle) connect(sw, &SwitchButton::toggled, this, [onToggle](bool on) { onToggle(on); });
    switches_.insert(objectName, sw);
    switchRows_.insert(objectName, row);
    parent->layout()->addWidget(row);
    return sw;
}

// Creates every control empty or unchecked and wires its handler; the values come later from
// refresh(). Rows appear in the order in which they are added to v, so moving a block moves it on
// the screen. The thermal printer card sits below the main card and exists only when a thermal
// printer was passed in.
void PrinterSetupScreen::buildForm() {
    auto* content = new QWidget(scroll_);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 16, 16, 24);
    auto* column = new QWidget(content);
    // The column stops growing at this width, so rows do not stretch over a wide window.
    column->setMaximumWidth(kMaxContentWidth);
    centre->addWidget(column, 1);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);

    auto* body = new QWidget(column);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    busyRing_ = new CircularProgress(18, column);
    busyRing_->setObjectName(QStringLiteral("printerBusyRing"));
    auto* card = new SectionCard(ps::kSectionTitle, body, busyRing_, false, false, column);
    card->setObjectName(QStringLiteral("printerSectionCard"));
    card->setTitleIcon("printer");
    columnLayout->addWidget(card);
    if (deps_.thermalPrinter) {
        ThermalPrinterCard::Dependencies thermal;
        thermal.printer = deps_.thermalPrinter;
        thermal.status = deps_.printerStatus;
        thermal.makeScanner = deps_.bluetoothScanner;
        // Gives the card the stored settings with the unsaved form laid over them. Before loading
        // there is nothing to lay it over, hence the empty result; settings() may be null then and
        // must not be dereferenced.
        thermal.currentSettings = [this]() -> std::optional<StoreSettings> {
            if (!loaded_) return std::nullopt;
            return ps::snapshot(*deps_.settings->settings(), form_);
        };
        // Bypasses save() of this screen, so saving_ and its messages play no part when the card
        // stores something.
        thermal.save = [this](const StoreSettings& settings) { deps_.settings->save(settings); };
        thermal.now = deps_.now;
        thermalCard_ = new ThermalPrinterCard(std::move(thermal), column);
        columnLayout->addSpacing(16);
        columnLayout->addWidget(thermalCard_);
    }
    columnLayout->addStretch(1);
    scroll_->setWidget(content);

    // 1. The notice.
    auto* notice = new QFrame(body);
    notice->setObjectName(QStringLiteral("printerWindowsNotice"));
    notice->setProperty("card", true);
    auto* nh = new QHBoxLayout(notice);
    nh->setContentsMargins(14, 12, 14, 12);
    nh->setSpacing(12);
    nh->addWidget(iconLabel("printer", 22, notice), 0, Qt::AlignTop);
    auto* nv = new QVBoxLayout;
    auto* nt = label(texts_.noticeTitle, nullptr, notice);
    setTextStyle(nt, TextStyle::bodyMedium, 700);
    nv->addWidget(nt);
    nv->addWidget(label(texts_.noticeText, "muted", notice));
    nh->addLayout(nv, 1);
    v->addWidget(notice);

    // 2-3. Paper and template.
    paperCombo_ = choiceCombo(QStringLiteral("printerPaperSizeCombo"), ps::paperSizeChoices(), body);
    // Goes through choosePaperSize() and not a plain assignment, then refresh() rebuilds the
    // template list for the new paper. Nothing is stored yet. activated fires for a user's choice
    // only, so showValue() cannot trigger this handler.
    connect(paperCombo_, &QComboBox::activated, this, [this](int index) {
        form_.choosePaperSize(paperCombo_->itemData(index).toString());
        refresh();
    });
    v->addWidget(field(QStringLiteral("Paper Size"), paperCombo_, body));
    templateCombo_ = new GlyphComboBox(body);
    templateCombo_->setObjectName(QStringLiteral("printerTemplateCombo"));
    templateCombo_->setMinimumHeight(44);
    connect(templateCombo_, &QComboBox::activated, this, [this](int index) {
        form_.receiptTemplate = templateCombo_->itemData(index).toString();
        refresh();
    });
    QWidget* templateField = field(QStringLiteral("Receipt Design / Template"), templateCombo_, body);
    templateDescription_ = label(QString(), "caption", templateField);
    templateDescription_->setObjectName(QStringLiteral("printerTemplateDescription"));
    templateField->layout()->addWidget(templateDescription_);
    v->addWidget(templateField);

    // 4-7. After payment and the drawer.
    auto immediate = [this](bool ps::PrinterForm::*member, ps::ImmediateField field) {
        return [this, member, field](bool on) {
            form_.*member = on;
            refresh();
            saveNow(field);
        };
    };
    addSwitch(body, QStringLiteral("printerKeepAwakeSwitch"), QStringLiteral("Keep Screen Awake"),
              QStringLiteral("Keep the screen active while Quorvel POS is open to avoid printer disconnects and missed "
                             "orders."),
              immediate(&ps::PrinterForm::keepScreenAwake, ps::ImmediateField::keepScreenAwake));
    addSwitch(body, QStringLiteral("printerPreviewSwitch"), QStringLiteral("Enable Receipt Preview After Payment"),
              QStringLiteral("When enabled, completed payments open the receipt preview/print flow."),
              immediate(&ps::PrinterForm::receiptPreviewAfterPayment, ps::ImmediateField::receiptPreviewAfterPayment));
    addSwitch(body, QStringLiteral("printerAutoPrintSwitch"), QStringLiteral("Auto Print Receipt After Payment"),
              QStringLiteral("When enabled, payment confirmation prints directly if a printer path is available."),
              immediate(&ps::PrinterForm::autoPrintAfterPayment, ps::ImmediateField::autoPrintAfterPayment));
    // Display only: it has no handler and is disabled, and refresh() sets it from the stored
    // settings, not from the form.
    addSwitch(body, QStringLiteral("printerOpenDrawerSwitch"), QStringLiteral("Open Cash Drawer"),
              texts_.drawerSwitchNote, {})
        ->setEnabled(false);

    manualOpenBox_ = new QWidget(body);
    auto* mv = new QVBoxLayout(manualOpenBox_);
    mv->setContentsMargins(0, 0, 0, 0);
    auto* manualButton = new QPushButton(QStringLiteral("Open Cash Drawer"), manualOpenBox_);
    manualButton->setObjectName(QStringLiteral("printerManualOpenButton"));
    manualButton->setEnabled(false);
    mv->addWidget(manualButton, 0, Qt::AlignLeft);
    mv->addWidget(label(texts_.manualOpenNote, "caption", manualOpenBox_));
    v->addWidget(manualOpenBox_);

    timingBox_ = new QWidget(body);
    auto* th = new QHBoxLayout(timingBox_);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(8);
    auto* group = new QButtonGroup(timingBox_);
    group->setExclusive(true);
    // The helper captures locals by reference and is used only while buildForm() runs. The click
    // handler inside outlives it and therefore copies the value it needs.
    auto segment = [&](const QString& text, const QString& objectName, const QString& value) {
        auto* b = new QPushButton(text, timingBox_);
        b->setObjectName(objectName);
        b->setCheckable(true);
        setSegmentButton(b);
        group->addButton(b);
        th->addWidget(b, 1);
        // clicked is used and not toggled, so one choice gives one save; with toggled, the button
        // switched off by the group would run its handler as well.
        connect(b, &QPushButton::clicked, this, [this, value] {
            form_.cashDrawerOpenTiming = value;
            refresh();
            saveNow(ps::ImmediateField::cashDrawerOpenTiming);
        });
        return b;
    };
    // The two values are the strings refresh() compares with to check a button, so they have to
    // change in both places together.
    beforePrint_ = segment(QStringLiteral("Before Printing"), QStringLiteral("printerBeforePrintingButton"),
                           QStringLiteral("before_print"));
    afterPrint_ = segment(QStringLiteral("After Printing"), QStringLiteral("printerAfterPrintingButton"),
                          QStringLiteral("after_print"));
    v->addWidget(timingBox_);

    // 10. The drawer policy.
    policyBox_ = new QWidget(body);
    auto* pv = new QVBoxLayout(policyBox_);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(4);
    pv->addWidget(divider(policyBox_));
    // The counterpart of immediate for the drawer policy. These switches write to drawer_, which
    // is kept apart from form_ and is stored as a whole by saveDrawerNow().
    auto policy = [this](bool CashDrawerSettings::*member) {
        return [this, member](bool on) {
            drawer_.*member = on;
            refresh();
            saveDrawerNow();
        };
    };
    addSwitch(policyBox_, QStringLiteral("printerAllowManualSwitch"), QStringLiteral("Allow Manual Open"), {},
              policy(&CashDrawerSettings::allowManualOpen));
    addSwitch(policyBox_, QStringLiteral("printerRequirePinSwitch"),
              QStringLiteral("Require Manager PIN For Manual Open"), {},
              policy(&CashDrawerSettings::requireManagerPin));
    addSwitch(policyBox_, QStringLiteral("printerRequireReasonSwitch"),
              QStringLiteral("Require Reason For Manual Open"), {}, policy(&CashDrawerSettings::requireReason));
    addSwitch(policyBox_, QStringLiteral("printerLogEventsSwitch"), QStringLiteral("Log All Drawer Events"), {},
              policy(&CashDrawerSettings::logAllEvents));
    testDrawerButton_ = new QPushButton(QStringLiteral("Test Drawer"), policyBox_);
    testDrawerButton_->setObjectName(QStringLiteral("printerTestDrawerButton"));
    testDrawerButton_->setProperty("variant", QStringLiteral("outlined"));
    connect(testDrawerButton_, &QPushButton::clicked, this, &PrinterSetupScreen::testDrawer);
    pv->addWidget(testDrawerButton_, 0, Qt::AlignLeft);
    v->addWidget(policyBox_);

    // 11. Label printing.
    auto* labelGroup = new QFrame(body);
    labelGroup->setProperty("card", true);
    auto* lv = new QVBoxLayout(labelGroup);
    lv->setContentsMargins(12, 8, 12, 8);
    // The header is one checkable button with an icon and two texts laid out inside it. Its
    // checked state is the record of whether the group is open; it starts unchecked, so the group
    // starts closed.
    labelHeader_ = new QPushButton(labelGroup);
    labelHeader_->setObjectName(QStringLiteral("printerLabelGroupHeader"));
    labelHeader_->setCheckable(true);
    setBareButton(labelHeader_);
    auto* hh = new QHBoxLayout(labelHeader_);
    hh->setContentsMargins(4, 4, 4, 4);
    hh->setSpacing(12);
    hh->addWidget(iconLabel("label-outline", 22, labelHeader_));
    auto* htexts = new QVBoxLayout;
    htexts->setSpacing(2);
    auto* htitle = label(QStringLiteral("Product Label Printing"), nullptr, labelHeader_);
    setTextStyle(htitle, TextStyle::bodyMedium, 600);
    htexts->addWidget(htitle);
    labelSubtitle_ = label(QString(), "caption", labelHeader_);
    labelSubtitle_->setObjectName(QStringLiteral("printerLabelSubtitle"));
    htexts->addWidget(labelSubtitle_);
    hh->addLayout(htexts, 1);
    // Without this the texts on top of the button could take the mouse events, and a click on them
    // might not toggle the group.
    for (QLabel* l : labelHeader_->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    lv->addWidget(labelHeader_);
    // A push button sizes itself by its own text, which is empty here, and not by the layout
    // inside it, so the height has to be given.
    labelHeader_->setMinimumHeight(56);
    labelBody_ = new QWidget(labelGroup);
    labelBody_->setObjectName(QStringLiteral("printerLabelBody"));
    auto* lb = new QVBoxLayout(labelBody_);
    lb->setContentsMargins(4, 0, 4, 4);
    lv->addWidget(labelBody_);
    // Opening or closing changes no setting, so it only refreshes and saves nothing.
    connect(labelHeader_, &QPushButton::toggled, this, [this] { refresh(); });
    addSwitch(labelBody_, QStringLiteral("printerEnableLabelsSwitch"), QStringLiteral("Enable Label Printing"), {},
              immediate(&ps::PrinterForm::enableLabelPrinting, ps::ImmediateField::enableLabelPrinting));
    // Nested in labelBody_ on purpose: the details show when the group is open and label printing
    // is enabled, while the enabling switch itself stays reachable in an open group.
    labelDetails_ = new QWidget(labelBody_);
    auto* ld = new QVBoxLayout(labelDetails_);
    ld->setContentsMargins(0, 0, 0, 0);
    ld->setSpacing(10);
    lb->addWidget(labelDetails_);
    labelSizeCombo_ = choiceCombo(QStringLiteral("printerLabelSizeCombo"), ps::labelSizeChoices(), labelDetails_);
    // Like the other label controls, a choice here is stored at once, unlike the receipt paper and
    // template above.
    connect(labelSizeCombo_, &QComboBox::activated, this, [this](int index) {
        form_.labelDefaultSize = labelSizeCombo_->itemData(index).toString();
        refresh();
        saveNow(ps::ImmediateField::labelDefaultSize);
    });
    ld->addWidget(field(QStringLiteral("Default Label Size"), labelSizeCombo_, labelDetails_));
    labelPaperCombo_ =
        choiceCombo(QStringLiteral("printerLabelPaperCombo"), ps::labelPaperTypeChoices(), labelDetails_);
    connect(labelPaperCombo_, &QComboBox::activated, this, [this](int index) {
        form_.labelDefaultPaperType = labelPaperCombo_->itemData(index).toString();
        refresh();
        saveNow(ps::ImmediateField::labelDefaultPaperType);
    });
    ld->addWidget(field(QStringLiteral("Default Paper Type"), labelPaperCombo_, labelDetails_));
    auto* copies = new QWidget(labelDetails_);
    auto* ch = new QHBoxLayout(copies);
    ch->setContentsMargins(0, 0, 0, 0);
    auto* ct = label(QStringLiteral("Default Copies"), nullptr, copies);
    setTextStyle(ct, TextStyle::bodyMedium, 600);
    ch->addWidget(ct, 1);
    // Both buttons share this handler and differ in the step, -1 or 1. changedCopies() works out
    // the new count from the current one, so its limits apply to both directions.
    auto copyButton = [&](const char* icon, const QString& objectName, int step) {
        auto* b = new QPushButton(iconText(icon), copies);
        b->setObjectName(objectName);
        b->setProperty("iconFont", true);
        b->setProperty("variant", QStringLiteral("outlined"));
        b->setFixedWidth(56);
        connect(b, &QPushButton::clicked, this, [this, step] {
            form_.labelDefaultCopies = ps::changedCopies(form_.labelDefaultCopies, step);
            refresh();
            saveNow(ps::ImmediateField::labelDefaultCopies);
        });
        return b;
    };
    copiesMinus_ = copyButton("minus", QStringLiteral("printerCopiesMinus"), -1);
    copiesLabel_ = label(QString(), "body", copies);
    copiesLabel_->setObjectName(QStringLiteral("printerCopiesValue"));
    copiesLabel_->setAlignment(Qt::AlignCenter);
    copiesLabel_->setMinimumWidth(40);
    copiesPlus_ = copyButton("plus", QStringLiteral("printerCopiesPlus"), 1);
    ch->addWidget(copiesMinus_);
    ch->addWidget(copiesLabel_);
    ch->addWidget(copiesPlus_);
    ld->addWidget(copies);
    addSwitch(labelDetails_, QStringLiteral("printerLabelPriceSwitch"), QStringLiteral("Show Price"), {},
              immediate(&ps::PrinterForm::labelShowPrice, ps::ImmediateField::labelShowPrice));
    addSwitch(labelDetails_, QStringLiteral("printerLabelBarcodeImageSwitch"), QStringLiteral("Show Barcode Image"), {},
              immediate(&ps::PrinterForm::labelShowBarcodeImage, ps::ImmediateField::labelShowBarcodeImage));
    addSwitch(labelDetails_, QStringLiteral("printerLabelBarcodeNumberSwitch"),
              QStringLiteral("Show Barcode/SKU Number"), {},
              immediate(&ps::PrinterForm::labelShowBarcodeNumber, ps::ImmediateField::labelShowBarcodeNumber));
    addSwitch(labelDetails_, QStringLiteral("printerLabelStoreNameSwitch"), QStringLiteral("Show Store Name"), {},
              immediate(&ps::PrinterForm::labelShowStoreName, ps::ImmediateField::labelShowStoreName));
    addSwitch(labelDetails_, QStringLiteral("printerLabelAutoBarcodeSwitch"),
              QStringLiteral("Auto-generate Barcode/SKU if Missing"), {},
              immediate(&ps::PrinterForm::labelAutoGenerateBarcode, ps::ImmediateField::labelAutoGenerateBarcode));
    v->addWidget(labelGroup);

    // 12-13. The test print and the help text.
    testPrintButton_ = new AppButton(AppButton::Role::outlined, QStringLiteral("printerTestPrintButton"),
                                     texts_.testPrintLabel, "printer", body);
    testPrintButton_->setMinimumHeight(40);
    connect(testPrintButton_, &QPushButton::clicked, this, &PrinterSetupScreen::testPrint);
    v->addWidget(testPrintButton_, 0, Qt::AlignLeft);
    v->addWidget(label(texts_.helpText, "muted", body));
}

// Needs settings that are not null; both callers test for that. Replaces the whole form, so it
// runs while loaded_ is still false and no user input can be lost.
void PrinterSetupScreen::fillFromSettings() {
    form_ = ps::PrinterForm::fromSettings(*deps_.settings->settings());
    if (thermalCard_) thermalCard_->load(*deps_.settings->settings());
    // Set before refresh(), which otherwise stops early and leaves the controls empty.
    loaded_ = true;
    refresh();
    // The drawer policy arrives after the first frame; a closed screen skips it
    // (a queued call to the screen goes with it).
    QMetaObject::invokeMethod(
        this,
        [this] {
            runGuarded(
                QStringLiteral("Cash drawer settings load"), [this] { loadDrawerPolicy(); }, FailureMode::DebugLine);
        },
        Qt::QueuedConnection);
}

// Without a callback drawer_ keeps its initial values. If the callback throws, the assignment does
// not happen, so drawer_ and the switches stay as they were.
void PrinterSetupScreen::loadDrawerPolicy() {
    if (!deps_.loadDrawerPolicy) return;
    drawer_ = deps_.loadDrawerPolicy();
    refresh();
}

// Brings every widget in line with the current state and may be called at any time and repeatedly.
// It writes to widgets and never to form_ or drawer_, so state has to be changed before the call.
void PrinterSetupScreen::refresh() {
    loadingView_->setVisible(!loaded_);
    scroll_->setVisible(loaded_);
    const bool canSave = loaded_ && !saving_;
    barSaveButton_->setEnabled(canSave);
    stickySaveButton_->setEnabled(canSave);
    barSaveButton_->setText(saving_ ? QStringLiteral("Saving...") : QStringLiteral("Save Settings"));
    stickySaveButton_->setText(saving_ ? QStringLiteral("Saving Settings...") : QStringLiteral("Save Settings"));
    // Stands before the early return because the bottom save bar depends on loaded_ as well as on
    // the width.
    updateLayoutForWidth();
    // Everything below dereferences the settings, which may be null until the form has been
    // filled.
    if (!loaded_) return;

    showValue(paperCombo_, form_.paperSize);
    {
        // The templates on offer depend on the paper size, so the list is emptied and refilled
        // each time. The blocker keeps the passing index changes of clear() and addItem() from
        // reaching anyone connected to the box.
        const QSignalBlocker block(templateCombo_);
        templateCombo_->clear();
        for (const ps::Choice& c : ps::receiptTemplateChoices(form_.paperSize))
            templateCombo_->addItem(c.label, c.value);
        templateCombo_->setCurrentIndex(
            templateCombo_->findData(ps::templateForPaperSize(form_.receiptTemplate, form_.paperSize)));
    }
    templateDescription_->setText(ps::receiptTemplateDescription(form_.receiptTemplate));

    const StoreSettings& s = *deps_.settings->settings();
    // Blocking matters here: a stored true shown on a fresh, unchecked switch would emit toggled,
    // and its handler would refresh and save although the user touched nothing. The name must be
    // one given to addSwitch(), since an unknown one yields a null switch.
    auto setSwitch = [this](const char* name, bool on) {
        SwitchButton* sw = switches_.value(QString::fromLatin1(name));
        const QSignalBlocker block(sw);
        sw->setChecked(on);
    };
    setSwitch("printerKeepAwakeSwitch", form_.keepScreenAwake);
    setSwitch("printerPreviewSwitch", form_.receiptPreviewAfterPayment);
    setSwitch("printerAutoPrintSwitch", form_.autoPrintAfterPayment);
    setSwitch("printerOpenDrawerSwitch", s.openCashDrawerAfterPrint);
    setSwitch("printerAllowManualSwitch", drawer_.allowManualOpen);
    setSwitch("printerRequirePinSwitch", drawer_.requireManagerPin);
    setSwitch("printerRequireReasonSwitch", drawer_.requireReason);
    setSwitch("printerLogEventsSwitch", drawer_.logAllEvents);
    setSwitch("printerEnableLabelsSwitch", form_.enableLabelPrinting);
    setSwitch("printerLabelPriceSwitch", form_.labelShowPrice);
    setSwitch("printerLabelBarcodeImageSwitch", form_.labelShowBarcodeImage);
    setSwitch("printerLabelBarcodeNumberSwitch", form_.labelShowBarcodeNumber);
    setSwitch("printerLabelStoreNameSwitch", form_.labelShowStoreName);
    setSwitch("printerLabelAutoBarcodeSwitch", form_.labelAutoGenerateBarcode);
    // A PIN or a reason matters only when manual opening is allowed. The two switches are greyed
    // out without it, but their values in drawer_ stay and show again as they were.
    switches_.value(QStringLiteral("printerRequirePinSwitch"))->setEnabled(drawer_.allowManualOpen);
    switches_.value(QStringLiteral("printerRequireReasonSwitch"))->setEnabled(drawer_.allowManualOpen);

    // A missing callback counts as a missing right, so a screen built without them gets false for
    // all three questions. The last argument is the stored drawer setting.
    const ps::Visibility seen =
        ps::visibility(deps_.can && deps_.can(QStringLiteral("cash_drawer.open")), deps_.isAdmin && deps_.isAdmin(),
                       deps_.can && deps_.can(QStringLiteral("admin.manage_settings")), s.openCashDrawerAfterPrint);
    manualOpenBox_->setVisible(seen.manualOpenButton);
    timingBox_->setVisible(seen.timingSelector);
    policyBox_->setVisible(seen.drawerPolicy);
    {
        const QSignalBlocker b1(beforePrint_), b2(afterPrint_);
        // The exclusive group refuses to uncheck its checked button directly. Going from
        // "before_print" to "after_print", the first call has no effect, and checking the second
        // button then makes the group release the first.
        beforePrint_->setChecked(form_.cashDrawerOpenTiming == QLatin1String("before_print"));
        afterPrint_->setChecked(form_.cashDrawerOpenTiming == QLatin1String("after_print"));
    }

    labelSubtitle_->setText(
        ps::labelGroupSubtitle(form_.enableLabelPrinting, form_.labelDefaultSize, form_.labelDefaultPaperType));
    // The open state is read from the header itself, which is why toggling it needs nothing more
    // than a refresh.
    labelBody_->setVisible(labelHeader_->isChecked());
    labelDetails_->setVisible(form_.enableLabelPrinting);
    showValue(labelSizeCombo_, form_.labelDefaultSize);
    showValue(labelPaperCombo_, form_.labelDefaultPaperType);
    copiesLabel_->setText(QString::number(form_.labelDefaultCopies));
    // One copy is the smallest count to step down to: at 2 the minus button works, at 1 it is
    // disabled.
    copiesMinus_->setEnabled(form_.labelDefaultCopies > 1);

    busyRing_->setVisible(busy_);
    testPrintButton_->setEnabled(!busy_);
    testDrawerButton_->setEnabled(!busy_);
}

// Stores one control's change. For example, with a new paper size still unsaved, switching "Keep
// Screen Awake" writes that flag and leaves the stored paper size alone. The handlers call
// refresh() first, so the screen already shows the choice while it is being saved.
void PrinterSetupScreen::saveNow(printer_settings::ImmediateField field) {
    if (!loaded_) return;
    // Only that control over the stored settings: unsaved paper, template and
    // link wait for "Save Settings". Not validated and not reported: a failure
    // goes to the crash log, and the form keeps what the user chose.
    const StoreSettings next = ps::withImmediateChange(*deps_.settings->settings(), form_, field);
    runGuarded(
        QStringLiteral("Printer settings save"), [this, next] { deps_.settings->save(next); }, FailureMode::CrashLog);
}

// What "Save Settings" stores: the stored settings, then the form, then the link chosen in the
// thermal card if there is one. The order matters, as the link is applied to the result of the
// form. Call it only when loaded.
StoreSettings PrinterSetupScreen::formSnapshot() const {
    const StoreSettings form = ps::snapshot(*deps_.settings->settings(), form_);
    return thermalCard_ ? thermalCard_->withChosenLink(form) : form;
}

// Sends the whole policy, not just the switch that changed. If that fails, reading the policy
// again replaces drawer_ and refreshes, so a switch whose change was refused flips back.
void PrinterSetupScreen::saveDrawerNow() {
    if (!deps_.saveDrawerPolicy) return;
    try {
        deps_.saveDrawerPolicy(drawer_);
    } catch (const std::exception& e) {
        // Refused or failed: say so, and show the policy as stored.
        AppMessenger::showMessage(shownErrorText(e), true);
        loadDrawerPolicy();
    }
}

// Both save buttons end up here. The flag turns away a second call while one is running, and it is
// cleared before the message on both paths, so the buttons work again when the outcome is
// announced.
void PrinterSetupScreen::save() {
    if (!loaded_ || saving_) return;
    saving_ = true;
    refresh();
    AppMessenger::showMessage(ps::kSaving);
    try {
        // The snapshot is taken inside the try block, so an error while putting the settings
        // together is reported like a failed save. form_ is not changed by a failure, and the user
        // can try again.
        deps_.settings->save(formSnapshot());
        saving_ = false;
        refresh();
        AppMessenger::showMessage(ps::kSaved);
    } catch (const std::exception& e) {
        saving_ = false;
        refresh();
        AppMessenger::showMessage(ps::kSaveFailed + shownErrorText(e), true);
    }
}

// Does nothing while the form is not loaded, while another test print runs or without a print
// service. busy_ also disables "Test Drawer" and shows the ring in the card's title.
void PrinterSetupScreen::testPrint() {
    if (!loaded_ || busy_ || !deps_.print) return;
    busy_ = true;
    refresh();
    // Unsaved paper, template and store details are printed as on screen.
    const StoreSettings current = ps::snapshot(*deps_.settings->settings(), form_);
    // The screen may be closed and destroyed before printDocument() returns. Each later use of a
    // member tests this pointer first, the messages included, since their texts belong to the
    // screen.
    QPointer<PrinterSetupScreen> self(this);
    try {
        deps_.print->printDocument(ps::kTestPrintJob,
                                   [current] { return ReceiptPdfService().windowsTestDocument(current); });
        if (self) AppMessenger::showMessage(self->texts_.testPrintOpened);
    } catch (const std::exception& e) {
        if (self) AppMessenger::showMessage(self->texts_.testPrintFailed + shownErrorText(e), true);
    }
    // Reached after success and failure alike, so busy_ is cleared on both paths as long as the
    // screen still exists.
    if (!self) return;
    busy_ = false;
    refresh();
}

// The event is recorded first and the message comes second: if recording throws, its error is
// shown in place of the usual message. Without a callback only the message appears.
void PrinterSetupScreen::testDrawer() {
    // No pulse can be sent; the attempt is logged as a failed drawer event.
    // The service refuses it to whoever may not change the settings.
    if (deps_.recordDrawerEvent) {
        try {
            deps_.recordDrawerEvent(QStringLiteral("test_open"), QStringLiteral("failed"), ps::kDrawerTestReason,
                                    texts_.drawerTestError);
        } catch (const std::exception& e) {
            AppMessenger::showMessage(shownErrorText(e), true);
            return;
        }
    }
    AppMessenger::showMessage(texts_.drawerTestMessage, true);
}

// refresh() does not run on a resize, so the choice between the two save buttons is made again
// here.
void PrinterSetupScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateLayoutForWidth();
}

// Narrow windows get the save button in the bottom bar, wider ones the button in the app bar. A
// width equal to kPhoneWidth already counts as wide. The bottom bar also waits for loaded_, so a
// phone shows no save button during loading, while the app bar shows a disabled one.
void PrinterSetupScreen::updateLayoutForWidth() {
    const bool phone = width() < kPhoneWidth;
    stickyBar_->setVisible(phone && loaded_);
    barSaveButton_->setVisible(!phone);
}

}  // namespace qpos
