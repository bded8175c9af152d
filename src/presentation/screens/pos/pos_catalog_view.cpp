/*
 * Shows the products as a grid of tiles drawn by hand, and turns presses and keys on them into
 * signals. New products, quantities, favourites and prices go into the model, which reports the
 * rows they change; the view then repaints those tiles, and the delegate reads each tile's figures
 * straight from the model. Painting is shared: before the list view hands out the tiles, the view
 * gives the delegate the region to paint and the tiles whose ground it left bare, and afterwards
 * it collects what is left of them. Frames, marks, thumbnails and text lines are kept as pixels
 * between paints, so a change of theme has to clear them before the repaint.
 */
#include "presentation/screens/pos/pos_catalog_view.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "presentation/screens/pos/cashier_components.h"
#include "utils/app_formatters.h"
#include "viewmodels/pos_layout_rules.h"
#include "widgets/icons.h"
#include "widgets/product_image.h"
#include "widgets/raster_target.h"
#include "widgets/surface.h"
#include "widgets/theme_context.h"

namespace qpos {

// ---- PosCatalogModel

PosCatalogModel::PosCatalogModel(QObject* parent) : QAbstractListModel(parent) {}

int PosCatalogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(products_.size());
}

QVariant PosCatalogModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the list here because priceAt, priceLabelAt and the other row
    // accessors index products_ directly, without a check of their own.
    if (!index.isValid() || index.row() >= products_.size()) return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return products_.at(row).name;
    case ProductRole: return QVariant::fromValue(products_.at(row));
    case PriceRole: return priceAt(row);
    case PriceLabelRole: return priceLabelAt(row);
    case CartQuantityRole: return cartQuantityAt(row);
    case FavoriteRole: return isFavoriteAt(row);
    default: return {};
    }
}

// Takes one of three ways: a reset when the number of products differs, nothing but the closing
// signal when the list shares its data with the current one, and otherwise a row by row
// comparison. Each way ends with productsReplaced, which the view uses to drop its current tile,
// so a listener must not take that signal as proof that a tile changed.
void PosCatalogModel::setProducts(const QList<Product>& products) {
    if (products.size() != products_.size()) {
        // Another number of tiles lays the grid out again: a reset.
        beginResetModel();
        products_ = products;
        rowsBuilt_ = false;
        endResetModel();
        emit productsReplaced();
        return;
    }
    // The same list handed in again (a search whose matches are every
    // product shares the catalogue's own list) changes no tile.
    if (products.isSharedWith(products_)) {
        emit productsReplaced();
        return;
    }
    // As many tiles as before: only the tiles whose product differs are
    // repainted, one notification per run of such rows.
    QList<std::pair<int, int>> runs;
    // Set once some row holds another product id than before. A product that merely changed its
    // price or name keeps its row, and the index from ids to rows then stays valid.
    bool moved = false;
    for (int row = 0; row < products.size(); ++row) {
        const Product& before = products_.at(row);
        const Product& after = products.at(row);
        const bool sameId = before.id == after.id;
        moved = moved || !sameId;
        if (sameId && before == after) continue;
        // Neighbouring changed rows grow the last run instead of starting a new one: with rows 2,
        // 3 and 7 changed, the runs are (2, 3) and (7, 7).
        if (!runs.isEmpty() && runs.last().second == row - 1)
            runs.last().second = row;
        else
            runs.append({row, row});
    }
    // The new list is in place before the first notification goes out, so a slot that reads the
    // model back sees the new products.
    products_ = products;
    if (moved) rowsBuilt_ = false;
    // A view repaints a single changed row by its rectangle but a range as a
    // whole: row by row while few rows changed.
    constexpr int kRowByRow = 64;
    int changed = 0;
    for (const auto& [first, last] : runs) changed += last - first + 1;
    for (const auto& [first, last] : runs) {
        // The limit counts the changed rows of all runs together: 64 of them are still reported
        // one at a time, 65 are reported as one range per run.
        if (changed > kRowByRow) {
            emit dataChanged(index(first), index(last));
            continue;
        }
        for (int row = first; row <= last; ++row) emit dataChanged(index(row), index(row));
    }
    emit productsReplaced();
}

// Gives the row of a product id, or -1 when the product is not in the list. Should an id occur
// twice, the later row wins, since each insert replaces the one before. Code that changes the
// order or the ids in products_ must reset rowsBuilt_, or this answers with rows of the old list.
int PosCatalogModel::rowOf(const QString& productId) const {
    // Built on first use: a search keystroke resets the rows without needing it.
    if (!rowsBuilt_) {
        rows_.clear();
        rows_.reserve(products_.size());
        for (int i = 0; i < products_.size(); ++i) rows_.insert(products_.at(i).id, i);
        rowsBuilt_ = true;
    }
    return rows_.value(productId, -1);
}

// Reports the rows of the given products one by one. Ids that are not in the current list, such as
// a cart line hidden by a search, are passed over.
void PosCatalogModel::touch(const QSet<QString>& ids) {
    if (ids.isEmpty()) return;
    for (const QString& id : ids) {
        const int row = rowOf(id);
        if (row >= 0) emit dataChanged(index(row), index(row));
    }
}

// Collects the ids whose quantity differs from both directions: the first loop finds new and
// altered ones, the second those that left the cart. Going from {a: 1, b: 2} to {b: 3, c: 1}
// touches a, b and c. An absent id counts as 0, so a new entry of 0 touches nothing.
void PosCatalogModel::setCartQuantities(const QHash<QString, double>& quantities) {
    QSet<QString> changed;
    for (auto it = quantities.begin(); it != quantities.end(); ++it)
        if (cart_.value(it.key()) != it.value()) changed.insert(it.key());
    for (auto it = cart_.begin(); it != cart_.end(); ++it)
        if (!quantities.contains(it.key())) changed.insert(it.key());
    // Replaced before touch, so whoever answers the notifications reads the new quantities.
    cart_ = quantities;
    touch(changed);
}

void PosCatalogModel::setFavorites(const QSet<QString>& ids) {
    // The ids in exactly one of the two sets: going from {a, b} to {b, c} leaves a and c, whose
    // stars have to change, while b is not repainted.
    const QSet<QString> changed = (ids - favorites_) + (favorites_ - ids);
    favorites_ = ids;
    touch(changed);
}

// Old and new prices are not compared: the whole list is reported as one range. An empty list is
// skipped, as it has no first and last row to name.
void PosCatalogModel::setPricing(PriceOf price, bool wholesale) {
    price_ = std::move(price);
    wholesale_ = wholesale;
    if (!products_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(products_.size()) - 1));
}

double PosCatalogModel::priceAt(int row) const {
    const Product& p = products_.at(row);
    // Without a pricing function the product's own selling price stands.
    return price_ ? price_(p) : p.sellingPrice;
}

QString PosCatalogModel::priceLabelAt(int row) const {
    // The label needs both wholesale mode and a wholesale price above zero, so in wholesale mode a
    // product without such a price shows no label.
    return wholesale_ && products_.at(row).wholesalePrice > 0 ? QStringLiteral("Wholesale") : QString();
}

