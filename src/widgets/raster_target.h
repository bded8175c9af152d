#pragma once

class QColor;
class QImage;
class QPainter;
class QRect;
class QRegion;

namespace qpos {

// The image a painter paints on when it is a 32-bit raster image of its own
// (a window's backing store, a raster pixmap, a QImage) at one device pixel
// per pixel: RGB32 or premultiplied ARGB32, not sharing its pixels. Null for
// any other device (a printer, a PDF, another engine).
QImage* rasterTarget(const QPainter& painter);

// Whether every rectangle of `region` lies inside one of `areas` (each
// rectangle of the region inside a single area).
bool liesWithin(const QRegion& region, const QRect* areas, int count);

// Fills `region` (in the painter's coordinates, inside what it may paint)
// with an opaque colour, as one fillRect per rectangle would: the painter
// fills the first rectangle and the others get the pixel it left there, on
// a raster target moved by whole pixels; other painters fill every one.
void fillOpaque(QPainter& painter, const QRegion& region, const QColor& color);

}  // namespace qpos
