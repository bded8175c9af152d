// The settings screen's kitchen and display category: the kitchen display's
// connection and host, the order display's promotions (saved as soon as each
// change has been handled) and the local host's sign-in sessions.
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <memory>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_dialog_parts.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/local_host/local_host_network.h"
#include "services/order_display_media_store.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/worker.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_kitchen_rules.h"
#include "viewmodels/settings_promotion_rules.h"
#include "viewmodels/settings_sessions_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"
#include "widgets/form_row.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace sk = settings_kitchen;
namespace sp = settings_promotions;
namespace ss = settings_sessions;

namespace {

// Gives a plain container the outlined surface used for the hints, guides and tiles of this
// category. The box has no layout of its own, so a caller must install one on it before adding
// children, and the object name is how the box can be found later.
QWidget* infoBox(const QString& name, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    setSurface(box, Surface::outlined);
    return box;
}

// Builds a wrapping label. The defaults make muted small body text, so headings and key facts pass
// their own style, weight and tone. The name matters beyond styling: the port line and the copy
// progress line are later looked up by it and changed in place.
QLabel* line(const QString& text, const QString& name, QWidget* parent, TextStyle style = TextStyle::bodySmall,
             int weight = 400, TextTone tone = TextTone::muted) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    setTextStyle(l, style, weight, tone);
    return l;
}

// The checked state is set here, before a caller connects to toggled. Filling a section from the
// form therefore never looks like a user's change; with the order reversed, showing a switch that
// is on would run its handler and ask for another rebuild.
SwitchButton* formSwitch(const QString& name, bool on, QWidget* parent) {
    auto* sw = new SwitchButton(parent);
    sw->setObjectName(name);
    sw->setChecked(on);
    return sw;
}

// Each choice is a pair of stored value and shown title; the value travels as item data, so
// handlers read currentData and not the visible text.
GlyphComboBox* choiceCombo(const QString& name, const QList<QPair<QString, QString>>& choices, const QString& value,
                           QWidget* parent) {
    auto* combo = new GlyphComboBox(parent);
    combo->setObjectName(name);
    combo->setMinimumHeight(44);
    for (const auto& [v, title] : choices) combo->addItem(title, v);
    // findData gives -1 for a value that is not in the list, and max turns that into index 0. With
    // "backend" and "local_network" as choices, a stored "local_network" selects index 1 and an
    // unknown value shows "Backend". The form keeps its old value until the user picks something.
    combo->setCurrentIndex(std::max(0, combo->findData(value)));
    return combo;
}

// Runs the fill function of each box again, so the controls are made afresh from the form. A box
// that has been destroyed leaves a null QPointer, for which the cast yields null, and the entry is
// skipped.
void rebuildAll(const QList<QPointer<QWidget>>& parts) {
    for (const auto& part : parts)
        if (auto* b = qobject_cast<SettingsRebuildBox*>(part.data())) b->rebuild();
}

}  // namespace

// ---- kitchen display ----------------------------------------------------------

QWidget* SettingsScreen::buildKitchenDisplaySection() {
    // The box keeps the fill function and calls it for each rebuild, so fillKitchenDisplay must be
    // able to run many times and must take all it shows from form_ and deps_.
    auto* box = new SettingsRebuildBox(
        QStringLiteral("settingsKitchenDisplay"), [this](QVBoxLayout* column) { fillKitchenDisplay(column); }, 12);
    // Entries whose box has been destroyed read as null and are dropped before the new one joins,
    // so building the section again does not pile up dead pointers.
    kitchenParts_.removeAll(nullptr);
    kitchenParts_ << box;
    return sectionCard("pot", QStringLiteral("Kitchen Display"), box);
}

