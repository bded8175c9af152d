#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QRegion>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

#include "models/product.h"

namespace qpos {

class ProductImageLoader;

// The tiles the catalogue grid shows: the displayed products (quick filter
// and "Show" limit already applied) with what each tile needs besides the
// product: its price, its price label, its cart quantity and its favourite
// star. Changing the cart or a star repaints only the rows it touches.
class PosCatalogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ProductRole = Qt::UserRole + 1, PriceRole, PriceLabelRole, CartQuantityRole, FavoriteRole };
    using PriceOf = std::function<double(const Product&)>;

    explicit PosCatalogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The tiles to show. The same number of tiles as before notifies only
    // the rows whose product changed (a search keystroke over a limited grid
    // repaints the tiles that differ, not the view); another number resets.
    void setProducts(const QList<Product>& products);
    const QList<Product>& products() const { return products_; }
    const Product& productAt(int row) const { return products_.at(row); }
    // The row of a product id, -1 when it is not shown.
    int rowOf(const QString& productId) const;

    void setCartQuantities(const QHash<QString, double>& quantities);
    void setFavorites(const QSet<QString>& ids);
    // The unit price of a tile and whether it is priced at wholesale.
    void setPricing(PriceOf price, bool wholesale);

    double priceAt(int row) const;
    QString priceLabelAt(int row) const;
    double cartQuantityAt(int row) const;
    bool isFavoriteAt(int row) const;

signals:
    // setProducts has run: the tiles are the new list's (the view lets go of
    // its current tile, as a reset does).
    void productsReplaced();

private:
    void touch(const QSet<QString>& ids);

    QList<Product> products_;
    mutable QHash<QString, int> rows_;
    mutable bool rowsBuilt_ = false;
    QHash<QString, double> cart_;
    QSet<QString> favorites_;
    PriceOf price_;
    bool wholesale_ = false;
};

// Single lines of text drawn exactly as QPainter::drawText(rect,
// Qt::AlignLeft | Qt::AlignVCenter, text) draws them, each shaped once per
// text, font and width and then only drawn: shaping the same names and
// prices again on every repaint costs more than drawing their glyphs. Texts
// with line breaks or tabs, and painters set right to left, are handed to
// drawText itself.
//
// Blending the glyphs costs more than the rest of a tile, so a line drawn on
// a raster image (a window's backing store, a pixmap) also keeps the pixels
// it left: where the same line, in the same colour and at the same fraction
// of a pixel, is drawn again over the pixels it was drawn over then, those
// pixels are copied instead. Each pixel a line touches comes out of its own
// earlier value, its glyphs' coverage and the pen alone, so the copy is what
// drawing would paint, in whatever glyph format the platform draws with.
class TileTextLines {
public:
    explicit TileTextLines(int capacity = 4000, int keptPixelsKiB = 8 * 1024)
        : lines_(capacity), prints_(keptPixelsKiB) {}

    // Draws `text` with the painter's font and pen; `elide` first cuts it at
    // the right with an ellipsis to the rectangle's width, as
    // QFontMetricsF::elidedText does.
    void draw(QPainter& p, const QRectF& rect, const QString& text, bool elide = false) const;
    void clear() {
        lines_.clear();
        prints_.clear();
    }
    int size() const { return static_cast<int>(lines_.size()); }
    // Whether lines keep and copy their pixels (they do unless told not to:
    // a reference drawing for the tests).
    void setKeepingPixels(bool on) {
        keeping_ = on;
        prints_.clear();
    }
    // How many lines so far were copied from the pixels an earlier drawing
    // left (for the tests).
    qint64 copied() const { return copied_; }

private:
    struct Line {
        QFont font;
        qreal elideWidth;
        Qt::LayoutDirection direction;
        QTextLayout layout;
        qreal height;
        qreal width;
        // Names this shaping among the kept pixels: a line shaped anew
        // (another font under the same key) never meets an older one's.
        quint64 serial;
        // Everything its glyphs can cover, from the line's origin.
        QRectF ink;
    };
    // The pixels a line left, around the whole pixel its origin falls in.
    struct Print {
        QRect box;   // every pixel the line can touch
        bool plain;  // `box` was one colour before it was drawn
        quint32 ground;
        QImage before;  // else its pixels before
        QRect changed;  // the pixels the drawing changed, inside `box`
        QImage after;   // and what it changed them to
    };
    struct Spot;
    static bool locate(const QPainter& p, const Line& line, const QRectF& rect, QPointF origin, bool clip, Spot& at);
    static bool sameGround(const QImage& device, const QRect& box, const Print& print);
    // Copies `pixels` to `target` on the device, inside the region being
    // painted (all of it when empty), as a source copy clipped to it would.
    static void put(QImage& device, const QRegion& painted, const QRect& target, const QImage& pixels);

