#pragma once

// Checks of finished PDF bytes with the command-line tools the setup script
// installs (pdftotext, pdftoppm, qpdf, zbarimg). A test that needs a missing
// tool skips.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace qpos::test {

// Documents are set in Liberation Sans; register it from the system's font
// folder when the application has not.
inline void ensureDocumentFont() {
    if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))) return;
    for (const char* f : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/liberation/") + QLatin1String(f));
}

inline bool hasTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

#define QPOS_REQUIRE_TOOL(name) \
    if (!::qpos::test::hasTool(name)) GTEST_SKIP() << name << " is not installed"

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolRun runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Writes the bytes to a file in `dir` and returns its path.
inline QString writePdf(const QTemporaryDir& dir, const QByteArray& pdf,
                        const QString& name = QStringLiteral("doc.pdf")) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    return path;
}

// The text of the whole document as pdftotext reads it (layout kept, so a
// label and its value stay on one line).
inline QString pdfText(const QByteArray& pdf) {
    QTemporaryDir dir;
    const ToolRun r =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), writePdf(dir, pdf), QStringLiteral("-")});
    return QString::fromUtf8(r.out);
}

// Text lines with runs of spaces made one, for comparing a label and its value.
inline QStringList pdfLines(const QByteArray& pdf) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList out;
    for (QString line : pdfText(pdf).split(QLatin1Char('\n'))) {
        line = line.replace(spaces, QStringLiteral(" ")).trimmed();
        if (!line.isEmpty()) out << line;
    }
    return out;
}

inline bool qpdfCheckPasses(const QByteArray& pdf, QString* details = nullptr) {
    QTemporaryDir dir;
    const ToolRun r = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), writePdf(dir, pdf)});
    if (details) *details = QString::fromUtf8(r.out + r.err);
    return r.exitCode == 0 && !r.out.contains("WARNING") && !r.err.contains("WARNING");
}

// Every page's MediaBox width and height, in order of the page objects.
inline QList<QSizeF> mediaBoxes(const QByteArray& pdf) {
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+) *\\]"));
    QList<QSizeF> out;
    auto it = box.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const auto m = it.next();
        out << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return out;
}

// A word as pdftotext -bbox places it, in points from the page's top-left.
struct PdfWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int page = 0;  // 1-based
};
inline QList<PdfWord> pdfWords(const QByteArray& pdf) {
    QTemporaryDir dir;
    const ToolRun r =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), writePdf(dir, pdf), QStringLiteral("-")});
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
                       "([^<]*)</word>"));
    QList<PdfWord> out;
    int page = 0;
    auto it = tag.globalMatch(QString::fromUtf8(r.out));
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        out << PdfWord{text,
                       m.captured(1).toDouble(),
                       m.captured(2).toDouble(),
                       m.captured(3).toDouble(),
                       m.captured(4).toDouble(),
                       page};
    }
    return out;
}

// Every page's size in points as pdfinfo reports it (two decimals).
inline QList<QSizeF> pdfinfoPageSizes(const QByteArray& pdf) {
    QTemporaryDir dir;
    const ToolRun r = runTool(
        QStringLiteral("pdfinfo"),
        {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("9999"), writePdf(dir, pdf)});
    static const QRegularExpression size(QStringLiteral("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts"));
    QList<QSizeF> out;
    auto it = size.globalMatch(QString::fromUtf8(r.out));
    while (it.hasNext()) {
        const auto m = it.next();
        out << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return out;
}

// The fonts pdffonts lists: name and whether it is embedded as a subset.
struct PdfFont {
    QString name;
    bool embedded = false;
    bool subset = false;
};
inline QList<PdfFont> pdfFonts(const QByteArray& pdf) {
    QTemporaryDir dir;
    const ToolRun r = runTool(QStringLiteral("pdffonts"), {writePdf(dir, pdf)});
    QList<PdfFont> out;
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        static const QRegularExpression row(
            QStringLiteral("^(\\S+)\\s.*\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
        const auto m = row.match(lines.at(i));
        if (m.hasMatch())
            out << PdfFont{m.captured(1), m.captured(2) == QLatin1String("yes"), m.captured(3) == QLatin1String("yes")};
    }
    return out;
}

inline int pdfPageCount(const QByteArray& pdf) {
    QTemporaryDir dir;
    const ToolRun r = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), writePdf(dir, pdf)});
    return r.exitCode == 0 ? QString::fromLatin1(r.out).trimmed().toInt() : -1;
}

// The values zbarimg decodes from page `page` (1-based) rendered at `dpi`.
inline QStringList decodeBarcodes(const QByteArray& pdf, int page = 1, int dpi = 600) {
    QTemporaryDir dir;
    const QString file = writePdf(dir, pdf);
    const QString prefix = dir.filePath(QStringLiteral("page"));
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), file, prefix});
    const ToolRun r = runTool(QStringLiteral("zbarimg"),
                              {QStringLiteral("--quiet"), QStringLiteral("--raw"), prefix + QStringLiteral(".png")});
    QStringList out;
    for (const QString& l : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) out << l.trimmed();
    return out;
}

}  // namespace qpos::test