// Adds controls from the general to the specific and returns early at each level the form does not
// reach: first the main switch, then the display options, then the local network part. A control
// that changes which level is reached must call changed(), while one that only stores a value must
// not.
void SettingsScreen::fillKitchenDisplay(QVBoxLayout* column) {
    QWidget* parent = column->parentWidget();
    // Worked out once for each fill. It stays right because the switches and the connection mode
    // that it depends on ask for a rebuild when they change.
    const sk::Layout layout = sk::layoutFor(form_);
    // Every switch and choice changes the form and shows the section again;
    // the display's promotions and the sessions depend on it too.
    const auto changed = [this] {
        // The call is queued so that the rebuild starts only after the toggled or activated
        // handler has returned. A rebuild replaces the very control that sent the signal, which
        // must not happen while that control is still emitting it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                rebuildAll(kitchenParts_);
                rebuildAll(promotionParts_);
                rebuildAll(sessionParts_);
            },
            Qt::QueuedConnection);
    };
    auto* enable = formSwitch(QStringLiteral("settingsKitchenDisplaySwitch"), form_.enableKitchenDisplay, parent);
    connect(enable, &QAbstractButton::toggled, this, [this, changed](bool on) {
        form_.enableKitchenDisplay = on;
        changed();
    });
    // This row comes before the early returns below, so the switch stays reachable when the
    // display is off.
    column->addWidget(settingsSwitchRow(enable, QStringLiteral("Enable Kitchen Display"),
                                        QStringLiteral("Turn this on only for stores that use a kitchen screen."),
                                        parent));
    if (form_.enableKitchenDisplay) {
        // The display is the kitchen user's screen, not an owner's menu
        // entry: say where it opens and lead to the users who open it.
        auto* where = new QHBoxLayout;
        where->addWidget(line(QStringLiteral("The Kitchen Display opens when a user with the Kitchen role signs in "
                                             "on the kitchen terminal."),
                              QStringLiteral("settingsKitchenDisplayWhere"), parent, TextStyle::bodySmall, 500,
                              TextTone::muted),
                         1);
        auto* users = new AppButton(AppButton::Role::text, QStringLiteral("settingsKitchenUsersButton"),
                                    QStringLiteral("Kitchen Users"), "account-key", parent);
        connect(users, &QPushButton::clicked, this, [this] {
            // openRoute is an optional dependency; without it the button is shown but a click does
            // nothing.
            if (deps_.openRoute) deps_.openRoute(QString(routes::userManagement));
        });
        where->addWidget(users, 0, Qt::AlignVCenter);
        column->addLayout(where);
    }
    if (!layout.options) return;

    auto* mode = choiceCombo(QStringLiteral("settingsKdsConnectionMode"),
                             {{QStringLiteral("backend"), QStringLiteral("Backend")},
                              {QStringLiteral("local_network"), QStringLiteral("Local Network")}},
                             form_.kdsConnectionMode, parent);
    // activated fires for a choice made by the user and not for setCurrentIndex, so the initial
    // selection inside choiceCombo has no effect here. The picked value passes through
    // connectionModeOrDefault before it is stored, and the section is then rebuilt because the
    // mode decides whether the local network part appears.
    connect(mode, &QComboBox::activated, this, [this, mode, changed] {
        form_.kdsConnectionMode = sk::connectionModeOrDefault(mode->currentData().toString());
        changed();
    });
    auto* output = choiceCombo(QStringLiteral("settingsKitchenOutputMode"),
                               {{QStringLiteral("kitchen_device"), QStringLiteral("Kitchen Device")},
                                {QStringLiteral("print_kot"), QStringLiteral("Print KOT")},
                                {QStringLiteral("both"), QStringLiteral("Both")}},
                               form_.kitchenOutputMode, parent);
    // The output mode changes nothing else on the screen, so it is stored without a rebuild.
    connect(output, &QComboBox::activated, this,
            [this, output] { form_.kitchenOutputMode = sk::outputModeOrDefault(output->currentData().toString()); });
    auto* row = new SettingsFieldRow({new FormRow(QStringLiteral("Connection Mode"), mode, parent,
                                                  FormRowLabel{TextStyle::bodySmall, TextTone::onSurface, false}),
                                      new FormRow(QStringLiteral("Kitchen Output"), output, parent,
                                                  FormRowLabel{TextStyle::bodySmall, TextTone::onSurface, false})},
                                     10, parent);
    // The current column state is applied at once; the follower added below only hears about later
    // changes.
    row->setTwoColumns(twoColumns_);
    // The follower list belongs to the screen and outlives this row, which the next rebuild
    // replaces. The QPointer turns a follower for a destroyed row into a no-op instead of a call
    // through a dangling pointer.
    twoColumnFollowers_ << [guard = QPointer<SettingsFieldRow>(row)](bool two) {
        if (guard) guard->setTwoColumns(two);
    };
    column->addWidget(row);

    AppTextFieldOptions seconds;
    seconds.name = QStringLiteral("settingsReadySecondsField");
    seconds.hint = QStringLiteral("300 = 5 minutes");
    seconds.keyboard = KeyboardType::number;
    // The rule returns an optional error while the field expects a string, so "no error" becomes
    // an empty string.
    seconds.validator = [](const QString& text) { return sk::readySecondsError(text).value_or(QString()); };
    auto* ready = new AppTextField(QStringLiteral("Ready Auto Complete (seconds)"), seconds, parent);
    // Text is set before textChanged is connected, so filling the field does not write back to the
    // form. After that each keystroke is stored exactly as typed, even when the validator objects
    // to it, which means form_ can hold text that is not a valid number of seconds.
    ready->setText(form_.kdsReadyAutoCompleteSeconds);
    connect(ready, &AppTextField::textChanged, this,
            [this](const QString& text) { form_.kdsReadyAutoCompleteSeconds = text; });
    column->addWidget(ready);

    auto* sound = formSwitch(QStringLiteral("settingsKdsSoundSwitch"), form_.kdsNewOrderSound, parent);
    connect(sound, &QAbstractButton::toggled, this, [this](bool on) { form_.kdsNewOrderSound = on; });
    column->addWidget(
        settingsSwitchRow(sound, QStringLiteral("Kitchen Display New Order Sound"),
                          QStringLiteral("Play a notification sound once when a new kitchen order appears."), parent));
    // Everything below concerns the local network connection. The local host settings stay in
    // form_ when this returns early, so switching the mode to backend and back shows them again.
    if (!layout.localNetwork) return;

    // The switch decides between two views: as host, the device shows its own address, port and
    // fingerprint; otherwise it asks for the host's address and offers a connection test. That is
    // why it needs changed().
    auto* host = formSwitch(QStringLiteral("settingsKdsHostSwitch"), form_.kdsLocalHostEnabled, parent);
    connect(host, &QAbstractButton::toggled, this, [this, changed](bool on) {
        form_.kdsLocalHostEnabled = on;
        changed();
    });
    column->addWidget(settingsSwitchRow(host, QStringLiteral("Run This Device as KDS Host"),
                                        QStringLiteral("Use this POS device to share kitchen orders over Wi-Fi."),
                                        parent));
    if (layout.hostBox) {
        auto* box = infoBox(QStringLiteral("settingsKdsHostBox"), parent);
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(12, 10, 12, 10);
        lines->setSpacing(4);
        // Without a local network service the address is passed on as an empty string, and
        // hostIpLine decides what to show for it. The address is read at fill time, so the line
        // shows a new one only after a rebuild.
        const QString ip = deps_.localNetwork ? deps_.localNetwork->server().hostIp() : QString();
        lines->addWidget(line(sk::hostIpLine(ip), QStringLiteral("settingsKdsHostIpLine"), box, TextStyle::bodyMedium,
                              600, TextTone::onSurface));
        lines->addWidget(line(sk::portLine(form_.kdsPort), QStringLiteral("settingsKdsPortLine"), box,
                              TextStyle::bodyMedium, 600, TextTone::onSurface));
        // Both a missing service and an empty result from fingerprintLine end in no line at all,
        // rather than a label without content.
        const QString fingerprint =
            sk::fingerprintLine(deps_.localNetwork ? deps_.localNetwork->server().certificateFingerprint() : QString());
        if (!fingerprint.isEmpty()) {
            auto* print = line(fingerprint, QStringLiteral("settingsKdsFingerprintLine"), box);
            // The fingerprint can be marked with the mouse, so it can be copied instead of being
            // read off and typed.
            print->setTextInteractionFlags(Qt::TextSelectableByMouse);
            lines->addWidget(print);
        }
        column->addWidget(box);
    } else {
        AppTextFieldOptions address;
        address.name = QStringLiteral("settingsKdsHostIpField");
        address.hint = QStringLiteral("Example: 192.168.1.25");
        auto* ipField = new AppTextField(QStringLiteral("Host Device IP"), address, parent);
        ipField->setText(form_.kdsHostIp);
        // The address is stored as typed and has no validator here; testPlan looks at it when the
        // connection test is started.
        connect(ipField, &AppTextField::textChanged, this, [this](const QString& text) { form_.kdsHostIp = text; });
        column->addWidget(ipField);
        auto* test = settingsActionChip(
            QStringLiteral("settingsKdsTestButton"), "access-point", QStringLiteral("Test Connection"),
            [this] { testHostConnection(); }, parent);
        auto* chipRow = new QHBoxLayout();
        chipRow->addWidget(test);
        chipRow->addStretch(1);
        column->addLayout(chipRow);
    }
    // The port field follows both views, since a host needs a port to listen on and the other
    // device needs the same port to reach it.
    AppTextFieldOptions port;
    port.name = QStringLiteral("settingsKdsPortField");
    port.keyboard = KeyboardType::number;
    port.validator = [](const QString& text) { return sk::portError(text).value_or(QString()); };
    auto* portField = new AppTextField(QStringLiteral("KDS Port"), port, parent);
    portField->setText(form_.kdsPort);
    connect(portField, &AppTextField::textChanged, this, [this](const QString& text) {
        form_.kdsPort = text;
        // The port line in the host box is updated in place by its object name. A rebuild would
        // replace the field the user is typing in, and focus and cursor would be lost at each key.
        // When the host box is not shown the search finds no label and the loop does nothing.
        for (QLabel* l : findChildren<QLabel*>(QStringLiteral("settingsKdsPortLine"))) l->setText(sk::portLine(text));
    });
    column->addWidget(portField);
}

