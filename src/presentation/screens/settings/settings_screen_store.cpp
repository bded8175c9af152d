// The settings screen's "Store Details" and "Receipt" sections, with the
// receipt logo's upload: the file is read, checked, redrawn and stored on a
// worker, and its preview decoded there too, so a large picture never holds
// up the window.
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "services/documents/receipt_logo_store.h"
#include "utils/log_categories.h"
#include "utils/validators.h"
#include "utils/worker.h"
#include "viewmodels/settings_store_rules.h"
#include "widgets/app_messenger.h"
#include "widgets/surface.h"
#include "widgets/app_text_field.h"
#include "widgets/glyph_combo_box.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace ss = settings_store;

namespace {

// What the worker hands back for the preview: the picture scaled into 72
// pixels of height, or the placeholder's text.
struct LogoPreview {
    // A QImage and not a QPixmap, because this is filled on the worker and pixmaps belong to the
    // GUI thread. A null image means there is no picture and the placeholder is shown instead.
    QImage image;
    QString placeholder;
};

// Runs on the worker, so it touches no widget and works from the path alone. A file that is gone
// and a file that cannot be loaded get different placeholder texts.
LogoPreview previewOf(const QString& path) {
    if (!QFileInfo::exists(path)) return {{}, ss::kPreviewMissing};
    const std::optional<QImage> image = ReceiptLogoStore::load(path);
    if (!image) {
        qCDebug(lcUi).noquote() << "Receipt logo preview failed:" << path;
        return {{}, ss::kPreviewFailed};
    }
    // Scaling goes downwards only, with the proportions kept: 600 by 300 becomes 144 by 72, while
    // 100 by 40 stays as it is and is not blown up.
    return {image->height() > 72 ? image->scaledToHeight(72, Qt::SmoothTransformation) : *image, {}};
}

// Each edit is written straight through the target pointer, so the target has to outlive the
// field; the callers pass members of the screen's form. The link goes one way: a value changed in
// the form by other code does not appear in the field by itself.
AppTextField* textField(const QString& label, const QString& name, const QString& value, QString* target,
                        int lines = 1) {
    AppTextFieldOptions options;
    options.name = name;
    options.maxLines = lines;
    auto* f = new AppTextField(label, options);
    f->setText(value);
    QObject::connect(f, &AppTextField::textChanged, f, [target](const QString& text) { *target = text; });
    return f;
}

// The order inside matters. Adding the first item makes a combo box select it and signal the
// change, so a handler connected earlier would overwrite the stored size with the first choice.
// The callers pass the same form member as value and target, so the value to look up would be lost
// as well.
GlyphComboBox* sizeCombo(const QString& name, const QString& value, QString* target) {
    auto* combo = new GlyphComboBox();
    combo->setObjectName(name);
    combo->setMinimumHeight(44);
    for (const ss::SizeChoice& c : ss::sizeChoices()) combo->addItem(c.label, c.value);
    // A stored value that matches no choice gives -1, which leaves the box without a selection.
    // The form keeps that value until the user picks another size.
    combo->setCurrentIndex(combo->findData(value));
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo, target] { *target = combo->currentData().toString(); });
    return combo;
}

}  // namespace

QWidget* SettingsScreen::buildStore() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    storeName_ = textField(QStringLiteral("Store Name"), QStringLiteral("settingsStoreNameField"), form_.storeName,
                           &form_.storeName);
    // The validator answers with an empty string when the name is acceptable, which is how a
    // missing error from the rule is passed on.
    storeName_->setValidator([](const QString& text) {
        return Validators::requiredField(text, QStringLiteral("Store name")).value_or(QString());
    });
    auto* contact = textField(QStringLiteral("Contact Number"), QStringLiteral("settingsContactNumberField"),
                              form_.contactNumber, &form_.contactNumber);
    auto* row = new SettingsFieldRow({storeName_, contact}, 10, content);
    // The row does not watch the width itself. It registers a callback here, and whoever runs the
    // followers tells it whether to use two columns. The callback holds a plain pointer, so the
    // row must exist for as long as the followers are run.
    twoColumnFollowers_ << [row](bool two) { row->setTwoColumns(two); };
    column->addWidget(row);
    column->addWidget(textField(QStringLiteral("Store Address"), QStringLiteral("settingsStoreAddressField"),
                                form_.address, &form_.address, 2));
    return sectionCard("store", QStringLiteral("Store Details"), content);
}

