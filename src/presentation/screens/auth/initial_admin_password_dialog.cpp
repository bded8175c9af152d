#include "presentation/screens/auth/initial_admin_password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

InitialAdminPasswordDialog::InitialAdminPasswordDialog(Setter setter, QWidget* parent)
    : InitialAdminPasswordDialog(
          AsyncSetter([setter = std::move(setter)](QObject*, const QString& password, const Answered& answered) {
              answered(setter(password));
          }),
          parent) {}

InitialAdminPasswordDialog::InitialAdminPasswordDialog(AsyncSetter setter, QWidget* parent)
    : QDialog(parent), setter_(std::move(setter)) {
    setObjectName(QStringLiteral("initialAdminPasswordDialog"));
    setWindowTitle(tr("Set up the administrator"));
    setModal(true);

    auto* intro = new QLabel(tr("This terminal has no administrator password yet. Choose the password of the "
                                "built-in administrator account \"quorveladmin\"."),
                             this);
    intro->setWordWrap(true);

    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("initialAdminPassword"));
    password_->setEchoMode(QLineEdit::Password);
    confirm_ = new QLineEdit(this);
    confirm_->setObjectName(QStringLiteral("initialAdminPasswordConfirm"));
    confirm_->setEchoMode(QLineEdit::Password);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("initialAdminPasswordMessage"));
    message_->setWordWrap(true);
    message_->setVisible(false);
    // The theme's error look: the error colour on a faint wash of it.
    setTextStyle(message_, TextStyle::bodyMedium, 600, TextTone::error);
    setSurface(message_, Surface::tinted(StatusTone::error));
    message_->setContentsMargins(Spacing::md, Spacing::sm, Spacing::md, Spacing::sm);

    save_ = new QPushButton(tr("Save Password"), this);
    save_->setObjectName(QStringLiteral("initialAdminPasswordSave"));
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] { submit(); });

    // Each label above its field: a label keeps its place whatever the
    // dialog's height does when a refusal shows.
    auto* form = new QVBoxLayout;
    form->setSpacing(6);
    auto addField = [this, form](const QString& text, QLineEdit* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        form->addWidget(label);
        form->addWidget(field);
        form->addSpacing(6);
    };
    addField(tr("Password"), password_);
    addField(tr("Confirm password"), confirm_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    // The dialog is exactly as large as its contents: a refusal shown under
    // the fields makes it taller instead of squeezing the fields together,
    // and a window of one size has no resize grips, which a window manager
    // would draw as a frame's edge under the button.
    // (A minimum width of the dialog itself would switch that off.)
    // The wrapped introduction counts at its height for the narrowest width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    intro->setMinimumWidth(440 - 2 * 24);
    intro->setMinimumHeight(intro->heightForWidth(intro->minimumWidth()));
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(message_);
    layout->addWidget(save_);
}

InitialAdminPasswordDialog* InitialAdminPasswordDialog::openOver(QWidget* parent, AsyncSetter setter,
                                                                 std::function<void()> onClosed) {
    auto* dialog = new InitialAdminPasswordDialog(std::move(setter), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (onClosed) connect(dialog, &QDialog::finished, dialog, [onClosed](int) { onClosed(); });
    dialog->open();
    return dialog;
}

QString InitialAdminPasswordDialog::message() const { return message_->text(); }

bool InitialAdminPasswordDialog::submit() {
    if (saving_) return false;
    auto show = [this](const QString& text) {
        message_->setText(text);
        message_->setVisible(true);
    };
    if (password_->text() != confirm_->text()) {
        show(tr("The passwords do not match."));
        return false;
    }
    saving_ = true;
    save_->setEnabled(false);
    auto accepted = std::make_shared<bool>(false);
    setter_(this, password_->text(), [this, show, accepted](const Result<void>& result) {
        saving_ = false;
        save_->setEnabled(true);
        if (!result.isSuccess()) {
            show(result.message());
            return;
        }
        *accepted = true;
        password_->clear();
        confirm_->clear();
        accept();
    });
    return *accepted;
}

}  // namespace qpos