// Tests the address and port as they stand in the form, saved or not. Each path that reports a
// result shows one message and then raises hostTests_ by one, so the counter tells that a test has
// ended, including a refused one. A new path must keep to that order.
void SettingsScreen::testHostConnection() {
    const sk::TestPlan plan = sk::testPlan(form_.kdsHostIp, form_.kdsPort);
    // A refusal is settled from the two texts alone, before any network use, and its own wording
    // is shown because it says more than "unreachable".
    if (!plan.refusal.isEmpty()) {
        AppMessenger::showMessage(plan.refusal, true);
        ++hostTests_;
        return;
    }
    // With no local network service nothing can be pinged, so the user gets the same message as
    // for a host that does not answer.
    if (!deps_.localNetwork) {
        AppMessenger::showMessage(sk::kUnreachable, true);
        ++hostTests_;
        return;
    }
    // The answer arrives later, when the screen may already be closed, so the handlers check this
    // pointer before they touch the counter.
    QPointer<SettingsScreen> alive(this);
    deps_.localNetwork->client()
        .pingHost(plan.host, plan.port)
        .then(this,
              [alive, this](const LocalHostClient::Reachability& r) {
                  if (!alive) return;
                  if (r.reachable)
                      AppMessenger::showMessage(sk::kReached);
                  else
                      AppMessenger::showMessage(sk::kUnreachable, true);
                  ++hostTests_;
              })
        .onFailed(this, [alive, this] {
            if (!alive) return;
            AppMessenger::showMessage(sk::kUnreachable, true);
            ++hostTests_;
        });
}

// ---- order display promotions ---------------------------------------------------

QWidget* SettingsScreen::buildPromotionsSection() {
    auto* box = new SettingsRebuildBox(
        QStringLiteral("settingsPromotions"), [this](QVBoxLayout* column) { fillPromotions(column); }, 10);
    // Same upkeep as for the kitchen parts: pointers to destroyed boxes go before the new box is
    // added. This list is rebuilt both by changes to promotions and by changes to the kitchen
    // display switches.
    promotionParts_.removeAll(nullptr);
    promotionParts_ << box;
    return sectionCard("monitor", QStringLiteral("Order Display Promotions"), box);
}

