#pragma once

#include <QColor>
#include <QString>
#include <functional>

#include "widgets/theme_context.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace qpos {

class ModalPanel;

// Small building blocks shared by the inventory screens and their dialogs.
namespace inventory_ui {

// Cancel at the left of the confirm button, both at the right.
QHBoxLayout* buttonRow(QPushButton* cancel, QPushButton* confirm);
// Opens `content` as a centred dialog over the host's window.
ModalPanel* openDialog(QWidget* host, QWidget* content, const QString& objectName, int width);
// A failed load's message with a "Retry" button (objectNames: prefix +
// "ErrorBanner", "ErrorText", "RetryButton"); hidden until setLoadError.
QWidget* errorBanner(const QString& prefix, const std::function<void()>& retry, QWidget* parent);
// Shows the message (or hides the banner when it is empty).
void setLoadError(QWidget* banner, const QString& what, const QString& message);
// The colours of meaning: green for good stock, orange for soon, the
// theme's error colour for low or expired.
QColor goodColor(const ColorTokens& t);
QColor warningColor(const ColorTokens& t);

}  // namespace inventory_ui
}  // namespace qpos
