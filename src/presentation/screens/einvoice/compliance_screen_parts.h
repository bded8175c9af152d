#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QBoxLayout;
class QWidget;

namespace qpos {

// Pieces shared by the E-Invoice Center and the Inspection Mode screen.
namespace compliance_parts {

// A card with a small caption and a bold value (at most two lines), `width` wide
// or the full width on phone-size layouts.
QWidget* statusCard(const QString& caption, const QString& value, int width, bool phone, const QString& objectName,
                    QWidget* parent);
// Cards side by side, wrapping; one under another at full width on phones.
QWidget* cardStrip(const QList<QWidget*>& cards, bool phone, QWidget* parent);
// A panel card: bold title, optional subtitle, optional action at the title's right.
QWidget* panelCard(const QString& title, const QString& subtitle, QWidget* action, QWidget* content, QWidget* parent);
// A row tile: icon, bold title, detail cut to two lines, trailing widgets.
QWidget* rowTile(const char* icon, const QString& title, const QString& detail, const QList<QWidget*>& trailing,
                 QWidget* parent);
// A centred muted empty text.
QWidget* emptyText(const QString& text, QWidget* parent);
// A selectable monospaced text (size 12) in a dialog with the title and "Close".
void showTextDialog(QWidget* host, const QString& title, const QString& text, const QString& objectName);
// A yes/no dialog; `yes` runs only on the confirm button.
void confirm(QWidget* host, const QString& title, const QString& text, const QString& noText, const QString& yesText,
             const QString& objectName, std::function<void()> yes);

}  // namespace compliance_parts

}  // namespace qpos