// Draws the whole section from form_. Handlers first let a rule in sp change the form and call
// promotionsChanged only when that rule returns true, so a choice that changes nothing causes
// neither a rebuild nor a save.
void SettingsScreen::fillPromotions(QVBoxLayout* column) {
    QWidget* parent = column->parentWidget();
    // While the kitchen display is off only a hint is shown. The promotion settings themselves are
    // left alone in form_ and come back when the display is switched on.
    if (!form_.enableKitchenDisplay) {
        auto* hint = infoBox(QStringLiteral("settingsPromotionsDisabledHint"), parent);
        auto* row = new QHBoxLayout(hint);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(new IconLabel("information-outline", 18, hint));
        row->addWidget(line(sp::kDisabledHint, QStringLiteral("settingsPromotionsHintText"), hint,
                            TextStyle::bodyMedium, 500, TextTone::onSurface),
                       1);
        column->addWidget(hint);
        return;
    }
    auto* enable = formSwitch(QStringLiteral("settingsPromotionsSwitch"), form_.orderDisplayPromotionsEnabled, parent);
    connect(enable, &QAbstractButton::toggled, this, [this](bool on) {
        if (sp::setPromotionsEnabled(form_, on)) promotionsChanged();
    });
    column->addWidget(settingsSwitchRow(
        enable, QStringLiteral("Enable Promotional Slideshow"),
        QStringLiteral("Local images and videos play on the customer-facing Order Display."), parent));

    // The layout: a drop-down on a phone, cards elsewhere.
    if (phone_) {
        QList<QPair<QString, QString>> choices;
        for (const sp::LayoutOption& o : sp::layoutOptions()) choices.append({o.value, o.title});
        auto* combo =
            choiceCombo(QStringLiteral("settingsDisplayLayoutCombo"), choices, form_.orderDisplayLayoutMode, parent);
        connect(combo, &QComboBox::activated, this, [this, combo] {
            if (sp::chooseLayout(form_, combo->currentData().toString())) promotionsChanged();
        });
        column->addWidget(new FormRow(QStringLiteral("Display Layout"), combo, parent,
                                      FormRowLabel{TextStyle::bodySmall, TextTone::onSurface, false}));
    } else {
        column->addWidget(line(QStringLiteral("Display Layout"), QStringLiteral("settingsDisplayLayoutHeading"), parent,
                               TextStyle::bodyMedium, 700, TextTone::onSurface));
        auto* grid = new QWidget(parent);
        auto* cells = new QGridLayout(grid);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(10);
        // The column count is taken from the screen width at fill time: 1100 or wider gives two
        // columns, 1099 gives one. A later resize does not move the cards until the section is
        // filled again.
        const int columns = width() >= 1100 ? 2 : 1;
        int i = 0;
        for (const sp::LayoutOption& o : sp::layoutOptions()) {
            const bool selected = o.value == form_.orderDisplayLayoutMode;
            auto* card = new QPushButton(grid);
            card->setObjectName(QStringLiteral("settingsLayoutCard_") + o.value);
            card->setAccessibleName(o.title);
            card->setCheckable(true);
            card->setChecked(selected);
            card->setCursor(Qt::PointingHandCursor);
            card->setFixedHeight(96);
            setSurface(card, selected ? Surface::marked(StatusTone::primary) : Surface::card);
            auto* r = new QHBoxLayout(card);
            r->setContentsMargins(12, 10, 12, 10);
            r->setSpacing(10);
            auto* badge = new IconTile(o.icon, 44, 12, 22, card);
            badge->setTone(StatusTone::primary, 0.12);
            // The badge, the texts and the check mark lie on top of the button. Letting mouse
            // events pass through them makes the whole card clickable; without this a click on the
            // title might not reach the button.
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            auto* title = new ElidedLabel(o.title, 1, card);
            setTextStyle(title, TextStyle::bodyMedium, 700);
            auto* description = new ElidedLabel(o.description, 2, card);
            setTextStyle(description, TextStyle::bodySmall, 400, TextTone::muted);
            title->setAttribute(Qt::WA_TransparentForMouseEvents);
            description->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(title);
            texts->addWidget(description);
            r->addWidget(badge);
            r->addLayout(texts, 1);
            // The selected card gets both a marked surface and a check mark. Both are fixed when
            // the card is built, so a new selection shows only through the rebuild that
            // promotionsChanged asks for.
            if (selected) {
                auto* check = new IconLabel("check-circle", 20, card);
                setTextTone(check, TextTone::primary);
                check->setAttribute(Qt::WA_TransparentForMouseEvents);
                r->addWidget(check);
            }
            // The handler outlives the loop, so it takes its own copy of the value and not the
            // loop's reference.
            const QString value = o.value;
            connect(card, &QPushButton::clicked, this, [this, value] {
                if (sp::chooseLayout(form_, value)) promotionsChanged();
            });
            // Cells fill row by row. With two columns, index 3 goes to row 1, column 1; with one
            // column it goes to row 3, column 0.
            cells->addWidget(card, i / columns, i % columns);
            ++i;
        }
        column->addWidget(grid);
    }

    // Title and text depend on the chosen layout, so they are read again at each fill and follow a
    // layout change through the rebuild.
    const sp::Guide guide = sp::layoutGuide(form_.orderDisplayLayoutMode);
    auto* guideBox = infoBox(QStringLiteral("settingsLayoutGuide"), parent);
    auto* guideRow = new QHBoxLayout(guideBox);
    guideRow->setContentsMargins(12, 10, 12, 10);
    guideRow->setSpacing(10);
    guideRow->addWidget(new IconLabel("information-outline", 18, guideBox), 0, Qt::AlignTop);
    auto* guideTexts = new QVBoxLayout();
    guideTexts->addWidget(line(guide.title, QStringLiteral("settingsLayoutGuideTitle"), guideBox, TextStyle::bodyMedium,
                               700, TextTone::onSurface));
    guideTexts->addWidget(line(guide.text, QStringLiteral("settingsLayoutGuideText"), guideBox));
    guideRow->addLayout(guideTexts, 1);
    column->addWidget(guideBox);

    QList<QPair<QString, QString>> fits;
    for (const sp::FitOption& o : sp::fitOptions()) fits.append({o.value, o.title});
    auto* fit = choiceCombo(QStringLiteral("settingsMediaFitCombo"), fits, form_.orderDisplayMediaFitMode, parent);
    // Some layouts leave no choice of fit. The combo then stays visible with the stored value but
    // cannot be used.
    fit->setEnabled(sp::fitModeEnabled(form_.orderDisplayLayoutMode));
    connect(fit, &QComboBox::activated, this, [this, fit] {
        if (sp::chooseFitMode(form_, fit->currentData().toString())) promotionsChanged();
    });
    column->addWidget(new FormRow(QStringLiteral("Media Fit Mode"), fit, parent,
                                  FormRowLabel{TextStyle::bodySmall, TextTone::onSurface, false}));

    AppTextFieldOptions fallback;
    fallback.name = QStringLiteral("settingsFallbackMessageField");
    fallback.hint = QStringLiteral("Shown when no media is available");
    auto* message = new AppTextField(QStringLiteral("Fallback Message"), fallback, parent);
    message->setText(form_.orderDisplayFallbackMessage);
    // Typing only updates the form. It does not call promotionsChanged, as that would rebuild the
    // section under the cursor and save the settings for each key pressed.
    connect(message, &AppTextField::textChanged, this,
            [this](const QString& text) { form_.orderDisplayFallbackMessage = text; });
    column->addWidget(message);

    const QString guideText = QStringLiteral(
        "Images: JPG, PNG, WEBP. Recommended landscape: 1920x1080 (16:9), minimum 1280x720. Portrait: "
        "1080x1920 (9:16), minimum 720x1280.\n\nVideos: MP4. Keep short and compressed; below 50MB if "
        "possible. Images below 5MB are best for smooth display.\n\nDesign tip: keep text large, high "
        "contrast, and away from the bottom ticker in fullscreen mode.");
    if (phone_) {
        column->addWidget(
            new SettingsInfoTile("information-outline", QStringLiteral("Media Upload Guide"), guideText, parent));
    } else {
        auto* upload = infoBox(QStringLiteral("settingsMediaUploadGuide"), parent);
        auto* v = new QVBoxLayout(upload);
        v->setContentsMargins(12, 10, 12, 10);
        v->addWidget(line(QStringLiteral("Media Upload Guide"), QStringLiteral("settingsMediaUploadGuideTitle"), upload,
                          TextStyle::bodyMedium, 700, TextTone::onSurface));
        v->addWidget(line(guideText, QStringLiteral("settingsMediaUploadGuideText"), upload));
        column->addWidget(upload);
    }

    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    auto* images = settingsActionChip(
        QStringLiteral("settingsAddImagesButton"), "image", QStringLiteral("Add Images"),
        [this] { pickPromotionMedia(QStringLiteral("image")); }, parent);
    auto* videos = settingsActionChip(
        QStringLiteral("settingsAddVideosButton"), "video", QStringLiteral("Add Videos"),
        [this] { pickPromotionMedia(QStringLiteral("video")); }, parent);
    // Only one copy may run at a time. These buttons are disabled when the section is filled
    // during a copy, and pickPromotionMedia checks the same flag again for itself.
    images->setEnabled(!copyingMedia_);
    videos->setEnabled(!copyingMedia_);
    chips->addWidget(images);
    chips->addWidget(videos);
    chips->addStretch(1);
    column->addLayout(chips);
    // The line exists only during a copy. Its percentage is cut and not rounded, so 0.999 shows as
    // 99%. Later steps change this label in place by its name, and mediaProgress_ keeps the value
    // for a section that is filled again halfway through.
    if (copyingMedia_)
        column->addWidget(line(QStringLiteral("Copying media... %1%").arg(int(mediaProgress_ * 100)),
                               QStringLiteral("settingsMediaProgress"), parent, TextStyle::bodySmall, 600,
                               TextTone::primary));

    auto* summary = infoBox(QStringLiteral("settingsMediaSummary"), parent);
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(12, 10, 12, 10);
    summaryRow->addWidget(line(sp::summaryText(form_.orderDisplayMedia), QStringLiteral("settingsMediaSummaryText"),
                               summary, TextStyle::bodySmall, 500, TextTone::onSurface));
    column->addWidget(summary);

    // The tiles are made from a sorted copy, and its size is handed to each tile so that the last
    // one can tell it has nowhere further down to go.
    const sp::Media media = sp::normalizedSort(form_.orderDisplayMedia);
    auto* tiles = new QVBoxLayout();
    tiles->setSpacing(8);
    for (const OrderDisplayMediaItem& item : media) tiles->addWidget(mediaTile(item, int(media.size()), parent));
    column->addLayout(tiles);
}

