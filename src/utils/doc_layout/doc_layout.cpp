/*
 * Lays out documents in points and paints them onto a paged device, into PDF bytes or into images.
 * A section's blocks are split for its content width into pieces; Document::layout stacks the
 * pieces on pages and paintPage draws them at the stored positions. Placements point at pieces,
 * and pieces call back into their blocks through raw pointers, so blocks and piece lists must
 * outlive the pages. A block's height and paint have to agree for the same width, or neighbours
 * overlap. toPdf corrects page sizes and font names in the bytes after Qt has finished writing
 * them.
 */
#include "utils/doc_layout/doc_layout.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "utils/doc_layout/barcode_symbol.h"

namespace qpos::doc {

namespace {

// Dots per inch of the PDF writer; at 72 points to the inch this gives ten device units per point.
constexpr int kPdfResolution = 720;
// Text is measured at this many pixels per point, unhinted, so the layout is
// the same on every device.
constexpr double kMeasureScale = 100;

// Measuring and painting both start from this font. Hinting or kerning would let glyph positions
// depend on size or on neighbouring letters, and painted text could then differ from its measured
// width.
QFont baseFont(const TextStyle& style) {
    QFont f(documentFontFamily());
    f.setBold(style.bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// The font text is measured with: the style's size times kMeasureScale in pixels.
QFont measureFont(const TextStyle& style) {
    QFont f = baseFont(style);
    // A size of 9.5 points becomes 950 pixels. The lower bound of 1 is needed because Qt does not
    // accept a pixel size of zero.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(style.size * kMeasureScale))));
    return f;
}

// Measurements of one style. The ascent, line height and the result of advance are in points,
// while fm itself works in the enlarged measuring pixels, so a raw value from fm must be divided
// by kMeasureScale.
struct Metrics {
    QFontMetricsF fm;
    double ascent;
    double lineHeight;
    double advance(const QString& s) const { return fm.horizontalAdvance(s) / kMeasureScale; }
};

// Returns the measurements of a style from a cache, creating them at first use. Colour is not part
// of the key because it does not affect any size. The entries are held through shared pointers, so
// a returned reference stays good when the hash grows and moves its values.
const Metrics& metricsFor(const TextStyle& style) {
    static QHash<qint64, std::shared_ptr<Metrics>> cache;
    const int px = std::max(1, static_cast<int>(std::lround(style.size * kMeasureScale)));
    // The lowest bit holds the weight: 10 points is 1000 pixels, giving key 2000 for regular and
    // 2001 for bold.
    const qint64 key = (static_cast<qint64>(px) << 1) | (style.bold ? 1 : 0);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFontMetricsF fm(measureFont(style));
        auto m = std::make_shared<Metrics>(
            Metrics{fm, fm.ascent() / kMeasureScale, (fm.ascent() + fm.descent()) / kMeasureScale});
        it = cache.insert(key, m);
    }
    return *it.value();
}

// A text wrapped to the width it is given. Height, paint and split all take their lines from
// lines(), so they agree on the line breaks for the same width.
class TextBlock : public Block {
public:
    TextBlock(QString text, TextStyle style, Align align, int maxLines)
        : text_(std::move(text)), style_(style), align_(align), maxLines_(maxLines) {}

    double height(double width) const override {
        return static_cast<double>(lines(width).size()) * metricsFor(style_).lineHeight;
    }
    // The widest paragraph without wrapping; maxLines_ plays no part here.
    double naturalWidth() const override {
        const Metrics& m = metricsFor(style_);
        double w = 0;
        for (const QString& p : text_.split(QLatin1Char('\n'))) w = std::max(w, m.advance(p));
        return w;
    }
    void paint(QPainter& painter, const QRectF& rect) const override {
        const QStringList& ls = lines(rect.width());
        for (int i = 0; i < ls.size(); ++i) paintLine(painter, rect, ls.at(i), i);
    }
    // Gives one piece per line, so a page break can fall between two lines of a paragraph. The
    // line is captured as a copy because the cached list is replaced when another width is asked
    // for. Each piece gets its own rectangle, hence line index 0.
    void split(double width, std::vector<Piece>& out) const override {
        const QStringList ls = lines(width);
        const double lh = metricsFor(style_).lineHeight;
        for (const QString& line : ls) {
            auto self = this;
            out.push_back(
                Piece{lh, [self, line](QPainter& p, const QRectF& r) { self->paintLine(p, r, line, 0); }, nullptr});
        }
    }

private:
    void paintLine(QPainter& painter, const QRectF& rect, const QString& line, int index) const {
        const Metrics& m = metricsFor(style_);
        const double w = m.advance(line);
        double x = rect.left();
        if (align_ == Align::center)
            x += (rect.width() - w) / 2;
        else if (align_ == Align::right)
            x += rect.width() - w;
        // Painted with the measuring font scaled down, so every device places
        // the glyphs exactly where the layout measured them.
        painter.save();
        // drawText puts the baseline at the origin, so the ascent is added to the top of the line.
        // The move comes before the scaling to keep the offset in points.
        painter.translate(x, rect.top() + index * m.lineHeight + m.ascent);
        painter.scale(1 / kMeasureScale, 1 / kMeasureScale);
        painter.setFont(measureFont(style_));
        painter.setPen(style_.color);
        painter.drawText(QPointF(0, 0), line);
        painter.restore();
    }

    // Remembers the lines of the last width only, which spares the repeated wrapping between
    // measuring and painting. The returned reference shows new content after a call with a
    // different width.
    const QStringList& lines(double width) const {
        if (cached_ && std::abs(cachedWidth_ - width) < 1e-9) return lines_;
        lines_ = wrapText(width);
        cachedWidth_ = width;
        cached_ = true;
        return lines_;
    }

    // The pieces a paragraph may break between: words at spaces, and inside
    // a word after each underscore (identifiers such as BACKUP_RESTORED).
    // `joined` marks a piece that continues the previous one without a space.
    static std::vector<std::pair<QString, bool>> breakPieces(const QString& para) {
        // "BACKUP_RESTORED now" gives "BACKUP_" (not joined), "RESTORED" (joined) and "now" (not
        // joined).
        std::vector<std::pair<QString, bool>> out;
        for (const QString& word : para.split(QLatin1Char(' '))) {
            qsizetype start = 0;
            // The last character is not examined, so an underscore at the end of a word stays with
            // it instead of producing an empty piece.
            for (qsizetype i = 0; i + 1 < word.size(); ++i) {
                if (word.at(i) != QLatin1Char('_')) continue;
                out.emplace_back(word.mid(start, i + 1 - start), start > 0);
                start = i + 1;
            }
            out.emplace_back(word.mid(start), start > 0);
        }
        return out;
    }

    // Fills lines greedily. A paragraph that fits is kept as it is, which also preserves an empty
    // paragraph as a blank line; only the others are taken apart by breakPieces.
    QStringList wrapText(double width) const {
        const Metrics& m = metricsFor(style_);
        QStringList out;
        // The small allowance absorbs rounding, so a text placed in a cell of exactly its natural
        // width does not wrap.
        const double limit = width + 1e-6;
        for (const QString& para : text_.split(QLatin1Char('\n'))) {
            if (m.advance(para) <= limit) {
                out << para;
                continue;
            }
            QString current;
            for (const auto& [word, joined] : breakPieces(para)) {
                const QString candidate =
                    current.isEmpty() ? word : current + (joined ? QString() : QStringLiteral(" ")) + word;
                if (m.advance(candidate) <= limit) {
                    current = candidate;
                    continue;
                }
                // The piece does not fit behind the current text, so that line is finished and the
                // piece opens the next one.
                if (!current.isEmpty()) out << current;
                current = word;
                // A word wider than the line is broken between characters.
                while (m.advance(current) > limit && current.size() > 1) {
                    // Looks for the longest beginning that fits, but takes at least one character.
                    // This makes the outer loop shorten the text on each round, so it ends even in
                    // a column narrower than a single letter.
                    int n = current.size() - 1;
                    while (n > 1 && m.advance(current.left(n)) > limit) --n;
                    out << current.left(n);
                    current = current.mid(n);
                }
            }
            out << current;
        }
        // A limit of 0 or less means no limit. Otherwise surplus lines are dropped and the last
        // kept line loses characters until "..." fits behind it; trimming then removes a space
        // left before the dots.
        if (maxLines_ > 0 && out.size() > maxLines_) {
            out = out.mid(0, maxLines_);
            QString& last = out.last();
            const QString ellipsis = QStringLiteral("...");
            while (!last.isEmpty() && m.advance(last + ellipsis) > limit) last.chop(1);
            last = last.trimmed() + ellipsis;
        }
        return out;
    }

    QString text_;
    TextStyle style_;
    Align align_;
    int maxLines_;
    // Cache of lines(), mutable because the const height, paint and split fill it.
    mutable QStringList lines_;
    mutable double cachedWidth_ = 0;
    mutable bool cached_ = false;
};

// A label with a value that stays on one line instead of being wrapped. fit() chooses the
// arrangement: both on one line, the value below the label, or the value below in smaller type.
// Height and paint both ask fit() with the width they are given, so the space reserved matches
// what is drawn.
class LabelWholeValueBlock : public Block {
public:
    LabelWholeValueBlock(QString label, QString value, TextStyle style, double gap)
        : label_(std::move(label)), value_(std::move(value)), style_(style), gap_(gap) {}

    double height(double width) const override {
        const Fit f = fit(width);
        const double valueHeight = metricsFor(f.valueStyle).lineHeight;
        if (f.sideBySide) return std::max(metricsFor(style_).lineHeight, valueHeight);
        return (label_.isEmpty() ? 0 : labelBlock().height(width)) + valueHeight;
    }
    // The gap counts only when there is a label, exactly as in fit(), so a row cell of this
    // natural width holds both side by side.
    double naturalWidth() const override {
        const Metrics& m = metricsFor(style_);
        return m.advance(label_) + (label_.isEmpty() ? 0 : gap_) + m.advance(value_);
    }
    void paint(QPainter& painter, const QRectF& rect) const override {
        const Fit f = fit(rect.width());
        const TextBlock value(value_, f.valueStyle, Align::right, 0);
        if (f.sideBySide) {
            // Label and value get the same full-width strip, one aligned left and the other right;
            // fit() has already ensured that at least the gap remains between them.
            labelBlock().paint(painter, QRectF(rect.left(), rect.top(), rect.width(), metricsFor(style_).lineHeight));
            value.paint(painter, QRectF(rect.left(), rect.top(), rect.width(), metricsFor(f.valueStyle).lineHeight));
            return;
        }
        double y = rect.top();
        if (!label_.isEmpty()) {
            const double h = labelBlock().height(rect.width());
            labelBlock().paint(painter, QRectF(rect.left(), y, rect.width(), h));
            y += h;
        }
        value.paint(painter, QRectF(rect.left(), y, rect.width(), metricsFor(f.valueStyle).lineHeight));
    }

private:
    struct Fit {
        bool sideBySide;
        TextStyle valueStyle;
    };
    Fit fit(double width) const {
        const Metrics& m = metricsFor(style_);
        const double limit = width + 1e-6;
        const double value = m.advance(value_);
        if (m.advance(label_) + (label_.isEmpty() ? 0 : gap_) + value <= limit) return {true, style_};
        TextStyle smaller = style_;
        // Sizes go down in tenths of a point until the value fits the line.
        if (value > limit && value > 0) {
            // The first guess comes from the ratio: size 10 with a value 250 wide in a line of 200
            // gives 8.0. Rounding to whole measuring pixels can leave the value slightly too wide,
            // so the loop takes off further tenths, stopping at about one point.
            smaller.size = std::floor(style_.size * limit / value * 10) / 10;
            while (smaller.size > 1 && metricsFor(smaller).advance(value_) > limit) smaller.size -= 0.1;
        }
        return {false, smaller};
    }
    // Built at first use and then kept, so the label's wrapped lines are still cached when paint
    // follows height.
    const TextBlock& labelBlock() const {
        if (!labelBlock_) labelBlock_ = std::make_unique<TextBlock>(label_, style_, Align::left, 0);
        return *labelBlock_;
    }

    QString label_, value_;
    TextStyle style_;
    double gap_;
    mutable std::unique_ptr<TextBlock> labelBlock_;
};

// Empty space of a fixed size. Its piece carries the gap mark, so layout drops it when it would be
// the first thing on a new page.
class SpaceBlock : public Block {
public:
    SpaceBlock(double h, double w) : h_(h), w_(w) {}
    double height(double) const override { return h_; }
    double naturalWidth() const override { return w_; }
    void paint(QPainter&, const QRectF&) const override {}
    void split(double, std::vector<Piece>& out) const override {
        out.push_back(Piece{h_, [](QPainter&, const QRectF&) {}, nullptr, true});
    }

private:
    double h_, w_;
};

class RuleBlock : public Block {
public:
    // The strip is never thinner than the line, so the line stays inside the block's height. In a
    // strip of 6 a line of 1 is drawn 2.5 below the top.
    RuleBlock(double thickness, double strip, QColor color)
        : thickness_(thickness), strip_(std::max(strip, thickness)), color_(color) {}
    double height(double) const override { return strip_; }
    double naturalWidth() const override { return 0; }
    void paint(QPainter& painter, const QRectF& rect) const override {
        const double y = rect.top() + (strip_ - thickness_) / 2;
        painter.fillRect(QRectF(rect.left(), y, rect.width(), thickness_), color_);
    }

private:
    double thickness_, strip_;
    QColor color_;
};

// Adds space around a child. The child is measured, painted and split with the width left between
// the side paddings.
class PadBlock : public Block {
public:
    PadBlock(BlockPtr child, double t, double b, double l, double r)
        : child_(std::move(child)), t_(t), b_(b), l_(l), r_(r) {}
    double height(double width) const override { return t_ + b_ + child_->height(inner(width)); }
    double naturalWidth() const override { return child_->naturalWidth() + l_ + r_; }
    void paint(QPainter& painter, const QRectF& rect) const override {
        const double w = inner(rect.width());
        child_->paint(painter, QRectF(rect.left() + l_, rect.top() + t_, w, child_->height(w)));
    }
    void split(double width, std::vector<Piece>& out) const override {
        // Top and bottom padding become gap pieces of their own, so a page break can swallow them
        // while the child's pieces still break separately.
        if (t_ > 0) out.push_back(Piece{t_, [](QPainter&, const QRectF&) {}, nullptr, true});
        std::vector<Piece> inside;
        child_->split(inner(width), inside);
        const double l = l_, r = r_;
        for (Piece& p : inside) {
            auto paint = p.paint;
            // The child's own paint function is copied first and called from the new one with a
            // rectangle narrowed by the side paddings, since the child was split for that inner
            // width.
            p.paint = [paint, l, r](QPainter& painter, const QRectF& rc) { paint(painter, rc.adjusted(l, 0, -r, 0)); };
            out.push_back(std::move(p));
        }
        if (b_ > 0) out.push_back(Piece{b_, [](QPainter&, const QRectF&) {}, nullptr, true});
    }

private:
    // Paddings wider than the space give a width of zero, not a negative one.
    double inner(double width) const { return std::max(0.0, width - l_ - r_); }
    BlockPtr child_;
    double t_, b_, l_, r_;
};

// Stacks children from top to bottom. split hands the call on to each child, so a page break can
// fall inside a child that can itself be split.
class ColumnBlock : public Block {
public:
    explicit ColumnBlock(std::vector<BlockPtr> children) : children_(std::move(children)) {}
    double height(double width) const override {
        double h = 0;
        for (const BlockPtr& c : children_) h += c->height(width);
        return h;
    }
    double naturalWidth() const override {
        double w = 0;
        for (const BlockPtr& c : children_) w = std::max(w, c->naturalWidth());
        return w;
    }
    void paint(QPainter& painter, const QRectF& rect) const override {
        double y = rect.top();
        for (const BlockPtr& c : children_) {
            const double h = c->height(rect.width());
            c->paint(painter, QRectF(rect.left(), y, rect.width(), h));
            y += h;
        }
    }
    void split(double width, std::vector<Piece>& out) const override {
        for (const BlockPtr& c : children_) c->split(width, out);
    }

private:
    std::vector<BlockPtr> children_;
};

// Places cells side by side. It keeps the default split, so a row is a single piece and does not
// break across pages. Cell widths come from widths() in measuring and painting alike.
class RowBlock : public Block {
public:
    RowBlock(std::vector<Cell> cells, VAlign valign) : cells_(std::move(cells)), valign_(valign) {}
    double height(double width) const override {
        const std::vector<double> ws = widths(width);
        double h = 0;
        for (size_t i = 0; i < cells_.size(); ++i) h = std::max(h, cells_[i].block->height(ws[i]));
        return h;
    }
    double naturalWidth() const override {
        double w = 0;
        for (const Cell& c : cells_) w += c.fixedWidth >= 0 ? c.fixedWidth : c.block->naturalWidth();
        return w;
    }
    void paint(QPainter& painter, const QRectF& rect) const override {
        const std::vector<double> ws = widths(rect.width());
        double x = rect.left();
        for (size_t i = 0; i < cells_.size(); ++i) {
            const double h = cells_[i].block->height(ws[i]);
            const double y = valign_ == VAlign::center ? rect.top() + (rect.height() - h) / 2 : rect.top();
            cells_[i].block->paint(painter, QRectF(x, y, ws[i], h));
            x += ws[i];
        }
    }

private:
    // Shares the width out in order: fixed cells, then natural ones, then flexible cells by
    // weight. With 200 to share, a fixed cell of 50, a natural one of 100 and two cells of flex 1
    // leave 50, so the flexible cells get 25 each.
    std::vector<double> widths(double width) const {
        std::vector<double> ws(cells_.size(), 0);
        double used = 0, flex = 0;
        for (size_t i = 0; i < cells_.size(); ++i) {
            const Cell& c = cells_[i];
            if (c.fixedWidth >= 0)
                ws[i] = c.fixedWidth;
            else if (c.flex > 0) {
                flex += c.flex;
                continue;
            } else
                ws[i] = c.block->naturalWidth();
            used += ws[i];
        }
        // Natural widths wider than the row shrink together (their text wraps).
        double fixed = 0, natural = 0;
        for (size_t i = 0; i < cells_.size(); ++i) {
            if (cells_[i].fixedWidth >= 0)
                fixed += ws[i];
            else if (cells_[i].flex <= 0)
                natural += ws[i];
        }
        if (used > width && natural > 0) {
            // Only the natural cells shrink. With a width of 200, a fixed cell of 50 and natural
            // widths of 200 and 100, the factor is 150 / 300, giving 100 and 50. If the fixed
            // cells alone fill the row, the factor is 0.
            const double factor = std::max(0.0, width - fixed) / natural;
            for (size_t i = 0; i < cells_.size(); ++i)
                if (cells_[i].fixedWidth < 0 && cells_[i].flex <= 0) ws[i] *= factor;
            used = fixed + natural * factor;
        }
        const double rest = std::max(0.0, width - used);
        // The division is reached only for a cell with positive flex, and that cell is part of the
        // sum, so the divisor cannot be zero.
        for (size_t i = 0; i < cells_.size(); ++i)
            if (cells_[i].fixedWidth < 0 && cells_[i].flex > 0) ws[i] = rest * cells_[i].flex / flex;
        return ws;
    }
    std::vector<Cell> cells_;
    VAlign valign_;
};

// A child with padding, background and border. A negative fixed width or height means that side is
// not fixed; otherwise it overrides the size of the content. Padding and border both lie inside
// the outer rectangle.
class BoxBlock : public Block {
public:
    BoxBlock(BlockPtr child, double padding, double border, QColor borderColor, QColor background, double fw, double fh)
        : child_(std::move(child)),
          padding_(padding),
          border_(border),
          borderColor_(borderColor),
          background_(background),
          fw_(fw),
          fh_(fh) {}
    double height(double width) const override {
        if (fh_ >= 0) return fh_;
        return child_->height(inner(width)) + 2 * (padding_ + border_);
    }
    double naturalWidth() const override { return fw_ >= 0 ? fw_ : child_->naturalWidth() + 2 * (padding_ + border_); }
    void paint(QPainter& painter, const QRectF& rect) const override {
        const double w = fw_ >= 0 ? fw_ : rect.width();
        const QRectF outer(rect.left(), rect.top(), w, height(w));
        // The background is filled before the child is painted and the border drawn after it, so
        // the child covers the former and the latter stays visible on top.
        if (background_.alpha() > 0) painter.fillRect(outer, background_);
        const double in = inner(w);
        const double ch = child_->height(in);
        const double off = padding_ + border_;
        // A box of fixed height centres its content vertically.
        const double y = fh_ >= 0 ? outer.top() + (outer.height() - ch) / 2 : outer.top() + off;
        child_->paint(painter, QRectF(outer.left() + off, y, in, ch));
        if (border_ > 0) {
            QPen pen(borderColor_, border_);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // A pen draws half its width to each side of the path. Moving the path inwards by half
            // the border, 1 for a border of 2, keeps the stroke within the box.
            painter.drawRect(outer.adjusted(border_ / 2, border_ / 2, -border_ / 2, -border_ / 2));
        }
    }

private:
    double inner(double width) const { return std::max(0.0, (fw_ >= 0 ? fw_ : width) - 2 * (padding_ + border_)); }
    BlockPtr child_;
    double padding_, border_;
    QColor borderColor_, background_;
    double fw_, fh_;
};

// Shows an image in a box of fixed size, centred in the width it receives. The box takes its full
// height even for a null image, so the layout does not depend on whether there is a picture.
class ImageBlock : public Block {
public:
    ImageBlock(QImage image, double bw, double bh) : image_(std::move(image)), bw_(bw), bh_(bh) {}
    double height(double) const override { return bh_; }
    double naturalWidth() const override { return bw_; }
    void paint(QPainter& painter, const QRectF& rect) const override {
        if (image_.isNull()) return;
        const QRectF boxRect(rect.left() + (rect.width() - bw_) / 2, rect.top(), bw_, bh_);
        // The image keeps its proportions: 400 by 100 in a box of 80 by 40 becomes 80 by 20, and
        // centring leaves 10 above and below.
        QSizeF s = QSizeF(image_.size()).scaled(boxRect.size(), Qt::KeepAspectRatio);
        const QRectF target(boxRect.center().x() - s.width() / 2, boxRect.center().y() - s.height() / 2, s.width(),
                            s.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
        painter.restore();
    }

private:
    QImage image_;
    double bw_, bh_;
};

// A barcode in a box of fixed size. The data is encoded once, in the constructor; if that fails,
// the box keeps its space and stays blank.
class BarcodeBlock : public Block {
public:
    BarcodeBlock(int symbology, const QString& data, double bw, double bh, int quiet, int option1)
        : symbol_(BarcodeSymbol::encode(symbology, data, option1)), bw_(bw), bh_(bh), quiet_(quiet) {}
    double height(double) const override { return bh_; }
    double naturalWidth() const override { return bw_; }
    void paint(QPainter& painter, const QRectF& rect) const override {
        if (!symbol_.isValid()) return;
        double bars = bw_;
        const int modules = symbol_.modules();
        // The quiet zone is taken out of the box width in units of one module: 100 modules with 10
        // quiet ones on each side in a box of 120 leave 100 for the bars. Symbols with more than
        // one row skip this.
        if (quiet_ > 0 && modules > 0 && !symbol_.isTwoDimensional())
            bars = bw_ * modules / static_cast<double>(modules + 2 * quiet_);
        symbol_.paint(painter, QRectF(rect.left() + (rect.width() - bars) / 2, rect.top(), bars, bh_));
    }

private:
    BarcodeSymbol symbol_;
    double bw_, bh_;
    int quiet_;
};

// Sets items of equal size in rows, as many per row as fit. Each row is a piece of its own, so a
// page break falls between rows and not through an item.
class WrapBlock : public Block {
public:
    WrapBlock(std::vector<BlockPtr> items, double iw, double ih, double hg, double vg)
        : items_(std::move(items)), iw_(iw), ih_(ih), hg_(hg), vg_(vg) {}
    double height(double width) const override {
        const int rows = rowCount(width);
        // There is one gap fewer than there are rows: 3 rows of 20 with gaps of 5 are 70 high.
        // Without the test for zero rows, an empty block would get a negative height.
        return rows == 0 ? 0 : rows * ih_ + (rows - 1) * vg_;
    }
    double naturalWidth() const override { return 0; }
    void paint(QPainter& painter, const QRectF& rect) const override {
        const int per = perRow(rect.width());
        for (int r = 0; r < rowCount(rect.width()); ++r)
            paintRow(painter, QRectF(rect.left(), rect.top() + r * (ih_ + vg_), rect.width(), ih_), r, per);
    }
    void split(double width, std::vector<Piece>& out) const override {
        const int per = perRow(width);
        const int rows = rowCount(width);
        for (int r = 0; r < rows; ++r) {
            if (r > 0) out.push_back(Piece{vg_, [](QPainter&, const QRectF&) {}, nullptr, true});
            auto self = this;
            out.push_back(
                Piece{ih_, [self, r, per](QPainter& p, const QRectF& rc) { self->paintRow(p, rc, r, per); }, nullptr});
        }
    }

private:
    int perRow(double width) const {
        // One gap is added to the width because the last item needs none behind it: items of 30
        // with gaps of 5 in a width of 100 give 105 / 35, so 3. The minimum of 1 also protects the
        // division in rowCount.
        return std::max(1, static_cast<int>(std::floor((width + hg_ + 1e-6) / (iw_ + hg_))));
    }
    int rowCount(double width) const {
        const int per = perRow(width);
        // Rounds up: 7 items at 3 per row give (7 + 2) / 3 = 3 rows, and no items give 0.
        return (static_cast<int>(items_.size()) + per - 1) / per;
    }
    void paintRow(QPainter& painter, const QRectF& rect, int r, int per) const {
        for (int i = 0; i < per; ++i) {
            const size_t k = static_cast<size_t>(r * per + i);
            // The last row may have fewer items than places.
            if (k >= items_.size()) break;
            items_[k]->paint(painter, QRectF(rect.left() + i * (iw_ + hg_), rect.top(), iw_, ih_));
        }
    }
    std::vector<BlockPtr> items_;
    double iw_, ih_, hg_, vg_;
};

// A table whose columns share the width by weight. Each row becomes one piece, so rows stay whole
// when pages break, and rowHeight is used for measuring, painting and splitting alike.
class TableBlock : public Block {
public:
    explicit TableBlock(DocTable table) : table_(std::move(table)) {}
    double height(double width) const override {
        double h = table_.header.empty() ? 0 : rowHeight(table_.header, width);
        for (const auto& r : table_.rows) h += rowHeight(r, width);
        return h;
    }
    double naturalWidth() const override { return 0; }
    void paint(QPainter& painter, const QRectF& rect) const override {
        double y = rect.top();
        if (!table_.header.empty()) {
            const double h = rowHeight(table_.header, rect.width());
            paintRow(painter, QRectF(rect.left(), y, rect.width(), h), table_.header, true);
            y += h;
        }
        for (const auto& r : table_.rows) {
            const double h = rowHeight(r, rect.width());
            paintRow(painter, QRectF(rect.left(), y, rect.width(), h), r, false);
            y += h;
        }
    }
    void split(double width, std::vector<Piece>& out) const override {
        auto self = this;
        std::shared_ptr<const Piece> header;
        if (!table_.header.empty()) {
            Piece h{rowHeight(table_.header, width),
                    [self](QPainter& p, const QRectF& rc) { self->paintRow(p, rc, self->table_.header, true); },
                    nullptr};
            out.push_back(h);
            // Body rows share this one header piece. When a row opens a new page, layout places
            // the header above it; without repeatHeader the pointer stays empty and the row starts
            // the page itself.
            if (table_.repeatHeader) header = std::make_shared<const Piece>(h);
        }
        for (size_t i = 0; i < table_.rows.size(); ++i) {
            out.push_back(
                Piece{rowHeight(table_.rows[i], width),
                      [self, i](QPainter& p, const QRectF& rc) { self->paintRow(p, rc, self->table_.rows[i], false); },
                      header});
        }
    }

private:
    std::vector<double> columnWidths(double width) const {
        double total = 0;
        for (const TableColumn& c : table_.columns) total += c.weight;
        std::vector<double> ws;
        // Weights 1 and 3 over a width of 200 give 50 and 150. If the weights add up to nothing,
        // the columns get no width, which avoids a division by zero.
        for (const TableColumn& c : table_.columns) ws.push_back(total > 0 ? width * c.weight / total : 0);
        return ws;
    }
    double rowHeight(const std::vector<BlockPtr>& cells, double width) const {
        const std::vector<double> ws = columnWidths(width);
        double h = 0;
        // Null cells and cells beyond the last column do not count, so a row without content is
        // still as tall as its two paddings.
        for (size_t i = 0; i < cells.size() && i < ws.size(); ++i)
            if (cells[i]) h = std::max(h, cells[i]->height(std::max(0.0, ws[i] - 2 * table_.cellPadding)));
        return h + 2 * table_.cellPadding;
    }
    void paintRow(QPainter& painter, const QRectF& rect, const std::vector<BlockPtr>& cells, bool header) const {
        const std::vector<double> ws = columnWidths(rect.width());
        if (header && table_.headerBackground.alpha() > 0) painter.fillRect(rect, table_.headerBackground);
        double x = rect.left();
        for (size_t i = 0; i < ws.size(); ++i) {
            if (i < cells.size() && cells[i]) {
                const double w = std::max(0.0, ws[i] - 2 * table_.cellPadding);
                cells[i]->paint(
                    painter, QRectF(x + table_.cellPadding, rect.top() + table_.cellPadding, w, cells[i]->height(w)));
            }
            // Moves on even when the cell is absent or null, so the cells after it stay under
            // their own columns.
            x += ws[i];
        }
        if (table_.borderWidth > 0) {
            QPen pen(table_.borderColor, table_.borderWidth);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
            double cx = rect.left();
            // Only the lines between columns are drawn here; the rectangle above already supplies
            // the outer edges.
            for (size_t i = 0; i + 1 < ws.size(); ++i) {
                cx += ws[i];
                painter.drawLine(QPointF(cx, rect.top()), QPointF(cx, rect.bottom()));
            }
        }
    }
    DocTable table_;
};

// Qt writes page boxes in whole points; the exact size is put back into the
// finished file without moving any byte, so the cross-reference table stays valid.
void patchMediaBoxes(QByteArray& pdf, const std::vector<std::pair<QSize, QSizeF>>& sizes) {
    for (const auto& [rounded, exact] : sizes) {
        // For a page of 226.77 by 500.40 points this looks for "227.000000 500.000000", the text
        // of the rounded box, and puts "226.77 500.40" in its place.
        const QByteArray from = QByteArrayLiteral("/MediaBox [0 0 ") + QByteArray::number(rounded.width()) +
                                QByteArrayLiteral(".000000 ") + QByteArray::number(rounded.height()) +
                                QByteArrayLiteral(".000000]");
        QByteArray to = QByteArrayLiteral("/MediaBox [0 0 ") + QByteArray::number(exact.width(), 'f', 2) + ' ' +
                        QByteArray::number(exact.height(), 'f', 2) + ']';
        // A longer text would push the following bytes along and upset the offsets, so the rounded
        // box is left in that case. A shorter one is filled up with spaces, which PDF readers
        // skip.
        if (to.size() > from.size()) continue;
        to.append(QByteArray(from.size() - to.size(), ' '));
        pdf.replace(from, to);
    }
}

// Qt's PDF engine embeds each font as a subset and tags the descriptor's
// FontName ("QABCDE+LiberationSans") but writes the Type0 font's and the
// CIDFont's BaseFont without the tag; readers then take the subset for the
// whole font. The tag is copied into both BaseFont names and the
// cross-reference table is rebuilt for the moved objects.
void tagFontSubsets(QByteArray& pdf) {
    // The last "startxref" is followed by the byte offset of the cross-reference table; the 9
    // added below is the length of that word. Without a readable offset that leads to "xref" the
    // file is left unchanged.
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (sx < 0) return;
    bool ok = false;
    const qsizetype xrefAt = pdf.mid(sx + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || !pdf.mid(xrefAt).startsWith("xref")) return;
    // The table: subsections of "first count" and 20-byte entries.
    struct Entry {
        int number;
        qsizetype offset;
        qsizetype entryAt;  // where its 10 offset digits stand in the table
    };
    std::vector<Entry> entries;
    qsizetype at = pdf.indexOf('\n', xrefAt) + 1;
    // Walks through the subsections. A heading has two numbers, such as "0 12", and is followed by
    // that many entries; the first line that does not split in two ends the table.
    while (at > 0 && at < pdf.size()) {
        const qsizetype eol = pdf.indexOf('\n', at);
        if (eol < 0) return;
        const QList<QByteArray> head = pdf.mid(at, eol - at).trimmed().split(' ');
        if (head.size() != 2) break;  // "trailer"
        const int first = head[0].toInt(), count = head[1].toInt();
        at = eol + 1;
        for (int i = 0; i < count; ++i, at += 20) {
            // An entry is ten offset digits, a space, five generation digits and a space, so its
            // type letter stands at position 17. Only "n" entries, objects in use, are kept; free
            // ones have no object to look up.
            if (pdf.at(at + 17) == 'n') entries.push_back({first + i, pdf.mid(at, 10).toLongLong(), at});
        }
    }
    if (entries.empty()) return;
    QHash<int, qsizetype> offsetOf;
    for (const Entry& e : entries) offsetOf.insert(e.number, e.offset);
    // Returns an object's text up to "endobj" or the start of its stream, whichever comes first,
    // so that binary stream data is not searched for font names. An unknown number gives an empty
    // text.
    auto dictionaryOf = [&](int number) -> QByteArray {
        const qsizetype start = offsetOf.value(number, -1);
        if (start < 0) return {};
        qsizetype end = pdf.indexOf("endobj", start);
        const qsizetype stream = pdf.indexOf("stream", start);
        if (stream >= 0 && (end < 0 || stream < end)) end = stream;
        return end < 0 ? QByteArray() : pdf.mid(start, end - start);
    };
    static const QRegularExpression fontName(QStringLiteral("/FontName /([A-Z]{6})\\+"));
    static const QRegularExpression descriptorRef(QStringLiteral("/FontDescriptor (\\d+) 0 R"));
    static const QRegularExpression descendantRef(QStringLiteral("/DescendantFonts \\[ *(\\d+) 0 R"));
    static const QRegularExpression baseFont(QStringLiteral("/BaseFont /([^/\\s<>\\[\\]()]+)"));
    auto tagOfDescriptor = [&](int number) {
        const auto m = fontName.match(QString::fromLatin1(dictionaryOf(number)));
        return m.hasMatch() ? m.captured(1) : QString();
    };
    // Follows the references from the CIDFont to its descriptor, whose FontName holds the tag. A
    // Type0 font needs one more step, through DescendantFonts, and ends up with the same tag as
    // its CIDFont.
    auto tagOfCidFont = [&](int number) {
        const auto m = descriptorRef.match(QString::fromLatin1(dictionaryOf(number)));
        return m.hasMatch() ? tagOfDescriptor(m.captured(1).toInt()) : QString();
    };
    struct Edit {
        qsizetype at;
        QByteArray insert;
    };
    std::vector<Edit> edits;
    for (const Entry& e : entries) {
        // Latin-1 maps each byte to one character, so a position found in this text is also a byte
        // distance from the object's start. The insert position calculated below relies on that.
        const QString dict = QString::fromLatin1(dictionaryOf(e.number));
        if (!dict.contains(QLatin1String("/BaseFont"))) continue;
        QString tag;
        if (dict.contains(QLatin1String("/Subtype /CIDFontType2")) ||
            dict.contains(QLatin1String("/Subtype /CIDFontType0")))
            tag = tagOfCidFont(e.number);
        else if (dict.contains(QLatin1String("/Subtype /Type0"))) {
            const auto m = descendantRef.match(dict);
            if (m.hasMatch()) tag = tagOfCidFont(m.captured(1).toInt());
        }
        const auto name = baseFont.match(dict);
        // Fonts without a subset tag are passed over, and so are names that already carry it,
        // which would otherwise get it twice.
        if (tag.isEmpty() || !name.hasMatch() || name.captured(1).startsWith(tag + QLatin1Char('+'))) continue;
        edits.push_back({e.offset + name.capturedStart(1), (tag + QLatin1Char('+')).toLatin1()});
    }
    if (edits.empty()) return;
    // The copying loop below moves forward through the file and needs the insert positions in
    // ascending order.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    // Translates an old byte position into the new file by adding the inserts before it. With
    // inserts of 7 bytes at 100 and 300, position 200 becomes 207 and 400 becomes 414.
    auto shifted = [&](qsizetype position) {
        qsizetype delta = 0;
        for (const Edit& ed : edits)
            if (ed.at < position) delta += ed.insert.size();
        return position + delta;
    };
    QByteArray out;
    out.reserve(pdf.size() + static_cast<qsizetype>(edits.size()) * 8);
    qsizetype from = 0;
    for (const Edit& ed : edits) {
        out += pdf.mid(from, ed.at - from);
        out += ed.insert;
        from = ed.at;
    }
    out += pdf.mid(from);
    for (const Entry& e : entries) {
        // Both the offset written and the place it is written to have moved. The number is padded
        // to ten digits, so the entry keeps its length and the following entries stay where
        // shifted() expects them.
        const QByteArray digits = QByteArray::number(shifted(e.offset)).rightJustified(10, '0');
        out.replace(shifted(e.entryAt), 10, digits);
    }
    const qsizetype newSx = out.lastIndexOf("startxref");
    const qsizetype numberEnd = out.indexOf("%%EOF", newSx);
    if (newSx < 0 || numberEnd < 0) return;
    // The table's own offset has moved too and may have gained a digit; it stands behind the
    // table, so a change of length here disturbs no recorded offset.
    out.replace(newSx, numberEnd - newSx, "startxref\n" + QByteArray::number(shifted(xrefAt)) + '\n');
    // Replaced only at the very end, so the early returns above leave the caller's bytes as they
    // were.
    pdf = out;
}

// A valid PDF whose page tree is empty.
QByteArray emptyPdf() {
    // The offsets are taken from the size of the text as it grows, so the table stays right if an
    // object's wording is changed. Object 0 is the free entry a cross-reference table begins with.
    QByteArray out = QByteArrayLiteral("%PDF-1.4\n");
    const qsizetype o1 = out.size();
    out += QByteArrayLiteral("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    const qsizetype o2 = out.size();
    out += QByteArrayLiteral("2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n");
    const qsizetype xref = out.size();
    out += QByteArrayLiteral("xref\n0 3\n0000000000 65535 f \n");
    for (qsizetype o : {o1, o2})
        out += QByteArray::number(o).rightJustified(10, '0') + QByteArrayLiteral(" 00000 n \n");
    out += QByteArrayLiteral("trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n") + QByteArray::number(xref) +
           QByteArrayLiteral("\n%%EOF\n");
    return out;
}

// Two decimals, the precision patchMediaBoxes writes, so the height calculated for a roll page is
// the height that appears in the PDF.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

QString documentFontFamily() {
    // Only a found family is remembered: the application may register the
    // font after the first document asked.
    static QString found;
    if (!found.isEmpty()) return found;
    const QString wanted = QStringLiteral("Liberation Sans");
    if (!QFontDatabase::families().contains(wanted)) return QStringLiteral("Helvetica");
    found = wanted;
    return found;
}

// The default for blocks that must not be broken: one piece with the full height. It keeps a plain
// pointer to the block, so the block has to live as long as the piece.
void Block::split(double width, std::vector<Piece>& out) const {
    auto self = this;
    out.push_back(Piece{height(width), [self](QPainter& p, const QRectF& r) { self->paint(p, r); }, nullptr});
}

BlockPtr text(const QString& t, TextStyle style, Align align, int maxLines) {
    return std::make_shared<TextBlock>(t, style, align, maxLines);
}
BlockPtr labelWholeValue(const QString& label, const QString& value, TextStyle style, double gap) {
    return std::make_shared<LabelWholeValueBlock>(label, value, style, gap);
}
BlockPtr space(double height, double width) { return std::make_shared<SpaceBlock>(height, width); }
BlockPtr rule(double thickness, double stripHeight, QColor color) {
    return std::make_shared<RuleBlock>(thickness, stripHeight, color);
}
BlockPtr pad(BlockPtr child, double top, double bottom, double left, double right) {
    return std::make_shared<PadBlock>(std::move(child), top, bottom, left, right);
}
BlockPtr column(std::vector<BlockPtr> children) { return std::make_shared<ColumnBlock>(std::move(children)); }
BlockPtr row(std::vector<Cell> cells, VAlign valign) { return std::make_shared<RowBlock>(std::move(cells), valign); }
BlockPtr box(BlockPtr child, double padding, double borderWidth, QColor borderColor, QColor background,
             double fixedWidth, double fixedHeight) {
    return std::make_shared<BoxBlock>(std::move(child), padding, borderWidth, borderColor, background, fixedWidth,
                                      fixedHeight);
}
BlockPtr image(const QImage& img, double boxWidth, double boxHeight) {
    return std::make_shared<ImageBlock>(img, boxWidth, boxHeight);
}
BlockPtr wrap(std::vector<BlockPtr> items, double itemWidth, double itemHeight, double hGap, double vGap) {
    return std::make_shared<WrapBlock>(std::move(items), itemWidth, itemHeight, hGap, vGap);
}
BlockPtr table(DocTable table) { return std::make_shared<TableBlock>(std::move(table)); }
BlockPtr barcode(int zintSymbology, const QString& data, double boxWidth, double boxHeight, int quietModules,
                 int option1) {
    return std::make_shared<BarcodeBlock>(zintSymbology, data, boxWidth, boxHeight, quietModules, option1);
}

void Document::addSection(Section section) {
    sections_.push_back(std::move(section));
    laidOut_ = false;
}

const std::vector<LaidOutPage>& Document::pages() const {
    if (!laidOut_) layout();
    return pages_;
}

// Builds the pages from the sections. Each section starts on a page of its own, and its blocks are
// split for the page width less the side margins.
void Document::layout() const {
    pages_.clear();
    pieces_.clear();
    for (const Section& s : sections_) {
        // Placements store the addresses of pieces. Each list is therefore complete before the
        // first address is taken, and sits on the heap so that the growth of pieces_ does not move
        // it.
        auto pieces = std::make_unique<std::vector<Piece>>();
        const double width = std::max(0.0, s.pageWidth - s.margins.left() - s.margins.right());
        for (const BlockPtr& b : s.blocks) b->split(width, *pieces);
        // A page height of 0 or less stands for a roll: everything goes on one page, which is made
        // as tall as the content and its margins. Content of 300.123 with margins of 10 gives
        // 320.12.
        if (s.pageHeight <= 0) {
            LaidOutPage page;
            page.margins = s.margins;
            double y = 0;
            for (const Piece& p : *pieces) {
                page.placements.push_back({&p, y});
                y += p.height;
            }
            page.size = QSizeF(s.pageWidth, round2(y + s.margins.top() + s.margins.bottom()));
            pages_.push_back(std::move(page));
        } else {
            const double avail = s.pageHeight - s.margins.top() - s.margins.bottom();
            LaidOutPage page;
            page.size = QSizeF(s.pageWidth, s.pageHeight);
            page.margins = s.margins;
            bool pushed = false;
            double y = 0;
            for (const Piece& p : *pieces) {
                // With y at 0 a piece is placed even if it is taller than the page; moving it on
                // would not help, as the next page is no taller. A singlePage section also lets
                // content run past the end, where paintPage clips it.
                const bool overflow = y > 0 && y + p.height > avail + 1e-6;
                if (overflow && !s.singlePage) {
                    pages_.push_back(std::move(page));
                    pushed = true;
                    page = LaidOutPage{};
                    page.size = QSizeF(s.pageWidth, s.pageHeight);
                    page.margins = s.margins;
                    y = 0;
                    // A gap that would open the new page is dropped, so the page starts with
                    // content at its top margin.
                    if (p.gap) continue;
                    if (p.header) {
                        page.placements.push_back({p.header.get(), 0});
                        y = p.header->height;
                    }
                }
                page.placements.push_back({&p, y});
                y += p.height;
            }
            // A section without pieces still gives one blank page. After a page break, an empty
            // last page is left out, as happens when the piece that overflowed was a closing gap.
            if (!page.placements.empty() || !pushed) pages_.push_back(std::move(page));
        }
        pieces_.push_back(std::move(pieces));
    }
}

void Document::paintPage(QPainter& painter, int index) const {
    // The index must be that of an existing page; at() throws for any other.
    const LaidOutPage& page = pages().at(static_cast<size_t>(index));
    const double width = page.size.width() - page.margins.left() - page.margins.right();
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), page.size));
    // Stored positions count from the top of the content area, so the margins are added here. The
    // height passed is the one the piece was laid out with.
    for (const PagePlacement& pl : page.placements)
        pl.piece->paint(painter, QRectF(page.margins.left(), page.margins.top() + pl.y, width, pl.piece->height));
    painter.restore();
}

void Document::print(QPagedPaintDevice& device) const {
    const auto& ps = pages();
    QPainter painter;
    for (int i = 0; i < static_cast<int>(ps.size()); ++i) {
        // ExactMatch keeps Qt from replacing the size with a standard one that is merely close.
        const QPageSize size(ps[static_cast<size_t>(i)].size, QPageSize::Point, QString(), QPageSize::ExactMatch);
        // The layout must be set before the page begins, that is before begin() for the first page
        // and before newPage() for later ones, so that pages of different sizes can follow each
        // other.
        device.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        if (i == 0) {
            if (!painter.begin(&device)) return;
        } else {
            device.newPage();
        }
        painter.save();
        // From here on the painter works in points: at 720 dots per inch one point is scaled to 10
        // device units.
        const double sx = device.logicalDpiX() / 72.0, sy = device.logicalDpiY() / 72.0;
        painter.scale(sx, sy);
        // Qt places the page in whole points; content keeps the exact top edge.
        painter.translate(0, size.sizePoints().height() - ps[static_cast<size_t>(i)].size.height());
        painter.setRenderHint(QPainter::Antialiasing);
        paintPage(painter, i);
        painter.restore();
    }
    if (painter.isActive()) painter.end();
}

QByteArray Document::toPdf(const QString& title) const {
    // With no pages, print would never begin painting, so a ready-made empty document is returned
    // instead.
    if (pages().empty()) return emptyPdf();
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setCreator(QStringLiteral("Quorvel POS"));
        if (!title.isEmpty()) writer.setTitle(title);
        std::vector<std::pair<QSize, QSizeF>> sizes;
        for (const LaidOutPage& p : pages()) {
            const QPageSize size(p.size, QPageSize::Point, QString(), QPageSize::ExactMatch);
            // Calculated the same way as in print, so the rounded size here matches the text Qt
            // writes and patchMediaBoxes can find it.
            sizes.emplace_back(size.sizePoints(), p.size);
        }
        print(writer);
        // The bytes are edited only once print has ended the painter, which completes the file,
        // and the buffer is closed. Patching the boxes moves nothing; tagging the fonts afterwards
        // reads the table and rebuilds its offsets.
        buffer.close();
        patchMediaBoxes(bytes, sizes);
        tagFontSubsets(bytes);
    }
    return bytes;
}

QList<QImage> Document::toImages(double dpi) const {
    QList<QImage> out;
    for (int i = 0; i < pageCount(); ++i) {
        const QSizeF pt = pages()[static_cast<size_t>(i)].size;
        // Rounded up so that the last partial row and column of pixels is kept: 595.28 points at
        // 144 dpi are 1190.56 and become 1191 pixels.
        QImage img(QSize(static_cast<int>(std::ceil(pt.width() * dpi / 72.0)),
                         static_cast<int>(std::ceil(pt.height() * dpi / 72.0))),
                   QImage::Format_ARGB32_Premultiplied);
        // An inch is 0.0254 metres, so 144 dpi becomes 5669 dots per metre. The image then reports
        // that resolution as its logical dpi, from which the scale below is taken.
        const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        // A new QImage has undefined content, so it is filled before anything is painted on it.
        img.fill(Qt::white);
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(img.logicalDpiX() / 72.0, img.logicalDpiY() / 72.0);
        paintPage(painter, i);
        painter.end();
        out << img;
    }
    return out;
}

}  // namespace qpos::doc
