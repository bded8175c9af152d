// The settings screen's "Payment Methods" and "Delivery Partners" sections.
// Both edit working lists of the form; nothing is stored until the common
// save. The lists are short (a handful of methods and partners), so their
// rows are made again after each change.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "presentation/screens/settings/payment_method_dialog.h"
#include "presentation/screens/settings/settings_blocks.h"
#include "presentation/screens/settings/settings_screen.h"
#include "utils/responsive.h"
#include "viewmodels/settings_payment_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/clear_layout.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/status_pill.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"
#include "widgets/wrap_layout.h"

namespace qpos {

namespace sp = settings_payment;

namespace {

// An entry row that follows the window: at tablet widths (768 to 1199) its
// fields and a short "Add" button share one row; elsewhere they stack over
// a button with the long label.
class EntryRow : public QWidget {
public:
    using Place = std::function<void(QGridLayout*, bool tablet)>;
    // The place callback already runs inside this constructor, through arrange(), so the widgets
    // it captures must exist before the row is made. The callback is kept and called again on
    // later layout changes, which means those widgets also have to live as long as the row does.
    EntryRow(AppButton* button, QString shortLabel, QString longLabel, Place place, QWidget* parent = nullptr)
        : QWidget(parent),
          grid_(new QGridLayout(this)),
          button_(button),
          shortLabel_(std::move(shortLabel)),
          longLabel_(std::move(longLabel)),
          place_(std::move(place)) {
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setHorizontalSpacing(10);
        grid_->setVerticalSpacing(10);
        // At this point the parent chain may not have reached the real window yet, so this first
        // arrangement can rest on a provisional width. resizeEvent() asks again once the row gets
        // its real size.
        arrange();
    }
    bool isTablet() const { return tablet_ == 1; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    // Rebuilds the grid when the window crosses the tablet boundary. Taking the items out deletes
    // the layout's wrappers and not the fields or the button, so typed text survives the move.
    // With tablet_ at 0, a window growing to 800 gives 1 and rebuilds; growing on to 900 gives 1
    // again and returns at once.
    void arrange() {
        const bool tablet = Responsive::isCompactTablet(window() ? window()->width() : width());
        // Most resizes end here. The new state is stored before the label and grid are touched, so
        // a resize caused by the rearranging itself finds nothing left to do.
        if (int(tablet) == tablet_) return;
        tablet_ = tablet;
        while (QLayoutItem* item = grid_->takeAt(0)) delete item;
        // Stretch factors belong to the grid and outlast the items taken out of it. Without this
        // reset, the second column's stretch from the stacked partner layout would stay on in the
        // tablet layout, where just the name column should grow. Four columns cover the widest
        // arrangement used here: name, fee, markup and button.
        for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, 0);
        button_->setLabel(tablet ? shortLabel_ : longLabel_);
        place_(grid_, tablet);
    }
    QGridLayout* grid_;
    AppButton* button_;
    QString shortLabel_, longLabel_;
    Place place_;
    // Holds 0 or 1 once arranged. The starting -1 equals neither, so the call from the constructor
    // gets past the comparison and places the widgets whatever the width is.
    int tablet_ = -1;
};

QLabel* introLine(const QString& text, QWidget* parent) {
    auto* line = new QLabel(text, parent);
    line->setWordWrap(true);
    setTextStyle(line, TextStyle::bodyMedium, 400, TextTone::muted);
    return line;
}

QLabel* emptyLine(const QString& name, const QString& text, QWidget* parent) {
    auto* line = new QLabel(text, parent);
    line->setObjectName(name);
    setTextStyle(line, TextStyle::bodyMedium, 500, TextTone::muted);
    return line;
}

AppTextField* entryField(const QString& label, const QString& name, const QString& hint, KeyboardType keyboard,
                         QWidget* parent) {
    AppTextFieldOptions options;
    options.name = name;
    options.hint = hint;
    options.keyboard = keyboard;
    return new AppTextField(label, options, parent);
}

// One method of the list: its icon (crossed out while archived), name,
// chips and the "Edit" / "Archive" menu.
class MethodRow : public SurfaceFrame {
public:
    // The row is a snapshot of one method and does not follow later edits; a change shows up
    // because refreshPaymentMethods() makes new rows. The index goes into the object name and
    // nothing else, so it tells the position in the list and not the method's identity.
    MethodRow(const PaymentMethodConfig& m, int index, QWidget* parent) : SurfaceFrame(parent) {
        setObjectName(QStringLiteral("settingsPaymentMethodRow%1").arg(index));
        setAccessibleName(m.name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(12);
        auto* icon = new IconTile(m.enabled ? "cash-multiple" : "eye-off", 36, 10, 20, this);
        icon->setObjectName(QStringLiteral("settingsPaymentMethodIcon"));
        icon->setProperty("archived", !m.enabled);
        icon->setTone(m.enabled ? StatusTone::primary : StatusTone::neutral, 0.12);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto* name = new ElidedLabel(m.name, 1, this);
        name->setObjectName(QStringLiteral("settingsPaymentMethodName"));
        setTextStyle(name, TextStyle::bodyLarge, 700);
        auto* chips = new QHBoxLayout();
        chips->setSpacing(6);
        const QStringList labels = sp::methodChips(m);
        for (int i = 0; i < labels.size(); ++i) {
            // Tones go by chip position, so this depends on the order in which methodChips()
            // returns its labels. The third chip shows the enabled state, the second stands out
            // when a reference number is required, and the rest are neutral. An archived method
            // that requires a reference gets neutral, primary, caution; an enabled one without it
            // gets neutral, neutral, success.
            const StatusTone tone = i == 2 ? (m.enabled ? StatusTone::success : StatusTone::caution)
                                    : i == 1 && m.requiresReferenceNumber ? StatusTone::primary
                                                                          : StatusTone::neutral;
            auto* chip = statusPill(labels[i], tone, this, PillSize::small);
            chip->setObjectName(QStringLiteral("settingsPaymentMethodChip%1").arg(i));
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        texts->addWidget(name);
        texts->addLayout(chips);
        menuButton_ = new QToolButton(this);
        menuButton_->setObjectName(QStringLiteral("settingsPaymentMethodMenuButton"));
        menuButton_->setAccessibleName(m.name + QStringLiteral(" actions"));
        menuButton_->setToolTip(QStringLiteral("Payment method actions"));
        setGlyphIcon(menuButton_, "dots-vertical", 20, TextTone::onSurface);
        menuButton_->setIconSize(QSize(20, 20));
        menuButton_->setAutoRaise(true);
        // The button has no action of its own, so a press opens the menu directly, without the
        // delay or separate arrow of the other popup modes.
        menuButton_->setPopupMode(QToolButton::InstantPopup);
        hideMenuIndicator(menuButton_);
        // QToolButton::setMenu() does not take ownership of the menu, so the button is made its
        // parent here and the menu goes away together with the row.
        menu_ = new QMenu(menuButton_);
        menu_->setObjectName(QStringLiteral("settingsPaymentMethodMenu"));
        edit_ = menu_->addAction(QStringLiteral("Edit"));
        edit_->setObjectName(QStringLiteral("settingsPaymentMethodEdit"));
        archive_ = menu_->addAction(QStringLiteral("Archive"));
        archive_->setObjectName(QStringLiteral("settingsPaymentMethodArchive"));
        menuButton_->setMenu(menu_);
        row->addWidget(icon);
        row->addLayout(texts, 1);
        row->addWidget(menuButton_, 0, Qt::AlignVCenter);
        refreshDecoration();
    }
    // The row connects neither action itself. refreshPaymentMethods() wires both to the screen,
    // which holds the list they change.
    QAction* editAction() const { return edit_; }
    QAction* archiveAction() const { return archive_; }

private:
    QToolButton* menuButton_;
    QMenu* menu_;
    QAction* edit_;
    QAction* archive_;
};

}  // namespace

// The sections are built in the order written, payment methods first, because a braced list is
// evaluated from left to right.
QWidget* SettingsScreen::buildPaymentMethods() {
    auto* grid = new SettingsPanelGrid({buildPaymentMethodsSection(), buildDeliveryPartnersSection()});
    grid->setObjectName(QStringLiteral("settingsPaymentPanels"));
    return grid;
}

// ---- payment methods -----------------------------------------------------

QWidget* SettingsScreen::buildPaymentMethodsSection() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        introLine(QStringLiteral("Add the payment options that cashiers can select during checkout."), content));
    methodEntry_ = entryField(QStringLiteral("Payment Method"), QStringLiteral("settingsPaymentMethodField"),
                              QStringLiteral("Cash, GCash, Maya, Bank Transfer..."), KeyboardType::text, content);
    auto* add = new AppButton(AppButton::Role::tonal, QStringLiteral("settingsAddPaymentMethodButton"),
                              QStringLiteral("Add Payment Method"), "plus", content);
    connect(add, &QPushButton::clicked, this, [this] { addPaymentMethod(); });
    connect(methodEntry_, &AppTextField::submitted, this, [this] { addPaymentMethod(); });
    // The member is copied into a local so that the placing callback captures the field's pointer
    // and not the whole screen.
    AppTextField* entry = methodEntry_;
    column->addWidget(new EntryRow(
        add, QStringLiteral("Add"), QStringLiteral("Add Payment Method"),
        [entry, add](QGridLayout* g, bool tablet) {
            if (tablet) {
                g->addWidget(entry, 0, 0);
                g->addWidget(add, 0, 1, Qt::AlignBottom);
                g->setColumnStretch(0, 1);
            } else {
                g->addWidget(entry, 0, 0);
                g->addWidget(add, 1, 0, Qt::AlignLeft);
                g->setColumnStretch(0, 1);
            }
        },
        content));
    methodsList_ = new QWidget(content);
    methodsList_->setObjectName(QStringLiteral("settingsPaymentMethodList"));
    auto* list = new QVBoxLayout(methodsList_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    column->addWidget(methodsList_);
    // Has to come after the list widget has its layout, since the refresh fetches that layout and
    // adds to it without a check.
    refreshPaymentMethods();
    return sectionCard("cash-multiple", QStringLiteral("Payment Methods"), content);
}

// Makes the list anew from the form's working methods. It runs on building and after an add, an
// edit or an archive, so row numbers always match the current order. If the section has not been
// built there is nothing to fill and it returns.
void SettingsScreen::refreshPaymentMethods() {
    if (!methodsList_) return;
    QLayout* list = methodsList_->layout();
    clearLayout(list);
    if (form_.paymentMethodConfigs.isEmpty()) {
        list->addWidget(emptyLine(QStringLiteral("settingsNoPaymentMethods"), sp::kNoMethods, methodsList_));
        return;
    }
    for (int i = 0; i < form_.paymentMethodConfigs.size(); ++i) {
        // A copy, because the handlers below outlive this loop pass and the form's list is
        // replaced as a whole on each change. A reference into that list would be left dangling.
        // The handlers pass on the method's value rather than its index, so the rule functions
        // look it up in whatever list is current by then.
        const PaymentMethodConfig method = form_.paymentMethodConfigs[i];
        auto* row = new MethodRow(method, i, methodsList_);
        connect(row->editAction(), &QAction::triggered, this, [this, method] { showPaymentMethodDialog(method); });
        connect(row->archiveAction(), &QAction::triggered, this, [this, method] { archivePaymentMethod(method); });
        list->addWidget(row);
    }
}

// The button and the field's submit both end up here. addMethod() decides on the outcome without
// touching the form: it returns the resulting list, a message if there is one, and whether to
// empty the entry.
void SettingsScreen::addPaymentMethod() {
    const sp::MethodChange change = sp::addMethod(form_.paymentMethodConfigs, methodEntry_->text());
    // Emptying the field is decided apart from the message, so it comes before the early returns;
    // further down it would be skipped whenever a message is shown or the list stays the same.
    if (change.clearEntry) methodEntry_->setText(QString());
    if (!change.message.isEmpty()) {
        AppMessenger::showSnackBar(change.message, SnackBarStyle::Normal, sp::kMethodExistsMillis);
        return;
    }
    // An equal list means nothing was added, so the existing rows are left alone.
    if (change.methods == form_.paymentMethodConfigs) return;
    form_.paymentMethodConfigs = change.methods;
    refreshPaymentMethods();
}

void SettingsScreen::showPaymentMethodDialog(const PaymentMethodConfig& method) {
    auto* dialog = new PaymentMethodDialog(method);
    QPointer<SettingsScreen> alive(this);
    // The handler carries the method as it was when the dialog opened, next to the edited one.
    // applyEdit() works on the form's list at the time of saving, so changes made to other methods
    // in between are not overwritten by an older list.
    connect(dialog, &PaymentMethodDialog::saved, this, [this, alive, method](const PaymentMethodConfig& edited) {
        if (!alive) return;
        const sp::MethodChange change = sp::applyEdit(form_.paymentMethodConfigs, method, edited);
        // A message means the edit was refused: the form keeps its list and the rows stay as they
        // are.
        if (!change.message.isEmpty()) {
            AppMessenger::showSnackBar(change.message, SnackBarStyle::Normal, sp::kMethodExistsMillis);
            return;
        }
        form_.paymentMethodConfigs = change.methods;
        refreshPaymentMethods();
    });
    // Opened last, so that the saved signal already has its listener whenever the user confirms.
    openPaymentMethodDialog(this, dialog);
}

// The argument refers to the copy held by the row's own connection, and the refresh replaces that
// row. Any use of the method therefore belongs before the refresh.
void SettingsScreen::archivePaymentMethod(const PaymentMethodConfig& method) {
    form_.paymentMethodConfigs = sp::archiveMethod(form_.paymentMethodConfigs, method);
    refreshPaymentMethods();
}

// ---- delivery partners ---------------------------------------------------

QWidget* SettingsScreen::buildDeliveryPartnersSection() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        introLine(QStringLiteral("Add the merchant rider partners you want to use in POS delivery orders."), content));
    partnerName_ = entryField(QStringLiteral("Partner Name"), QStringLiteral("settingsPartnerNameField"),
                              QStringLiteral("Grab, Foodpanda, Maxim..."), KeyboardType::text, content);
    partnerFee_ = entryField(QStringLiteral("Fee"), QStringLiteral("settingsPartnerFeeField"), {},
                             KeyboardType::decimal, content);
    partnerMarkup_ = entryField(QStringLiteral("Markup %"), QStringLiteral("settingsPartnerMarkupField"), {},
                                KeyboardType::decimal, content);
    // These two validators ignore the text they are given and return the error left by the last
    // addDeliveryPartner(). Typing alone cannot produce a new error; the stored strings have to be
    // set first and validate() called afterwards.
    partnerFee_->setValidator([this](const QString&) { return partnerFeeError_; });
    partnerMarkup_->setValidator([this](const QString&) { return partnerMarkupError_; });
    auto* add = new AppButton(AppButton::Role::tonal, QStringLiteral("settingsAddPartnerButton"),
                              QStringLiteral("Add Delivery Partner"), "plus", content);
    connect(add, &QPushButton::clicked, this, [this] { addDeliveryPartner(); });
    for (AppTextField* f : {partnerName_, partnerFee_, partnerMarkup_})
        connect(f, &AppTextField::submitted, this, [this] { addDeliveryPartner(); });
    AppTextField* name = partnerName_;
    AppTextField* fee = partnerFee_;
    AppTextField* markup = partnerMarkup_;
    column->addWidget(new EntryRow(
        add, QStringLiteral("Add"), QStringLiteral("Add Delivery Partner"),
        [name, fee, markup, add](QGridLayout* g, bool tablet) {
            // setFixedWidth() sets the minimum and the maximum together. Passing QWIDGETSIZE_MAX
            // lifts the 120 pixel limit but also raises the minimum to that huge value, which is
            // why the stacked case puts the minimum back to 0 right after. Without that the layout
            // would demand the full width for each field.
            fee->setFixedWidth(tablet ? 120 : QWIDGETSIZE_MAX);
            markup->setFixedWidth(tablet ? 120 : QWIDGETSIZE_MAX);
            if (!tablet) {
                fee->setMinimumWidth(0);
                markup->setMinimumWidth(0);
            }
            // On a tablet the name takes what is left beside two 120 pixel fields, the button and
            // three gaps of 10. Stacked, the name and the button span both columns, while fee and
            // markup share the middle row in equal halves.
            if (tablet) {
                g->addWidget(name, 0, 0);
                g->addWidget(fee, 0, 1);
                g->addWidget(markup, 0, 2);
                g->addWidget(add, 0, 3, Qt::AlignBottom);
                g->setColumnStretch(0, 1);
            } else {
                g->addWidget(name, 0, 0, 1, 2);
                g->addWidget(fee, 1, 0);
                g->addWidget(markup, 1, 1);
                g->addWidget(add, 2, 0, 1, 2);
                g->setColumnStretch(0, 1);
                g->setColumnStretch(1, 1);
            }
        },
        content));
    partnersList_ = new QWidget(content);
    partnersList_->setObjectName(QStringLiteral("settingsPartnerList"));
    // Given the list widget as parent, the layout installs itself there, and
    // refreshDeliveryPartners() finds it again through layout().
    new WrapLayout(8, 8, partnersList_);
    column->addWidget(partnersList_);
    refreshDeliveryPartners();
    return sectionCard("truck-delivery", QStringLiteral("Delivery Partners"), content);
}