// Builds one row with thumbnail, texts, switch and buttons. The switch, move and remove handlers
// keep the item's id and not its position, so they act on the right entry of
// form_.orderDisplayMedia whatever its order is at the time of the click.
QWidget* SettingsScreen::mediaTile(const OrderDisplayMediaItem& item, int count, QWidget* parent) {
    auto* tile = infoBox(QStringLiteral("settingsMediaTile_") + item.id, parent);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto* thumb = new QLabel(tile);
    thumb->setObjectName(QStringLiteral("settingsMediaThumb"));
    thumb->setFixedSize(76, 54);
    thumb->setAlignment(Qt::AlignCenter);
    setSurface(thumb, Surface::tinted(StatusTone::primary));
    // Videos get a play symbol; no frame is read from the file.
    if (item.mediaType == QLatin1String("video")) {
        setGlyphPixmap(thumb, "play-circle", 30, TextTone::primary);
    } else {
        // Decoding an image is slow and the section is rebuilt for each change, so thumbnails are
        // kept by file path. A file that cannot be read is kept as a null pixmap, so it is not
        // tried again at each rebuild and shows the broken image symbol.
        auto cached = thumbnails_.find(item.filePath);
        if (cached == thumbnails_.end()) {
            QImageReader reader(item.filePath);
            const QSize size = reader.size();
            // Scaling while reading avoids holding the full picture in memory. The size is chosen
            // to cover 76x54: 1920x1080 becomes 96x54 and 1080x1920 becomes 76x135. If the format
            // does not report a size, the image is read unscaled.
            if (size.isValid()) reader.setScaledSize(size.scaled(QSize(76, 54), Qt::KeepAspectRatioByExpanding));
            const QImage image = reader.read();
            cached = thumbnails_.insert(item.filePath, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
        }
        if (cached->isNull())
            setGlyphPixmap(thumb, "image-broken", 26, TextTone::muted);
        else
            thumb->setPixmap(
                cached->copy(QRect(QPoint((cached->width() - 76) / 2, (cached->height() - 54) / 2), QSize(76, 54))));
    }
    row->addWidget(thumb);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // An item without a title is shown under its file name. The item itself stays untitled, and
    // the edit dialog opens with an empty title field.
    auto* title = new ElidedLabel(item.title.isEmpty() ? sp::fileName(item.filePath) : item.title, 1, tile);
    title->setObjectName(QStringLiteral("settingsMediaTitle"));
    setTextStyle(title, TextStyle::bodyMedium, 700);
    auto* detail = new ElidedLabel(sp::tileLine(item), 1, tile);
    detail->setObjectName(QStringLiteral("settingsMediaLine"));
    setTextStyle(detail, TextStyle::bodySmall, 400, TextTone::muted);
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    auto* active = formSwitch(QStringLiteral("settingsMediaActive"), item.isActive, tile);
    active->setAccessibleName(QStringLiteral("Active"));
    const QString id = item.id;
    connect(active, &QAbstractButton::toggled, this, [this, id](bool on) {
        if (sp::setActive(form_.orderDisplayMedia, id, on)) promotionsChanged();
    });
    row->addWidget(active);
    // The helper captures local variables by reference, which is fine because it is only called
    // while this method runs. The action it receives is moved into the connection and lives on, so
    // actions must capture by value, as the ones below do.
    const auto iconButton = [&](const char* name, const char* glyph, const QString& tip, bool enabled,
                                std::function<void()> act) {
        auto* b = new AppButton(AppButton::Role::icon, QString::fromLatin1(name), tip, glyph, tile);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, std::move(act));
        row->addWidget(b);
    };
    // Up and down are enabled from the item's sortOrder and the count, so these values must be in
    // normal order when the tile is built; promotionsChanged sorts the list again after each
    // change for that reason.
    iconButton("settingsMediaUp", "arrow-up", QStringLiteral("Move Up"), sp::mayMoveUp(item.sortOrder), [this, id] {
        if (sp::move(form_.orderDisplayMedia, id, -1)) promotionsChanged();
    });
    iconButton("settingsMediaDown", "arrow-down", QStringLiteral("Move Down"), sp::mayMoveDown(item.sortOrder, count),
               [this, id] {
                   if (sp::move(form_.orderDisplayMedia, id, 1)) promotionsChanged();
               });
    // The dialog gets a copy of the whole item as it was when the tile was built, unlike the other
    // actions, which look the entry up by id.
    iconButton("settingsMediaEdit", "pencil", QStringLiteral("Edit"), true, [this, item] { editPromotionMedia(item); });
    iconButton("settingsMediaRemove", "delete", QStringLiteral("Remove"), true, [this, id] {
        if (sp::remove(form_.orderDisplayMedia, id)) promotionsChanged();
    });
    return tile;
}