double PosCatalogModel::cartQuantityAt(int row) const { return cart_.value(products_.at(row).id, 0); }

bool PosCatalogModel::isFavoriteAt(int row) const { return favorites_.contains(products_.at(row).id); }

// ---- TileTextLines

// Where a line lands on the raster image being painted, when its pixels can
// be kept or copied there.
struct TileTextLines::Spot {
    // The image behind the painter, which is read and written directly, past the painter.
    QImage* device = nullptr;
    QPoint base;    // the whole device pixel the line's origin falls in
    QPointF shift;  // logical to device coordinates
    // The raw bytes of everything the line's pixels depend on apart from the ground beneath, which
    // sameGround checks separately.
    QByteArray key;
};

// Decides whether a line's pixels may be kept or copied, and if so works out where they go and
// under which key. A refusal leaves `at` as it was, and draw then goes through the painter as
// usual.
bool TileTextLines::locate(const QPainter& p, const Line& line, const QRectF& rect, QPointF origin, bool clip,
                           Spot& at) {
    // Only plain source-over drawing on a 32-bit raster image, moved by whole
    // pixels and otherwise unclipped: the copy is then exactly the drawing.
    if (p.hasClipping() || p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        p.pen().brush().style() != Qt::SolidPattern)
        return false;
    QImage* image = rasterTarget(p);
    if (!image) return false;
    const QTransform& m = p.deviceTransform();
    // Scaling and rotation are refused along with shifts by part of a pixel, since the kept pixels
    // are copied one to one.
    if (m.type() > QTransform::TxTranslate || m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy()))
        return false;
    // Positions in 1/1024 of a pixel: every sum the text engine forms with
    // them is exact, so a line moved by whole pixels lands on the same
    // fractions of its pixels.
    const auto exact = [](qreal v) { return std::abs(v) < qreal(1 << 20) && v * 1024 == std::floor(v * 1024); };
    // For example 10.25 passes, being 10496 steps of 1/1024, while 10.3 would be 10547.2 steps and
    // is refused.
    if (!exact(origin.x()) || !exact(origin.y()) || !exact(rect.x()) || !exact(rect.y()) || !exact(rect.width()) ||
        !exact(rect.height()))
        return false;
    // Splits the position into a whole pixel and a fraction. An origin of 12.25 moved by 100 lands
    // at 112.25: the base is 112 and the fraction 256 of 1024. The same line at 212.25 has the
    // same fraction, so it finds the same key and differs in its base alone.
    const QPointF device0 = origin + QPointF(m.dx(), m.dy());
    at.device = image;
    at.shift = QPointF(m.dx(), m.dy());
    at.base = QPoint(int(std::floor(device0.x())), int(std::floor(device0.y())));
    // Compared as raw bytes, so there must be no padding with stray contents: all nine members are
    // eight bytes wide, 72 bytes together, and the braces set them to zero. A narrower member
    // added here would break that.
    struct {
        quint64 serial;
        quint64 color;
        qint64 hints;
        qint64 fx, fy;
        double clipX, clipY, clipW, clipH;
    } key{};
    key.serial = line.serial;
    key.color = p.pen().color().rgba64();
    // The image format sits in the low byte, below the render hints, so the two share one member
    // without mixing.
    key.hints = qint64(p.renderHints().toInt()) << 8 | image->format();
    key.fx = qint64((device0.x() - at.base.x()) * 1024);
    key.fy = qint64((device0.y() - at.base.y()) * 1024);
    // The clip is stored relative to the base pixel, like the fraction, so that it too matches
    // after a move by whole pixels. Without a clip the four members stay zero.
    if (clip) {
        key.clipX = rect.x() + m.dx() - at.base.x();
        key.clipY = rect.y() + m.dy() - at.base.y();
        key.clipW = rect.width();
        key.clipH = rect.height();
    }
    at.key = QByteArray(reinterpret_cast<const char*>(&key), sizeof key);
    return true;
}

// Tells whether the image still shows, under the box, the ground the line was first drawn on. The
// kept pixels are text already blended with that ground, so over another one they would bring the
// old colours along. The bounds come first because the rows are then read straight from memory,
// four bytes to a pixel.
bool TileTextLines::sameGround(const QImage& device, const QRect& box, const Print& print) {
    if (!device.rect().contains(box)) return false;
    const size_t bytes = size_t(box.width()) * 4;
    const auto rowAt = [&](int y) { return device.constScanLine(box.y() + y) + size_t(box.x()) * 4; };
    if (!print.plain) {
        for (int y = 0; y < box.height(); ++y)
            if (std::memcmp(rowAt(y), print.before.constScanLine(y), bytes) != 0) return false;
        return true;
    }
    // One colour: the first row pixel by pixel, the others against it.
    const auto* first = reinterpret_cast<const quint32*>(rowAt(0));
    for (int x = 0; x < box.width(); ++x)
        if (first[x] != print.ground) return false;
    for (int y = 1; y < box.height(); ++y)
        if (std::memcmp(rowAt(y), first, bytes) != 0) return false;
    return true;
}

// Copies kept pixels into the image, row by row, limited to the areas being painted. The top left
// pixel of `pixels` belongs at the top left of `target`, whatever part of it an area cuts out.
void TileTextLines::put(QImage& device, const QRegion& painted, const QRect& target, const QImage& pixels) {
    uchar* bits = device.bits();
    const qsizetype stride = device.bytesPerLine();
    const auto copy = [&](const QRect& area) {
        const QRect r = area & target & device.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(bits + y * stride + qsizetype(r.left()) * 4,
                        pixels.constScanLine(y - target.top()) + qsizetype(r.left() - target.left()) * 4,
                        size_t(r.width()) * 4);
    };
    // An empty region stands for no limit here, not for nothing to paint.
    if (painted.isEmpty()) return copy(device.rect());
    for (const QRect& area : painted) copy(area);
}