    mutable QCache<QString, Line> lines_;
    mutable QCache<QByteArray, Print> prints_;  // cost in KiB
    mutable quint64 serials_ = 0;
    mutable qint64 copied_ = 0;
    bool keeping_ = true;
};

// The sizes of one tile by its width and form.
struct TileMetrics {
    int imageSide;
    int inset;
    int imageRadius;
    int cornerRadius;
    static TileMetrics of(bool compact, double tileWidth);
};

// Paints the product tiles: image band with the favourite star, the stock
// pill and the cart badge, then name, category, variants pill, price, price
// label and stock line; compact tiles in the cart carry the inline quantity
// controls. Thumbnails are scaled once per picture and size and kept.
class ProductTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { none, tile, favorite, decrease, increase };

    explicit ProductTileDelegate(QObject* parent = nullptr);

    void setCompact(bool compact) { compact_ = compact; }
    bool isCompact() const { return compact_; }
    void setTileSize(QSize size) { tile_ = size; }
    QSize tileSize() const { return tile_; }
    void setImageLoader(ProductImageLoader* loader);

    // Forgets every painted picture (a theme switch paints them anew).
    void clearCaches();
    // While the view paints: the region being painted, in the cells'
    // coordinates. Tiles whose cell lies outside it are passed over; an empty
    // region paints every tile asked for.
    void setPaintRegion(const QRegion& region) { paintRegion_ = region; }
    // How many tiles it has painted so far (for the benchmarks and tests).
    qint64 tilesPainted() const { return tilesPainted_; }
    // How many of their text lines were copied from an earlier drawing, and
    // whether they may be (they are unless told not to).
    qint64 linesCopied() const { return texts_.copied(); }
    void setCopyingLines(bool on) { texts_.setKeepingPixels(on); }

    // The tile size, whatever the option holds: the grid places its items
    // without building one (PosCatalogView::visualRect).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Which part of a tile drawn in `cell` a point hits.
    Part hitTest(const QRect& cell, const QPoint& pos, bool inCart) const;
    // The tooltip of a tile's part: the star says what a press does, the
    // inline buttons which way they change the quantity; none for the tile.
    static QString tooltipFor(Part part, bool favorite);
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The tile inside its grid cell (the cell less the grid spacing), and
    // where a tile in the cell draws: its rectangle and, below it, the
    // frame's shadow.
    QRect tileRect(const QRect& cell) const;
    QRect paintedArea(const QRect& cell) const;
    QRect favoriteRect(const QRect& tile) const;
    QRect inlineControlsRect(const QRect& tile) const;
    // The stock pill ("In Stock") at the tile's top right, and the cart
    // quantity badge on the image's bottom right corner, clear of the pill.
    QRectF stockPillRect(const QRect& tile, const QString& text) const;
    QRectF quantityBadgeRect(const QRect& tile, const QString& quantity) const;
    // Inside a tile, clear of its border and of its rounded corners' columns:
    // where its frame is filled. Every look kept so far paints it opaquely;
    // each is checked when first drawn.
    QRect interior(const QRect& tile) const;
    // The tiles whose interior the view left unpainted in the paint region
    // (it paints the ground of the rest): each covers it with its frame,
    // filling it first with the ground when its look does not. The view
    // fills the interiors no tile covered.
    void setUncovered(QList<QRect> tiles) { uncovered_ = std::move(tiles); }
    QList<QRect> takeUncovered() { return std::exchange(uncovered_, {}); }

signals:
    // A thumbnail finished loading: the view repaints.
    void thumbnailReady();

