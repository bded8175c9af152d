/*
 * Builds a labelled form input around either a QLineEdit or a QPlainTextEdit. The constructor
 * makes exactly one of them, so the accessors branch on whether line_ is null. The validator runs
 * when validate() is called, directly or through validateFields(), and the hidden flag of the
 * error label is then the record of the error state, read by errorText() and applyColors(). An
 * event filter on the editor tracks focus, and focus, validation and theme changes all end in
 * applyColors().
 */
#include "widgets/app_text_field.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

// These hints steer a virtual keyboard but do not reject typed characters, so a digits-only field
// still needs a validator to refuse letters.
Qt::InputMethodHints hintsFor(KeyboardType type) {
    switch (type) {
    case KeyboardType::number: return Qt::ImhDigitsOnly;
    case KeyboardType::decimal: return Qt::ImhFormattedNumbersOnly;
    case KeyboardType::phone: return Qt::ImhDialableCharactersOnly;
    case KeyboardType::email: return Qt::ImhEmailCharactersOnly;
    case KeyboardType::url: return Qt::ImhUrlCharactersOnly;
    case KeyboardType::multiline:
    case KeyboardType::text: return Qt::ImhNone;
    }
    // Reached only for a value outside the enum; with no default case above, a compiler can warn
    // about an enumerator that lacks one.
    return Qt::ImhNone;
}

}  // namespace

// Cuts the label at each character that is not an ASCII letter or digit. The first word is lowered
// whole, later ones only get a capital first letter: "Price (USD)" gives "priceUSDField". A label
// without ASCII letters or digits gives "textField", so two such fields share a name unless
// options.name is set.
QString AppTextField::nameFromLabel(const QString& label) {
    // camelCase of the label's ASCII words: "Selling Price" gives "sellingPrice".
    QString out;
    QString word;
    auto flush = [&] {
        if (word.isEmpty()) return;
        if (out.isEmpty())
            out = word.toLower();
        else
            out += word.left(1).toUpper() + word.mid(1);
        word.clear();
    };
    for (const QChar ch : label) {
        if (ch.isLetterOrNumber() && ch.unicode() < 128)
            word += ch;
        else
            flush();
    }
    // The last word has no separator after it; without this call "Price" would end up as
    // "textField".
    flush();
    if (out.isEmpty()) out = QStringLiteral("text");
    return out + QStringLiteral("Field");
}

AppTextField::AppTextField(const QString& label, const AppTextFieldOptions& options, QWidget* parent)
    : QWidget(parent), dark_(isDarkTheme()), validator_(options.validator) {
    const QString name = options.name.isEmpty() ? nameFromLabel(label) : options.name;
    setObjectName(name);
    // A given name without the "Field" ending serves whole as the base: "note" gives "noteInput".
    const QString base = name.endsWith(QStringLiteral("Field")) ? name.left(name.size() - 5) : name;
    const QString inputName = base + QStringLiteral("Input");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    label_ = new QLabel(label, this);
    label_->setObjectName(base + QStringLiteral("Label"));
    v->addWidget(label_);

    // The multiline keyboard picks the tall editor even when maxLines is 1. The prefix icon, the
    // password echo and the submitted signal exist only in the one-line branch.
    const bool multiLine = options.maxLines > 1 || options.keyboard == KeyboardType::multiline;
    if (multiLine) {
        multi_ = new QPlainTextEdit(this);
        multi_->setObjectName(inputName);
        multi_->setPlaceholderText(options.hint);
        multi_->setReadOnly(options.readOnly);
        multi_->setInputMethodHints(hintsFor(options.keyboard));
        // Tab moves on to the next field instead of typing a tab character into the text.
        multi_->setTabChangesFocus(true);
        // At least two lines, so the multiline keyboard with the default maxLines of 1 still looks
        // tall. With a line spacing of 20 the height is 2 * 20 + 28 = 68; it is worked out once,
        // from the font set at this moment.
        const int lines = qMax(2, options.maxLines);
        const int lineHeight = QFontMetrics(multi_->font()).lineSpacing();
        multi_->setFixedHeight(lines * lineHeight + 28);
        multi_->installEventFilter(this);
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] { emit textChanged(multi_->toPlainText()); });
        v->addWidget(multi_);
    } else {
        line_ = new QLineEdit(this);
        line_->setObjectName(inputName);
        line_->setPlaceholderText(options.hint);
        line_->setReadOnly(options.readOnly);
        line_->setInputMethodHints(hintsFor(options.keyboard));
        if (options.obscureText) line_->setEchoMode(QLineEdit::Password);
        if (options.prefixIcon) {
            // Drawn inside the field's left padding, centred on its height.
            prefix_ = new IconLabel(options.prefixIcon, 20, line_);
            prefix_->setObjectName(base + QStringLiteral("PrefixIcon"));
            // A click on the icon goes through to the editor beneath and puts the cursor there.
            prefix_->setAttribute(Qt::WA_TransparentForMouseEvents);
            prefix_->setFixedSize(22, 22);
            // Keeps the text from running under the icon, whose own position is set in
            // eventFilter() whenever the editor is resized.
            line_->setTextMargins(26, 0, 0, 0);
        }
        line_->installEventFilter(this);
        connect(line_, &QLineEdit::textChanged, this, &AppTextField::textChanged);
        connect(line_, &QLineEdit::returnPressed, this, [this] { emit submitted(line_->text()); });
        v->addWidget(line_);
    }
    error_ = new QLabel(this);
    error_->setObjectName(base + QStringLiteral("Error"));
    error_->setWordWrap(true);
    error_->hide();
    v->addWidget(error_);
    // Focus given to the whole field lands in its editor; validateFields() relies on this.
    setFocusProxy(editor());
    // Has to follow the creation of the editor and the error label, since it reads both.
    applyColors();
    onThemeChanged(this, [this](bool dark) {
        dark_ = dark;
        applyColors();
    });
}