// Draws one line, left aligned and centred in height, by the cheapest way open to it. Text that
// drawText would treat specially goes to drawText itself. Other text is laid out once and the
// layout kept; where the painter and the position allow it, the resulting pixels are kept as well,
// and a later call over the same ground just copies them.
void TileTextLines::draw(QPainter& p, const QRectF& rect, const QString& text, bool elide) const {
    constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter;
    if (text.isEmpty() || p.pen().style() == Qt::NoPen) return;
    const QFont& font = p.font();
    const auto plain = [&] {
        p.drawText(rect, kFlags, elide ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()) : text);
    };
    const Qt::LayoutDirection direction = p.layoutDirection();
    if (direction == Qt::RightToLeft) return plain();
    for (const QChar c : text) {
        // drawText turns these into blanks, breaks or other lengths first.
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x9c || u == QChar::LineSeparator || u == QChar::ParagraphSeparator) return plain();
    }
    // -1 marks a line that is not shortened, so that it is told apart from the same text shortened
    // to some width.
    const qreal elideWidth = elide ? rect.width() : -1;
    QString key = text;
    key.reserve(text.size() + 7);
    // The loop above has sent texts with control characters elsewhere, so this character separates
    // the text from what follows without ever occurring in it. Seven characters are added in all:
    // the separator, four for the 64 bits of the width, and one each for pixel size and weight.
    key += QChar(u'\x1f');
    quint64 bits = 0;
    std::memcpy(&bits, &elideWidth, sizeof bits);
    for (int i = 0; i < 4; ++i) key += QChar(char16_t(bits >> (16 * i)));
    key += QChar(char16_t(font.pixelSize()));
    key += QChar(char16_t(font.weight()));
    Line* line = lines_.object(key);
    // The key holds just the size and weight of the font, so a line found under it may still have
    // been laid out in another family or style. The full comparison catches that and lays the text
    // out anew.
    if (!line || line->font != font || line->elideWidth != elideWidth || line->direction != direction) {
        // Laid out as drawText lays out a single line: no wrapping, the
        // trailing blanks kept, the line at the top of the text block.
        const QString shown = elide ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()) : text;
        // The new serial becomes part of the pixel key, so pixels kept for a line that this one
        // replaces are no longer found.
        line = new Line{font, elideWidth, direction, {}, 0, 0, ++serials_, {}};
        line->layout.setText(shown);
        line->layout.setFont(font);
        line->layout.setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
        line->layout.setTextOption(option);
        line->layout.beginLayout();
        QTextLine l = line->layout.createLine();
        if (l.isValid()) {
            l.setLineWidth(0x01000000);
            l.setPosition(QPointF(0, 0));
            line->height = l.ascent() + l.descent();
            line->width = l.naturalTextWidth();
        }
        line->layout.endLayout();
        // Glyphs can reach beyond the line's advance width or height, as slanted letters do, so
        // their own bounds are added to the line's box.
        line->ink = QRectF(0, 0, line->width, line->height);
        if (line->layout.lineCount() > 0)
            for (const QGlyphRun& run : line->layout.lineAt(0).glyphRuns()) line->ink |= run.boundingRect();
        lines_.insert(key, line);
    }
    if (line->layout.lineCount() == 0) return;
    // Half the spare height goes above the line: a line of 17 in a rectangle of 20 starts 1.5
    // lower. A line taller than the rectangle starts above it and is clipped.
    const qreal top = rect.y() + (rect.height() - line->height) / 2;
    const QPointF origin(rect.x(), top);
    const bool clip = !rect.contains(QRectF(rect.x(), top, line->width, line->height));

    Spot at;
    const bool keep = keeping_ && locate(p, *line, rect, origin, clip, at);
    QRect box;
    QImage before;
    if (keep) {
        if (const Print* print = prints_.object(at.key);
            print && sameGround(*at.device, print->box.translated(at.base), *print)) {
            // Written as the painter would copy it: into the region being
            // painted. The pixels it changed lie inside its own clip.
            put(*at.device, p.paintEngine()->systemClip(), print->changed.translated(at.base), print->after);
            ++copied_;
            return;
        }
        // What the glyphs can cover (inside the line's own clip), with a
        // pixel for the antialiasing and one more that they must leave alone.
        const QPointF fraction = origin + at.shift - QPointF(at.base);
        // The box is relative to the base pixel, not to the image, so that it can be replayed
        // wherever the line turns up next.
        box = line->ink.translated(fraction).toAlignedRect().adjusted(-1, -1, 1, 1);
        if (clip) box &= rect.translated(fraction - origin).toAlignedRect().adjusted(-1, -1, 1, 1);
        box.adjust(-1, -1, 1, 1);
        const QRect onDevice = box.translated(at.base);
        // Kept only where the whole box is painted now: pixels outside the
        // region being painted keep whatever they showed.
        const QRegion painted = p.paintEngine()->systemClip();
        // If the box is not wholly visible, `before` stays null, and the line is drawn below
        // without being kept.
        if (at.device->rect().contains(onDevice) &&
            (painted.isEmpty() || painted.intersected(onDevice) == QRegion(onDevice)))
            before = at.device->copy(onDevice);
    }
    if (clip) {
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
    }
    line->layout.lineAt(0).draw(&p, origin);
    if (clip) p.restore();
    // Null both when the line could not be kept at all and when its box was only partly painted.
    if (before.isNull()) return;

    const QImage after = at.device->copy(box.translated(at.base));
    // Finds the smallest rectangle around the pixels that the drawing changed, by comparing the
    // image before and after. The starting values are the wrong way round on purpose: if no pixel
    // differs, `right` is still -1.
    int left = box.width(), right = -1, first = box.height(), last = -1;
    for (int y = 0; y < box.height(); ++y) {
        const auto* was = reinterpret_cast<const quint32*>(before.constScanLine(y));
        const auto* now = reinterpret_cast<const quint32*>(after.constScanLine(y));
        for (int x = 0; x < box.width(); ++x) {
            if (was[x] == now[x]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            first = std::min(first, y);
            last = std::max(last, y);
        }
    }
    // Nothing drawn, or glyphs reaching the box's outer ring: not kept.
    if (right < 0 || left < 1 || first < 1 || right > box.width() - 2 || last > box.height() - 2) return;
    // Starts out as a print on a one-colour ground; the loop below withdraws that if it finds a
    // second colour. With changed columns 3 to 30 the kept rectangle is 28 wide, both ends
    // counting.
    auto* print =
        new Print{box, true, 0, {}, QRect(box.x() + left, box.y() + first, right - left + 1, last - first + 1), {}};
    print->after = after.copy(print->changed.translated(-box.topLeft()));
    print->ground = *reinterpret_cast<const quint32*>(before.constScanLine(0));
    for (int y = 0; y < box.height() && print->plain; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(before.constScanLine(y));
        for (int x = 0; x < box.width(); ++x)
            if (row[x] != print->ground) {
                print->plain = false;
                break;
            }
    }
    // The ground is copied just when it has several colours. For a plain one the single value in
    // `ground` is enough, which keeps most of the memory out of the print.
    if (!print->plain) print->before = before;
    const qsizetype bytes = print->after.sizeInBytes() + print->before.sizeInBytes() + qsizetype(sizeof(Print));
    // The cost is counted in units of 1024 bytes and is at least 1, so that small prints count
    // against the cache's limit too.
    prints_.insert(at.key, print, std::max<qsizetype>(1, bytes / 1024));
}

// ---- TileMetrics

TileMetrics TileMetrics::of(bool compact, double tileWidth) {
    // The width limits are inclusive: a compact tile of exactly 150 and a regular one of exactly
    // 180 get the larger set.
    if (compact) return tileWidth >= 150 ? TileMetrics{62, 6, 10, 13} : TileMetrics{56, 6, 10, 13};
    return tileWidth >= 180 ? TileMetrics{70, 10, 13, 14} : TileMetrics{58, 9, 13, 14};
}

// ---- ProductTileDelegate