void SettingsScreen::refreshDeliveryPartners() {
    if (!partnersList_) return;
    QLayout* list = partnersList_->layout();
    clearLayout(list);
    if (form_.riderPartners.isEmpty()) {
        list->addWidget(emptyLine(QStringLiteral("settingsNoPartners"), sp::kNoPartners, partnersList_));
        return;
    }
    // The cap is worked out once per rebuild and applies to all chips of that pass; a longer label
    // is elided so that its remove button stays in view.
    const int labelWidth = Responsive::isCompactTablet(width()) ? 360 : 210;
    for (int i = 0; i < form_.riderPartners.size(); ++i) {
        const DeliveryPartner partner = form_.riderPartners[i];
        auto* chip = new QWidget(partnersList_);
        chip->setObjectName(QStringLiteral("settingsPartnerChip%1").arg(i));
        setSurface(chip, Surface::tinted(StatusTone::primary));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 4, 4, 4);
        row->setSpacing(4);
        auto* label = new ElidedLabel(sp::partnerLabel(partner), 1, chip);
        label->setObjectName(QStringLiteral("settingsPartnerLabel"));
        label->setMaximumWidth(labelWidth);
        setTextStyle(label, TextStyle::bodySmall, 600);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("settingsPartnerRemove"));
        remove->setAccessibleName(QStringLiteral("Remove ") + partner.name);
        remove->setToolTip(QStringLiteral("Remove"));
        setGlyphIcon(remove, "close", 16, TextTone::onSurface);
        remove->setIconSize(QSize(16, 16));
        remove->setAutoRaise(true);
        // Removal goes by name and not by position, since positions shift as soon as a chip is
        // removed. The handler needs its own copy because the partner is local to this loop pass.
        const QString name = partner.name;
        connect(remove, &QToolButton::clicked, this, [this, name] { removeDeliveryPartner(name); });
        row->addWidget(label);
        row->addWidget(remove);
        list->addWidget(chip);
    }
}

void SettingsScreen::addDeliveryPartner() {
    const sp::PartnerChange change =
        sp::addPartner(form_.riderPartners, {partnerName_->text(), partnerFee_->text(), partnerMarkup_->text()});
    // Both errors are overwritten on each attempt, also with empty ones, so a complaint from an
    // earlier try disappears once the value is accepted. They must be in place before the
    // validate() calls, which read them through the fields' validators.
    partnerFeeError_ = change.feeError;
    partnerMarkupError_ = change.markupError;
    partnerFee_->validate();
    partnerMarkup_->validate();
    if (change.clearFields)
        for (AppTextField* f : {partnerName_, partnerFee_, partnerMarkup_}) f->setText(QString());
    // An unchanged list covers the refused entry: the errors are already showing by now and the
    // chips need no rebuild.
    if (change.partners == form_.riderPartners) return;
    form_.riderPartners = change.partners;
    refreshDeliveryPartners();
}

// The name belongs to the handler of the chip being removed, so it is used before the refresh
// clears the chips.
void SettingsScreen::removeDeliveryPartner(const QString& name) {
    form_.riderPartners = sp::removePartner(form_.riderPartners, name);
    refreshDeliveryPartners();
}

}  // namespace qpos
