#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace qpos::doc {

// The one layout model of every printed document. A document is a list of
// sections; a section is a page format and a column of blocks. Blocks are
// measured in points (1/72 inch) once, independent of the device, and then
// painted on any QPaintDevice: QPdfWriter for PDF bytes, QPrinter, QImage.
//
// A section whose page height is 0 is one page exactly as tall as its
// content (a receipt roll). Otherwise the content flows over pages of the
// given height: blocks are cut into pieces (text lines, table rows, whole
// rows and boxes) and a piece that does not fit starts the next page; a
// table row on a new page brings its header row along when the table asks
// for it. A section marked singlePage keeps its first page and clips.
//
// Documents are built and painted on the GUI thread (text measurement
// shares one cache of font metrics).

// The family used for documents: a Helvetica-metric face embedded as a
// subset, so a PDF looks the same on another machine.
QString documentFontFamily();

struct TextStyle {
    double size = 12;
    bool bold = false;
    QColor color = Qt::black;
};

enum class Align { left, center, right };

struct Piece {
    double height = 0;
    std::function<void(QPainter&, const QRectF&)> paint;
    // A header painted first when this piece opens a page (repeated table headers).
    std::shared_ptr<const Piece> header;
    // Space between pieces that is dropped when it would open a page.
    bool gap = false;
};

class Block {
public:
    virtual ~Block() = default;
    virtual double height(double width) const = 0;
    // The width the block takes when given no more than it needs.
    virtual double naturalWidth() const = 0;
    virtual void paint(QPainter& painter, const QRectF& rect) const = 0;
    // Cuts the block into pieces that may go to separate pages; by default
    // the block is one piece.
    virtual void split(double width, std::vector<Piece>& out) const;
};

using BlockPtr = std::shared_ptr<const Block>;

// Wrapped text. Lines break at spaces (and inside words longer than the
// width) and at "\n"; maxLines > 0 cuts after that many lines, the last one
// ending in "...". Each line is its own piece.
BlockPtr text(const QString& text, TextStyle style = {}, Align align = Align::left, int maxLines = 0);
// A label and a value that never breaks inside (an invoice, order or
// reference number): side by side when both fit on one line (the label
// left, the value right); else the label on its own line and the value
// under it, right-aligned, set smaller only when it is wider than the line.
// One piece.
BlockPtr labelWholeValue(const QString& label, const QString& value, TextStyle style = {}, double gap = 8);
// Empty space.
BlockPtr space(double height, double width = 0);
// A filled bar across the width (thickness high), centred in a strip of stripHeight.
BlockPtr rule(double thickness, double stripHeight = 0, QColor color = Qt::black);
// Space around a block.
BlockPtr pad(BlockPtr child, double top, double bottom, double left = 0, double right = 0);
// Children one under the other, each given the full width.
BlockPtr column(std::vector<BlockPtr> children);

// A child of a row: flex 0 takes its natural width; otherwise a share of
// what remains after the fixed children, in proportion to flex.
struct Cell {
    BlockPtr block;
    double flex = 0;
    double fixedWidth = -1;  // >= 0: exactly this width
};
enum class VAlign { top, center };
// Children side by side; one piece.
BlockPtr row(std::vector<Cell> cells, VAlign valign = VAlign::top);
// A box with border, padding and background around a child; one piece.
BlockPtr box(BlockPtr child, double padding, double borderWidth = 0, QColor borderColor = Qt::black,
             QColor background = Qt::transparent, double fixedWidth = -1, double fixedHeight = -1);
// An image scaled to fit a boxWidth x boxHeight box keeping its aspect ratio,
// centred in the box, the box centred on the line.
BlockPtr image(const QImage& image, double boxWidth, double boxHeight);
// Fixed-size boxes placed left to right, wrapped into rows; each row is a piece.
BlockPtr wrap(std::vector<BlockPtr> items, double itemWidth, double itemHeight, double hGap, double vGap);

// A table with relative column widths; border lines of borderWidth around
// and between all cells. Every row is a piece; the header row is repeated
// on each new page when repeatHeader is set.
struct TableColumn {
    double weight = 1;
    Align align = Align::left;
};
struct DocTable {
    std::vector<TableColumn> columns;
    std::vector<BlockPtr> header;  // empty: no header row
    std::vector<std::vector<BlockPtr>> rows;
    double cellPadding = 5;
    double borderWidth = 1;
    QColor borderColor = Qt::black;
    QColor headerBackground = Qt::transparent;
    bool repeatHeader = true;
};
BlockPtr table(DocTable table);

// A barcode drawn from zint's bars as vector rectangles, boxWidth wide and
// boxHeight high (a 2D symbol keeps square modules), centred on the line.
// With quietModules > 0 a 1D symbol is narrowed so that the box also holds
// that many modules of white on each side (the quiet zone a scanner needs),
// so a border drawn around the box stays outside it. Data that the
// symbology cannot encode draws nothing. option1 >= 0 sets zint's option_1
// (a QR code's error-correction level, BarcodeSymbol::kQrLevelL).
BlockPtr barcode(int zintSymbology, const QString& data, double boxWidth, double boxHeight, int quietModules = 0,
                 int option1 = -1);

struct Section {
    double pageWidth = 0;
    double pageHeight = 0;  // 0: one page as tall as the content
    QMarginsF margins;
    std::vector<BlockPtr> blocks;
    bool singlePage = false;
};

struct PagePlacement {
    const Piece* piece = nullptr;
    double y = 0;  // top edge inside the printable area
};

// One laid-out page: its size and the pieces on it.
struct LaidOutPage {
    QSizeF size;
    QMarginsF margins;
    std::vector<PagePlacement> placements;
};

class Document {
public:
    void addSection(Section section);
    // Lays out every section (pieces are kept inside the document).
    const std::vector<LaidOutPage>& pages() const;
    int pageCount() const { return static_cast<int>(pages().size()); }

    // Finished PDF bytes, with page sizes exact to the hundredth of a point.
    // A document without pages gives a valid PDF with an empty page tree.
    QByteArray toPdf(const QString& title = {}) const;
    // Each page as an image at `dpi`, on white.
    QList<QImage> toImages(double dpi = 144) const;
    // Paints page `index` on a painter whose coordinates are points with the
    // page's top-left corner at the origin.
    void paintPage(QPainter& painter, int index) const;
    // Paints every page onto a paged device (a QPrinter), starting new pages
    // between them; the device's page size is set for each page.
    void print(QPagedPaintDevice& device) const;

private:
    void layout() const;

    std::vector<Section> sections_;
    mutable std::vector<std::unique_ptr<std::vector<Piece>>> pieces_;
    mutable std::vector<LaidOutPage> pages_;
    mutable bool laidOut_ = false;
};

}  // namespace qpos::doc