namespace {

QFont pixelFont(qreal px, int weight) {
    QFont f;
    // Pixel sizes are whole numbers, so the fractional sizes used in this code are rounded, halves
    // upwards: 9.5 becomes 10 and 12.5 becomes 13. The lower bound of 1 is there because Qt does
    // not accept a pixel size of zero.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// A fully rounded pill with its label, fill at `fillOpacity` of the colour.
QRectF drawPill(QPainter& p, QPointF topRight, const QString& text, const QColor& color, qreal fillOpacity,
                qreal fontPx, bool alignRight = true) {
    const QFont f = pixelFont(fontPx, 800);
    const QFontMetricsF fm(f);
    // stockPillRect works out the same width and height on its own, from the same font weight and
    // paddings. A change to one has to be made in the other, or the stock pill will not sit where
    // its rectangle says.
    const qreal w = fm.horizontalAdvance(text) + 12;
    const qreal h = fm.height() + 4;
    // With alignRight off, the point passed as topRight is taken as the top left corner, and the
    // pill grows to the right of it.
    const QRectF r =
        alignRight ? QRectF(topRight.x() - w, topRight.y(), w, h) : QRectF(topRight.x(), topRight.y(), w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(color, fillOpacity));
    p.drawRoundedRect(r, h / 2, h / 2);
    p.setFont(f);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
    return r;
}

QColor stockColor(pos_rules::StockState state, const ColorTokens& t) {
    switch (state) {
    case pos_rules::StockState::outOfStock: return t.error;
    case pos_rules::StockState::lowStock: return CashierColors::lowStock();
    case pos_rules::StockState::inStock: return t.primary;
    }
    // Reached just by a value outside the three named states.
    return t.primary;
}

void drawMiniButton(QPainter& p, const QRectF& r, const char* icon, const ColorTokens& t, bool enabled) {
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? t.secondaryContainer : t.buttonDisabled);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(iconFont(14));
    p.setPen(enabled ? t.onSecondaryContainer : t.buttonDisabledText);
    p.drawText(r, Qt::AlignCenter, iconText(icon));
}

}  // namespace

ProductTileDelegate::ProductTileDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void ProductTileDelegate::setImageLoader(ProductImageLoader* loader) {
    // Setting the same loader again must not connect a second time, or each finished picture would
    // be announced twice.
    if (loader_ == loader) return;
    if (loader_) disconnect(loader_, nullptr, this, nullptr);
    loader_ = loader;
    if (loader_)
        connect(loader_, &ProductImageLoader::finished, this, [this](const QString&, bool) { emit thumbnailReady(); });
}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return tile_; }

// Centres the tile in its grid cell and shrinks it where the cell is smaller. A tile 191 wide in a
// cell of 199 starts 4 pixels in. Painting, hit testing and the view's ground all go through this,
// so they agree on where a tile is.
QRect ProductTileDelegate::tileRect(const QRect& cell) const {
    const int dx = std::max(0, cell.width() - tile_.width());
    const int dy = std::max(0, cell.height() - tile_.height());
    return QRect(cell.left() + dx / 2, cell.top() + dy / 2, std::min(cell.width(), tile_.width()),
                 std::min(cell.height(), tile_.height()));
}

// The tile together with the strip below it, into which a tile in the cart casts its shadow.
QRect ProductTileDelegate::paintedArea(const QRect& cell) const {
    return tileRect(cell).adjusted(0, 0, 0, kTileMargin);
}

QRect ProductTileDelegate::favoriteRect(const QRect& tile) const {
    const TileMetrics m = TileMetrics::of(compact_, tile.width());
    return QRect(tile.left() + m.inset, tile.top() + m.inset, 30, 30);
}

// Used both for drawing the controls and for hit testing them, so a change here moves the buttons
// and their touch areas together.
QRect ProductTileDelegate::inlineControlsRect(const QRect& tile) const {
    const int h = 40;
    return QRect(tile.left() + 12, tile.center().y() - h / 2, tile.width() - 24, h);
}

// The star is tested first, so it wins wherever it overlaps the controls. The controls count just
// for a compact tile in the cart, the same condition under which paintTile draws them. Between the
// two buttons the answer is the tile itself, so a tap on the quantity acts as a tap on the
// product.
ProductTileDelegate::Part ProductTileDelegate::hitTest(const QRect& cell, const QPoint& pos, bool inCart) const {
    const QRect tile = tileRect(cell);
    if (!tile.contains(pos)) return Part::none;
    if (favoriteRect(tile).contains(pos)) return Part::favorite;
    if (compact_ && inCart) {
        const QRect controls = inlineControlsRect(tile);
        if (controls.contains(pos)) {
            // The touch areas are 40 wide, more than the 30 of the drawn buttons. For controls
            // from 100 to 219, x below 140 decreases, x above 179 increases, and the span between
            // belongs to the tile.
            if (pos.x() < controls.left() + 40) return Part::decrease;
            if (pos.x() > controls.right() - 40) return Part::increase;
        }
    }
    return Part::tile;
}

QString ProductTileDelegate::tooltipFor(Part part, bool favorite) {
    switch (part) {
    case Part::favorite:
        return favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites");
    case Part::decrease: return QStringLiteral("Decrease quantity");
    case Part::increase: return QStringLiteral("Increase quantity");
    case Part::tile:
    case Part::none: break;
    }
    return {};
}

bool ProductTileDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const bool inCart = index.data(PosCatalogModel::CartQuantityRole).toDouble() > 0;
    const QString tip = tooltipFor(hitTest(option.rect, event->pos(), inCart),
                                   index.data(PosCatalogModel::FavoriteRole).toBool());
    // No text for this part: a tooltip still showing from another part is hidden, and the event
    // counts as handled.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), tileRect(option.rect));
    return true;
}

// Returns the picture drawn at the given size with rounded corners, or a null pixmap while the
// loader has none ready. paintTile then draws the placeholder, and the loader's finished signal
// leads to another paint.
QPixmap ProductTileDelegate::thumbnail(const QString& path, int side, int radius) const {
    ProductImageLoader* loader = loader_ ? loader_ : ProductImageLoader::instance();
    const ProductImageLoader::Lookup lookup = loader->request(path);
    if (lookup.status != ProductImageLoader::Status::ready || lookup.image.isNull()) return {};
    const QString key = lookup.key + QLatin1Char('@') + QString::number(side);
    if (QPixmap* cached = thumbnails_.object(key)) return *cached;
    QPixmap pix(side, side);
    pix.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has ended before the pixmap is copied into
        // the cache.
        QPainter p(&pix);
        ProductImage::paint(p, QRectF(0, 0, side, side), radius, lookup.image, currentTokens(), side);
    }
    thumbnails_.insert(key, new QPixmap(pix));
    return pix;
}

QRectF ProductTileDelegate::stockPillRect(const QRect& tile, const QString& text) const {
    const TileMetrics m = TileMetrics::of(compact_, tile.width());
    const QFontMetricsF fm(pixelFont(compact_ ? 9.5 : 10, 800));
    const qreal w = fm.horizontalAdvance(text) + 12;
    // QRect::right() is the last column inside the rectangle, one less than left plus width; the 1
    // makes up for that, so that the pill keeps the full inset.
    return {tile.right() - m.inset + 1 - w, qreal(tile.top() + m.inset), w, fm.height() + 4};
}

