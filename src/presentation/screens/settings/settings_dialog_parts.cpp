/*
 * Builds the widgets that the settings dialogs and panels share. A dialog takes two steps:
 * settingsDialogFrame lays out the content with an empty body for the caller to fill, then
 * openSettingsDialog puts that content in a ModalPanel and opens it. Neither step connects the
 * confirming button, so a caller has to wire it and close the panel itself. askSettingsSecret runs
 * both steps and reduces the outcome to a single callback. The switch row and the collapsible
 * group are separate from dialogs and take over a widget that the caller has made.
 */
#include "presentation/screens/settings/settings_dialog_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

SettingsDialogFrame settingsDialogFrame(const QString& title, const QString& prefix, const QString& confirmText,
                                        const char* confirmIcon) {
    SettingsDialogFrame f;
    // The content starts without a parent, so a caller that never passes the frame on to
    // openSettingsDialog has to delete it.
    f.content = new QWidget();
    auto* column = new QVBoxLayout(f.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = themedLabel(title, TextStyle::titleLarge, 800, false, f.content);
    heading->setObjectName(prefix + QStringLiteral("Title"));
    column->addWidget(heading);
    f.body = new QVBoxLayout();
    f.body->setSpacing(10);
    // The body has the only stretch in the column, so spare height goes to it and the buttons stay
    // at the bottom.
    column->addLayout(f.body, 1);
    f.buttons = new QHBoxLayout();
    f.buttons->setSpacing(8);
    // This stretch pushes the buttons to the right; a widget inserted at index 0 of the row would
    // stand at the left edge.
    f.buttons->addStretch(1);
    f.cancel = new AppButton(AppButton::Role::text, prefix + QStringLiteral("Cancel"), QStringLiteral("Cancel"),
                             nullptr, f.content);
    f.confirm =
        new AppButton(AppButton::Role::filled, prefix + QStringLiteral("Confirm"), confirmText, confirmIcon, f.content);
    f.buttons->addWidget(f.cancel);
    f.buttons->addWidget(f.confirm);
    column->addLayout(f.buttons);
    return f;
}

ModalPanel* openSettingsDialog(QWidget* host, const SettingsDialogFrame& frame, const QString& name, int width) {
    auto* panel = new ModalPanel(host, frame.content, ModalPanel::Placement::centredDialog);
    panel->setObjectName(name);
    panel->setContentWidth(width);
    // With the panel as context, the connection ends when the panel is destroyed.
    QObject::connect(frame.cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    panel->open();
    return panel;
}

QWidget* settingsSwitchRow(SwitchButton* sw, const QString& title, const QString& line, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(10);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    texts->addWidget(themedLabel(title, TextStyle::bodyMedium, 600, false, row));
    // An empty line gets no label, so no blank space is left under the title.
    if (!line.isEmpty()) texts->addWidget(themedLabel(line, TextStyle::bodySmall, 400, true, row));
    h->addLayout(texts, 1);
    // The caller makes the switch, but from here it belongs to the row and is deleted with it. The
    // title is a separate label, so the switch needs it as its accessible name too.
    sw->setParent(row);
    sw->setAccessibleName(title);
    h->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

SettingsCollapsibleGroup::SettingsCollapsibleGroup(const QString& name, const QString& title, const QString& subtitle,
                                                   QWidget* body, QWidget* parent)
    : QWidget(parent), body_(body) {
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The texts wrap at any width; the arrow is the button that opens and
    // closes the group (a click on the texts does the same).
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* heading = themedLabel(title, TextStyle::bodyLarge, 700, false, this);
    subtitle_ = themedLabel(subtitle, TextStyle::bodySmall, 400, true, this);
    subtitle_->setObjectName(name + QStringLiteral("Subtitle"));
    texts->addWidget(heading);
    texts->addWidget(subtitle_);
    header_ = new AppButton(AppButton::Role::icon, name + QStringLiteral("Header"), title, "chevron-down", this);
    header_->setCheckable(true);
    header_->setAccessibleName(title);
    row->addLayout(texts, 1);
    row->addWidget(header_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    for (QLabel* label : {heading, subtitle_}) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }
    body_->setParent(this);
    // The header starts unchecked and sends no signal for that, so the closed state has to be set
    // by hand here.
    body_->hide();
    column->addWidget(body_);
    // The arrow, a click on the texts and setExpanded all act through the checked state of
    // header_, so this is the one place where the body and the glyph follow it. toggled comes only
    // on a change: setExpanded(true) on an open group does nothing.
    connect(header_, &QPushButton::toggled, this, [this](bool on) {
        body_->setVisible(on);
        header_->setGlyph(on ? "chevron-up" : "chevron-down");
    });
}

// Only the two header labels are watched. A release of any mouse button over them flips the
// header, and the event still goes on to the label.
bool SettingsCollapsibleGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) header_->toggle();
    return QWidget::eventFilter(watched, event);
}

void SettingsCollapsibleGroup::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }
bool SettingsCollapsibleGroup::isExpanded() const { return header_->isChecked(); }
void SettingsCollapsibleGroup::setExpanded(bool expanded) { header_->setChecked(expanded); }

void askSettingsSecret(QWidget* host, const QString& prefix, const QString& title, const QString& label,
                       const QString& help, const QString& confirmText,
                       std::function<void(std::optional<QString>)> then) {
    SettingsDialogFrame f = settingsDialogFrame(title, prefix, confirmText);
    AppTextFieldOptions options;
    options.name = prefix + QStringLiteral("Field");
    options.obscureText = true;
    // The help goes under the field in full; as a placeholder it would be cut.
    auto* field = new AppTextField(label, options, f.content);
    f.body->addWidget(field);
    constexpr int kWidth = 400;
    if (!help.isEmpty()) {
        // Counted at its wrapped height for the dialog's width: the panel is
        // sized from its content and would otherwise cut the buttons below.
        QLabel* note = themedLabel(help, TextStyle::bodySmall, 400, true, f.content);
        // With kWidth at 400 the height is worked out for a text width of 352.
        note->setMinimumHeight(note->heightForWidth(kWidth - 48));
        f.body->addWidget(note);
    }
    ModalPanel* panel = openSettingsDialog(host, f, prefix + QStringLiteral("Dialog"), kWidth);
    // Called once: by the confirming button, Enter, or the panel closing otherwise.
    auto answered = std::make_shared<bool>(false);
    // Both the confirm handler and the finished handler hold a copy of this lambda, so the flag is
    // shared through a pointer; a plain bool would be separate in each copy. It is set before
    // `then` runs, so a callback that closes the panel cannot cause a second answer.
    auto answer = [answered, then](std::optional<QString> value) {
        if (*answered) return;
        *answered = true;
        if (then) then(std::move(value));
    };
    QPointer<AppTextField> text(field);
    auto confirm = [panel, text, answer] {
        const QString typed = text ? text->text().trimmed() : QString();
        // Answering comes before accept(), so the empty answer tied to finished finds the flag
        // already set; the other way round, a confirmed text could be reported as cancelled. An
        // empty field answers with an empty string, which differs from nullopt.
        answer(typed);
        panel->accept();
    };
    QObject::connect(f.confirm, &QPushButton::clicked, panel, confirm);
    if (field->lineEdit()) {
        QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, panel, confirm);
        field->lineEdit()->setFocus(Qt::PopupFocusReason);
    }
    QObject::connect(panel, &ModalPanel::finished, panel, [answer] { answer(std::nullopt); });
}

}  // namespace qpos
