#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "support/auth_fixture.h"
#include "support/qt_printers.h"
#include "support/theme_scope.h"

using namespace qpos;

TEST(InitialAdminPasswordDialogTest, StaysOpenUntilTheRepositoryAcceptsThePassword) {
    test::AuthFixture f(QString{});
    ASSERT_TRUE(f.users->needsInitialAdminPassword());
    InitialAdminPasswordDialog dialog([&](const QString& pw) { return f.users->setInitialAdminPassword(pw); });
    auto* password = dialog.findChild<QLineEdit*>("initialAdminPassword");
    auto* confirm = dialog.findChild<QLineEdit*>("initialAdminPasswordConfirm");
    ASSERT_TRUE(password && confirm);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    password->setText("abcd1");
    confirm->setText("abcd2");
    EXPECT_FALSE(dialog.submit());
    EXPECT_EQ(dialog.message(), "The passwords do not match.");

    password->setText("ab");
    confirm->setText("ab");
    EXPECT_FALSE(dialog.submit());
    EXPECT_EQ(dialog.message(), "Password must be at least 4 characters.");
    EXPECT_TRUE(f.users->needsInitialAdminPassword());

    password->setText("first-pw");
    confirm->setText("first-pw");
    EXPECT_TRUE(dialog.submit());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_FALSE(f.users->needsInitialAdminPassword());
    EXPECT_TRUE(f.hasher.passwordMatches(f.users->findById(UserRepository::kAdminId)->password, "first-pw"));
}

// The refusal under the fields makes the dialog taller: the two password
// fields, the message and the button never overlap, and the fields and their
// labels keep their places. Measured as the application draws the dialog
// (the theme's sheet sets the fonts, the fields' padding and the focus
// border, in both themes) and unstyled, each look set here and put back
// afterwards whatever an earlier test left; the focus is in the first field.
TEST(InitialAdminPasswordDialogTest, TheRefusalNeverCoversThePasswordFields) {
    enum class Look { unstyled, light, dark };
    for (Look look : {Look::unstyled, Look::light, Look::dark}) {
        SCOPED_TRACE(static_cast<int>(look));
        const test::ThemeScope restore;
        if (look == Look::unstyled)
            qApp->setStyleSheet(QString());
        else
            applyTheme(look == Look::dark);
        test::AuthFixture f(QString{});
        InitialAdminPasswordDialog dialog([&](const QString& pw) { return f.users->setInitialAdminPassword(pw); });
        dialog.show();
        dialog.activateWindow();
        auto* password = dialog.findChild<QLineEdit*>("initialAdminPassword");
        auto* confirm = dialog.findChild<QLineEdit*>("initialAdminPasswordConfirm");
        ASSERT_TRUE(password && confirm);
        password->setFocus();
        QCoreApplication::processEvents();
        EXPECT_TRUE(password->hasFocus());
        const int before = dialog.height();
        QList<QWidget*> placed{password, confirm};
        for (QLineEdit* field : {password, confirm})
            for (auto* label : dialog.findChildren<QLabel*>())
                if (label->buddy() == field) placed << label;
        ASSERT_EQ(placed.size(), 4);
        QList<QRect> places;
        for (QWidget* w : placed) places << w->geometry();

        password->setText("ab");
        confirm->setText("ab");
        ASSERT_FALSE(dialog.submit());
        QCoreApplication::processEvents();
        EXPECT_GT(dialog.height(), before);
        for (int i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i]->geometry(), places[i]) << i;
        QList<QRect> parts;
        for (const char* name : {"initialAdminPassword", "initialAdminPasswordConfirm", "initialAdminPasswordMessage",
                                 "initialAdminPasswordSave"}) {
            auto* w = dialog.findChild<QWidget*>(name);
            ASSERT_TRUE(w && w->isVisible()) << name;
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name;
            parts << w->geometry();
        }
        for (int i = 0; i < parts.size(); ++i)
            for (int j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].intersects(parts[j])) << i << " and " << j;
    }
}

// The dialog is one size, its contents' own, before and after a refusal: a
// window manager gives a window it cannot resize no grips, which it would
// draw as a frame's edge under "Save Password"; the button ends the dialog.
TEST(InitialAdminPasswordDialogTest, TheDialogIsExactlyAsLargeAsItsContents) {
    test::ThemeScope theme;
    test::AuthFixture f(QString{});
    InitialAdminPasswordDialog dialog([&](const QString& pw) { return f.users->setInitialAdminPassword(pw); });
    dialog.show();
    dialog.activateWindow();
    dialog.findChild<QLineEdit*>("initialAdminPassword")->setFocus();
    QCoreApplication::processEvents();
    auto fixedAndEndsWithTheButton = [&](const char* when) {
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << when;
        EXPECT_EQ(dialog.size(), dialog.minimumSize()) << when;
        auto* save = dialog.findChild<QWidget*>("initialAdminPasswordSave");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(dialog.height() - save->geometry().bottom() - 1, dialog.layout()->contentsMargins().bottom()) << when;
        // The focused field, in its wider ring, is as tall as the others.
        for (const char* name : {"initialAdminPassword", "initialAdminPasswordConfirm"}) {
            auto* field = dialog.findChild<QLineEdit*>(name);
            EXPECT_GE(field->height(), field->minimumSizeHint().height()) << when << " " << name;
        }
    };
    fixedAndEndsWithTheButton("first shown");
    const int before = dialog.height();
    dialog.findChild<QLineEdit*>("initialAdminPassword")->setText("abcd1");
    dialog.findChild<QLineEdit*>("initialAdminPasswordConfirm")->setText("abcd2");
    ASSERT_FALSE(dialog.submit());
    QCoreApplication::processEvents();
    EXPECT_GT(dialog.height(), before);
    fixedAndEndsWithTheButton("after a refusal");
}
