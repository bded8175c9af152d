/*
 * Checks that loadApplicationFonts() returns the icon font's family, that the font files are
 * present in the resources, and that the text families are registered with Qt.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>

#include "support/qt_printers.h"
#include "utils/app_theme.h"

using namespace qpos;

// The fonts come from the application's resources, whatever the machine has installed.
TEST(AppFontsTest, TheShippedFontsLoadFromTheResources) {
    EXPECT_EQ(loadApplicationFonts(), QStringLiteral("Material Design Icons"));
    for (const char* file : {":/fonts/Inter-Regular.otf", ":/fonts/Inter-SemiBold.otf", ":/fonts/Inter-Bold.otf",
                             ":/fonts/materialdesignicons-webfont.ttf", ":/fonts/LiberationSans-Regular.ttf",
                             ":/fonts/LiberationSans-Bold.ttf"}) {
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(file))) << file;
    }
    EXPECT_EQ(iconFontFamily(), QStringLiteral("Material Design Icons"));
    // Asked after loading, because a file that exists in the resources is not yet a family that
    // widgets can use.
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Inter")));
    EXPECT_TRUE(families.contains(QStringLiteral("Liberation Sans")));
}