QWidget* AppTextField::editor() const { return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_); }

QString AppTextField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }

void AppTextField::setText(const QString& text) {
    if (line_)
        line_->setText(text);
    else
        multi_->setPlainText(text);
}

QString AppTextField::label() const { return label_->text(); }

void AppTextField::setReadOnly(bool readOnly) {
    if (line_)
        line_->setReadOnly(readOnly);
    else
        multi_->setReadOnly(readOnly);
}

// The label is shown or hidden before applyColors(), which derives the error state from it.
// Without a validator the message is empty, so the field counts as valid and an older message goes
// away.
bool AppTextField::validate() {
    const QString message = validator_ ? validator_(text()) : QString();
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
    applyColors();
    return message.isEmpty();
}

// isHidden() tells whether the label itself was hidden, so an error is reported even while the
// surrounding form is not on screen.
QString AppTextField::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// Drops the message without running the validator; the text stays as it is.
void AppTextField::clearError() {
    error_->clear();
    error_->hide();
    applyColors();
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
    // Centres the icon again for the new height: an editor 40 high and an icon 22 high give a top
    // of 9.
    if (prefix_ && watched == line_ && event->type() == QEvent::Resize)
        prefix_->move(10, (line_->height() - prefix_->height()) / 2);
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        applyColors();
    }
    // The event is passed on after being looked at, so the editor still handles its own focus and
    // resize.
    return QWidget::eventFilter(watched, event);
}

// An error outranks focus in the label's tone, while the prefix icon follows focus alone.
void AppTextField::applyColors() {
    const bool hasError = !error_->isHidden();
    setTextStyle(label_, TextStyle::bodySmall, 600,
                 hasError ? TextTone::error : (focused_ ? TextTone::focus : TextTone::muted));
    if (prefix_) prefix_->setTone(focused_ ? TextTone::focus : TextTone::muted);
    setTextStyle(error_, TextStyle::bodySmall, 400, TextTone::error);
    // A field in error is polished again at each change (of focus too), so
    // that it measures with the border the sheet gives it now; so is every
    // field in a modal panel, whose fields have always been measured so.
    QWidget* field = editor();
    // Read before it is overwritten: a field whose error has just gone needs one more polish to
    // lose the error look.
    const bool hadError = field->property("fieldError").toBool();
    field->setProperty("fieldError", hasError);
    bool inPanel = false;
    // Searched at each call, because the field may be moved into a panel after it was built.
    for (QWidget* w = parentWidget(); w && !inPanel; w = w->parentWidget()) inPanel = qobject_cast<ModalPanel*>(w);
    if (hasError || hadError || inPanel) {
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
}


// Does not stop at the first failure, so each invalid field shows its message. Fields are taken in
// the order of the object tree, hidden ones included, and that order decides which one gets the
// focus.
bool validateFields(QWidget* root) {
    bool ok = true;
    AppTextField* first = nullptr;
    const auto fields = root->findChildren<AppTextField*>();
    for (AppTextField* f : fields) {
        if (!f->validate() && !first) {
            first = f;
            ok = false;
        }
    }
    if (first) first->setFocus(Qt::OtherFocusReason);
    return ok;
}

}  // namespace qpos
