/*
 * Builds the form for texting a customer about one laundry order and the sheet that edits the SMS
 * settings. In the dialog, each change of template or custom text goes through refresh(), which
 * derives the preview and the button state from the members, and send() passes that same message
 * on. In the sheet, switches and choices go straight into a working form, while the shop name and
 * footer are read from their fields only on test or save. Both use a flag to block a second send
 * and a QPointer to notice their own destruction during one.
 */
#include "presentation/screens/laundry/laundry_sms_sheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_order_parts.h"
#include "utils/app_error.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"

namespace qpos {

// ---- the SMS dialog ------------------------------------------------------------------

LaundrySmsDialog::LaundrySmsDialog(LaundryViewModel& laundry, LaundrySmsService& sender, const LaundryOrder& order,
                                   const QString& messageType, QWidget* parent)
    : QWidget(parent),
      laundry_(laundry),
      sender_(sender),
      order_(order),
      settings_(laundry.smsSettings()),
      type_(messageType.isEmpty() ? QStringLiteral("ready") : messageType) {
    // The order and the settings were copied in the initializer list, so later changes in the view
    // model do not alter an open dialog. An empty message type has become "ready" by now.
    setObjectName(QStringLiteral("laundrySmsDialog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 0, 4, 4);
    v->setSpacing(10);
    v->addWidget(laundry_ui::title(QStringLiteral("Send Laundry SMS"), this));
    auto* who = new QLabel(order_.customerName + QStringLiteral(" • ") + order_.orderNumber, this);
    who->setObjectName(QStringLiteral("laundrySmsWho"));
    setTextStyle(who, TextStyle::bodyMedium, 600, TextTone::muted);
    v->addWidget(who);

    AppTextFieldOptions p;
    p.name = QStringLiteral("laundrySmsPhoneField");
    p.keyboard = KeyboardType::phone;
    phone_ = new AppTextField(QStringLiteral("Phone Number"), p, this);
    // A contact number that cannot be normalized leaves the field empty instead of showing the raw
    // text.
    phone_->setText(laundry_rules::normalizePhPhone(order_.contactNumber).value_or(QString()));
    v->addWidget(phone_);
    template_ = laundry_ui::addChoice(v, QStringLiteral("Template"), QStringLiteral("laundrySmsTemplate"),
                                      laundry_rules::smsTemplateChoices(), this);
    AppTextFieldOptions c;
    c.name = QStringLiteral("laundrySmsCustomField");
    c.keyboard = KeyboardType::multiline;
    c.maxLines = 4;
    custom_ = new AppTextField(QStringLiteral("Custom Message"), c, this);
    v->addWidget(custom_);
    auto* previewLabel = new QLabel(QStringLiteral("Message Preview"), this);
    setTextStyle(previewLabel, TextStyle::bodySmall, 600, TextTone::muted);
    v->addWidget(previewLabel);
    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName(QStringLiteral("laundrySmsPreview"));
    preview_->setReadOnly(true);
    // Room for five text lines plus 16 pixels for the frame and margins: a line spacing of 18
    // gives 5 * 18 + 16 = 106.
    preview_->setFixedHeight(5 * preview_->fontMetrics().lineSpacing() + 16);
    previewLabel->setBuddy(preview_);
    v->addWidget(preview_);
    // The label is empty here because refresh() sets it from the sending state and the chosen SIM.
    send_ = new AppButton(AppButton::Role::filled, QStringLiteral("laundrySmsSend"), QString(), "message-text", this);
    v->addWidget(send_);

    // The start template is selected before the signals are connected, so this does not run
    // chooseTemplate(). The refresh() at the end of the constructor does the first fill.
    laundry_ui::selectValue(template_, type_);
    connect(template_, &QComboBox::currentIndexChanged, this,
            [this] { chooseTemplate(template_->currentData().toString()); });
    connect(custom_, &AppTextField::textChanged, this, [this] { refresh(); });
    connect(send_, &QPushButton::clicked, this, [this] { send(); });
    refresh();
}

// Computed anew on each call, so the preview and the sent text come from the same source. The
// custom text is used exactly as typed; any other type is filled from the dialog's copies of the
// order and settings.
QString LaundrySmsDialog::message() const {
    return type_ == QLatin1String("custom") ? custom_->text() : laundry_rules::smsTemplate(type_, order_, settings_);
}

// Reached from the box and from callers, so the box is set as well to keep it in step with type_.
// An empty type means "ready", as in the constructor.
void LaundrySmsDialog::chooseTemplate(const QString& type) {
    type_ = type.isEmpty() ? QStringLiteral("ready") : type;
    laundry_ui::selectValue(template_, type_);
    refresh();
}

void LaundrySmsDialog::refresh() {
    custom_->setVisible(type_ == QLatin1String("custom"));
    const QString text = message();
    // Setting the text resets the cursor and scroll position of the preview, so it is skipped when
    // nothing changed.
    if (preview_->toPlainText() != text) preview_->setPlainText(text);
    send_->setLabel(sending_ ? QStringLiteral("Sending...") : QStringLiteral("Send via ") + settings_.selectedSim);
    send_->setEnabled(!sending_);
}

// Gives an empty string when a send is already running. The flag is set before the work starts, so
// a second click or call that arrives during the send stops at the first line.
QString LaundrySmsDialog::send() {
    if (sending_) return {};
    sending_ = true;
    refresh();
    // The dialog may be destroyed while the send runs. After it, members may be touched only if
    // this guard still points to the dialog.
    QPointer<LaundrySmsDialog> guard(this);
    QString shown;
    try {
        shown = sendLaundrySms(laundry_, sender_, settings_, order_, type_, phone_->text(), message());
    } catch (...) {
        // On failure the button is made usable again, if the dialog still exists, and the
        // exception goes on to the caller.
        if (guard) {
            sending_ = false;
            refresh();
        }
        throw;
    }
    // With the dialog gone, the text is still returned but no message is shown.
    if (!guard) return shown;
    AppMessenger::showMessage(shown);
    sending_ = false;
    refresh();
    return shown;
}

// ---- the settings sheet ----------------------------------------------------------------

LaundrySmsSettingsSheet::LaundrySmsSettingsSheet(LaundryViewModel& laundry, LaundrySmsService& sender, QWidget* parent)
    : QWidget(parent), laundry_(laundry), form_(laundry.smsSettings(), sender) {
    // The form already holds the stored settings as its working copy; the view model is written to
    // only in save().
    setObjectName(QStringLiteral("laundrySmsSettingsSheet"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 0, 4, 4);
    v->setSpacing(10);
    v->addWidget(laundry_ui::title(QStringLiteral("Laundry SMS Settings"), this));

    auto* enableRow = new QHBoxLayout;
    auto* enableLabel = new QLabel(QStringLiteral("Enable SMS Alerts"), this);
    setTextStyle(enableLabel, TextStyle::bodyLarge, 600);
    enable_ = new SwitchButton(this);
    enable_->setObjectName(QStringLiteral("laundrySmsEnable"));
    enable_->setAccessibleName(QStringLiteral("Enable SMS Alerts"));
    enableLabel->setBuddy(enable_);
    enableRow->addWidget(enableLabel, 1);
    enableRow->addWidget(enable_);
    v->addLayout(enableRow);

    // Adds a row with a fixed label and returns the empty value label at its right, which
    // refresh() fills.
    const auto statusLine = [&](const QString& label, const QString& name) {
        auto* row = new QHBoxLayout;
        auto* l = new QLabel(label, this);
        setTextStyle(l, TextStyle::bodyMedium, 600);
        auto* value = new QLabel(this);
        value->setObjectName(name);
        setTextStyle(value, TextStyle::bodyMedium, 500, TextTone::muted);
        row->addWidget(l, 1);
        row->addWidget(value);
        v->addLayout(row);
        return value;
    };
    permission_ = statusLine(QStringLiteral("SMS Permission"), QStringLiteral("laundrySmsPermission"));
    sim_ = statusLine(QStringLiteral("SIM"), QStringLiteral("laundrySmsSim"));

    QList<QPair<QString, QString>> sims;
    for (const SmsSimOption& o : form_.simOptions()) sims.append({o.id, o.label});
    simBox_ =
        laundry_ui::addChoice(v, QStringLiteral("SIM Selection"), QStringLiteral("laundrySmsSimSelection"), sims, this);
    auto* simNote = new QLabel(QStringLiteral("SIM selection depends on Android device support."), this);
    setTextStyle(simNote, TextStyle::bodySmall, 500, TextTone::muted);
    v->addWidget(simNote);

    // The check mark is set here, before any signal is connected, so the start values are not
    // written back to the form.
    const auto box = [&](const QString& label, const QString& name, bool on) {
        auto* b = new QCheckBox(label, this);
        b->setObjectName(name);
        b->setChecked(on);
        v->addWidget(b);
        return b;
    };
    const LaundrySmsSettings& w = form_.working();
    created_ = box(QStringLiteral("Order Created"), QStringLiteral("laundrySmsOrderCreated"), w.sendOrderCreated);
    ready_ = box(QStringLiteral("Ready for Pickup"), QStringLiteral("laundrySmsReady"), w.sendReady);
    payment_ =
        box(QStringLiteral("Payment Reminder"), QStringLiteral("laundrySmsPaymentReminder"), w.sendPaymentReminder);
    completed_ = box(QStringLiteral("Completed / Thank You"), QStringLiteral("laundrySmsCompleted"), w.sendCompleted);

    AppTextFieldOptions s;
    s.name = QStringLiteral("laundrySmsShopField");
    shop_ = new AppTextField(QStringLiteral("Shop Name"), s, this);
    shop_->setText(w.shopName);
    v->addWidget(shop_);
    AppTextFieldOptions f;
    f.name = QStringLiteral("laundrySmsFooterField");
    footer_ = new AppTextField(QStringLiteral("SMS Footer"), f, this);
    footer_->setText(w.footer);
    v->addWidget(footer_);
    AppTextFieldOptions t;
    t.name = QStringLiteral("laundrySmsTestPhoneField");
    t.keyboard = KeyboardType::phone;
    testPhone_ = new AppTextField(QStringLiteral("Test Phone"), t, this);
    v->addWidget(testPhone_);

    auto* actions = new QHBoxLayout;
    test_ = new AppButton(AppButton::Role::outlined, QStringLiteral("laundrySmsTest"), QStringLiteral("Test SMS"),
                          "message-text", this);
    save_ = new AppButton(AppButton::Role::filled, QStringLiteral("laundrySmsSave"), QStringLiteral("Save"),
                          "content-save", this);
    actions->addWidget(test_);
    actions->addStretch(1);
    actions->addWidget(save_);
    v->addLayout(actions);

    // Selected before the connection below for the same reason: the start value must not count as
    // a choice by the user.
    laundry_ui::selectValue(simBox_, w.selectedSim);
    connect(enable_, &QAbstractButton::toggled, this, [this](bool on) { toggleEnabled(on); });
    connect(simBox_, &QComboBox::currentIndexChanged, this, [this] {
        form_.selectSim(simBox_->currentData().toString());
        refresh();
    });
    connect(created_, &QCheckBox::toggled, this, [this](bool on) { form_.setSendOrderCreated(on); });
    connect(ready_, &QCheckBox::toggled, this, [this](bool on) { form_.setSendReady(on); });
    connect(payment_, &QCheckBox::toggled, this, [this](bool on) { form_.setSendPaymentReminder(on); });
    connect(completed_, &QCheckBox::toggled, this, [this](bool on) { form_.setSendCompleted(on); });
    connect(testPhone_, &AppTextField::textChanged, this, [this] { refresh(); });
    // The condition is tested again on the click and not left to the button state alone. The test
    // uses the shop name as it stands in the field, saved or not, and testing_ keeps the button
    // disabled until the result is in.
    connect(test_, &QPushButton::clicked, this, [this] {
        if (!form_.testEnabled(testPhone_->text(), testing_)) return;
        testing_ = true;
        refresh();
        QPointer<LaundrySmsSettingsSheet> guard(this);
        const QString result = form_.sendTest(shop_->text(), testPhone_->text());
        // The sheet may have been destroyed during the test, so neither the message nor the
        // members are touched then.
        if (!guard) return;
        AppMessenger::showMessage(result);
        testing_ = false;
        refresh();
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // Gives the enable switch, the permission line and the SIM line their first values, which were
    // not set above.
    refresh();
}

// The form may refuse the change and then returns the reason. The refresh() afterwards sets the
// switch from the form, so after a refusal it shows the form's value and not the position the user
// clicked.
void LaundrySmsSettingsSheet::toggleEnabled(bool on) {
    const auto refusal = form_.setEnabled(on);
    if (refusal) AppMessenger::showSnackBar(*refusal, SnackBarStyle::Normal, 4000);
    refresh();
}

void LaundrySmsSettingsSheet::refresh() {
    // setChecked() emits toggled when the state changes, which would call toggleEnabled() and come
    // back here. The former blocking state is restored, not simply cleared.
    const bool blocked = enable_->blockSignals(true);
    enable_->setChecked(form_.working().enabled);
    enable_->blockSignals(blocked);
    permission_->setText(form_.permissionText());
    sim_->setText(form_.simText());
    laundry_ui::selectValue(simBox_, form_.working().selectedSim);
    test_->setEnabled(form_.testEnabled(testPhone_->text(), testing_));
    test_->setLabel(testing_ ? QStringLiteral("Sending...") : QStringLiteral("Test SMS"));
}

// An AppError keeps the sheet open with all entries and shows its message as an error. The form
// merges the two text fields into the settings to be stored.
bool LaundrySmsSettingsSheet::save() {
    try {
        laundry_.saveSmsSettings(form_.toSave(shop_->text(), footer_->text()));
    } catch (const AppError& e) {
        AppMessenger::showMessage(e.message(), true);
        return false;
    }
    // The panel is optional: without one, or when it is already gone, the settings are stored and
    // true is returned all the same.
    if (panel_) panel_->accept();
    return true;
}

}  // namespace qpos