QRectF ProductTileDelegate::quantityBadgeRect(const QRect& tile, const QString& quantity) const {
    const TileMetrics m = TileMetrics::of(compact_, tile.width());
    // At least as wide as it is high, so a single digit sits in a circle and longer quantities
    // stretch it to a pill.
    const qreal w = std::max<qreal>(22, QFontMetricsF(pixelFont(11, 900)).horizontalAdvance(quantity) + 12);
    const qreal imageRight = tile.left() + (tile.width() + m.imageSide) / 2.0;
    const qreal imageBottom = tile.top() + m.inset + m.imageSide;
    // On the picture's lower corner; never up into the pill's row.
    const qreal top = std::max(imageBottom - 18, stockPillRect(tile, QStringLiteral("In Stock")).bottom() + 2);
    return {imageRight + 4 - w, top, w, 22};
}

QRect ProductTileDelegate::interior(const QRect& tile) const {
    // The frame is inset by a fraction of a pixel, its border at most two
    // pixels wide.
    const int edge = 3;
    // The sides are cut in by the corner radius as well, which takes the rounded corners out over
    // the full height: what remains is a plain rectangle the frame's fill can cover. paintEvent
    // leaves exactly this part unpainted and paintLayer answers for it, so both must use this
    // method.
    const int corner = TileMetrics::of(compact_, tile.width()).cornerRadius + edge;
    return tile.adjusted(corner, edge, -corner, -edge);
}

// Draws part of a tile through a kept pixmap, calling `draw` just when there is none for this
// look, size and pixel ratio. The tile's position is not in the key: `draw` paints in the tile's
// own coordinates, moved to the pixmap's corner, so tiles that look alike share one copy. Whatever
// else `draw` depends on must therefore be part of `look`.
void ProductTileDelegate::paintLayer(QPainter& painter, const QRect& tile, const QString& look,
                                     const std::function<void(QPainter&)>& draw, bool ground) const {
    const QRect area = tile.adjusted(-kTileMargin, -kTileMargin, kTileMargin, kTileMargin);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = look + QLatin1Char('|') + QString::number(tile.width()) + QLatin1Char('x') +
                        QString::number(tile.height()) + QLatin1Char('@') + QString::number(dpr);
    Layer made;
    const Layer* layer = layers_.object(key);
    if (!layer) {
        made.pixmap = QPixmap(area.size() * dpr);
        made.pixmap.setDevicePixelRatio(dpr);
        made.pixmap.fill(Qt::transparent);
        {
            QPainter p(&made.pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.translate(-area.topLeft());
            draw(p);
        }
        if (dpr == 1.0) {
            // Opaque all over the interior: drawn over any ground, the copy
            // leaves its own pixels there.
            const QImage image = made.pixmap.toImage();
            // The pixels below are read as 32-bit values with alpha, so in any other format the
            // interior simply counts as not opaque. At other pixel ratios the test is not made at
            // all, and the same answer holds.
            made.opaqueInterior = image.format() == QImage::Format_ARGB32_Premultiplied;
            const QRect r = interior(tile).translated(-area.topLeft()) & image.rect();
            for (int y = r.top(); y <= r.bottom() && made.opaqueInterior; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = r.left(); x <= r.right(); ++x)
                    if (qAlpha(line[x]) != 255) {
                        made.opaqueInterior = false;
                        break;
                    }
            }
        }
        const qsizetype cost = std::max<qsizetype>(1, qsizetype(made.pixmap.width()) * made.pixmap.height() * 4 / 1024);
        layers_.insert(key, new Layer(made), cost);
        // Painting goes on from the local copy because the cache may delete a new entry at once if
        // its cost exceeds the limit. The copy is cheap, since pixmaps share their data.
        layer = &made;
    }
    if (ground) {
        // The view left the ground of this tile's interior unpainted and listed the tile for it.
        // Taking it off the list tells the view that the ground is settled; tiles still listed
        // after the paint are filled by the view. The lookup compares rectangles, so it relies on
        // both sides getting them from tileRect.
        const qsizetype at = uncovered_.indexOf(tile);
        if (at >= 0) {
            uncovered_.removeAt(at);
            if (!layer->opaqueInterior || painter.opacity() != 1.0 ||
                painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
                painter.save();
                // Without antialiasing the fill covers whole pixels, with no soft edge against the
                // ground around it.
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.fillRect(interior(tile), currentTokens().surface);
                painter.restore();
            }
        }
    }
    painter.drawPixmap(area.topLeft(), layer->pixmap);
}

// The fonts and their line heights are worked out once and reused for each tile, until the density
// or the application font changes. The reference holds until the next rebuild or clearCaches, so
// it should not be stored.
const ProductTileDelegate::TileFonts& ProductTileDelegate::tileFonts() const {
    if (fonts_ && fonts_->compact == compact_ && fonts_->application == QGuiApplication::font()) return *fonts_;
    TileFonts f;
    f.compact = compact_;
    f.application = QGuiApplication::font();
    f.name = pixelFont(compact_ ? 12 : 12.5, 900);
    f.small = pixelFont(compact_ ? 10.5 : 11, 400);
    f.price = pixelFont(compact_ ? 13.5 : 14.5, 900);
    f.label = pixelFont(10.5, 700);
    f.nameHeight = QFontMetricsF(f.name).height();
    f.smallHeight = QFontMetricsF(f.small).height();
    f.priceHeight = QFontMetricsF(f.price).height();
    f.labelHeight = QFontMetricsF(f.label).height();
    fonts_ = std::move(f);
    return *fonts_;
}

// What a tile shows.
struct ProductTileDelegate::Face {
    QString name;
    QString category;
    QString price;
    QString priceLabel;
    QString stock;
    QString stockText;
    QString quantity;  // empty while not in the cart
    // Above zero, the tile is drawn as one in the cart.
    double cartQuantity = 0;
    pos_rules::StockState state = pos_rules::StockState::inStock;
    bool favorite = false;
    bool focused = false;
    bool variants = false;
};

// Drops what was drawn or measured under the former theme. The view calls this before it asks for
// a repaint, so that no tile is put together from old pixels.
void ProductTileDelegate::clearCaches() {
    fonts_.reset();
    layers_.clear();
    thumbnails_.clear();
    texts_.clear();
}

QString ProductTileDelegate::themeKey() {
    const ColorTokens& t = currentTokens();
    // Each colour as two characters of its RGBA value: built on every tile
    // painted, so no number formatting.
    QString key;
    key.reserve(1 + 2 * 14);
    key += QChar(t.dark ? u'd' : u'l');
    // Fourteen colours, two characters each, after the one for light or dark. A colour such as
    // 0xff102030 becomes the characters 0xff10 and 0x2030. A layer is found by its key alone, so a
    // colour newly used in a frame or mark belongs in this list.
    for (const QColor& c : {t.surface, t.onSurface, t.primary, t.secondary, t.secondaryContainer, t.onSecondaryContainer,
                            t.outlineVariant, t.onSurfaceVariant, t.error, t.onPrimary, t.favoriteMark,
                            CashierColors::inCart(), CashierColors::lowStock(), CashierColors::inCartTileLight()}) {
        const QRgb rgba = c.rgba();
        key += QChar(char16_t(rgba >> 16));
        key += QChar(char16_t(rgba & 0xffff));
    }
    return key;
}

