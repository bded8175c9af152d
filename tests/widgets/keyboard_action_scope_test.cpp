/*
 * Sends key events to a KeyboardActionScope wrapped round some content and checks which callback
 * runs, what the inner field receives and which keys reach the enclosing widget. The fixture owns
 * the settings view model and the widget tree, and the callbacks only raise counters, so a test
 * compares plain numbers after a press. Keys are delivered synchronously, and a key that nobody
 * below accepts climbs to the recording parent. A table covers the combinations of setting,
 * actions, focus and key, and the tests after it cover focus on showing, live changes of the
 * setting, missing settings, button labels and a wrapped dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "services/local_host_control.h"
#include "support/qt_printers.h"
#include "support/settings_env.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/keyboard_action_scope.h"

using namespace qpos;

namespace {

// The enclosing screen: records the keys that reach it.
class RecordingParent : public QWidget {
public:
    // Pressed keys in order of arrival. Qt hands a key event that a child leaves unaccepted to its
    // parent, so an entry here means that neither the focused widget nor the scope consumed the
    // key.
    QList<int> keys;

protected:
    // The base handler is not called and the event stays accepted, so the key's way up ends here.
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

// Holds what the tests share. GoogleTest builds a new fixture for each test, so counters start at
// 0 and no settings are loaded until a test calls setShortcuts().
class KeyboardActionScopeTest : public ::testing::Test {
protected:
    // Switches the shortcuts through the same save() path that live scopes listen to. The closing
    // assertion runs with no event loop turn in between, so the new value has to be readable as
    // soon as save() returns. A failed ASSERT leaves this helper but not the test that called it.
    void setShortcuts(bool on) {
        // The next line dereferences the loaded settings, which a fresh fixture does not have yet.
        if (!settings.settings()) settings.loadSettings();
        // Editing a copy of the current settings leaves the other values as they were when it is
        // saved back.
        StoreSettings s = *settings.settings();
        s.enableKeyboardShortcuts = on;
        settings.save(s);
        ASSERT_EQ(KeyboardActionScope::shortcutsEnabled(&settings), on);
    }

    // parent > scope > content { field, button }.
    void build(bool withPrimary, bool withCancel, bool withSave) {
        // Assigning a new parent deletes an earlier tree, after which scope, field and button
        // point at nothing until they are set again below.
        parent = std::make_unique<RecordingParent>();
        auto* parentLayout = new QVBoxLayout(parent.get());
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("field"));
        // returnPressed comes from the field's own handling of Enter. A count of 0 after Enter
        // therefore shows that the scope took the key before the field did.
        QObject::connect(field, &QLineEdit::returnPressed, [this] { ++fieldSubmits; });
        button = new QPushButton(QStringLiteral("Other"), content);
        layout->addWidget(field);
        layout->addWidget(button);
        // A null action means that the scope has none of that kind, which the table treats
        // differently from an action that merely did not run.
        scope = new KeyboardActionScope(content, &settings,
                                        withPrimary ? KeyboardActionScope::Action([this] { ++primary; }) : nullptr,
                                        withCancel ? KeyboardActionScope::Action([this] { ++cancel; }) : nullptr,
                                        withSave ? KeyboardActionScope::Action([this] { ++save; }) : nullptr);
        // The layout makes the scope a child of the parent, so parent.reset() deletes the scope
        // and what is inside it.
        parentLayout->addWidget(scope);
        parent->resize(400, 300);
        parent->show();
        parent->activateWindow();
        // QApplication::focusWidget() reports a widget only in the active window, so the focus
        // checks mean nothing before activation has happened.
        ASSERT_TRUE(QTest::qWaitForWindowActive(parent.get()));
        // Delivers what is still queued after activation, so that a late focus change cannot fall
        // between a test's own steps.
        QCoreApplication::processEvents();
    }

    // Sends one press and one release straight to the target. sendEvent() returns after the event
    // has been handled, so the counters can be read at once, and it still offers an unaccepted key
    // to the parents. Building the events by hand lets the caller set the auto-repeat flag.
    static void press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
        // A line edit inserts the event's text, not its key code, so a letter needs text to be
        // typed. The codes Key_A to Key_Z equal the capital letters: Key_S becomes "S" and then
        // "s". With Ctrl held, and for keys such as Enter or F5, the text stays empty.
        const QString text = key >= Qt::Key_A && key <= Qt::Key_Z && !(mods & Qt::ControlModifier)
                                 ? QString(QChar(key)).toLower()
                                 : QString();
        QKeyEvent down(QEvent::KeyPress, key, mods, text, repeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text, repeat);
        QApplication::sendEvent(target, &up);
    }

    // Members are destroyed in reverse order. The widget tree goes first, while the settings view
    // model it points to still exists, and the view model goes before the repository and host it
    // was built from.
    test::SettingsEnv env;
    NoLocalHostControl host;
    SettingsViewModel settings{env.repository, host};
    std::unique_ptr<RecordingParent> parent;
    // These three are owned by the tree under parent and are valid only while that tree lives.
    KeyboardActionScope* scope = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    // Runs of each callback, and the field's own submits. Tests that go through several rounds
    // must reset them by hand.
    int primary = 0, cancel = 0, save = 0, fieldSubmits = 0;
};

// Runs each row on a freshly built tree, with one press, and compares the callbacks, the keys
// passed on, the field's text and its submits together. A key that is handled twice or lost shows
// up as well as one that is handled wrongly.
TEST_F(KeyboardActionScopeTest, KeysByFocusAndSetting) {
    // Focus::scope puts the focus on the scope itself, which the row names call "nothing focused".
    enum class Focus { scope, field, button };
    struct Case {
        const char* name;
        bool on;
        bool withPrimary, withCancel, withSave;
        Focus focus;
        int key;
        Qt::KeyboardModifiers mods;
        // Marks the press as auto-repeat, as when a key is held down. While the shortcuts are on,
        // a repeated C or Escape must not cancel again and goes to the parent.
        bool repeat;
        // Expected.
        int primary, cancel, save;
        // The exact list that must reach the parent; an empty one means the key was consumed below
        // it.
        QList<int> parentKeys;
        QString fieldText;
        int fieldSubmits;
    };
    const auto none = Qt::NoModifier;
    // Values follow the field order of Case. The Ctrl+S row sends Key_S with Ctrl to the scope and
    // expects 0, 0, 1 and no parent keys: save ran once and the key was consumed. A missing action
    // matters by key and setting: without cancel, Escape reaches the parent while off but is
    // swallowed while on, whereas a missing save or primary lets S or Enter through even while on.
    // In the off row without primary, the field submits and the same Enter still travels on, so
    // both counts show it.
    const std::vector<Case> cases = {
        {"off: Enter in the field still runs primary (Enter is no shortcut)",
         false,
         true,
         true,
         true,
         Focus::field,
         Qt::Key_Return,
         none,
         false,
         1,
         0,
         0,
         {},
         "",
         0},
        {"off: Escape in the field still cancels",
         false,
         true,
         true,
         true,
         Focus::field,
         Qt::Key_Escape,
         none,
         false,
         0,
         1,
         0,
         {},
         "",
         0},
        {"off: without a primary action Enter stays the field's own",
         false,
         false,
         true,
         true,
         Focus::field,
         Qt::Key_Return,
         none,
         false,
         0,
         0,
         0,
         {Qt::Key_Return},
         "",
         1},
        {"off: without a cancel action Escape passes on",
         false,
         true,
         false,
         true,
         Focus::scope,
         Qt::Key_Escape,
         none,
         false,
         0,
         0,
         0,
         {Qt::Key_Escape},
         "",
         0},
        {"off: C and S on the button pass on",
         false,
         true,
         true,
         true,
         Focus::button,
         Qt::Key_C,
         none,
         false,
         0,
         0,
         0,
         {Qt::Key_C},
         "",
         0},
        {"on: s typed into the field stays text",
         true,
         true,
         true,
         true,
         Focus::field,
         Qt::Key_S,
         none,
         false,
         0,
         0,
         0,
         {},
         "s",
         0},
        {"on: c typed into the field stays text",
         true,
         true,
         true,
         true,
         Focus::field,
         Qt::Key_C,
         none,
         false,
         0,
         0,
         0,
         {},
         "c",
         0},
        {"on: Enter in the field runs primary, not the field's submit",
         true,
         true,
         true,
         true,
         Focus::field,
         Qt::Key_Return,
         none,
         false,
         1,
         0,
         0,
         {},
         "",
         0},
        {"on: numpad Enter in the field runs primary",
         true,
         true,
         true,
         true,
         Focus::field,
         Qt::Key_Enter,
         Qt::KeypadModifier,
         false,
         1,
         0,
         0,
         {},
         "",
         0},
        {"on: Escape in the field cancels",
         true,
         true,
         true,
         true,
         Focus::field,
         Qt::Key_Escape,
         none,
         false,
         0,
         1,
         0,
         {},
         "",
         0},
        {"on: F5 in the field passes on",
         true,
         true,
         true,
         true,
         Focus::field,
         Qt::Key_F5,
         none,
         false,
         0,
         0,
         0,
         {Qt::Key_F5},
         "",
         0},
        {"on: C with nothing focused cancels",
         true,
         true,
         true,
         true,
         Focus::scope,
         Qt::Key_C,
         none,
         false,
         0,
         1,
         0,
         {},
         "",
         0},
        {"on: Escape with nothing focused cancels",
         true,
         true,
         true,
         true,
         Focus::scope,
         Qt::Key_Escape,
         none,
         false,
         0,
         1,
         0,
         {},
         "",
         0},
        {"on: C on a focused button cancels",
         true,
         true,
         true,
         true,
         Focus::button,
         Qt::Key_C,
         none,
         false,
         0,
         1,
         0,
         {},
         "",
         0},
        {"on: S saves", true, true, true, true, Focus::scope, Qt::Key_S, none, false, 0, 0, 1, {}, "", 0},
        {"on: Ctrl+S saves like S",
         true,
         true,
         true,
         true,
         Focus::scope,
         Qt::Key_S,
         Qt::ControlModifier,
         false,
         0,
         0,
         1,
         {},
         "",
         0},
        {"on: Enter with nothing focused runs primary",
         true,
         true,
         true,
         true,
         Focus::scope,
         Qt::Key_Return,
         none,
         false,
         1,
         0,
         0,
         {},
         "",
         0},
        {"on: without a save action S goes to the parent",
         true,
         true,
         true,
         false,
         Focus::scope,
         Qt::Key_S,
         none,
         false,
         0,
         0,
         0,
         {Qt::Key_S},
         "",
         0},
        {"on: without a primary action Enter goes to the parent",
         true,
         false,
         true,
         true,
         Focus::scope,
         Qt::Key_Return,
         none,
         false,
         0,
         0,
         0,
         {Qt::Key_Return},
         "",
         0},
        {"on: without a cancel action Escape is still consumed",
         true,
         true,
         false,
         true,
         Focus::scope,
         Qt::Key_Escape,
         none,
         false,
         0,
         0,
         0,
         {},
         "",
         0},
        {"on: without a cancel action C is still consumed",
         true,
         true,
         false,
         true,
         Focus::scope,
         Qt::Key_C,
         none,
         false,
         0,
         0,
         0,
         {},
         "",
         0},
        {"on: a repeated C passes on",
         true,
         true,
         true,
         true,
         Focus::scope,
         Qt::Key_C,
         none,
         true,
         0,
         0,
         0,
         {Qt::Key_C},
         "",
         0},
        {"on: a repeated Escape passes on",
         true,
         true,
         true,
         true,
         Focus::scope,
         Qt::Key_Escape,
         none,
         true,
         0,
         0,
         0,
         {Qt::Key_Escape},
         "",
         0},
        {"on: another letter passes on",
         true,
         true,
         true,
         true,
         Focus::scope,
         Qt::Key_X,
         none,
         false,
         0,
         0,
         0,
         {Qt::Key_X},
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is changed before the tree is built, so the scope starts in the state under
        // test instead of switching into it.
        setShortcuts(c.on);
        primary = cancel = save = fieldSubmits = 0;
        build(c.withPrimary, c.withCancel, c.withSave);
        // Active follows the setting alone, also in rows where an action is missing.
        EXPECT_EQ(scope->isActive(), c.on);
        QWidget* target = scope;
        if (c.focus == Focus::field) target = field;
        if (c.focus == Focus::button) target = button;
        {
            target->setFocus();
            // Proves that the row really runs with the focus it names. A failure here ends the
            // whole test, not just this row.
            ASSERT_EQ(QApplication::focusWidget(), target);
        }
        press(target, c.key, c.mods, c.repeat);
        EXPECT_EQ(primary, c.primary);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(save, c.save);
        // The parent records presses and not releases, so one passed key gives one entry although
        // press() sends two events.
        EXPECT_EQ(parent->keys, c.parentKeys);
        EXPECT_EQ(field->text(), c.fieldText);
        EXPECT_EQ(fieldSubmits, c.fieldSubmits);
        // Removes the tree before the next row saves the setting, so that no scope from this row
        // reacts to the change.
        parent.reset();
    }
}

// Checks both sides of the rule: in a tree where nothing was focused, the scope ends up with the
// focus, and a field focused beforehand is left alone.
TEST_F(KeyboardActionScopeTest, TakesTheFocusOnceShownUnlessAFieldHoldsIt) {
    setShortcuts(true);
    build(true, true, true);
    EXPECT_EQ(QApplication::focusWidget(), scope);
    parent.reset();

    // A field that the dialog focused first keeps the focus.
    parent = std::make_unique<RecordingParent>();
    // Built by hand because build() shows the window itself, and here the field has to be focused
    // before the showing. The field is the wrapped content itself.
    auto* layout = new QVBoxLayout(parent.get());
    auto* content = new QLineEdit;
    scope = new KeyboardActionScope(content, &settings, [] {});
    layout->addWidget(scope);
    // The window is still hidden, so Qt remembers this as its focus widget and applies it on
    // activation. The scope must notice that choice and not override it.
    content->setFocus();
    parent->show();
    parent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), content);
}

// Flips the setting under a visible scope several times. No events are processed between a save
// and its checks, so the scope has to react within the save itself.
TEST_F(KeyboardActionScopeTest, FollowsTheSettingWhileShown) {
    setShortcuts(false);
    build(true, true, true);
    EXPECT_FALSE(scope->isActive());
    press(scope, Qt::Key_C);
    EXPECT_EQ(cancel, 0);

    // Switched on while shown: a focused button gives the focus up, a focused
    // field keeps it.
    button->setFocus();
    setShortcuts(true);
    EXPECT_TRUE(scope->isActive());
    EXPECT_EQ(QApplication::focusWidget(), scope);
    press(scope, Qt::Key_C);
    EXPECT_EQ(cancel, 1);
    // Off first, so that the next switch is a real change from off to on with the field focused.
    setShortcuts(false);
    field->setFocus();
    setShortcuts(true);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The field keeps its letters: the cancel count stays at 1 from the earlier press on the
    // scope, and the text becomes "c".
    press(field, Qt::Key_C);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(field->text(), "c");
    field->clear();

    // Off again: the letters pass on, Enter still confirms.
    setShortcuts(false);
    field->setFocus();
    press(field, Qt::Key_Return);
    // This is the first Enter of the test, so a count of 1 means exactly one run, and no submit
    // means the field never saw it.
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(fieldSubmits, 0);
}

// Compares a scope with a null view model to one whose view model has loaded nothing. This test
// must not call setShortcuts(), which would load the settings.
TEST_F(KeyboardActionScopeTest, NoSettingsLoadedOrNoViewModelIsOff) {
    parent = std::make_unique<RecordingParent>();
    auto* layout = new QVBoxLayout(parent.get());
    auto* withoutVm = new KeyboardActionScope(
        new QWidget, nullptr, [this] { ++primary; }, [this] { ++cancel; });
    auto* notLoaded = new KeyboardActionScope(
        new QWidget, &settings, [this] { ++primary; }, [this] { ++cancel; });
    // Both scopes sit side by side under one parent, so keys that either one passes on end up in
    // the same list.
    layout->addWidget(withoutVm);
    layout->addWidget(notLoaded);
    parent->show();
    QCoreApplication::processEvents();
    // The letters and the key hints are off; Enter and Escape still work.
    for (KeyboardActionScope* s : {withoutVm, notLoaded}) {
        EXPECT_FALSE(s->isActive());
        press(s, Qt::Key_C);
        press(s, Qt::Key_Escape);
        press(s, Qt::Key_Return);
    }
    // Two scopes with one Enter and one Escape each give 2 and 2. The parent sees C twice and
    // neither of the other keys.
    EXPECT_EQ(primary, 2);
    EXPECT_EQ(cancel, 2);
    EXPECT_EQ(parent->keys, QList<int>({Qt::Key_C, Qt::Key_C}));
    EXPECT_EQ(KeyboardActionScope::label(static_cast<const SettingsViewModel*>(nullptr), "Cancel", "Esc"), "Cancel");
    EXPECT_EQ(KeyboardActionScope::label(&settings, "Cancel", "Esc"), "Cancel");
}

// label() gives the text for the moment of the call, while bindLabel() sets the button's text at
// once and keeps it in step with the setting. With "Cancel" and "Esc" the button reads "Cancel"
// while off and "Cancel (Esc)" while on, without a second call.
TEST_F(KeyboardActionScopeTest, LabelsCarryTheKeyOnlyWhileOn) {
    setShortcuts(false);
    QPushButton cancelButton, printButton;
    KeyboardActionScope::bindLabel(&cancelButton, &settings, "Cancel", "Esc");
    KeyboardActionScope::bindLabel(&printButton, &settings, "Print Bill", "F9");
    EXPECT_EQ(KeyboardActionScope::label(&settings, "Save", "S"), "Save");
    EXPECT_EQ(cancelButton.text(), "Cancel");
    setShortcuts(true);
    EXPECT_EQ(KeyboardActionScope::label(&settings, "Save", "S"), "Save (S)");
    EXPECT_EQ(cancelButton.text(), "Cancel (Esc)");
    EXPECT_EQ(printButton.text(), "Print Bill (F9)");
    setShortcuts(false);
    EXPECT_EQ(printButton.text(), "Print Bill");
}

// A wrapped dialog: Enter runs the scope's primary action instead of the
// dialog's default button and Escape its cancel, whatever the setting says.
TEST_F(KeyboardActionScopeTest, WrappedDialog) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        setShortcuts(on);
        QDialog dialog;
        int okClicks = 0, primaryRuns = 0;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* quantity = new QLineEdit(content);
        auto* ok = new QPushButton(QStringLiteral("OK"), content);
        // QDialog clicks its default button when Enter reaches it, so okClicks would rise if the
        // scope let the key through.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
        layout->addWidget(quantity);
        layout->addWidget(ok);
        // The callbacks capture locals by reference, which holds because they run during press(),
        // while the dialog and the counters are in scope.
        auto* wrapped = new KeyboardActionScope(
            content, &settings, [&] { ++primaryRuns; }, [&] { dialog.reject(); });
        (new QVBoxLayout(&dialog))->addWidget(wrapped);
        // show() returns at once, unlike exec(), so the test can send the keys itself and look at
        // the dialog between them.
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        quantity->setFocus();
        press(quantity, Qt::Key_Return);
        EXPECT_EQ(okClicks, 0);
        EXPECT_EQ(primaryRuns, 1);
        // The primary action must not close the dialog by itself; only the Escape that follows
        // does.
        EXPECT_TRUE(dialog.isVisible());
        press(quantity, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

}  // namespace
