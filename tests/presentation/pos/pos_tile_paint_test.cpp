// A tile drawn by a delegate that has drawn other looks before is the tile a
// fresh delegate draws: the copies it keeps of frames, pills and stars never
// show a stale star, cart badge, stock pill or theme.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <functional>

#include "presentation/screens/pos/pos_catalog_view.h"
#include "support/theme_scope.h"
#include "utils/app_theme.h"

using namespace qpos;

namespace {

QImage drawn(const ProductTileDelegate& delegate, const PosCatalogModel& model, bool focused = false) {
    QImage image(220, 230, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(10, 10, 180, 200);
    if (focused) option.state |= QStyle::State_HasFocus;
    delegate.paint(&p, option, model.index(0));
    return image;
}

Product sample(double stock) {
    Product p{.id = QStringLiteral("p-1"), .name = QStringLiteral("Century Tuna Flakes")};
    p.categoryName = QStringLiteral("Canned");
    p.sellingPrice = 38;
    p.stockQty = stock;
    p.trackStockQuantity = true;
    p.lowStockLevel = 5;
    return p;
}

}  // namespace

TEST(PosTilePaint, ALookDrawnBeforeNeverStandsInForAChangedTile) {
    struct Case {
        const char* change;
        std::function<void(PosCatalogModel&)> apply;
        bool focused = false;
    };
    const Case cases[] = {
        {"starred", [](PosCatalogModel& m) { m.setFavorites({QStringLiteral("p-1")}); }},
        {"put in the cart",
         [](PosCatalogModel& m) {
             m.setCartQuantities({{QStringLiteral("p-1"), 2}});
         }},
        {"more in the cart",
         [](PosCatalogModel& m) {
             m.setCartQuantities({{QStringLiteral("p-1"), 3}});
         }},
        {"sold out", [](PosCatalogModel& m) { m.setProducts({sample(0)}); }},
        {"running low", [](PosCatalogModel& m) { m.setProducts({sample(3)}); }},
        {"focused", [](PosCatalogModel&) {}, true},
    };
    for (bool dark : {false, true}) {
        test::ThemeScope theme(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.change << (dark ? " (dark)" : " (light)"));
            PosCatalogModel model;
            model.setProducts({sample(40)});
            if (std::string_view(c.change) == "more in the cart") model.setCartQuantities({{QStringLiteral("p-1"), 2}});
            ProductTileDelegate used;
            const QImage before = drawn(used, model);
            c.apply(model);
            const QImage after = drawn(used, model, c.focused);
            ProductTileDelegate fresh;
            EXPECT_EQ(after, drawn(fresh, model, c.focused));
            EXPECT_NE(after, before);
        }
    }
    // The other theme's copies are not reused either.
    PosCatalogModel model;
    model.setProducts({sample(40)});
    ProductTileDelegate used;
    QImage light;
    {
        test::ThemeScope theme(false);
        light = drawn(used, model);
    }
    test::ThemeScope theme(true);
    ProductTileDelegate fresh;
    const QImage dark = drawn(used, model);
    EXPECT_EQ(dark, drawn(fresh, model));
    EXPECT_NE(dark, light);
}

// The star says what a press does and the inline buttons which way they
// change the quantity; the rest of the tile has no tooltip.
TEST(PosTilePaint, TheStarAndTheInlineButtonsSayWhatTheyDo) {
    PosCatalogModel model;
    model.setProducts({sample(20)});
    model.setCartQuantities({{QStringLiteral("p-1"), 2}});
    ProductTileDelegate delegate;
    delegate.setCompact(true);
    QListView view;
    view.setModel(&model);
    view.resize(400, 400);
    view.show();
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 180, 200);
    const QRect tile = delegate.tileRect(option.rect);
    const QRect controls = delegate.inlineControlsRect(tile);
    auto tipAt = [&](QPoint at) {
        QToolTip::hideText();
        QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        EXPECT_TRUE(delegate.helpEvent(&event, &view, option, model.index(0)));
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(delegate.favoriteRect(tile).center()), "Add to Favorites");
    EXPECT_EQ(tipAt(QPoint(controls.left() + 10, controls.center().y())), "Decrease quantity");
    EXPECT_EQ(tipAt(QPoint(controls.right() - 10, controls.center().y())), "Increase quantity");
    EXPECT_EQ(delegate.hitTest(option.rect, QPoint(tile.left() + 20, tile.bottom() - 10), true),
              ProductTileDelegate::Part::tile);
    EXPECT_EQ(ProductTileDelegate::tooltipFor(ProductTileDelegate::Part::tile, true), "");
    model.setFavorites({QStringLiteral("p-1")});
    EXPECT_EQ(tipAt(delegate.favoriteRect(tile).center()), "Remove from Favorites");
    QToolTip::hideText();
}

// The grid paints the surface under its tiles itself; after a theme switch
// both that surface and the tiles are the new theme's.
TEST(PosTilePaint, TheGridFollowsAThemeSwitch) {
    test::ThemeScope light(false);
    PosCatalogView view;
    view.catalogModel()->setProducts({sample(40)});
    view.resize(420, 300);
    view.show();
    view.applyGeometry(false, view.viewport()->width());
    QCoreApplication::processEvents();
    const QRect tile = view.tileDelegate()->tileRect(view.cellRect(0));
    const QPoint gap(view.viewport()->width() - 4, view.viewport()->height() - 4);  // no tile there
    const QPoint onTile(tile.left() + 20, tile.bottom() - 20);
    const QImage before = view.viewport()->grab().toImage();
    EXPECT_EQ(before.pixelColor(gap), AppTheme::tokens(false).surface);
    {
        test::ThemeScope dark(true);
        QCoreApplication::processEvents();
        const QImage after = view.viewport()->grab().toImage();
        EXPECT_EQ(after.pixelColor(gap), AppTheme::tokens(true).surface);
        EXPECT_NE(after.pixelColor(onTile), before.pixelColor(onTile));
        // Drawn as a delegate that never drew the light tiles draws it.
        PosCatalogView fresh;
        fresh.catalogModel()->setProducts({sample(40)});
        fresh.resize(420, 300);
        fresh.show();
        fresh.applyGeometry(false, fresh.viewport()->width());
        QCoreApplication::processEvents();
        const QImage drawnFresh = fresh.viewport()->grab().toImage();
        EXPECT_EQ(drawnFresh.pixelColor(onTile), after.pixelColor(onTile));
        EXPECT_EQ(drawnFresh.pixelColor(gap), after.pixelColor(gap));
    }
}
