// A tile drawn by a delegate that has drawn other looks before is the tile a
// fresh delegate draws: the copies it keeps of frames, pills and stars never
// show a stale star, cart badge, stock pill or theme.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <algorithm>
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

QList<Product> numberedTiles(int count, int from = 0) {
    QList<Product> products;
    for (int i = from; i < from + count; ++i) {
        Product p = sample(40);
        p.id = QStringLiteral("p-%1").arg(i);
        p.name = QStringLiteral("Tile product %1").arg(i);
        products << p;
    }
    return products;
}

// What the window shows: the backing store, not a fresh rendering.
QImage shownTiles(PosCatalogView& view) {
    QCoreApplication::processEvents();
    return view.screen()->grabWindow(view.winId()).toImage();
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

// The tiles' text lines come out pixel for pixel as drawText draws them,
// shaped afresh or kept from an earlier tile, cut to the width or clipped to
// a rectangle lower than the text.
TEST(PosTilePaint, AKeptTextLineIsDrawnAsDrawTextDrawsIt) {
    const QString texts[] = {QStringLiteral("Century Tuna Flakes"),
                             QStringLiteral("\u20b11,234.50"),
                             QStringLiteral("Ham & Cheese"),
                             QStringLiteral("trailing  "),
                             QStringLiteral("  leading"),
                             QStringLiteral("Gypsy jumping quickly over the lazy dog"),
                             QStringLiteral("Caf\u00e9 ni\u00f1o"),
                             QStringLiteral("two\nlines"),
                             QStringLiteral("tab\there"),
                             QString()};
    struct Font {
        int px;
        int weight;
    };
    const Font fonts[] = {{11, 400}, {13, 900}, {15, 900}};
    TileTextLines lines;
    for (const Font& f : fonts) {
        QFont font;
        font.setPixelSize(f.px);
        font.setWeight(QFont::Weight(f.weight));
        const QFontMetricsF fm(font);
        for (const QString& text : texts) {
            for (qreal extra : {0.0, -1.6, 2.3}) {
                for (bool elide : {false, true}) {
                    SCOPED_TRACE(testing::Message() << text.toStdString() << " " << f.px << "px extra " << extra
                                                    << (elide ? " elided" : ""));
                    const QRectF rect(3.37, 5.61, 96, fm.height() + extra);
                    auto draw = [&](bool kept, QPointF shift) {
                        QImage image(130, 40, QImage::Format_ARGB32_Premultiplied);
                        image.fill(QColor::fromRgbF(0.97f, 0.97f, 0.95f));
                        QPainter p(&image);
                        p.setRenderHint(QPainter::Antialiasing);
                        p.translate(shift);
                        p.setFont(font);
                        p.setPen(QColor::fromRgbF(0.1f, 0.12f, 0.2f));
                        if (kept)
                            lines.draw(p, rect, text, elide);
                        else
                            p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                                       elide ? fm.elidedText(text, Qt::ElideRight, rect.width()) : text);
                        return image;
                    };
                    for (QPointF shift : {QPointF(0, 0), QPointF(0.5, 7.25)})
                        EXPECT_EQ(draw(true, shift), draw(false, shift));
                }
            }
        }
    }
    EXPECT_GT(lines.size(), 0);
}