// Takes files from picker to form in steps: pick, plan, copy on a worker, then add the copies to
// the media list. mediaAdded is emitted once a non-empty pick has been dealt with, whether files
// were added, all were refused or the copy failed. A cancelled picker or a copy already in
// progress returns without it.
void SettingsScreen::pickPromotionMedia(const QString& mediaType) {
    if (copyingMedia_ || !deps_.pickMedia) return;
    const QStringList picked = deps_.pickMedia(mediaType);
    if (picked.isEmpty()) return;
    // One moment serves both the plan and the new list entries. The dependency counts milliseconds
    // while the timestamp needs microseconds, hence the factor: 5,000 ms become 5,000,000
    // microseconds. Without that dependency the system clock is used.
    const LocalTimestamp pickedAt =
        deps_.nowMsecs ? LocalTimestamp::fromMicrosSinceEpoch(deps_.nowMsecs() * 1000) : Clock::system().now();
    const OrderDisplayMediaStore store(deps_.mediaFolder);
    // The plan is shared because this method returns while the copy is still running; the worker
    // and finish both hold it until they are done.
    auto plan =
        std::make_shared<OrderDisplayMediaStore::Plan>(store.plan(picked, mediaType, pickedAt.microsSinceEpoch()));
    // Refused files do not stop the others. Their reasons are joined into one message, and the
    // files that remain in the plan are still copied.
    if (!plan->refusals.isEmpty()) AppMessenger::showMessage(plan->refusals.join(QLatin1Char(' ')), true);
    if (plan->paths.isEmpty()) {
        emit mediaAdded();
        return;
    }
    // The flag and the progress are set before the rebuild, because the rebuild reads them to
    // disable the buttons and to create the progress line that later updates look for.
    copyingMedia_ = true;
    mediaProgress_ = 0.0;
    rebuildAll(promotionParts_);
    QPointer<QObject> alive(this);
    auto lastShown = std::make_shared<std::atomic_int>(0);
    // Common end for success and failure. The flag is cleared first so that the following rebuild
    // enables the buttons again. On success the copies join the list and promotionsChanged
    // rebuilds and saves; on failure the form is left as it was and only the section is redrawn.
    const auto finish = [this, plan, pickedAt](bool ok) {
        copyingMedia_ = false;
        if (ok) {
            QList<sp::Added> added;
            for (const QString& path : plan->paths) added.append({path, plan->mediaType});
            form_.orderDisplayMedia = sp::appendAdded(form_.orderDisplayMedia, added, pickedAt);
            promotionsChanged();
        } else {
            rebuildAll(promotionParts_);
        }
        emit mediaAdded();
    };
    runOnWorker(
        this, QStringLiteral("copying order display media"),
        [plan, alive, lastShown, this] {
            OrderDisplayMediaStore::copy(*plan, [alive, lastShown, this](double fraction) {
                // One update per whole percent reaches the screen.
                const int percent = int(fraction * 100);
                // exchange stores the new percentage and returns the previous one. Steps of 0.421
                // and 0.428 both give 42, so the second is dropped. The start value is 0, so a
                // first report below one percent is dropped too; the label already says 0%.
                if (percent == lastShown->exchange(percent)) return;
                // The progress callback runs within the worker's job, and widgets may only be
                // touched on the GUI thread, so the update is posted there and tied to the screen
                // still being alive.
                postWhileAlive(alive, [this, fraction] {
                    mediaProgress_ = fraction;
                    for (QLabel* l : findChildren<QLabel*>(QStringLiteral("settingsMediaProgress")))
                        l->setText(QStringLiteral("Copying media... %1%").arg(int(fraction * 100)));
                });
            });
            return true;
        },
        [finish](bool) { finish(true); },
        [finish](const QString& error) {
            AppMessenger::showMessage(sp::kSaveFailed + error, true);
            finish(false);
        });
}