QWidget* SettingsScreen::buildReceipt() {
    // Column one: the logo.
    auto* logo = new QWidget();
    auto* logoColumn = new QVBoxLayout(logo);
    logoColumn->setContentsMargins(0, 0, 0, 0);
    logoColumn->setSpacing(10);
    AppTextFieldOptions pathOptions;
    pathOptions.name = QStringLiteral("settingsReceiptLogoPathField");
    // The path is for display; it changes through an upload or a removal, and showLogo() then
    // writes it into the field.
    pathOptions.readOnly = true;
    logoPath_ = new AppTextField(QStringLiteral("Receipt Logo Path"), pathOptions, logo);
    logoPath_->setText(form_.receiptLogoPath);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    chips->addWidget(settingsActionChip(
        QStringLiteral("settingsUploadLogoButton"), "upload", QStringLiteral("Upload Logo"), [this] { pickLogo(); },
        logo));
    logoRemove_ = settingsActionChip(
        QStringLiteral("settingsRemoveLogoButton"), "delete", QStringLiteral("Remove Logo"), [this] { removeLogo(); },
        logo);
    chips->addWidget(logoRemove_);
    chips->addStretch(1);
    logoStatus_ = new QLabel(logo);
    logoStatus_->setObjectName(QStringLiteral("settingsLogoStatus"));
    logoStatus_->setWordWrap(true);
    setTextStyle(logoStatus_, TextStyle::bodySmall, 500, TextTone::muted);
    logoPreviewBox_ = new QWidget(logo);
    logoPreviewBox_->setObjectName(QStringLiteral("settingsLogoPreviewBox"));
    setSurface(logoPreviewBox_, Surface::outlined);
    auto* previewLayout = new QVBoxLayout(logoPreviewBox_);
    previewLayout->setContentsMargins(10, 10, 10, 10);
    logoPreview_ = new QLabel(logoPreviewBox_);
    logoPreview_->setObjectName(QStringLiteral("settingsLogoPreview"));
    logoPreview_->setAlignment(Qt::AlignCenter);
    logoPreview_->setMinimumHeight(72);
    setTextStyle(logoPreview_, TextStyle::bodySmall, 500, TextTone::muted);
    previewLayout->addWidget(logoPreview_);
    logoColumn->addWidget(logoPath_);
    logoColumn->addLayout(chips);
    logoColumn->addWidget(logoStatus_);
    logoColumn->addWidget(logoPreviewBox_);
    logoColumn->addStretch(1);

    // Column two: the sizes, header and footer.
    auto* texts = new QWidget();
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(10);
    auto* sizes = new SettingsFieldRow(
        {field(QStringLiteral("Store Details Font Size"), QStringLiteral("Address/contact on printed receipts."),
               sizeCombo(QStringLiteral("settingsStoreDetailsFontSize"), form_.receiptStoreDetailsFontSize,
                         &form_.receiptStoreDetailsFontSize)),
         field(QStringLiteral("Receipt Logo Size"), QStringLiteral("Auto-fits without stretching."),
               sizeCombo(QStringLiteral("settingsReceiptLogoSize"), form_.receiptLogoSize, &form_.receiptLogoSize))},
        10, texts);
    auto* lines =
        new SettingsFieldRow({textField(QStringLiteral("Receipt Header"), QStringLiteral("settingsReceiptHeaderField"),
                                        form_.receiptHeader, &form_.receiptHeader),
                              textField(QStringLiteral("Receipt Footer"), QStringLiteral("settingsReceiptFooterField"),
                                        form_.receiptFooter, &form_.receiptFooter)},
                             10, texts);
    twoColumnFollowers_ << [sizes, lines](bool two) {
        sizes->setTwoColumns(two);
        lines->setTwoColumns(two);
    };
    textColumn->addWidget(sizes);
    textColumn->addWidget(lines);
    textColumn->addStretch(1);

    auto* grid = new SettingsPanelGrid({logo, texts});
    grid->setObjectName(QStringLiteral("settingsReceiptPanels"));
    // Comes after all the logo widgets are made, because showLogo() checks the path field alone
    // and then uses the others directly.
    showLogo();
    return sectionCard("receipt", QStringLiteral("Receipt"), grid);
}

