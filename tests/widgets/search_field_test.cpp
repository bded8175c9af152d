/*
 * Checks a search field in real, shown windows: where its text begins beside the icon, how the
 * icon's tone reacts to focus, its dense height, and where its clear button sits. Both tests
 * replace the application-wide style sheet and put the earlier one back afterwards, because qApp
 * outlives each test. Events are pumped after a show, a sheet change or a focus change so that
 * styling and layout have settled before anything is measured.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "utils/app_theme.h"
#include "widgets/icons.h"
#include "widgets/search_field.h"

using namespace qpos;

TEST(SearchFieldTest, TextStartsAfterTheIconAndTheIconFollowsTheFocus) {
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    auto* field = new SearchField(QStringLiteral("Search screens"));
    auto* other = new SearchField;
    v->addWidget(field);
    v->addWidget(other);
    window.resize(400, 120);
    window.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(field->placeholderText(), "Search screens");
    QTest::keyClicks(field, "reports");
    EXPECT_EQ(field->text(), "reports");
    field->setCursorPosition(0);
    // The input method's cursor rectangle gives the caret's place inside the field, so with the
    // cursor at position 0 its left edge is where the text begins. Setting the position to 0
    // before each call is therefore part of the measurement.
    auto textClearsIcon = [field] {
        return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() > field->icon()->geometry().right();
    };
    EXPECT_TRUE(textClearsIcon()) << "typing never runs under the icon";
    // The same with the application's style sheet and its padding.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(AppTheme::styleSheet(AppTheme::tokens(false)));
    QCoreApplication::processEvents();
    field->setCursorPosition(0);
    EXPECT_TRUE(textClearsIcon()) << "under the application's style sheet";
    qApp->setStyleSheet(before);
    QCoreApplication::processEvents();

    field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->icon()->property("tone").toString(), "focus") << "the focused field's colour";
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->icon()->property("tone").toString(), "muted") << "muted again once the focus leaves";

    // The height is read without pumping events, so setDense has to change it at once rather than
    // in a later layout pass.
    other->setDense(true);
    EXPECT_EQ(other->height(), 40);
}

// The clear button stays inside the field, at the style's icon size, under
// the application's style sheet in both themes (its tool-button rule asks
// 44 x 44 of every other tool button).
TEST(SearchFieldTest, ClearButtonSitsInsideTheField) {
    const QString before = qApp->styleSheet();
    for (bool dark : {false, true}) {
        qApp->setStyleSheet(AppTheme::styleSheet(AppTheme::tokens(dark)));
        QWidget window;
        auto* v = new QVBoxLayout(&window);
        auto* field = new SearchField(QStringLiteral("printer, GCash, BIR, sync"));
        field->setClearButton(QStringLiteral("Clear settings search"));
        v->addWidget(field);
        window.resize(320, 80);
        window.show();
        field->setText(QStringLiteral("tin"));
        QCoreApplication::processEvents();
        QAction* clear = field->clearAction();
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear settings search"));
        QWidget* button = nullptr;
        // inherits() compares class names through the meta-object, so a subclass of QToolButton
        // matches as well. With several matches the last one would be kept.
        for (QWidget* w : field->findChildren<QWidget*>())
            if (w->inherits("QToolButton")) button = w;
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(field->rect().contains(button->geometry())) << "dark " << dark << ": button at "
                                                                 << button->geometry().x() << ","
                                                                 << button->geometry().y() << " "
                                                                 << button->width() << "x" << button->height()
                                                                 << " in a field " << field->width() << "x"
                                                                 << field->height();
        EXPECT_LT(button->width(), 44);
    }
    qApp->setStyleSheet(before);
    QCoreApplication::processEvents();
}
