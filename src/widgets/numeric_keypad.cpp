/*
 * Lays out twelve push buttons by hand in a grid of three columns and four rows and reports each
 * click as keyPressed() with the key's text. The order of keys() fixes everything else: buttons_
 * is filled in that order, keyButton() looks up by the same index, and layoutKeys() derives row
 * and column from it. Height follows from width through the key's aspect ratio, and
 * heightForWidth() and layoutKeys() must compute it alike or the keys would not fill the height
 * asked for.
 */
#include "widgets/numeric_keypad.h"

#include <QEvent>
#include <QPushButton>
#include <QStyle>
#include <cmath>

#include "widgets/theme_context.h"

namespace qpos {

const QStringList& NumericKeypad::keys() {
    static const QStringList k = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                  QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                  QStringLiteral("9"), QStringLiteral("."), QStringLiteral("0"), QStringLiteral("<")};
    return k;
}

QString NumericKeypad::objectNameForKey(const QString& key) {
    if (key == QStringLiteral(".")) return QStringLiteral("keypadKeyDot");
    if (key == QStringLiteral("<")) return QStringLiteral("keypadKeyBackspace");
    return QStringLiteral("keypadKey") + key;
}

NumericKeypad::NumericKeypad(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("numericKeypad"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const QString& key : keys()) {
        auto* b = new QPushButton(key, this);
        b->setObjectName(objectNameForKey(key));
        // Tapping a key must not take the focus from the field being filled in.
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("keypadKey", key);
        connect(b, &QPushButton::clicked, this, [this, key] { emit keyPressed(key); });
        buttons_.append(b);
    }
    applyShape();
    layoutKeys();
}

QPushButton* NumericKeypad::keyButton(const QString& key) const {
    const int i = int(keys().indexOf(key));
    return i >= 0 ? buttons_.at(i) : nullptr;
}

// At width 320, not compact, a key is (320 - 20) / 3 = 100 wide and floor(100 / 1.45) = 68 high,
// giving 4 * 68 + 30 = 302. Widths under the two gaps would make the key height negative, so it is
// held at 0.
int NumericKeypad::heightForWidth(int width) const {
    const qreal keyWidth = (width - 2.0 * kSpacing) / 3.0;
    const int keyHeight = int(std::floor(keyWidth / keyAspectRatio()));
    return 4 * qMax(0, keyHeight) + 3 * kSpacing;
}

QSize NumericKeypad::sizeHint() const {
    const int w = compact_ ? 300 : 320;
    return {w, heightForWidth(w)};
}

QSize NumericKeypad::minimumSizeHint() const { return {3 * 40 + 2 * kSpacing, heightForWidth(3 * 40 + 2 * kSpacing)}; }

void NumericKeypad::layoutKeys() {
    const qreal keyWidth = (width() - 2.0 * kSpacing) / 3.0;
    const int keyHeight = int(std::floor(keyWidth / keyAspectRatio()));
    for (int i = 0; i < buttons_.size(); ++i) {
        const int row = i / 3, column = i % 3;
        // Both edges are rounded from the exact position, rather than the width once, so errors do
        // not add up. At width 300 the columns span 0 to 93, 103 to 197 and 207 to 300.
        const int x = int(std::round(column * (keyWidth + kSpacing)));
        const int right = int(std::round(column * (keyWidth + kSpacing) + keyWidth));
        buttons_[i]->setGeometry(x, row * (keyHeight + kSpacing), right - x, keyHeight);
    }
    // Style sheets draw no rounding at all when the radius exceeds half the height.
    const int radius = qBound(0, keyHeight / 2, 16);
    // Restyling twelve buttons is costly, so a resize does it only when the rounding changes.
    if (radius != radius_) {
        radius_ = radius;
        applyShape();
    }
}

void NumericKeypad::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutKeys();
}

void NumericKeypad::applyShape() {
    // Tonal keys drawn by the application sheet from their properties: the
    // colours of the theme in force, the text size and the rounding here.
    const int size = textSize(compact_ ? TextStyle::titleMedium : TextStyle::titleLarge);
    for (QPushButton* b : buttons_) {
        if (b->property("keypadRadius").toInt() == radius_ && b->property("textSize").toInt() == size &&
            b->property("keypad").toBool())
            continue;
        b->setProperty("keypad", true);
        b->setProperty("keypadRadius", radius_);
        b->setProperty("textSize", size);
        // A style sheet does not re-evaluate property selectors when a property changes;
        // unpolishing and polishing again makes it do so.
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}


}  // namespace qpos
