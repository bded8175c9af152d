/*
 * A push button whose look follows its role, with an optional glyph and a label that can be cut to
 * fit. The icon role shows the glyph as its text and keeps the label in the tooltip and accessible
 * name; the other roles show the label as text and the glyph as a coloured icon. With elision on,
 * label_ holds the whole label while text() may hold a cut one, and resizes and font changes
 * trigger a new cut. Changes of role, glyph or theme redraw the glyph through applyGlyph.
 */
#include "widgets/app_button.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <algorithm>

#include "utils/app_theme.h"
#include "widgets/icons.h"
#include "widgets/literal_text.h"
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
    // The filled role has an empty name and sets no property, so it takes the style sheet's plain
    // button look.
    const QString variant = variantName(role);
    if (!variant.isEmpty()) setProperty("variant", variant);
    applyFocusPolicy();
    setLabel(text);
    applyGlyph();
    // The glyph is painted in a theme colour, so its pixmaps must be made again when the theme
    // changes.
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
    const QString label = wasIcon ? toolTip() : mnemonicShown(text());
    role_ = role;
    const QString variant = variantName(role);
    // An invalid QVariant removes the dynamic property instead of leaving an empty one behind.
    setProperty("variant", variant.isEmpty() ? QVariant() : QVariant(variant));
    if (wasIcon != (role == Role::icon)) {
        // Clears the tooltip first, as a button leaving the icon role would otherwise keep its
        // label there.
        setToolTip(QString());
        setLabel(label);
    }
    applyFocusPolicy();
    // Style sheet rules that depend on a property are not applied again when it changes; unpolish
    // and polish force that.
    style()->unpolish(this);
    style()->polish(this);
    applyGlyph();
}

void AppButton::setGlyph(const char* glyph) {
    // An icon button has nothing else to show, so removing its glyph is ignored.
    if (role_ == Role::icon && !glyph) return;
    glyph_ = glyph;
    applyGlyph();
}

void AppButton::setLabel(const QString& text) {
    if (role_ == Role::icon) {
        setToolTip(text);
        setAccessibleName(text);
    } else {
        label_ = text;
        setText(mnemonicEscaped(text));
        setAccessibleName(text);
        if (elided_) applyElision();
    }
}

void AppButton::setElided(bool on) {
    if (on == elided_) return;
    elided_ = on;
    if (!on && role_ != Role::icon) {
        // Only a tooltip that the elision set is removed; one set by the caller stays.
        if (!autoTip_.isEmpty() && toolTip() == autoTip_) setToolTip(QString());
        autoTip_.clear();
        setText(mnemonicEscaped(label_));
    }
    // Returns at once when elision was just switched off, as the whole text is already back.
    applyElision();
    updateGeometry();
}

// The width needed beside the text, such as padding and icon. With a hint of 120 and 80 of shown
// text it is 40, and it can be taken from a cut text as well.
int AppButton::chromeWidth() const {
    return QPushButton::sizeHint().width() - fontMetrics().horizontalAdvance(mnemonicShown(text()));
}

QSize AppButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    // Asks for room for the whole label even while a cut one is shown; otherwise a shortened
    // button would not ask to grow again. A hint of 90 with 50 shown of an 80 wide label gives
    // 120.
    if (elided_ && role_ != Role::icon)
        hint.rwidth() += fontMetrics().horizontalAdvance(label_) - fontMetrics().horizontalAdvance(mnemonicShown(text()));
    return hint;
}

QSize AppButton::minimumSizeHint() const {
    if (!elided_ || role_ == Role::icon) return QPushButton::minimumSizeHint();
    const QString ellipsis(QChar(0x2026));
    // Lets a layout shrink the button down to the first character and an ellipsis.
    return {chromeWidth() + fontMetrics().horizontalAdvance(label_.left(1) + ellipsis),
            QPushButton::minimumSizeHint().height()};
}

void AppButton::applyElision() {
    if (!elided_ || role_ == Role::icon) return;
    const int room = width() - chromeWidth();
    // The room is negative when the button is narrower than its chrome, so it is held at 0.
    const QString shown = fontMetrics().elidedText(label_, Qt::ElideRight, std::max(0, room));
    if (shown != mnemonicShown(text())) setText(mnemonicEscaped(shown));
    // The tooltip is the whole label while it is cut, unless a tooltip of its own was set.
    if (toolTip().isEmpty() || toolTip() == autoTip_) {
        // Remembered so that the next call can tell this tooltip from one set by the caller. It is
        // empty when the label fits, which clears the tooltip.
        autoTip_ = shown != label_ ? label_ : QString();
        setToolTip(autoTip_);
    }
}

void AppButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    applyElision();
}

bool AppButton::event(QEvent* event) {
    // The base class goes first, so the new font is in place before the label is measured.
    const bool handled = QPushButton::event(event);
    // The style sheet's font arrives with the polish.
    if (elided_ && (event->type() == QEvent::Polish || event->type() == QEvent::FontChange)) applyElision();
    return handled;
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
    // Disabled comes before the role, so all roles share one disabled colour.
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
        // The glyph takes the place of the text here, so setLabel must not write the label into
        // it.
        setText(glyph_ ? iconText(glyph_) : QString());
        return;
    }
    if (!glyph_) {
        setIcon(QIcon());
        return;
    }
    const ColorTokens& t = currentTokens();
    QIcon icon;
    // A pixmap has its colour fixed, so the enabled and disabled states each need their own.
    icon.addPixmap(glyphPixmap(glyph_, kGlyphSize, textColor(role_, t, true)), QIcon::Normal);
    icon.addPixmap(glyphPixmap(glyph_, kGlyphSize, textColor(role_, t, false)), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(kGlyphSize, kGlyphSize));
}

}  // namespace qpos