// Edits a copy of the item in a dialog. Nothing in the form changes until Save is pressed and
// applyEdit accepts the input; closing the dialog in another way drops the edits.
void SettingsScreen::editPromotionMedia(const OrderDisplayMediaItem& item) {
    SettingsDialogFrame f =
        settingsDialogFrame(QStringLiteral("Edit Media"), QStringLiteral("settingsEditMedia"), QStringLiteral("Save"));
    AppTextFieldOptions titleOptions;
    titleOptions.name = QStringLiteral("settingsEditMediaTitleField");
    auto* title = new AppTextField(QStringLiteral("Title"), titleOptions, f.content);
    title->setText(item.title);
    AppTextFieldOptions durationOptions;
    durationOptions.name = QStringLiteral("settingsEditMediaDurationField");
    durationOptions.keyboard = KeyboardType::number;
    auto* duration = new AppTextField(QStringLiteral("Display Duration (seconds)"), durationOptions, f.content);
    duration->setText(QString::number(item.durationSeconds));
    f.body->addWidget(title);
    f.body->addWidget(duration);
    // Stays null for anything but a video. The confirm handler tests it and passes an empty
    // behavior for such items.
    GlyphComboBox* behavior = nullptr;
    if (item.mediaType == QLatin1String("video")) {
        QList<QPair<QString, QString>> choices;
        for (const sp::BehaviorOption& o : sp::behaviorOptions()) choices.append({o.value, o.title});
        behavior = choiceCombo(QStringLiteral("settingsEditMediaBehavior"), choices, item.videoBehavior, f.content);
        f.body->addWidget(new FormRow(QStringLiteral("Video Behavior"), behavior, f.content,
                                      FormRowLabel{TextStyle::bodySmall, TextTone::onSurface, false}));
    }
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("settingsEditMediaDialog"), 420);
    QPointer<ModalPanel> open(panel);
    connect(f.confirm, &QPushButton::clicked, this, [this, open, item, title, duration, behavior] {
        // The title and duration fields belong to the dialog's content and are held as plain
        // pointers. Checking the panel first keeps a late click from reading fields that went away
        // with it.
        if (!open) return;
        const sp::Edit edit = sp::applyEdit(item, title->text(), duration->text(),
                                            behavior ? behavior->currentData().toString() : QString(),
                                            isoTimestamp(QDateTime::currentDateTime()));
        if (!edit.item) {
            // The error from applyEdit is shown by giving the field, for a moment, a validator
            // that returns this message for whatever text it holds. It is removed right after, so
            // the next input is not judged by an old error. The dialog stays open for a
            // correction.
            duration->setValidator([message = edit.error](const QString&) { return message; });
            duration->validate();
            duration->setValidator({});
            return;
        }
        // The dialog closes before the list changes. replace puts the edited item into the form's
        // list, and only a true result leads to a rebuild and a save.
        open->accept();
        if (sp::replace(form_.orderDisplayMedia, *edit.item)) promotionsChanged();
    });
}

// Common path for changes to the promotions once form_ has been altered. The order is made regular
// at once, so code that runs before the queued part already sees a sorted list; redrawing and
// saving follow from the event loop.
void SettingsScreen::promotionsChanged() {
    form_.orderDisplayMedia = sp::normalizedSort(form_.orderDisplayMedia);
    // The section is shown again and saved once the handler that changed it
    // has returned: each change makes one save of its own.
    QPointer<SettingsScreen> alive(this);
    QMetaObject::invokeMethod(
        this,
        [alive, this] {
            if (!alive) return;
            // The section is redrawn before the save, so the screen shows the new state even if
            // saving fails and a message appears.
            rebuildAll(promotionParts_);
            savePromotions();
        },
        Qt::QueuedConnection);
}

// Writes the promotions without the screen's general save. It needs settings that are already
// loaded, as the new record is based on them; without them it returns silently and the change
// stays in form_ only.
void SettingsScreen::savePromotions() {
    if (!deps_.settings || !deps_.settings->settings()) return;
    try {
        // The record starts from the stored settings and takes over the form's order display
        // section, so pending edits in other sections are not meant to be stored by this save.
        StoreSettings record =
            settings_form::snapshotRecord(*deps_.settings->settings(), form_, settings_form::Section::orderDisplay);
        // Promotions play only while the form's restaurant features and order
        // display are on, whatever is stored.
        if (!form_.enableRestaurantFeatures || !form_.enableOrderDisplay) record.orderDisplayPromotionsEnabled = false;
        deps_.settings->save(record);
        // Counted after save has returned, so a save that throws does not raise the number.
        ++promotionSaves_;
    } catch (const std::exception& e) {
        AppMessenger::showMessage(sp::kSaveFailed + errorText(e), true);
    }
}

// ---- active sessions -------------------------------------------------------------

QWidget* SettingsScreen::buildActiveSessionsSection(bool inDevices) {
    auto* box = new SettingsRebuildBox(
        inDevices ? QStringLiteral("settingsDevicesSessions") : QStringLiteral("settingsActiveSessions"),
        [this, inDevices](QVBoxLayout* column) { fillActiveSessions(column, inDevices); }, 10);
    sessionParts_.removeAll(nullptr);
    sessionParts_ << box;
    return box;
}

