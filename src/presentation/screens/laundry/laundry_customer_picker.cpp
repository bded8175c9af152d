#include "presentation/screens/laundry/laundry_customer_picker.h"

#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_order_parts.h"
#include "viewmodels/laundry_order_rules.h"
#include "widgets/app_button.h"
#include "widgets/app_text_field.h"
#include "widgets/icons.h"
#include "widgets/modal_panel.h"
#include "widgets/state_views.h"
#include "widgets/theme_context.h"

namespace qpos {

LaundryCustomerPicker::LaundryCustomerPicker(const QList<Customer>& customers, LaundryCustomerHistory history,
                                             QWidget* parent)
    : QWidget(parent), customers_(customers), history_(std::move(history)) {
    setObjectName(QStringLiteral("laundryCustomerPicker"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 0, 4, 4);
    v->setSpacing(10);
    v->addWidget(laundry_ui::title(QStringLiteral("Select Customer"), this));

    AppTextFieldOptions options;
    options.name = QStringLiteral("laundryPickerSearchField");
    options.prefixIcon = "magnify";
    search_ = new AppTextField(QStringLiteral("Search customer name or phone"), options, this);
    v->addWidget(search_);

    stack_ = new QStackedWidget(this);
    list_ = new QListWidget(stack_);
    list_->setObjectName(QStringLiteral("laundryPickerList"));
    list_->setUniformItemSizes(true);
    list_->setMinimumHeight(260);
    list_->setIconSize(QSize(22, 22));
    stack_->addWidget(list_);
    auto* empty = new EmptyState(QStringLiteral("No customers found"), QStringLiteral("Type customer name manually."),
                                 "inbox", nullptr, stack_);
    empty->setObjectName(QStringLiteral("laundryPickerEmpty"));
    stack_->addWidget(empty);
    v->addWidget(stack_, 1);

    manual_ = new AppButton(AppButton::Role::text, QStringLiteral("laundryPickerManual"),
                            QStringLiteral("Use typed name manually"), "pencil", this);
    v->addWidget(manual_, 0, Qt::AlignLeft);

    connect(search_, &AppTextField::textChanged, this, [this] { refresh(); });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    connect(manual_, &QPushButton::clicked, this, [this] {
        if (panel_) panel_->reject();
    });
    refresh();
}

QString LaundryCustomerPicker::subtitleFor(const Customer& c) const {
    QStringList parts;
    if (!c.mobileNumber.trimmed().isEmpty()) parts << c.mobileNumber;
    parts << QStringLiteral("Laundry visits: %1").arg(history_.visitCount(c.name, c.mobileNumber, c.id));
    const QString last = laundry_rules::shortDate(history_.lastOrderDate(c.name, c.mobileNumber, c.id));
    if (!last.isEmpty()) parts << QStringLiteral("Last: ") + last;
    return parts.join(QStringLiteral(" | "));
}

void LaundryCustomerPicker::refresh() {
    shown_ = customers_.find(search_->text(), kRowLimit);
    list_->clear();
    const QIcon person(glyphPixmap("account", 22, currentTokens().icon));
    for (const Customer& c : shown_) {
        auto* item = new QListWidgetItem(person, c.name + QLatin1Char('\n') + subtitleFor(c), list_);
        item->setData(Qt::UserRole, QStringLiteral("laundry_customer_") + c.id);
    }
    stack_->setCurrentIndex(shown_.isEmpty() ? 1 : 0);
}

bool LaundryCustomerPicker::showsEmptyState() const { return stack_->currentIndex() == 1; }

QStringList LaundryCustomerPicker::rowTitles() const {
    QStringList out;
    for (const Customer& c : shown_) out << c.name;
    return out;
}

QStringList LaundryCustomerPicker::rowSubtitles() const {
    QStringList out;
    for (const Customer& c : shown_) out << subtitleFor(c);
    return out;
}

void LaundryCustomerPicker::setSearchText(const QString& text) { search_->setText(text); }

void LaundryCustomerPicker::choose(int row) {
    if (row < 0 || row >= shown_.size()) return;
    chosen_ = shown_.at(row);
    if (panel_) panel_->accept();
}

ModalPanel* showLaundryCustomerPicker(QWidget* host, const QList<Customer>& customers,
                                      const LaundryCustomerHistory& history,
                                      std::function<void(const std::optional<Customer>&)> done) {
    auto* picker = new LaundryCustomerPicker(customers, history);
    auto* panel = new ModalPanel(host ? host->window() : nullptr, picker, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(QStringLiteral("laundryCustomerPickerSheet"));
    panel->setSheetMaxWidth(640);
    picker->setPanel(panel);
    QObject::connect(panel, &ModalPanel::finished, panel, [picker, done](int) {
        if (done) done(picker->chosen());
    });
    panel->open();
    picker->searchField()->lineEdit()->setFocus();
    return panel;
}

}  // namespace qpos