private:
    struct Face;
    // The frame's shadow reaches below the tile; the margin holds it.
    static constexpr int kTileMargin = 6;
    QPixmap thumbnail(const QString& path, int side, int radius) const;
    void paintTile(QPainter& painter, const QRect& tile, const Face& face, const QPixmap& thumb) const;
    // The theme's colours the tiles' kept layers are drawn with, as a key.
    static QString themeKey();
    // The parts of a tile that few products differ in (frame, picture
    // placeholder, stock pill, star, cart badge), drawn once per look and
    // then copied: antialiased rounded shapes cost more to draw than the
    // whole rest of a tile. `draw` paints them in the view's coordinates.
    // The first layer of a tile (`ground`) is the one laid on the view's
    // ground, covering the tile's interior.
    void paintLayer(QPainter& painter, const QRect& tile, const QString& look,
                    const std::function<void(QPainter&)>& draw, bool ground) const;
    // The fonts of a tile's texts and their line heights, made once for the
    // tile form and the application's font.
    struct TileFonts {
        bool compact = false;
        QFont application;
        QFont name, small, price, label;
        qreal nameHeight = 0, smallHeight = 0, priceHeight = 0, labelHeight = 0;
    };
    const TileFonts& tileFonts() const;
    struct Layer {
        QPixmap pixmap;
        bool opaqueInterior = false;
    };

    bool compact_ = false;
    QSize tile_{180, 168};
    ProductImageLoader* loader_ = nullptr;
    TileTextLines texts_;
    QRegion paintRegion_;
    mutable qint64 tilesPainted_ = 0;
    mutable QCache<QString, QPixmap> thumbnails_{400};
    mutable QCache<QString, Layer> layers_{12 * 1024};  // cost in KiB
    mutable QList<QRect> uncovered_;
    mutable std::optional<TileFonts> fonts_;
    // Where a name's first line ends, by name, width and font: measuring every
    // prefix of every shown name on each repaint costs more than the rest of
    // the tile.
    mutable QHash<QString, int> nameBreaks_;
};

// The product grid: a list view in a left-to-right wrapping grid over the
// catalogue model. Tap, long press (held 500 ms), the star and the inline
// quantity controls come out as signals by model row; Enter or Space on the
// current tile counts as a tap.
class PosCatalogView : public QListView {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit PosCatalogView(QWidget* parent = nullptr);

    PosCatalogModel* catalogModel() const { return model_; }
    ProductTileDelegate* tileDelegate() const { return delegate_; }
    // Lays the grid out for `width` (compact on phones); returns the height
    // all rows take, for the layouts that do not scroll the grid by itself.
    int applyGeometry(bool compact, int width);
    int contentHeightFor(int rows) const;
    // Scrolls by itself (tablet and desktop) or shows every row at its full
    // height inside the page's own scrolling (phone).
    void setSelfScrolling(bool on);
    // The rectangle of a model row in viewport coordinates.
    QRect cellRect(int row) const { return visualRect(model_->index(row, 0)); }
    // The list view's rectangle, found without the item option it builds for
    // each item it places: every tile is the delegate's one size, which asks
    // the option nothing, so the option it would throw away is left empty.
    QRect visualRect(const QModelIndex& index) const override;

signals:
    void productTapped(int row);
    void productLongPressed(int row);
    void favoriteToggled(int row);
    void increaseRequested(int row);
    void decreaseRequested(int row);
    // The width changed while the grid does not scroll by itself: its owner sizes it.
    void widthChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The grid paints the card's surface under its tiles itself: nothing
    // behind the viewport is painted again when tiles change. Only the tiles
    // inside the region are painted, not every tile of its bounding box.
    void paintEvent(QPaintEvent* event) override;
    // Every cell is the grid's size whatever its tile shows: changed tiles
    // are repainted where they are, the grid is not laid out again for them.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;

private:
    PosCatalogModel* model_;
    ProductTileDelegate* delegate_;
    QTimer longPress_;
    int pressedRow_ = -1;
    ProductTileDelegate::Part pressedPart_ = ProductTileDelegate::Part::none;
    bool longPressFired_ = false;
    bool compact_ = false;
    int spacing_ = 10;
    bool selfScrolling_ = true;
    mutable bool placing_ = false;
};

}  // namespace qpos