// A line drawn again over the pixels it was drawn over before is copied from
// that drawing and comes out as drawText draws it; over other pixels, half a
// pixel away or inside a clip of the caller's it is drawn afresh. Plain and
// shaded grounds, both kinds of raster image, cut and clipped lines.
TEST(PosTilePaint, ACopiedTextLineIsWhatDrawingItPaints) {
    struct Ground {
        const char* name;
        QColor first;
        QColor second;  // the same as `first` for one colour
    };
    const Ground grounds[] = {{"plain", QColor(247, 247, 242), QColor(247, 247, 242)},
                              {"shaded", QColor(255, 244, 214), QColor(206, 226, 255)}};
    const Ground others[] = {{"plain", QColor(232, 245, 233), QColor(232, 245, 233)},
                             {"shaded", QColor(206, 226, 255), QColor(255, 244, 214)}};
    const QString texts[] = {QStringLiteral("Century Tuna Flakes"), QStringLiteral("\u20b11,234.50"),
                             QStringLiteral("Gypsy jumping quickly over the lazy dog"), QStringLiteral("  leading")};
    struct Font {
        int px;
        int weight;
    };
    const Font fonts[] = {{11, 400}, {15, 900}};
    // Where each line goes, over which ground, and whether it is copied.
    struct Spot {
        QPointF at;
        bool other;
        bool callerClip;
        bool copied;
    };
    const Spot spots[] = {
        {{4, 6.5}, false, false, false},      // drawn and kept
        {{164, 6.5}, false, false, true},     // whole pixels away over the same ground
        {{4, 56.5}, true, false, false},      // over another ground: drawn, and kept instead
        {{164.5, 56.5}, true, false, false},  // half a pixel away
        {{164, 106.5}, true, false, true},    // over that other ground again
        {{4, 156.5}, false, true, false},     // inside the caller's clip
    };
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        for (const Font& f : fonts) {
            QFont font;
            font.setPixelSize(f.px);
            font.setWeight(QFont::Weight(f.weight));
            const QFontMetricsF fm(font);
            for (int g = 0; g < 2; ++g) {
                for (const QString& text : texts) {
                    for (qreal extra : {0.0, -1.625}) {
                        for (bool elide : {false, true}) {
                            SCOPED_TRACE(testing::Message()
                                         << text.toStdString() << " " << f.px << "px over " << grounds[g].name
                                         << " extra " << extra << (elide ? " elided" : "") << " format " << format);
                            TileTextLines lines;
                            auto draw = [&](bool kept) {
                                QImage image(330, 210, format);
                                image.fill(Qt::white);
                                QPainter p(&image);
                                p.setRenderHint(QPainter::Antialiasing);
                                p.setFont(font);
                                for (const Spot& spot : spots) {
                                    const QRectF rect(spot.at, QSizeF(140, fm.height() + extra));
                                    const Ground& ground = spot.other ? others[g] : grounds[g];
                                    QLinearGradient shade(rect.topLeft(), rect.topRight());
                                    shade.setColorAt(0, ground.first);
                                    shade.setColorAt(1, ground.second);
                                    p.fillRect(rect.adjusted(-8, -8, 8, 8), shade);
                                    p.setPen(QColor(26, 31, 51));
                                    if (spot.callerClip) {
                                        p.save();
                                        p.setClipRect(rect.adjusted(0, 0, -30, 0));
                                    }
                                    const qint64 copiedBefore = lines.copied();
                                    if (kept)
                                        lines.draw(p, rect, text, elide);
                                    else
                                        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                                                   elide ? fm.elidedText(text, Qt::ElideRight, rect.width()) : text);
                                    if (spot.callerClip) p.restore();
                                    if (kept) EXPECT_EQ(lines.copied() - copiedBefore, spot.copied ? 1 : 0);
                                }
                                return image;
                            };
                            EXPECT_EQ(draw(true), draw(false));
                        }
                    }
                }
            }
        }
    }
}

// A keystroke that changes two tiles far apart paints those two, not the
// tiles between them, and the window then shows what a freshly drawn grid of
// the new tiles shows.
TEST(PosTilePaint, OnlyTheChangedTilesArePainted) {
    test::ThemeScope light(false);
    auto showGrid = [](PosCatalogView& view, const QList<Product>& products) {
        view.catalogModel()->setProducts(products);
        view.setSelfScrolling(false);
        view.resize(640, 800);
        view.show();
        view.applyGeometry(false, view.viewport()->width());
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    PosCatalogView view;
    showGrid(view, numberedTiles(12));
    ASSERT_GT(view.cellRect(11).top(), view.cellRect(0).bottom()) << "the tiles take more than one row";
    ASSERT_TRUE(view.viewport()->rect().contains(view.cellRect(11)));
    shownTiles(view);
    QList<Product> next = numberedTiles(12);
    next[0] = numberedTiles(1, 100).first();
    next[11] = numberedTiles(1, 111).first();
    const qint64 before = view.tileDelegate()->tilesPainted();
    view.catalogModel()->setProducts(next);
    const QImage shown = shownTiles(view);
    EXPECT_EQ(view.tileDelegate()->tilesPainted() - before, 2);

    PosCatalogView fresh;
    showGrid(fresh, next);
    fresh.move(view.pos());
    EXPECT_EQ(shown, shownTiles(fresh));
}

// Tiles that move to other cells take their text lines from the pixels drawn
// there before, and the window shows what a grid drawn without copying any
// line shows: both themes, both tile forms, a tile in the cart among them.
TEST(PosTilePaint, TilesMovedToOtherCellsShowWhatAGridDrawnAfreshShows) {
    for (bool dark : {false, true}) {
        for (bool compact : {false, true}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << (compact ? " compact" : " regular"));
            test::ThemeScope theme(dark);
            auto showGrid = [&](PosCatalogView& view, const QList<Product>& products) {
                view.catalogModel()->setProducts(products);
                view.catalogModel()->setCartQuantities({{QStringLiteral("p-3"), 2}});
                view.setSelfScrolling(false);
                view.resize(640, 800);
                view.show();
                view.applyGeometry(compact, view.viewport()->width());
                for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            };
            PosCatalogView view;
            showGrid(view, numberedTiles(12));
            shownTiles(view);
            QList<Product> moved = numberedTiles(12);
            std::rotate(moved.begin(), moved.begin() + 5, moved.end());
            const qint64 before = view.tileDelegate()->linesCopied();
            view.catalogModel()->setProducts(moved);
            const QImage shown = shownTiles(view);
            EXPECT_GT(view.tileDelegate()->linesCopied() - before, 12);

            PosCatalogView fresh;
            fresh.tileDelegate()->setCopyingLines(false);
            showGrid(fresh, moved);
            fresh.move(view.pos());
            EXPECT_EQ(shown, shownTiles(fresh));
            EXPECT_EQ(fresh.tileDelegate()->linesCopied(), 0);
        }
    }
}