// Gathers and formats all that the tile shows, then leaves the drawing to paintTile. It works on
// PosCatalogModel itself, not on roles: behind a proxy model the cast fails and nothing is
// painted.
void ProductTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const PosCatalogModel*>(index.model());
    if (!model) return;
    // An empty region means that no limit is set. The test includes the shadow strip below the
    // tile, which would otherwise be left out when just that strip needs painting.
    if (!paintRegion_.isEmpty() && !paintRegion_.intersects(paintedArea(option.rect))) return;
    ++tilesPainted_;
    const int row = index.row();
    const Product& product = model->productAt(row);
    const QRect tile = tileRect(option.rect);
    const TileMetrics m = TileMetrics::of(compact_, tile.width());
    Face face;
    face.name = product.name;
    face.category = pos_rules::tileCategoryLine(product);
    face.price = AppFormatters::currency(model->priceAt(row));
    face.priceLabel = model->priceLabelAt(row).trimmed();
    face.stock = pos_rules::tileStockLine(product);
    face.state = pos_rules::stockState(product);
    face.stockText = pos_rules::stockStateText(face.state);
    face.cartQuantity = model->cartQuantityAt(row);
    if (face.cartQuantity > 0) face.quantity = AppFormatters::quantity(face.cartQuantity);
    face.favorite = model->isFavoriteAt(row);
    face.focused = option.state & QStyle::State_HasFocus;
    face.variants = product.hasVariants;
    const QPixmap thumb = thumbnail(product.imagePath.value_or(QString()), m.imageSide, m.imageRadius);

    paintTile(*painter, tile, face, thumb);
}

// Draws from the bottom up: frame, picture and marks from kept layers, then the texts from top to
// bottom with `y` moving down after each, and last the inline controls over them. Texts stay out
// of the layers because they differ from product to product, while frames and marks repeat across
// tiles.
void ProductTileDelegate::paintTile(QPainter& p, const QRect& tile, const Face& face, const QPixmap& thumb) const {
    const bool inCart = face.cartQuantity > 0;
    const ColorTokens& t = currentTokens();
    const TileMetrics m = TileMetrics::of(compact_, tile.width());
    const QColor stateColor = stockColor(face.state, t);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF frame = QRectF(tile).adjusted(0.8, 0.8, -0.8, -0.8);
    const bool focused = face.focused;
    const bool favorite = face.favorite;
    const QString& qty = face.quantity;
    const QString& stockText = face.stockText;
    const QRectF imageBox(tile.left() + (tile.width() - m.imageSide) / 2.0, tile.top() + m.inset, m.imageSide,
                          m.imageSide);
    // The painter parameter hides the outer one on purpose: paintLayer passes in the painter of
    // its pixmap, and drawing with the outer one would miss the kept copy.
    const auto drawFrame = [&](QPainter& p) {
        if (inCart && !t.dark) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(CashierColors::inCart(), 0.08));
            p.drawRoundedRect(frame.translated(0, 4), m.cornerRadius, m.cornerRadius);
        }
        const QColor fill =
            inCart ? (t.dark ? withOpacity(CashierColors::inCart(), 0.18) : CashierColors::inCartTileLight())
                   : t.surface;
        // In the dark theme the cart tint is translucent, so the plain surface goes under it first
        // and the tint follows as a second pass. Drawn alone, it would let the ground show through
        // the frame.
        p.setBrush(t.dark && inCart ? t.surface : fill);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(frame, m.cornerRadius, m.cornerRadius);
        if (t.dark && inCart) {
            p.setBrush(fill);
            p.drawRoundedRect(frame, m.cornerRadius, m.cornerRadius);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(inCart ? QPen(CashierColors::inCart(), 1.6) : QPen(cardOutline(t), 1));
        p.drawRoundedRect(frame, m.cornerRadius, m.cornerRadius);
        if (focused) {
            p.setPen(QPen(withOpacity(t.primary, 0.6), 2, Qt::DotLine));
            p.drawRoundedRect(frame.adjusted(2, 2, -2, -2), m.cornerRadius - 2, m.cornerRadius - 2);
        }
    };
    const auto drawMarks = [&](QPainter& p) {
        if (inCart) {
            const QFont f = pixelFont(11, 900);
            const QRectF badge = quantityBadgeRect(tile, qty);
            p.setBrush(CashierColors::inCart());
            p.setPen(QPen(t.surface, 1.5));
            p.drawRoundedRect(badge, 11, 11);
            p.setFont(f);
            p.setPen(t.onPrimary);
            p.drawText(badge, Qt::AlignCenter, qty);
        }
        // The stock text is not part of the layer's key, as it follows from the state, which is.
        drawPill(p, stockPillRect(tile, stockText).topRight(), stockText, stateColor, 0.12, compact_ ? 9.5 : 10);
        // Favourite star.
        const QRectF star = favoriteRect(tile);
        p.setPen(Qt::NoPen);
        p.setBrush(t.secondaryContainer);
        p.drawRoundedRect(star, 15, 15);
        p.setFont(iconFont(16));
        p.setPen(favorite ? t.favoriteMark : t.onSecondaryContainer);
        p.drawText(star, Qt::AlignCenter, iconText(favorite ? "star" : "star-outline"));
    };
    // One letter for each thing that alters the frame or the marks: density, in cart, focus and
    // favourite, then the stock state and the quantity. Anything new that drawFrame or drawMarks
    // reads has to be added, or tiles would pick up a layer drawn for another look.
    const QString look = themeKey() + (compact_ ? u'c' : u'r') + (inCart ? u'i' : u'o') + (focused ? u'f' : u'n') +
                         (favorite ? u's' : u'e') + QString::number(int(face.state)) + QLatin1Char('q') + qty;
    if (thumb.isNull()) {
        // One copy for the whole tile but its texts.
        paintLayer(
            p, tile, look + QLatin1Char('P'),
            [&](QPainter& lp) {
                drawFrame(lp);
                ProductImage::paint(lp, imageBox, m.imageRadius, {}, t, m.imageSide);
                drawMarks(lp);
            },
            true);
    } else {
        // The frame settles the ground under the tile. The marks come after the picture in a layer
        // of their own, since the quantity badge overlaps the picture's lower corner, and they
        // must not fill the ground again.
        paintLayer(p, tile, look + QLatin1Char('F'), drawFrame, true);
        p.drawPixmap(imageBox.topLeft(), thumb);
        paintLayer(p, tile, look + QLatin1Char('M'), drawMarks, false);
    }

    const qreal left = tile.left() + m.inset;
    const qreal width = tile.width() - 2 * m.inset;
    qreal y = tile.top() + m.inset;
    y += m.imageSide + (compact_ ? 5 : 6);

    // Name, at most two lines: the longest prefix that fits the width, broken
    // at a blank when there is one (measured once per name and width).
    const TileFonts& fonts = tileFonts();
    const QFont& nameFont = fonts.name;
    const QFontMetricsF nameFm(nameFont);
    const qreal nameHeight = fonts.nameHeight;
    p.setFont(nameFont);
    p.setPen(t.onSurface);
    {
        const QString& name = face.name;
        const QString breakKey = name + QChar(u'\x1f') + QString::number(width) + (compact_ ? u'c' : u'r');
        const auto known = nameBreaks_.constFind(breakKey);
        // Finds where the first line ends. If "Green Tea Bottle" has room for 12 characters, the
        // last blank within the first 13 is at 9, so the lines read "Green Tea" and "Bottle".
        // Looking one character past the fit lets a word that just fits stay whole. Without a
        // blank the name is cut at the fit, and a name that fits entirely ends at its own length.
        const int firstBreak = known != nameBreaks_.constEnd() ? *known : [&] {
            int at = int(name.size());
            if (nameFm.horizontalAdvance(name) > width) {
                int fit = 0;
                for (int i = 1; i <= name.size(); ++i) {
                    if (nameFm.horizontalAdvance(name.left(i)) > width) break;
                    fit = i;
                }
                const int blank = name.left(fit + 1).lastIndexOf(QLatin1Char(' '));
                at = blank > 0 ? blank : fit;
            }
            // Keeps the table from growing without end; breaks still needed are simply measured
            // again.
            if (nameBreaks_.size() > 20000) nameBreaks_.clear();
            nameBreaks_.insert(breakKey, at);
            return at;
        }();
        const QString first = name.left(firstBreak).trimmed();
        const QString rest = name.mid(firstBreak).trimmed();
        texts_.draw(p, QRectF(left, y, width, nameHeight), first);
        y += nameHeight;
        // A name of one line takes just one line's height, so the texts below move up. The second
        // line is shortened with dots when the rest does not fit.
        if (!rest.isEmpty()) {
            texts_.draw(p, QRectF(left, y, width, nameHeight), rest, true);
            y += nameHeight;
        }
    }
    y += compact_ ? 2 : 3;
    const QFont& smallFont = fonts.small;
    p.setFont(smallFont);
    p.setPen(mutedText(t));
    texts_.draw(p, QRectF(left, y, width, fonts.smallHeight), face.category, true);
    y += fonts.smallHeight;
    if (face.variants) {
        y += compact_ ? 4 : 5;
        const QRectF pill = drawPill(p, QPointF(left, y), QStringLiteral("Variants"), t.secondary, 0.12, 9.5, false);
        y += pill.height();
    }
    y += compact_ ? 3 : 7;
    p.setFont(fonts.price);
    p.setPen(t.tilePrice);
    texts_.draw(p, QRectF(left, y, width, fonts.priceHeight), face.price, true);
    y += fonts.priceHeight;
    if (!face.priceLabel.isEmpty()) {
        y += 2;
        p.setFont(fonts.label);
        p.setPen(stateColor);
        texts_.draw(p, QRectF(left, y, width, fonts.labelHeight), face.priceLabel);
        y += fonts.labelHeight;
    }
    y += compact_ ? 0 : 3;
    p.setFont(smallFont);
    p.setPen(mutedText(t));
    texts_.draw(p, QRectF(left, y, width, fonts.smallHeight), face.stock, true);

    // Inline quantity controls of a compact tile in the cart.
    if (compact_ && inCart) {
        // Keeps the veil inside the rounded corners. The clip comes after the texts: TileTextLines
        // refuses to keep or copy pixels while the painter has one. The restore at the end lifts
        // it again.
        QPainterPath clip;
        clip.addRoundedRect(frame, m.cornerRadius, m.cornerRadius);
        p.setClipPath(clip);
        p.fillRect(frame, withOpacity(t.dark ? t.scrim : t.surface, 0.18));
        const QRectF controls = inlineControlsRect(tile);
        p.setPen(QPen(withOpacity(CashierColors::inCart(), 0.45), 1));
        p.setBrush(withOpacity(t.surface, t.dark ? 0.92 : 0.88));
        p.drawRoundedRect(controls, controls.height() / 2, controls.height() / 2);
        const QRectF minus(controls.left() + 5, controls.center().y() - 15, 30, 30);
        const QRectF plus(controls.right() - 35, controls.center().y() - 15, 30, 30);
        drawMiniButton(p, minus, "minus", t, true);
        drawMiniButton(p, plus, "plus", t, true);
        const QFont qtyFont = pixelFont(12.5, 900);
        p.setFont(qtyFont);
        p.setPen(t.primary);
        const QRectF mid(minus.right() + 2, controls.top(), plus.left() - minus.right() - 4, controls.height());
        p.drawText(mid, Qt::AlignCenter,
                   QFontMetricsF(qtyFont).elidedText(QStringLiteral("Qty ") + AppFormatters::quantity(face.cartQuantity),
                                                     Qt::ElideRight, mid.width()));
    }
    p.restore();
}

