#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qpos {

class IconLabel;

// The kind of text a field expects; it picks the on-screen keyboard hints.
enum class KeyboardType { text, number, decimal, phone, email, url, multiline };

// Returns the message to show under the field, or an empty text when valid.
using FieldValidator = std::function<QString(const QString& text)>;

struct AppTextFieldOptions {
    QString hint;
    const char* prefixIcon = nullptr;
    KeyboardType keyboard = KeyboardType::text;
    FieldValidator validator;
    int maxLines = 1;
    bool obscureText = false;
    bool readOnly = false;
    // The object name of the field; its editor, label and error text are
    // named with "Input", "Label" and "Error" in place of a trailing "Field".
    // Empty: derived from the label ("Product Image" gives
    // "productImageField" and "productImageInput").
    QString name;
};

// The labelled text field of the forms: the label over the editor (one line,
// or several for maxLines > 1), the validator's message under it.
class AppTextField : public QWidget {
    Q_OBJECT
public:
    explicit AppTextField(const QString& label, const AppTextFieldOptions& options = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString label() const;
    // The editor: a QLineEdit for one line, a QPlainTextEdit otherwise.
    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* textEdit() const { return multi_; }
    QWidget* editor() const;

    void setReadOnly(bool readOnly);
    void setValidator(FieldValidator validator) { validator_ = std::move(validator); }
    // Runs the validator; shows its message under the field. True when valid.
    bool validate();
    QString errorText() const;
    void clearError();

    static QString nameFromLabel(const QString& label);

signals:
    void textChanged(const QString& text);
    void submitted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColors();
    bool dark_;
    bool focused_ = false;
    QLabel* label_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    QLabel* error_;
    IconLabel* prefix_ = nullptr;
    FieldValidator validator_;
};

// Validates every AppTextField under `root` (the surrounding form), focuses
// the first invalid one and returns whether all are valid.
bool validateFields(QWidget* root);

}  // namespace qpos
