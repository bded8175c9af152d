/*
 * Drives the device admin prompt through refusal, approval and cancel, against the offline admin
 * account that SetUp() makes sure exists. open() shows the prompt and counts approvals through its
 * callback, and type() enters a secret and presses confirm. An answer arrives on a later turn of
 * the event loop, so the tests wait for isChecking() to drop or for the counter to move before
 * they assert.
 */
#include "presentation/screens/auth/device_admin_prompt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "services/device_admin_check.h"
#include "services/failed_attempt_throttle.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

struct DeviceAdminPromptTest : ::testing::Test {
    test::AuthFixture fx;
    // Declaration order matters here: pins takes the users from fx, and check takes both plus the
    // throttle's address. Destruction runs in reverse, so host and its child widgets go before the
    // check they were opened with.
    UserPinVerifier pins{*fx.users};
    FailedAttemptThrottle throttle{systemNow, 5, 30};
    DeviceAdminCheck check{{*fx.users, pins, &throttle}};
    QWidget host;

    void SetUp() override {
        ASSERT_TRUE(fx.users->ensureOfflineAdminUser());
        host.resize(1024, 768);
        host.show();
    }
    ModalPanel* open(int* approvals) {
        return DeviceAdminPrompt::ask(&host, check, QStringLiteral("Pair this terminal."),
                                      [approvals](const PrivilegedApprover&) { ++*approvals; });
    }
    DeviceAdminPrompt* prompt() { return host.findChild<DeviceAdminPrompt*>(QStringLiteral("deviceAdminPrompt")); }
    void type(const QString& text) {
        auto* edit = prompt()->findChild<QLineEdit*>(QStringLiteral("deviceAdminSecretInput"));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        QTest::mouseClick(prompt()->findChild<QPushButton*>(QStringLiteral("deviceAdminPromptConfirm")),
                          Qt::LeftButton);
    }
};

TEST_F(DeviceAdminPromptTest, ARefusalStaysOpenWithTheServicesMessageAndAnEmptyField) {
    int approvals = 0;
    QPointer<ModalPanel> panel = open(&approvals);
    type(QStringLiteral("wrong-one"));
    // The check answers on a later turn; meanwhile "Continue" takes no second attempt.
    auto* confirm = prompt()->findChild<QPushButton*>(QStringLiteral("deviceAdminPromptConfirm"));
    EXPECT_TRUE(prompt()->isChecking());
    EXPECT_FALSE(confirm->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !prompt()->isChecking(); }));
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(prompt()->message(), DeviceAdminCheck::kRefused);
    EXPECT_TRUE(prompt()->field()->text().isEmpty());
    EXPECT_FALSE(panel->isClosed());
    type(QString::fromLatin1(test::AuthFixture::kAdminPassword));
    ASSERT_TRUE(test::waitUntil([&] { return approvals == 1; }));
    // After the approval the panel may be closed or already deleted. QPointer reads null in the
    // second case, so both count as gone.
    EXPECT_TRUE(!panel || panel->isClosed());
}

TEST_F(DeviceAdminPromptTest, CancelApprovesNothing) {
    int approvals = 0;
    QPointer<ModalPanel> panel = open(&approvals);
    prompt()->field()->setText(QString::fromLatin1(test::AuthFixture::kAdminPassword));
    QTest::mouseClick(prompt()->findChild<QPushButton*>(QStringLiteral("deviceAdminPromptCancel")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !panel; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(approvals, 0);
    // The right password was in the field, but Cancel must neither submit it nor book a failure.
    EXPECT_EQ(throttle.failures(), 0);
}

}  // namespace
