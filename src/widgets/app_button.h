#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

namespace qpos {

struct ColorTokens;

// The application's button. A screen chooses only the role; colour, shape,
// height and padding come from the theme's application style sheet, which
// selects on the "variant" property the role sets:
//   filled    primary fill with on-primary text, at least 48 high, radius 16
//             ("variant" unset: the plain QPushButton rule)
//   tonal     secondary-container fill with its text colour, 40 high, radius 12
//   outlined  transparent with accent text and the outline colour as border
//   text      transparent with accent text, no border
//   icon      one glyph of the icon font on the icon-button colour, at least
//             44 by 44, radius 12
//   danger    the filled shape in the error colour, for an action that
//             cannot be taken back (delete, void, force sign-out)
// For the text roles `text` is the label (and the accessible name) and
// `glyph` (an icon-font glyph name, or null) is drawn before it in the role's
// text colour, disabled in the theme's disabled text colour, and redrawn when
// the theme switches. For the icon role `glyph` is the face and `text` its
// tooltip and accessible name.
// An AppButton is never a dialog's automatic default: Enter goes to the
// default action the dialog names, not to whichever button has the focus.
// Icon buttons take the focus by Tab only, as tool buttons do.
class AppButton : public QPushButton {
    Q_OBJECT
public:
    enum class Role { filled, tonal, outlined, text, icon, danger };

    AppButton(Role role, const QString& objectName, const QString& text, const char* glyph = nullptr,
              QWidget* parent = nullptr);

    Role role() const { return role_; }
    void setRole(Role role);
    const char* glyph() const { return glyph_; }
    // Null: no glyph (text roles only; an icon button keeps its face).
    void setGlyph(const char* glyph);
    // The label of a text role, or the tooltip of an icon button, shown as
    // written: an "&" is an ampersand, never a mnemonic (text() holds it
    // doubled).
    void setLabel(const QString& text);

    // Text roles: with eliding on, a label longer than the button's room
    // ends in an ellipsis and shows whole as the tooltip; the button still
    // asks for the room of the whole label.
    void setElided(bool on);
    bool elided() const { return elided_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The "variant" value the style sheet selects on (empty for filled).
    static QString variantName(Role role);
    // The colour a role draws its text and glyph in.
    static QColor textColor(Role role, const ColorTokens& tokens, bool enabled);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyGlyph();
    void applyFocusPolicy();
    void applyElision();
    // What the button adds around its text: padding, frame and glyph.
    int chromeWidth() const;

    Role role_;
    const char* glyph_ = nullptr;
    QString label_;
    QString autoTip_;  // the tooltip eliding set, empty when none
    bool elided_ = false;
};

}  // namespace qpos