// The grid finds its tiles' rectangles without building an item option for
// each: they are where the list view, building them, puts them, laid out
// afresh or already, scrolled or not.
TEST(PosTilePaint, TheGridPlacesEveryTileWhereTheListViewPlacesIt) {
    struct Case {
        bool compact;
        int width;
        int tiles;
    };
    for (const Case& c :
         {Case{false, 640, 1}, Case{false, 640, 25}, Case{false, 1000, 7}, Case{true, 390, 25}, Case{true, 390, 3}}) {
        SCOPED_TRACE(testing::Message() << c.width << (c.compact ? " compact " : " regular ") << c.tiles);
        PosCatalogView placed;
        PosCatalogView built;
        for (PosCatalogView* view : {&placed, &built}) {
            view->catalogModel()->setProducts(numberedTiles(c.tiles));
            view->resize(c.width, 500);
            view->show();
            view->applyGeometry(c.compact, view->viewport()->width());
        }
        auto same = [&] {
            ASSERT_EQ(placed.model()->rowCount(), built.model()->rowCount());
            for (int row = 0; row < placed.model()->rowCount(); ++row) {
                SCOPED_TRACE(row);
                const QModelIndex index = placed.catalogModel()->index(row, 0);
                EXPECT_EQ(placed.visualRect(index), built.QListView::visualRect(built.catalogModel()->index(row, 0)));
            }
        };
        same();  // the first rectangle asked for lays the grid out
        QCoreApplication::processEvents();
        for (PosCatalogView* view : {&placed, &built})
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        EXPECT_EQ(placed.verticalScrollBar()->value(), built.verticalScrollBar()->value());
        same();
        for (PosCatalogView* view : {&placed, &built}) view->catalogModel()->setProducts(numberedTiles(c.tiles + 4));
        same();
    }
}

// A tile laid where the ground was not painted under its interior shows what
// it shows drawn over the ground (by a painter with a clip of its own, which
// copies nothing), whatever lay there: every look, both themes, both forms;
// and a grid painted over noise is the grid painted over a blank.
TEST(PosTilePaint, ATileCoversItsInteriorWhateverLayUnderIt) {
    struct Case {
        const char* look;
        std::function<void(PosCatalogModel&)> apply;
        bool focused = false;
    };
    const Case cases[] = {
        {"plain", [](PosCatalogModel&) {}},
        {"starred", [](PosCatalogModel& m) { m.setFavorites({QStringLiteral("p-1")}); }},
        {"in the cart",
         [](PosCatalogModel& m) {
             m.setCartQuantities({{QStringLiteral("p-1"), 2}});
         }},
        {"sold out", [](PosCatalogModel& m) { m.setProducts({sample(0)}); }},
        {"running low", [](PosCatalogModel& m) { m.setProducts({sample(3)}); }},
        {"focused", [](PosCatalogModel&) {}, true},
    };
    const auto noise = [](QImage& image, const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                image.setPixel(x, y, qRgb((x * 37) & 255, (y * 59) & 255, ((x ^ y) * 11) & 255));
    };
    for (bool dark : {false, true}) {
        test::ThemeScope theme(dark);
        for (bool compact : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << c.look << (dark ? " dark" : " light") << (compact ? " compact" : ""));
                PosCatalogModel model;
                model.setProducts({sample(40)});
                c.apply(model);
                ProductTileDelegate delegate;
                delegate.setCompact(compact);
                QStyleOptionViewItem option;
                option.rect = QRect(10, 10, 180, 200);
                if (c.focused) option.state |= QStyle::State_HasFocus;
                const QRect tile = delegate.tileRect(option.rect);
                QImage over(220, 230, QImage::Format_ARGB32_Premultiplied);
                over.fill(AppTheme::tokens(dark).surface);
                QImage under = over;
                {
                    QPainter p(&over);
                    p.setClipRect(over.rect());
                    delegate.paint(&p, option, model.index(0));
                }
                noise(under, delegate.interior(tile));
                delegate.setUncovered({tile});
                {
                    QPainter p(&under);
                    delegate.paint(&p, option, model.index(0));
                }
                EXPECT_TRUE(delegate.takeUncovered().isEmpty());
                EXPECT_EQ(under, over);
            }
        }
    }

    test::ThemeScope light(false);
    PosCatalogView view;
    view.catalogModel()->setProducts(numberedTiles(12));
    view.catalogModel()->setCartQuantities({{QStringLiteral("p-3"), 2}});
    view.setSelfScrolling(false);
    view.resize(640, 800);
    view.show();
    view.applyGeometry(false, view.viewport()->width());
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QImage blank(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    QImage noisy = blank;
    noise(noisy, noisy.rect());
    view.viewport()->render(&blank);
    view.viewport()->render(&noisy);
    EXPECT_EQ(noisy, blank);
}
