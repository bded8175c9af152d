#pragma once

#include <QFuture>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace qpos {

class AppButton;
class ModalPanel;

// "Pair Terminal & Sync Account": collects the 8-digit sync code, runs the
// pairing, shows progress and a short failure message, and closes on
// success. It keeps only digits (at most 8) of what is typed or pasted and
// sends nothing for a shorter code. A failure leaves the dialog open with
// the code, so it can be corrected; a tap outside never closes it.
class SyncAccountDialog : public QWidget {
    Q_OBJECT
public:
    // Pairs with the code: none on success, else the failure text (the
    // dialog stays busy until the future answers).
    using Pair = std::function<QFuture<std::optional<QString>>(const QString& code)>;
    // Turns a failure text into the message shown.
    using Message = std::function<QString(const QString& failure)>;

    SyncAccountDialog(Pair pair, Message message, QWidget* parent = nullptr);

    // Opens the dialog centred over `host`'s window; `onPaired` runs once the
    // dialog has closed after a successful pairing (never after a cancel).
    static ModalPanel* open(QWidget* host, Pair pair, Message message, std::function<void()> onPaired);

    // Runs the pairing with the field's code (nothing while one runs).
    void submit();
    bool isBusy() const { return busy_; }
    QString errorMessage() const;
    QLineEdit* codeInput() const { return code_; }

signals:
    void paired();

private:
    void setBusy(bool busy);
    void showAnswer(const std::optional<QString>& failure);

    Pair pair_;
    Message message_;
    bool busy_ = false;
    QLineEdit* code_;
    QLabel* error_;
    AppButton* cancel_;
    AppButton* confirm_;
};

}  // namespace qpos
