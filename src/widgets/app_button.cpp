#include "widgets/app_button.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "utils/app_theme.h"
#include "widgets/icons.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kGlyphSize = 18;


}  // namespace

AppButton::AppButton(Role role, const QString& objectName, const QString& text, const char* glyph, QWidget* parent)
    : QPushButton(parent), role_(role), glyph_(glyph) {
    setObjectName(objectName);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    const QString variant = variantName(role);
    if (!variant.isEmpty()) setProperty("variant", variant);
    applyFocusPolicy();
    setLabel(text);
    applyGlyph();
    onThemeChanged(this, [this](bool) { applyGlyph(); });
}

void AppButton::applyFocusPolicy() {
    // An icon button is reached by Tab but does not take the focus on a
    // click, so a tap beside a scanner's field leaves the field focused.
    setFocusPolicy(role_ == Role::icon ? Qt::TabFocus : Qt::StrongFocus);
}

void AppButton::setRole(Role role) {
    if (role == role_) return;
    const bool wasIcon = role_ == Role::icon;
    const QString label = wasIcon ? toolTip() : text();
    role_ = role;
    const QString variant = variantName(role);
    setProperty("variant", variant.isEmpty() ? QVariant() : QVariant(variant));
    if (wasIcon != (role == Role::icon)) {
        setToolTip(QString());
        setLabel(label);
    }
    applyFocusPolicy();
    style()->unpolish(this);
    style()->polish(this);
    applyGlyph();
}

void AppButton::setGlyph(const char* glyph) {
    if (role_ == Role::icon && !glyph) return;
    glyph_ = glyph;
    applyGlyph();
}

void AppButton::setLabel(const QString& text) {
    if (role_ == Role::icon) {
        setToolTip(text);
        setAccessibleName(text);
    } else {
        setText(text);
        setAccessibleName(text);
    }
}

QString AppButton::variantName(Role role) {
    switch (role) {
    case Role::filled: return {};
    case Role::tonal: return QStringLiteral("tonal");
    case Role::outlined: return QStringLiteral("outlined");
    case Role::text: return QStringLiteral("text");
    case Role::icon: return QStringLiteral("icon");
    case Role::danger: return QStringLiteral("danger");
    }
    return {};
}

QColor AppButton::textColor(Role role, const ColorTokens& t, bool enabled) {
    if (!enabled) return t.buttonDisabledText;
    switch (role) {
    case Role::filled:
    case Role::danger: return t.onPrimary;
    case Role::tonal: return t.onSecondaryContainer;
    case Role::outlined:
    case Role::text:
    case Role::icon: return t.accentText;
    }
    return t.onSurface;
}

void AppButton::applyGlyph() {
    if (role_ == Role::icon) {
        setIcon(QIcon());
        setText(glyph_ ? iconText(glyph_) : QString());
        return;
    }
    if (!glyph_) {
        setIcon(QIcon());
        return;
    }
    const ColorTokens& t = currentTokens();
    QIcon icon;
    icon.addPixmap(glyphPixmap(glyph_, kGlyphSize, textColor(role_, t, true)), QIcon::Normal);
    icon.addPixmap(glyphPixmap(glyph_, kGlyphSize, textColor(role_, t, false)), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(kGlyphSize, kGlyphSize));
}

}  // namespace qpos