// ---- PosCatalogView

PosCatalogView::PosCatalogView(QWidget* parent)
    : QListView(parent), model_(new PosCatalogModel(this)), delegate_(new ProductTileDelegate(this)) {
    setObjectName(QStringLiteral("posProductGrid"));
    setModel(model_);
    setItemDelegate(delegate_);
    // List mode flowing from left to right with wrapping gives the grid; the cell size set in
    // applyGeometry decides how many tiles go in a row.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setListSurface(this, ListSurface::plain);
    verticalScrollBar()->setSingleStep(24);
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        // A press that left its tile has reset pressedRow_, and a press on the star or a button is
        // no long press. The flag set next keeps the release from counting as a tap as well.
        if (pressedRow_ < 0 || pressedPart_ != ProductTileDelegate::Part::tile) return;
        longPressFired_ = true;
        emit productLongPressed(pressedRow_);
    });
    // Tells Qt not to clear the viewport before painting, so paintEvent has to cover each pixel of
    // its region itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(delegate_, &ProductTileDelegate::thumbnailReady, viewport(), qOverload<>(&QWidget::update));
    onThemeChanged(this, [this](bool) {
        delegate_->clearCaches();
        viewport()->update();
    });
    // New tiles, even where only some of them changed: no tile stays current.
    connect(model_, &PosCatalogModel::productsReplaced, this, [this] {
        if (currentIndex().isValid()) setCurrentIndex(QModelIndex());
    });
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        // Mouse activation is handled by the press and release; this is the keyboard's.
        Q_UNUSED(index);
    });
}

// Sets tile and cell sizes for a given width and returns the height that all rows take, for a host
// that scrolls the grid itself. With a width of 1000, 5 columns and a spacing of 10, a cell is 999
// / 5 = 199 wide.
int PosCatalogView::applyGeometry(bool compact, int width) {
    const pos_rules::GridGeometry g = pos_rules::productGridGeometry(compact, width);
    compact_ = compact;
    spacing_ = g.spacing;
    delegate_->setCompact(compact);
    // One pixel spare: the list wraps a row that fills the width exactly.
    const int cellWidth = std::max(1, (width - 1) / g.columns);
    // Spreads the one gap that a row does not need over its tiles: in that example 199 - 10 + 10 /
    // 5 = 191.
    const int tileWidth = std::max(1, cellWidth - g.spacing + g.spacing / g.columns);
    delegate_->setTileSize(QSize(tileWidth, g.tileHeight));
    const QSize cell(cellWidth, g.tileHeight + g.spacing);
    if (gridSize() != cell) setGridSize(cell);
    // Rounded up, so a part-filled last row counts in full: 11 products in 5 columns make 3 rows.
    const int rows = (static_cast<int>(model_->rowCount()) + g.columns - 1) / g.columns;
    return rows * cell.height();
}

