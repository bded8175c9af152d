#pragma once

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

}  // namespace qpos
