// Building the ESC/POS job of a 30-line receipt with a logo file of about
// 1 MB (target: under 20 ms a job; the rasterised logo is kept between jobs).
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "platform/printer_link.h"
#include "services/thermal_printer_service.h"

using namespace qpos;

namespace {

// Stands in for a printer: it reports itself connected and hands back futures that are already
// finished, so nothing waits on a device.
class NullLink : public PrinterLink {
public:
    QFuture<LinkConnectOutcome> connectTo(const QString&, int) override {
        return QtFuture::makeReadyFuture(LinkConnectOutcome::connected());
    }
    bool isConnected() const override { return true; }
    QFuture<bool> write(const QByteArray&) override { return QtFuture::makeReadyFuture(true); }
    bool disconnectLink() override { return true; }
};

void BM_EscPosReceiptWithLogo(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage logo(640, 560, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every run. Noise hardly compresses, so the PNG stays
    // near its raw size: 640 x 560 pixels at 3 bytes is 1,075,200 bytes.
    QRandomGenerator random(7);
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x) logo.setPixel(x, y, random.generate() | 0xFF000000u);
    logo.save(path);
    state.counters["logo_bytes"] = static_cast<double>(QFileInfo(path).size());

    StoreSettings settings;
    settings.receiptLogoPath = path;
    QStringList lines{QStringLiteral("QUORVEL STORE"), QStringLiteral("--------")};
    // 26 items between two heading and two closing lines make the 30. Item 3, for example, is
    // priced PHP 30.00.
    for (int i = 0; i < 26; ++i) lines << QStringLiteral("Item %1 x2            PHP %2.00").arg(i).arg(i * 10);
    lines << QStringLiteral("--------") << QStringLiteral("Total: PHP 3,250.00");

    NullLink link;
    // One service serves all passes, since a new one in each pass would lose the logo kept between
    // jobs.
    BluetoothPrinterService service({link});
    for (auto _ : state) {
        auto job = service.buildJob(lines, QStringLiteral("80mm"), settings, true);
        benchmark::DoNotOptimize(job);
    }
}
BENCHMARK(BM_EscPosReceiptWithLogo)->Unit(benchmark::kMillisecond);

}  // namespace
