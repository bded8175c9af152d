#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include "support/event_loop.h"
#include "utils/app_theme.h"
#include "widgets/theme_context.h"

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

// As grabScreen, after the queued calls the screen posted while showing
// (a view model's first load) have run.
inline void grabSettled(QWidget& w, const QString& folder, const QString& name, QSize size) {
    w.resize(size);
    w.show();
    test::drainQueuedCalls();
    QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The window with its open top-level dialog drawn where the window system shows it. A
// dialog is a window of its own: the tool draws the frame a window manager
// would (an outline and a title bar with the dialog's title) over the dimmed
// main window, so the picture reads as it does on a desktop.
inline void saveWithDialog(QWidget& window, QWidget* dialog, const QString& folder, const QString& name) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QPixmap shot = window.grab();
    if (dialog && dialog->isVisible()) {
        constexpr int kTitleBar = 30;
        QPainter p(&shot);
        p.fillRect(shot.rect(), QColor(0, 0, 0, 90));
        QRect frame(QPoint(0, 0), dialog->size() + QSize(0, kTitleBar));
        frame.moveCenter(shot.rect().center());
        const ColorTokens& t = AppTheme::tokens(isDarkTheme());
        p.fillRect(QRect(frame.topLeft(), QSize(frame.width(), kTitleBar)), surfaceContainerHighest(t));
        p.setPen(t.onSurface);
        p.drawText(QRect(frame.topLeft(), QSize(frame.width(), kTitleBar)), Qt::AlignCenter, dialog->windowTitle());
        p.drawPixmap(frame.topLeft() + QPoint(0, kTitleBar), dialog->grab());
        p.setPen(t.outline);
        p.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

inline QString sized(const char* base, QSize size, const QString& suffix) {
    return QStringLiteral("%1-%2x%3").arg(QString::fromLatin1(base)).arg(size.width()).arg(size.height()) + suffix;
}

}  // namespace qpos::shots
