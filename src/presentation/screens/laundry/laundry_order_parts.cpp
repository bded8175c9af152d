/*
 * Builds the styled labels, pills, rows, drop-downs and day picker that the order views are put
 * together from, so callers pass texts and tones instead of styling. The functions keep no state:
 * each hands back a widget that lives under the given parent, column or host. addChoice and
 * selectValue belong together, since the first stores the values the second searches for. pickDay
 * does not wait for an answer; it returns the panel and delivers the day through its callback.
 */
#include "presentation/screens/laundry/laundry_order_parts.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/app_button.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/status_pill.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos::laundry_ui {

// Blue and primary both come out as StatusTone::primary, so badges in those two tones look alike.
// With no default label, a compiler that warns about unhandled enumerators can point out a tone
// added later.
StatusTone statusTone(laundry_rules::Tone tone) {
    switch (tone) {
    case laundry_rules::Tone::green: return StatusTone::ready;
    case laundry_rules::Tone::orange: return StatusTone::warning;
    case laundry_rules::Tone::red: return StatusTone::error;
    case laundry_rules::Tone::blue: return StatusTone::primary;
    case laundry_rules::Tone::indigo: return StatusTone::info;
    case laundry_rules::Tone::primary: return StatusTone::primary;
    case laundry_rules::Tone::blueGrey: return StatusTone::neutral;
    case laundry_rules::Tone::teal: return StatusTone::success;
    case laundry_rules::Tone::deepPurple: return StatusTone::special;
    }
    return StatusTone::primary;
}

QLabel* badge(const QString& text, laundry_rules::Tone tone, QWidget* parent) {
    return statusPill(text, statusTone(tone), parent);
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextStyle::titleSmall, 800, TextTone::primary);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* addDetailLine(QVBoxLayout* column, const QString& label, const QString& value, const QString& name) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Both labels start without a parent and get one through the layouts, so the column has to sit
    // on a widget, now or later.
    auto* key = new QLabel(label);
    setTextStyle(key, TextStyle::bodyMedium, 700);
    key->setFixedWidth(110);
    // A label longer than the column ("Pick-up / Delivery") wraps instead of being cut.
    key->setWordWrap(true);
    key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* shown = new QLabel(value);
    setTextStyle(shown, TextStyle::bodyMedium, 500);
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!name.isEmpty()) shown->setObjectName(name);
    row->addWidget(key);
    row->addWidget(shown, 1);
    column->addLayout(row);
    return shown;
}

QComboBox* addChoice(QVBoxLayout* column, const QString& label, const QString& name,
                     const QList<QPair<QString, QString>>& entries, QWidget* parent) {
    auto* caption = new QLabel(label, parent);
    setTextStyle(caption, TextStyle::bodySmall, 600, TextTone::muted);
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(label);
    // The text is what the user sees; the value goes into the item's user data, where findData in
    // selectValue looks it up.
    for (const auto& [value, text] : entries) box->addItem(text, value);
    caption->setBuddy(box);
    column->addWidget(caption);
    column->addWidget(box);
    return box;
}

void selectValue(QComboBox* box, const QString& value) {
    // findData gives -1 for an unknown value, and the box then keeps its current entry.
    const int at = box->findData(value);
    if (at < 0 || at == box->currentIndex()) return;
    // blockSignals returns the earlier state, and putting that back instead of false keeps a block
    // that a caller had already set.
    const bool blocked = box->blockSignals(true);
    box->setCurrentIndex(at);
    box->blockSignals(blocked);
}

QWidget* warningText(const QString& text, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new IconLabel("alert", 18, w);
    icon->setTone(TextTone::error);
    auto* label = new QLabel(text, w);
    label->setWordWrap(true);
    setTextStyle(label, TextStyle::bodySmall, 700, TextTone::error);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return w;
}

QLabel* title(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextStyle::titleMedium, 800);
    return label;
}

ModalPanel* pickDay(QWidget* host, const QDate& start, const QDate& first, const QDate& last,
                    std::function<void(const QDate&)> picked) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("laundryDayPicker"));
    auto* v = new QVBoxLayout(content);
    auto* calendar = new QCalendarWidget(content);
    calendar->setObjectName(QStringLiteral("laundryDayPickerCalendar"));
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    // Brings the start into the range: with 10 to 20 March allowed, 5 March becomes 10 March, 25
    // March becomes 20 March and 15 March stays.
    calendar->setSelectedDate(start < first ? first : start > last ? last : start);
    v->addWidget(calendar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new AppButton(AppButton::Role::text, QStringLiteral("laundryDayPickerCancel"),
                                 QStringLiteral("Cancel"), nullptr, content);
    auto* ok = new AppButton(AppButton::Role::filled, QStringLiteral("laundryDayPickerOk"), QStringLiteral("OK"),
                             nullptr, content);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    auto* panel = ModalPanel::openCentred(host, content, QStringLiteral("laundryDayPickerPanel"), 360);
    QObject::connect(cancel, &QPushButton::clicked, panel, &ModalPanel::reject);
    QObject::connect(ok, &QPushButton::clicked, panel, [panel, calendar, picked] {
        // The day is read before the panel closes, so the result does not depend on the calendar
        // outliving accept. The callback runs last, and an empty one is skipped.
        const QDate day = calendar->selectedDate();
        panel->accept();
        if (picked) picked(day);
    });
    // A double-click or Enter on a day goes through the OK button's click, so both ways of
    // choosing share the handler above.
    QObject::connect(calendar, &QCalendarWidget::activated, ok, &QPushButton::click);
    return panel;
}

}  // namespace qpos::laundry_ui
