#pragma once

#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace qpos::doc {

// A barcode or 2D symbol encoded by zint, kept as its bars (module
// rectangles) so it paints as vector shapes on any device.
class BarcodeSymbol {
public:
    // zint symbology numbers (zint.h): Code 128 with automatic code sets, QR code.
    static constexpr int kCode128 = 20;
    static constexpr int kQrCode = 58;

    // zint's option_1 for a QR code: the error-correction level exactly
    // (zint raises an unset level when the symbol has room to spare).
    static constexpr int kQrLevelL = 1;

    // Invalid when the data is empty or the symbology cannot encode it.
    // option1 < 0 leaves zint's option_1 unset.
    static BarcodeSymbol encode(int symbology, const QString& data, int option1 = -1);

    bool isValid() const { return !bars_.empty(); }
    bool isTwoDimensional() const { return rows_ > 1; }
    // Bars in symbol units, origin at the top-left of the symbol.
    const std::vector<QRectF>& bars() const { return bars_; }
    QSizeF size() const { return size_; }
    // The symbol's width in modules (its narrowest bar or space).
    int modules() const { return modules_; }

    // A 1D symbol fills `box` (bars stretched to its height); a 2D symbol is
    // scaled to fit with square modules, centred.
    void paint(QPainter& painter, const QRectF& box) const;

private:
    std::vector<QRectF> bars_;
    QSizeF size_;
    int rows_ = 0;
    int modules_ = 0;
};

}  // namespace qpos::doc
