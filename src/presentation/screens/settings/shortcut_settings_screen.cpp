/*
 * Lets the user choose an action for each function key and switch the keys on or off as a whole.
 * The constructor builds the page with its list hidden behind a progress ring; a zero timer then
 * runs finishLoading, which reads the stored map and reveals the list. The working copy is
 * assignments_: the combo boxes write their changes into it, showAssignments brings them in line
 * with it, and save hands it to the service. The master switch goes its own way through the
 * settings view model. The number of columns follows the width of the scroll area.
 */
#include "presentation/screens/settings/shortcut_settings_screen.h"

#include "utils/shown_text.h"
#include "widgets/glyph_combo_box.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/icons.h"
#include "widgets/page_scaffold.h"
#include "widgets/state_views.h"
#include "widgets/surface.h"
#include "widgets/switch_button.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kListPadding = 16;
constexpr int kRowGap = 10;
constexpr int kButtonGap = 18;

// An icon of the icon font in the button's text colours.
QIcon glyphIcon(const char* name, const QColor& normal, const QColor& disabled) {
    // Each mode gets its own pixmap, as Qt would otherwise derive the disabled look from the
    // normal one. The colours are fixed in the pixmaps, so a change of theme needs new icons.
    QIcon icon;
    icon.addPixmap(glyphPixmap(name, 20, normal), QIcon::Normal);
    icon.addPixmap(glyphPixmap(name, 20, disabled), QIcon::Disabled);
    return icon;
}

}  // namespace