// The logo path, chips, status line and preview for the working value.
void SettingsScreen::showLogo() {
    if (!logoPath_) return;
    // The trimmed path serves the status line and the preview, while the field and the visibility
    // checks use the value as stored. A path of blanks alone thus loads no preview but still
    // offers the remove chip to clear it.
    const QString path = form_.receiptLogoPath.trimmed();
    logoPath_->setText(form_.receiptLogoPath);
    logoRemove_->setVisible(!form_.receiptLogoPath.isEmpty());
    logoStatus_->setText(ss::logoStatusLine(path));
    logoPreviewBox_->setVisible(!form_.receiptLogoPath.isEmpty());
    // The old picture and text are cleared before the worker starts, so the previous logo is not
    // shown while the new one is being decoded.
    logoPreview_->setPixmap({});
    logoPreview_->setText(QString());
    if (path.isEmpty()) return;
    // Previews may finish in a different order than they started. Each run remembers its number:
    // if run 4 ends after run 5 has begun, 4 no longer equals logoTicket_ and its result is
    // dropped.
    const quint64 ticket = ++logoTicket_;
    runOnWorker(
        this, QStringLiteral("Receipt logo preview"), [path] { return previewOf(path); },
        [this, ticket](LogoPreview preview) {
            if (ticket != logoTicket_) return;
            if (preview.image.isNull()) {
                logoPreview_->setText(preview.placeholder);
                return;
            }
            logoPreview_->setPixmap(QPixmap::fromImage(preview.image));
        });
}

void SettingsScreen::pickLogo() {
    // One import at a time: the flag is set once a file has been picked and cleared in both
    // outcomes, so further clicks during the upload do nothing.
    if (importingLogo_) return;
    // Without a picker the result is an empty path, handled the same as a picker that returns
    // none: a message, and the current logo stays.
    const QString picked = deps_.pickLogo ? deps_.pickLogo() : QString();
    if (picked.isEmpty()) {
        AppMessenger::showMessage(ss::kNoImage);
        return;
    }
    importingLogo_ = true;
    // The clock can be supplied from outside; otherwise the system time is used. Time and folder
    // are copied into locals so that the worker does not read the screen's members.
    const qint64 now = deps_.nowMsecs ? deps_.nowMsecs() : QDateTime::currentMSecsSinceEpoch();
    const QString folder = deps_.logoFolder;
    runOnWorker(
        this, QStringLiteral("Receipt logo upload"),
        [picked, now, folder] { return ReceiptLogoStore(folder).importLogo(picked, now); },
        [this](QString stored) {
            // The flag is cleared before the signal goes out, so a listener may start the next
            // upload right away. The stored path goes into the working form first, since
            // showLogo() reads it from there.
            importingLogo_ = false;
            form_.receiptLogoPath = stored;
            showLogo();
            AppMessenger::showMessage(ss::kLogoUploaded);
            emit logoImportFinished();
        },
        [this](const QString& error) {
            // The previous logo stays in the field.
            importingLogo_ = false;
            qCDebug(lcUi).noquote() << "Receipt logo upload failed:" << error;
            // Just the logo store's own messages reach the user word for word. Another error, such
            // as an unexpected exception text, goes to the debug log and is shown as the general
            // unreadable message.
            const QStringList known = {ReceiptLogoStore::kUnsupported, ReceiptLogoStore::kTooLarge,
                                       ReceiptLogoStore::kUnreadable, ReceiptLogoStore::kUndecodable};
            AppMessenger::showMessage(known.contains(error) ? error : ReceiptLogoStore::kUnreadable, true);
            emit logoImportFinished();
        });
}

// Clears the path in the working form and nothing more; the stored image file is not deleted here.
void SettingsScreen::removeLogo() {
    form_.receiptLogoPath.clear();
    showLogo();
    AppMessenger::showMessage(ss::kLogoRemoved);
}

}  // namespace qpos
