#include <gtest/gtest.h>
#include <QLineEdit>

#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "support/auth_fixture.h"
#include "support/qt_printers.h"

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
