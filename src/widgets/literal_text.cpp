/*
 * Doubles each "&" on the way into a widget and undoes that on the way out; the setters escape for
 * themselves, so callers pass raw text, as already escaped text would show "&&".
 */
#include "widgets/literal_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTabBar>

namespace qpos {

QString mnemonicEscaped(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString mnemonicShown(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            // Pairs are taken from the left: "A && B" gives "A & B", while "&&&" gives a single
            // "&", its third having no partner.
            out.append(text.at(i));
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            out.append(QLatin1Char('&'));
            ++i;
        }
    }
    return out;
}

void setLiteralText(QAbstractButton* button, const QString& text) {
    button->setText(mnemonicEscaped(text));
    // The accessible name gets the raw text, free of doubled "&".
    button->setAccessibleName(text);
}

QAction* addLiteralAction(QMenu* menu, const QString& text) { return menu->addAction(mnemonicEscaped(text)); }

void setLiteralText(QAction* action, const QString& text) { action->setText(mnemonicEscaped(text)); }

int addLiteralTab(QTabBar* tabs, const QString& text) { return tabs->addTab(mnemonicEscaped(text)); }

}  // namespace qpos