ShortcutSettingsScreen::ShortcutSettingsScreen(PreferenceStore* store, SettingsViewModel* settings, QWidget* parent)
    : QWidget(parent),
      service_(store),
      settings_(settings),
      assignments_(ShortcutService::defaultAssignments()) {
    setObjectName(QStringLiteral("shortcutSettingsScreen"));
    onThemeChanged(this, [this] { applyIcons(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(QStringLiteral("Shortcut Settings"), true, this);
    outer->addWidget(page_);

    defaultButton_ = new QPushButton(QStringLiteral("Default"), page_);
    defaultButton_->setObjectName(QStringLiteral("shortcutDefaultButton"));
    defaultButton_->setProperty("variant", QStringLiteral("text"));
    defaultButton_->setIconSize(QSize(20, 20));
    defaultButton_->setMinimumHeight(40);
    // Stays off until the stored map is in, because finishLoading replaces the map and would undo
    // defaults restored earlier.
    defaultButton_->setEnabled(false);
    connect(defaultButton_, &QPushButton::clicked, this, &ShortcutSettingsScreen::restoreDefaults);
    page_->appBar()->actions()->addWidget(defaultButton_);

    page_->body()->setContentsMargins(0, 0, 0, 0);
    loadingView_ = new QWidget(page_);
    loadingView_->setObjectName(QStringLiteral("shortcutLoading"));
    auto* loadingLayout = new QVBoxLayout(loadingView_);
    loadingLayout->addWidget(new CircularProgress(36, loadingView_), 0, Qt::AlignCenter);
    page_->body()->addWidget(loadingView_, 1);

    scroll_ = new QScrollArea(page_);
    scroll_->setObjectName(QStringLiteral("shortcutList"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area can get its new width after the screen's own resize event, so its resizes
    // are watched too.
    scroll_->installEventFilter(this);
    auto* content = new QWidget(scroll_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    column->setSpacing(0);
    // Without settings the row and the switch stay null, which the master switch methods test for.
    if (settings_) {
        masterRow_ = new QFrame(content);
        masterRow_->setObjectName(QStringLiteral("shortcutMasterRow"));
        masterRow_->setProperty("shortcutRow", true);
        setSurface(masterRow_, Surface::card);
        masterRow_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* h = new QHBoxLayout(masterRow_);
        h->setContentsMargins(14, 12, 14, 12);
        h->setSpacing(12);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title = new QLabel(QStringLiteral("Enable Keyboard Shortcuts"), masterRow_);
        title->setObjectName(QStringLiteral("shortcutMasterTitle"));
        title->setProperty("shortcutTitle", true);
        setTextStyle(title, TextStyle::titleMedium, 700);
        auto* note = new QLabel(QStringLiteral("Function keys F1 to F12 at the POS and key hints in dialogs. "
                                               "Enter and Esc work in dialogs either way."),
                                masterRow_);
        note->setProperty("shortcutCaption", true);
        setTextStyle(note, TextStyle::bodySmall, 600, TextTone::muted);
        note->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(note);
        h->addLayout(texts, 1);
        masterSwitch_ = new SwitchButton(masterRow_);
        masterSwitch_->setObjectName(QStringLiteral("shortcutMasterSwitch"));
        masterSwitch_->setAccessibleName(QStringLiteral("Enable Keyboard Shortcuts"));
        h->addWidget(masterSwitch_, 0, Qt::AlignVCenter);
        column->addWidget(masterRow_);
        column->addSpacing(kButtonGap);
        // The switch gets its first value before its toggled signal is connected. After that, each
        // change of the view model refreshes both its state and whether it can be used.
        showMasterSwitch();
        connect(masterSwitch_, &QAbstractButton::toggled, this, &ShortcutSettingsScreen::saveMasterSwitch);
        connect(settings_, &SettingsViewModel::changed, this, &ShortcutSettingsScreen::showMasterSwitch);
    }
    grid_ = new QGridLayout();
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(kRowGap);
    grid_->setVerticalSpacing(kRowGap);
    column->addLayout(grid_);
    column->addSpacing(kButtonGap);
    saveButton_ = new QPushButton(QStringLiteral("Save Shortcuts"), content);
    saveButton_->setObjectName(QStringLiteral("shortcutSaveButton"));
    saveButton_->setIconSize(QSize(20, 20));
    saveButton_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(saveButton_, &QPushButton::clicked, this, &ShortcutSettingsScreen::save);
    column->addWidget(saveButton_);
    column->addStretch(1);
    scroll_->setWidget(content);
    scroll_->hide();
    page_->body()->addWidget(scroll_, 1);

    // The rows are created here but enter the grid only in updateColumns. As columns_ starts at 0,
    // its first call always differs and places them.
    buildRows();
    // Comes after both buttons are made, since applyIcons uses them without a test.
    applyIcons();

    // The stored map arrives one turn later, if the screen still exists.
    QPointer<ShortcutSettingsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->finishLoading();
    });
}

// Replaces the defaults with the stored map and only then reveals the list, so the user cannot
// edit a map that is about to be overwritten.
void ShortcutSettingsScreen::finishLoading() {
    assignments_ = service_.loadAssignments();
    showAssignments();
    loading_ = false;
    loadingView_->hide();
    scroll_->show();
    defaultButton_->setEnabled(true);
    // Lay the list out now, so that its columns follow its real width.
    layout()->activate();
    page_->layout()->activate();
    updateColumns();
}

// Makes one row for each key name, with a combo box that shows the action labels and carries the
// action ids as item data. The ids are what the map holds.
void ShortcutSettingsScreen::buildRows() {
    for (const QString& key : ShortcutService::keyNames()) {
        auto* row = new QFrame(scroll_->widget());
        row->setObjectName(QStringLiteral("shortcutRow_") + key);
        row->setProperty("shortcutRow", true);
        setSurface(row, Surface::card);
        // Rows keep their height; a short window scrolls the list instead.
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(14, 10, 14, 12);
        h->setSpacing(12);
        auto* keyLabel = new QLabel(key, row);
        keyLabel->setObjectName(QStringLiteral("shortcutKey_") + key);
        keyLabel->setProperty("shortcutKey", true);
        setTextStyle(keyLabel, TextStyle::bodyLarge, 800);
        keyLabel->setFixedWidth(kKeyColumnWidth);
        h->addWidget(keyLabel);

        auto* field = new QVBoxLayout();
        field->setSpacing(2);
        auto* caption = new QLabel(QStringLiteral("Action"), row);
        caption->setProperty("shortcutCaption", true);
        setTextStyle(caption, TextStyle::bodySmall, 600, TextTone::muted);
        field->addWidget(caption);
        auto* combo = new GlyphComboBox(row, 26, true);
        combo->setObjectName(QStringLiteral("shortcutCombo_") + key);
        // Strong focus leaves out focus by wheel, so scrolling over a combo box does not move the
        // focus to it.
        combo->setFocusPolicy(Qt::StrongFocus);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        for (const PosShortcutAction& action : ShortcutService::actions()) combo->addItem(action.label, action.id);
        field->addWidget(combo);
        h->addLayout(field, 1);

        combos_.insert(key, combo);
        rows_.append(row);
        // Connected after the items are added, because the first item added to an empty combo box
        // becomes current and would otherwise overwrite the key's entry. An index of -1 means no
        // selection and leaves the map as it is.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, key, combo](int index) {
            if (index >= 0) assignments_.insert(key, combo->itemData(index).toString());
        });
    }
    showAssignments();
}

// Brings the combo boxes in line with the map. A box whose index changes fires its handler, which
// writes the id shown back to the map; the loop runs over combos_, so that insertion does not
// disturb it. If the id is not among the items, findData gives -1 and the box shows no selection.
void ShortcutSettingsScreen::showAssignments() {
    for (auto it = combos_.cbegin(); it != combos_.cend(); ++it) {
        const QString id = ShortcutService::actionById(assignments_.value(it.key())).id;
        it.value()->setCurrentIndex(it.value()->findData(id));
    }
}

// The map is replaced before the boxes are set, so a box that already shows its default and fires
// no signal still has the right entry.
void ShortcutSettingsScreen::restoreDefaults() {
    assignments_ = ShortcutService::defaultAssignments();
    showAssignments();
}

// Stores the whole map, not just the changed keys. Its button sits in the list that is hidden
// during loading, when the map still holds the defaults.
void ShortcutSettingsScreen::save() {
    service_.saveAssignments(assignments_);
    AppMessenger::showSnackBar(QStringLiteral("Shortcut settings saved"), SnackBarStyle::Normal, kSavedMessageMsecs);
}

// Shows the stored value, or off and disabled while there are no settings. During loading the
// switch is disabled as well.
void ShortcutSettingsScreen::showMasterSwitch() {
    if (!masterSwitch_ || !settings_) return;
    const auto& s = settings_->settings();
    // Without this, setting the switch from code would call saveMasterSwitch as if the user had
    // clicked.
    const QSignalBlocker quiet(masterSwitch_);
    masterSwitch_->setChecked(s && s->enableKeyboardShortcuts);
    masterSwitch_->setEnabled(s.has_value() && !settings_->isLoading());
}

// Saves a copy of the current settings with this one flag changed, so the other settings go back
// as they were. If the flag already has the wanted value, nothing is saved and no message appears.
void ShortcutSettingsScreen::saveMasterSwitch(bool on) {
    if (!settings_ || !settings_->settings()) return;
    StoreSettings next = *settings_->settings();
    if (next.enableKeyboardShortcuts == on) return;
    next.enableKeyboardShortcuts = on;
    try {
        settings_->save(next);
        AppMessenger::showSnackBar(
            on ? QStringLiteral("Keyboard shortcuts turned on") : QStringLiteral("Keyboard shortcuts turned off"),
            SnackBarStyle::Normal, kSavedMessageMsecs);
    } catch (const std::exception& e) {
        AppMessenger::showMessage(QStringLiteral("Unable to save keyboard shortcuts: ") + shownErrorText(e), true);
    }
    // Reads the view model again after success and failure alike, so after a failed save the
    // switch shows the value held there and not the click.
    showMasterSwitch();
}

// Places the rows in one or two columns and does nothing while the number stays the same. A list
// 779 wide gets one column, one 780 wide gets two.
void ShortcutSettingsScreen::updateColumns() {
    // The whole width of the list, so that a vertical scroll bar appearing
    // cannot flip the layout back and forth.
    const int columns = scroll_->width() >= kTwoColumnWidth ? 2 : 1;
    if (columns == columns_) return;
    columns_ = columns;
    // All rows leave the grid before any is placed again, so none keeps its old cell. Removing a
    // row from the layout neither deletes nor hides it.
    for (QWidget* row : rows_) grid_->removeWidget(row);
    for (int i = 0; i < rows_.size(); ++i) grid_->addWidget(rows_.at(i), i / columns, i % columns);
    grid_->setColumnStretch(0, 1);
    // With one column the second must lose its stretch, or it would go on taking half of the width
    // while empty.
    grid_->setColumnStretch(1, columns == 2 ? 1 : 0);
}

void ShortcutSettingsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateColumns();
}

// Only looks at the resize and passes the event on, so the scroll area still handles it.
bool ShortcutSettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_ && event->type() == QEvent::Resize) updateColumns();
    return QWidget::eventFilter(watched, event);
}


// Runs at construction and again on each change of theme, and replaces both icons as a whole.
void ShortcutSettingsScreen::applyIcons() {
    // The rows, labels and fields follow the theme by their properties; the
    // buttons' glyphs are drawn in its colours.
    const ColorTokens& t = currentTokens();
    defaultButton_->setIcon(glyphIcon("refresh", t.accentText, t.buttonDisabledText));
    saveButton_->setIcon(glyphIcon("content-save", t.onPrimary, t.buttonDisabledText));
}

}  // namespace qpos
