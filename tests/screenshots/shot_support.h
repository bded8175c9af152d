#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QSize>
#include <QString>
#include <QWidget>

// What the screenshot renderers share: a shown widget grabbed at a size, and
// the "<base>-<width>x<height><suffix>" file names.
namespace qpos::shots {

inline void grabScreen(QWidget& w, const QString& folder, const QString& name, QSize size) {
    w.resize(size);
    w.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

inline QString sized(const char* base, QSize size, const QString& suffix) {
    return QStringLiteral("%1-%2x%3").arg(QString::fromLatin1(base)).arg(size.width()).arg(size.height()) + suffix;
}

}  // namespace qpos::shots