void SettingsScreen::fillActiveSessions(QVBoxLayout* column, bool inDevices) {
    QWidget* parent = column->parentWidget();
    // The devices category depends on the connection mode and the host switch alone. The display
    // category also needs an administrator and an enabled kitchen display; a missing isAdmin
    // dependency counts as not being an administrator.
    const bool shown = inDevices
                           ? ss::shownInDevicesCategory(form_.kdsConnectionMode, form_.kdsLocalHostEnabled)
                           : ss::shownInDisplayCategory(deps_.isAdmin && deps_.isAdmin(), form_.enableKitchenDisplay,
                                                        form_.kdsConnectionMode, form_.kdsLocalHostEnabled);
    if (!shown || !deps_.localNetwork) return;
    auto* body = new QWidget(parent);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // The sessions are fetched from the server at each fill and not kept, so rebuilding the box is
    // all it takes to bring the list up to date.
    const QList<ss::SessionRow> rows = ss::rowsOf(deps_.localNetwork->server().activeSessions());
    if (rows.isEmpty()) {
        v->addWidget(line(ss::kEmpty, QStringLiteral("settingsSessionsEmpty"), body, TextStyle::bodyMedium));
    } else {
        v->addWidget(line(ss::kNote, QStringLiteral("settingsSessionsNote"), body));
        // The time is read once before the loop, so that all rows are judged against the same
        // moment and two sessions last seen together cannot end up with different statuses.
        const QDateTime now =
            deps_.nowMsecs ? QDateTime::fromMSecsSinceEpoch(deps_.nowMsecs()) : QDateTime::currentDateTime();
        int i = 0;
        for (const ss::SessionRow& r : rows) {
            // The chip and the Force Logout button both use this one status, so they cannot
            // disagree within a tile.
            const QString status = ss::displayStatus(r, now);
            auto* tile = infoBox(QStringLiteral("settingsSessionTile%1").arg(i++), body);
            auto* tv = new QVBoxLayout(tile);
            tv->setContentsMargins(12, 10, 12, 10);
            tv->setSpacing(4);
            auto* head = new QHBoxLayout();
            head->addWidget(line(ss::tileUserName(r.username), QStringLiteral("settingsSessionUser"), tile,
                                 TextStyle::bodyMedium, 700, TextTone::onSurface),
                            1);
            const ss::Chip chip = ss::statusChip(status);
            QLabel* chipLabel = statusPill(QStringLiteral("\u25CF ") + chip.label, chip.tone, tile);
            chipLabel->setObjectName(QStringLiteral("settingsSessionStatus"));
            head->addWidget(chipLabel);
            tv->addLayout(head);
            tv->addWidget(line(ss::roleLine(r), QStringLiteral("settingsSessionRole"), tile));
            if (!r.deviceId.isEmpty()) {
                auto* device = new ElidedLabel(QStringLiteral("Device ID: ") + r.deviceId, 1, tile);
                device->setObjectName(QStringLiteral("settingsSessionDevice"));
                setTextStyle(device, TextStyle::bodySmall, 400, TextTone::muted);
                tv->addWidget(device);
            }
            QString times = QStringLiteral("Login: ") + ss::formatSessionDate(r.loginAt) +
                            QStringLiteral("    Last active: ") + ss::formatSessionDate(r.lastSeenAt);
            // The logout time is added only for sessions that have one; login and last activity
            // are always part of the line.
            if (!r.logoutAt.isEmpty()) times += QStringLiteral("    Logout: ") + ss::formatSessionDate(r.logoutAt);
            tv->addWidget(line(times, QStringLiteral("settingsSessionTimes"), tile));
            auto* actions = new QHBoxLayout();
            actions->addStretch(1);
            auto* force = new AppButton(AppButton::Role::outlined, QStringLiteral("settingsForceLogoutButton"),
                                        QStringLiteral("Force Logout"), "logout", tile);
            force->setEnabled(ss::mayForceLogout(status));
            // The rows live only as long as this method, so the click handler gets copies of the
            // three texts.
            const QString deviceId = r.deviceId, deviceName = r.deviceName, username = r.username;
            connect(force, &QPushButton::clicked, this,
                    [this, deviceId, deviceName, username] { confirmForceLogout(deviceId, deviceName, username); });
            actions->addWidget(force);
            tv->addLayout(actions);
            v->addWidget(tile);
        }
    }
    auto* refresh = new AppButton(AppButton::Role::text, QStringLiteral("settingsSessionsRefresh"),
                                  QStringLiteral("Refresh"), "refresh");
    // Rebuilding fetches the sessions again and also takes the time anew, so statuses that depend
    // on elapsed time move on even if the server's list is the same.
    connect(refresh, &QPushButton::clicked, this, [this] { rebuildAll(sessionParts_); });
    // The card is added for an empty list too, so that Refresh stays available while waiting for a
    // first sign-in.
    column->addWidget(sectionCard("monitor", QStringLiteral("Active Sessions / Online Devices"), body, refresh));
}

// Asks before ending a session. The device name serves only the question; the session itself is
// addressed by device id and user name.
void SettingsScreen::confirmForceLogout(const QString& deviceId, const QString& deviceName, const QString& username) {
    SettingsDialogFrame f = settingsDialogFrame(QStringLiteral("Force logout session?"),
                                                QStringLiteral("settingsForceLogout"), QStringLiteral("Force Logout"));
    auto* text = line(ss::confirmText(username, deviceName), QStringLiteral("settingsForceLogoutText"), f.content,
                      TextStyle::bodyMedium, 400, TextTone::onSurface);
    f.body->addWidget(text);
    ModalPanel* panel = openSettingsDialog(this, f, QStringLiteral("settingsForceLogoutDialog"), 440);
    QPointer<ModalPanel> open(panel);
    // The dialog closes first, whatever the server answers, and the result is reported as a
    // message afterwards.
    connect(f.confirm, &QPushButton::clicked, this, [this, open, deviceId, username] {
        if (open) open->accept();
        if (!deps_.localNetwork) return;
        // The role is read when the user confirms, not when the dialog opens, and is empty if no
        // role dependency is set. The server gets it along with the request and can answer with
        // refused, so the decision does not rest on the button being visible.
        const QString role = deps_.role ? deps_.role() : QString();
        switch (deps_.localNetwork->server().forceLogoutSessionAs(role, deviceId, username)) {
        case LocalHostServer::ForceLogout::changed: AppMessenger::showMessage(ss::clearedMessage(username)); break;
        case LocalHostServer::ForceLogout::unchanged: AppMessenger::showMessage(ss::kNothingCleared, true); break;
        case LocalHostServer::ForceLogout::refused:
            AppMessenger::showMessage(QStringLiteral("Only an owner or administrator can force a logout."), true);
            break;
        }
        // The list is fetched again after each of the three answers. After "unchanged" in
        // particular, the tile that was clicked may show a session that has ended in the meantime.
        rebuildAll(sessionParts_);
    });
}

}  // namespace qpos
