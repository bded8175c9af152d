/*
 * Checks the dialog that takes an 8-digit sync code, from typing or pasting it to the closing of
 * the panel. The fixture opens it over a host window with a fake pairing call, which notes each
 * code in `sent` and answers at once with `answer`. An empty answer means success and raises
 * `paired`; a text is a failure, which `SyncAccountRules::failureMessage` turns into the message
 * on screen.
 */
#include "presentation/screens/auth/sync_account_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "support/event_loop.h"
#include "viewmodels/sync_account_rules.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

struct SyncAccountDialogTest : ::testing::Test {
    QWidget host;
    QStringList sent;
    std::optional<QString> answer;
    int paired = 0;
    // The panel is deleted after it closes, and the QPointer then reads as null instead of
    // dangling.
    QPointer<ModalPanel> panel;

    void SetUp() override {
        host.resize(1024, 768);
        host.show();
        panel = SyncAccountDialog::open(
            &host,
            [this](const QString& code) {
                sent << code;
                // `answer` is read when a code is sent, not when the dialog opens, so a test can
                // set it after SetUp.
                return QtFuture::makeReadyFuture(answer);
            },
            SyncAccountRules::failureMessage, [this] { ++paired; });
    }
    SyncAccountDialog* dialog() { return host.findChild<SyncAccountDialog*>(QStringLiteral("syncAccountDialog")); }
    QPushButton* button(const char* name) { return host.findChild<QPushButton*>(QString::fromLatin1(name)); }
};

TEST_F(SyncAccountDialogTest, PastedCodesKeepTheirDigitsOnly) {
    QLineEdit* code = dialog()->codeInput();
    QApplication::clipboard()->setText(QStringLiteral("1234 - 5678 9"));
    code->setFocus();
    code->paste();
    // The paste has nine digits: the spaces and the dash are dropped first, then the ninth digit,
    // leaving 12345678.
    EXPECT_EQ(code->text(), QStringLiteral("12345678"));
}

TEST_F(SyncAccountDialogTest, ASevenDigitCodeSendsNothing) {
    QTest::keyClicks(dialog()->codeInput(), QStringLiteral("1234567"));
    QTest::mouseClick(button("syncAccountPair"), Qt::LeftButton);
    EXPECT_EQ(dialog()->errorMessage(), QStringLiteral("Enter the 8-digit sync code."));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(SyncAccountDialogTest, AFailureStaysOpenWithItsShortMessageAndTheCode) {
    const std::pair<const char*, const char*> cases[] = {
        {"HttpException: Connection timeout. Please check your internet or backend status.",
         "Unable to sync account. Check your internet connection and try again."},
        {"Exception: ", "Account sync failed. Please try again later."},
    };
    dialog()->codeInput()->setText(QStringLiteral("12345678"));
    for (const auto& [failure, shown] : cases) {
        answer = QString::fromLatin1(failure);
        // The code is sent again without being retyped, which works only if the field kept it and
        // is enabled again.
        QTest::keyClick(dialog()->codeInput(), Qt::Key_Return);
        EXPECT_EQ(dialog()->errorMessage(), QString::fromLatin1(shown));
        EXPECT_EQ(dialog()->codeInput()->text(), QStringLiteral("12345678"));
        EXPECT_TRUE(dialog()->codeInput()->isEnabled());
        EXPECT_FALSE(dialog()->isBusy());
    }
    EXPECT_EQ(sent, (QStringList{QStringLiteral("12345678"), QStringLiteral("12345678")}));
    EXPECT_EQ(paired, 0);
}

TEST_F(SyncAccountDialogTest, SuccessClosesAndReportsOnce) {
    dialog()->codeInput()->setText(QStringLiteral("87654321"));
    answer.reset();
    QTest::mouseClick(button("syncAccountPair"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return paired == 1; }));
    // The callback may come before or after the panel is deleted, so both states count as closed.
    EXPECT_TRUE(!panel || panel->isClosed());
}

TEST_F(SyncAccountDialogTest, CancelAndTapsOutsideChangeNothing) {
    dialog()->codeInput()->setText(QStringLiteral("87654321"));
    // A tap on the dimmed barrier does not close it.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(3, 3));
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel && !panel->isClosed());
    QTest::mouseClick(button("syncAccountCancel"), Qt::LeftButton);
    // Waits for the panel to be deleted, so a late callback would have shown up in the counts
    // below.
    ASSERT_TRUE(test::waitUntil([&] { return !panel; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(paired, 0);
}

}  // namespace