int PosCatalogView::contentHeightFor(int rows) const { return rows * gridSize().height(); }

// Switches between scrolling here and growing to full height within a host. resizeEvent depends on
// it too: it either lays the grid out itself or reports the new width.
void PosCatalogView::setSelfScrolling(bool on) {
    selfScrolling_ = on;
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void PosCatalogView::mousePressEvent(QMouseEvent* event) {
    pressedRow_ = -1;
    pressedPart_ = ProductTileDelegate::Part::none;
    longPressFired_ = false;
    if (event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    setCurrentIndex(index);
    pressedRow_ = index.row();
    // The part is fixed at the press, with the cart as it is then, and the release acts on it
    // without testing again.
    pressedPart_ =
        delegate_->hitTest(visualRect(index), event->position().toPoint(), model_->cartQuantityAt(pressedRow_) > 0);
    if (pressedPart_ == ProductTileDelegate::Part::tile) longPress_.start();
    event->accept();
}

void PosCatalogView::mouseMoveEvent(QMouseEvent* event) {
    // Leaving the tile gives the press up for good: coming back to it before the release does not
    // bring it back.
    if (pressedRow_ >= 0 && indexAt(event->position().toPoint()).row() != pressedRow_) {
        longPress_.stop();
        pressedRow_ = -1;
    }
    QListView::mouseMoveEvent(event);
}

void PosCatalogView::mouseReleaseEvent(QMouseEvent* event) {
    longPress_.stop();
    const int row = pressedRow_;
    const ProductTileDelegate::Part part = pressedPart_;
    // Forgotten before a signal goes out, so a slot that opens a dialog or replaces the products
    // does not leave a press pending.
    pressedRow_ = -1;
    if (row < 0 || longPressFired_ || event->button() != Qt::LeftButton) return;
    if (indexAt(event->position().toPoint()).row() != row) return;
    switch (part) {
    case ProductTileDelegate::Part::tile: emit productTapped(row); break;
    case ProductTileDelegate::Part::favorite: emit favoriteToggled(row); break;
    case ProductTileDelegate::Part::decrease: emit decreaseRequested(row); break;
    case ProductTileDelegate::Part::increase: emit increaseRequested(row); break;
    case ProductTileDelegate::Part::none: break;
    }
    event->accept();
}

void PosCatalogView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // These keys do what a tap on the current tile does. After the products were replaced no tile
    // is current, and the key goes to the list view as usual.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        emit productTapped(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void PosCatalogView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    // QListView would lay every item out again (and repaint the whole view);
    // the item view's own handling repaints the changed row's rectangle.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // A tile in the cart casts its shadow below the item's rectangle: what
    // it drew there goes or comes with it.
    if (!isVisible()) return;
    // A range repaints the whole viewport, and this is why setProducts reports few changes row by
    // row.
    if (topLeft != bottomRight) return viewport()->update();
    const QRect cell = visualRect(topLeft);
    if (cell.isValid()) viewport()->update(delegate_->paintedArea(cell));
}

QRect PosCatalogView::visualRect(const QModelIndex& index) const {
    // While this is set, initViewItemOption leaves its option unfilled, as just a rectangle is
    // wanted here. ProductTileDelegate::sizeHint does not read its option; one that did would get
    // an empty one during placing. The former value comes back on return.
    const QScopedValueRollback<bool> placing(placing_, true);
    return QListView::visualRect(index);
}

void PosCatalogView::initViewItemOption(QStyleOptionViewItem* option) const {
    if (placing_) return;
    QListView::initViewItemOption(option);
}

// Works in three steps: fill the ground except under tiles expected to cover it, let the list view
// paint the tiles, then fill the ground of expected tiles that did not get painted. The order
// matters, because a late fill would wipe out a finished tile.
void PosCatalogView::paintEvent(QPaintEvent* event) {
    const QRegion& region = event->region();
    const QColor ground = currentTokens().surface;
    QList<QRect> uncovered;
    {
        // This painter has to end before QListView::paintEvent, which opens its own on the same
        // viewport.
        QPainter p(viewport());
        QRegion plain = region;
        // On a raster image a tile's opaque frame replaces whatever lies under
        // its interior: the ground is not painted there first.
        const int rows = model_->rowCount();
        const QSize cell = gridSize();
        if (rasterTarget(p) && rows > 0 && cell.width() > 0 && cell.height() > 0) {
            const QRect box = region.boundingRect();
            const int columns = std::max(1, viewport()->width() / cell.width());
            // Turns the region's top and bottom into a span of rows. With cells 200 high, 5
            // columns, scrolled by 450 and a region from 0 to 399, the first is 450 / 200 * 5 = 10
            // and the last (849 / 200 + 1) * 5 - 1 = 24, or the last product if that comes sooner.
            const int first = std::max(0, (box.top() + verticalOffset()) / cell.height() * columns);
            const int last = std::min(rows - 1, ((box.bottom() + verticalOffset()) / cell.height() + 1) * columns - 1);
            QRegion interiors;
            for (int row = first; row <= last; ++row) {
                const QRect tile = delegate_->tileRect(visualRect(model_->index(row, 0)));
                const QRect inside = delegate_->interior(tile);
                if (!tile.isValid() || !region.intersects(inside)) continue;
                uncovered << tile;
                interiors += inside;
            }
            plain -= interiors;
        }
        fillOpaque(p, plain, ground);
    }
    // The list view hands the delegate every tile that meets the region's
    // bounding rectangle: two changed tiles far apart would paint all those
    // between them. The delegate passes over the tiles that would draw
    // nothing inside the region.
    delegate_->setPaintRegion(region);
    delegate_->setUncovered(std::move(uncovered));
    QListView::paintEvent(event);
    // Back to no limit, so that a later paint outside this event is not cut to an old region.
    delegate_->setPaintRegion({});
    // What is left are tiles for which paintLayer did not run in this paint. Their interiors were
    // left out of the first fill and would otherwise show old pixels.
    const QList<QRect> left = delegate_->takeUncovered();
    if (!left.isEmpty()) {
        QPainter p(viewport());
        for (const QRect& tile : left) p.fillRect(delegate_->interior(tile), ground);
    }
}

void PosCatalogView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A grid that scrolls itself adapts at once. Otherwise the host is told, and just when the
    // width changed, since the height has no part in the number of columns.
    if (selfScrolling_)
        applyGeometry(compact_, viewport()->width());
    else if (event->oldSize().width() != event->size().width())
        emit widthChanged();
}

}  // namespace qpos
