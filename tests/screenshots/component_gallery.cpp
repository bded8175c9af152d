// A gallery of the shared components, for looking at them in both themes.
#include "component_gallery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "local_db/app_database.h"
#include "widgets/app_card.h"
#include "widgets/app_text_field.h"
#include "widgets/item_limit_dropdown.h"
#include "widgets/numeric_keypad.h"
#include "widgets/product_image.h"
#include "widgets/responsive_data_view.h"
#include "widgets/section_card.h"
#include "widgets/smart_panel.h"
#include "widgets/state_views.h"

using namespace qpos;

namespace {

// Keeps the event loop running until the given time has passed, even if nothing is left to do. It
// waits for time and not for a condition, so work that takes longer needs its own wait, as
// waitForImages() does.
void settle(int ms = 150) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The widget is sized before it is shown, so the first layout already has the final width. The
// size is not added to the file name, so the caller must pass a name that is unique among the
// pictures.
void save(QWidget& w, const QString& folder, const QString& name, QSize size) {
    w.resize(size);
    w.show();
    settle();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The object name lets a style sheet pick out the page, and the attribute makes the widget draw
// its styled background. The page has no parent, so the caller has to delete it.
QWidget* pageWidget() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground, true);
    return page;
}

// The model belongs to the parent passed in and is deleted with it. It starts with no rows and
// four columns, which must match both the headers and the width of the table below.
QStandardItemModel* salesModel(QObject* parent) {
    auto* model = new QStandardItemModel(0, 4, parent);
    model->setHorizontalHeaderLabels({"Invoice", "Customer", "Payment", "Total"});
    const char* rows[][4] = {
        {"SI-000123", "Walk-in", "Cash", "PHP 1,234.50"},
        {"SI-000124", "Maria Santos", "GCash", "PHP 86.00"},
        {"SI-000125", "Jose Rizal Store", "Utang / Credit", "PHP 12,500.00"},
        {"SI-000126", "Walk-in", "Card", "PHP 320.75"},
        {"SI-000127", "Ana Reyes", "Maya", "PHP 45.00"},
    };
    for (const auto& r : rows) {
        QList<QStandardItem*> items;
        for (const char* cell : r) items.append(new QStandardItem(QString::fromUtf8(cell)));
        // The model takes ownership of the items, so they are not deleted here.
        model->appendRow(items);
    }
    return model;
}

// Draws the picture on the first call and reuses the file afterwards. A change to the drawing code
// shows only once the old file is gone. Because the file sits under the writable app data path,
// the image widget gets a real local file to load.
QString sampleImage() {
    const QString folder = AppDatabase::getWritableAppDataPath(QStringLiteral("product_images"));
    const QString path = QDir(folder).filePath(QStringLiteral("sample.png"));
    if (!QFileInfo::exists(path)) {
        // A new QImage holds undefined pixels. The gradient fill below covers the whole rectangle,
        // so none of them remain.
        QImage image(320, 200, QImage::Format_ARGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 320, 200);
        g.setColorAt(0, QColor("#F59E0B"));
        g.setColorAt(1, QColor("#DC2626"));
        p.fillRect(image.rect(), g);
        // An alpha of 200 out of 255 lets a little of the gradient show through the circle.
        p.setBrush(QColor(255, 255, 255, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(160, 100), 60, 60);
        // Finishes painting before the image is written to disk.
        p.end();
        image.save(path);
    }
    return path;
}

// Returns as soon as no image reports that it is loading, and at once when there are none. After
// three seconds it gives up and the picture is taken as it stands, so a stuck load cannot hang the
// run.
void waitForImages(QWidget& root) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        bool loading = false;
        // The flag stays true once one image is still loading, whatever the later ones report. The
        // children are looked up again on each round.
        for (auto* img : root.findChildren<ProductImage*>()) loading = loading || img->isLoading();
        if (!loading) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The scroll area lives on the stack and owns the page, so the widgets and layouts put into it are
// freed when the function ends.
void cardsGallery(const QString& folder, const QString& suffix) {
    QScrollArea window;
    // Lets the page follow the width of the window. Without it the page would keep its own
    // preferred size.
    window.setWidgetResizable(true);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground, true);
    window.setWidget(page);
    auto* body = new QVBoxLayout(page);
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(16);
    body->addWidget(new SectionHeader("Dashboard", "Today's sales at a glance"));

    auto* kpis = new QHBoxLayout;
    kpis->setSpacing(16);
    kpis->addWidget(new KpiCard("Sales today", "PHP 12,345.50", "cash", "32 transactions"));
    // A twelve-character figure plus the currency tests how the card copes with a wide value; its
    // subtitle is empty.
    kpis->addWidget(new KpiCard("Gross profit", "PHP 123,456,789.75", "chart-line", "", QColor("#16A34A")));
    kpis->addWidget(new KpiCard("Low stock", "7", "alert-circle-outline", "Needs reorder", QColor("#EF4444")));
    // The blank subtitle here is three spaces and not an empty string, which is a separate case
    // from the card with no subtitle text.
    kpis->addWidget(new KpiCard("A very long metric title that must be cut", "0", "package-variant", "   "));
    body->addLayout(kpis);

    auto* sections = new QHBoxLayout;
    sections->setSpacing(16);
    auto* details = new QWidget;
    auto* dl = new QVBoxLayout(details);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(0);
    dl->addWidget(new InfoTile("Store name", "Sari-Sari Mini Mart"));
    dl->addWidget(new InfoTile("Address", "123 Rizal Avenue, Barangay San Isidro, Quezon City, Metro Manila"));
    dl->addWidget(new InfoTile("TIN", "123-456-789-000"));
    auto* edit = new QPushButton("Edit");
    edit->setProperty("variant", "outlined");
    edit->setObjectName("galleryEdit");
    // The stretch factors 3 and 2 share the row, so this card gets about three fifths of the
    // width.
    sections->addWidget(new SectionCard("Store details", details, edit), 3);

    // The label must be allowed to wrap, or its one long line would set the least width of the
    // card.
    auto* compactBody = new QLabel("Compact sections use a smaller title, inset 12 and the small shadow.");
    compactBody->setWordWrap(true);
    sections->addWidget(
        new SectionCard("A compact section whose title is long enough to need two lines and more, so it is cut",
                        compactBody, nullptr, true),
        2);
    body->addLayout(sections);

    auto* states = new QHBoxLayout;
    states->setSpacing(16);
    auto* action = new QPushButton("Add Product");
    states->addWidget(
        new SectionCard("Empty state",
                        new EmptyState("No products yet", "Add your first product to start selling.", "inbox", action)),
        1);
    states->addWidget(new SectionCard("Loading", new LoadingView("Loading products..."), nullptr, false, false), 1);
    auto* skeletons = new QWidget;
    auto* sl = new QVBoxLayout(skeletons);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(10);
    sl->addWidget(new LoadingSkeleton(180, 24));
    // These three leave the width unbounded and fix only the height, next to the first one with a
    // fixed 180 by 24.
    sl->addWidget(new LoadingSkeleton(LoadingSkeleton::kUnbounded, 16));
    sl->addWidget(new LoadingSkeleton(LoadingSkeleton::kUnbounded, 16));
    sl->addWidget(new LoadingSkeleton(LoadingSkeleton::kUnbounded, 60));
    sl->addStretch(1);
    states->addWidget(skeletons, 1);
    body->addLayout(states);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    cards->addWidget(new AppCard(new QLabel("AppCard: the shared card look")));
    auto* selected = new AppCard(new QLabel("Selected card"));
    selected->setSelected(true);
    cards->addWidget(selected);
    body->addLayout(cards);
    // Takes up the spare height at the bottom, so the rows keep their natural height.
    body->addStretch(1);
    // Taller than the other desktop shots, because the cards are stacked in several rows.
    save(window, folder, "components-cards" + suffix, {1366, 1000});
}

// Three columns with stretch factors 3, 4 and 4: form fields, then images and keypads, then a
// table.
void inputsGallery(const QString& folder, const QString& suffix) {
    QWidget* window = pageWidget();
    auto* grid = new QHBoxLayout(window);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(16);

    auto* form = new QWidget;
    auto* fl = new QVBoxLayout(form);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(12);
    AppTextFieldOptions search;
    search.hint = "Search products, barcode or SKU";
    search.prefixIcon = "magnify";
    fl->addWidget(new AppTextField("Search", search));
    AppTextFieldOptions price;
    price.hint = "0.00";
    price.keyboard = KeyboardType::decimal;
    // An empty text gives the error message and other text gives an empty string, which stands for
    // no error.
    price.validator = [](const QString& t) {
        return t.isEmpty() ? QStringLiteral("Selling price is required") : QString();
    };
    auto* priceField = new AppTextField("Selling Price", price);
    fl->addWidget(priceField);
    // The field is still empty, so running the validator now gives "Selling price is required",
    // and the picture shows the error state without any typing.
    priceField->validate();
    AppTextFieldOptions pin;
    pin.obscureText = true;
    pin.prefixIcon = "lock";
    auto* pinField = new AppTextField("PIN", pin);
    // Text is needed here, since an empty field would not show how obscured characters look.
    pinField->setText("1234");
    fl->addWidget(pinField);
    AppTextFieldOptions ro;
    ro.readOnly = true;
    auto* roField = new AppTextField("Product Image", ro);
    roField->setText("product_images/sample.png");
    fl->addWidget(roField);
    AppTextFieldOptions notes;
    notes.maxLines = 3;
    notes.hint = "Notes for the kitchen";
    fl->addWidget(new AppTextField("Notes", notes));
    auto* limits = new QHBoxLayout;
    limits->addWidget(new ItemLimitDropdown(20));
    limits->addWidget(new ItemLimitDropdown(std::nullopt, true));
    limits->addWidget(new ItemLimitDropdown(30));
    limits->addStretch(1);
    fl->addLayout(limits);
    fl->addStretch(1);
    grid->addWidget(new SectionCard("Inputs", form, nullptr, false, true), 3);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(16);
    auto* images = new QWidget;
    auto* il = new QHBoxLayout(images);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(12);
    const QString sample = sampleImage();
    // The five images cover an empty path at two sizes, an address with no host, and the real
    // sample at two sizes. The placeholder and the loaded picture can so be compared side by side.
    il->addWidget(new ProductImage("", 34, 12), 0, Qt::AlignTop);
    il->addWidget(new ProductImage("", 52, 10), 0, Qt::AlignTop);
    il->addWidget(new ProductImage("https://", 112, 12), 0, Qt::AlignTop);
    il->addWidget(new ProductImage(sample, 112, 12), 0, Qt::AlignTop);
    il->addWidget(new ProductImage(sample, 52, 10), 0, Qt::AlignTop);
    il->addStretch(1);
    middle->addWidget(new SectionCard("Product images", images));
    auto* keypads = new QWidget;
    auto* kl = new QHBoxLayout(keypads);
    kl->setContentsMargins(0, 0, 0, 0);
    kl->setSpacing(16);
    kl->addWidget(new NumericKeypad(false), 1, Qt::AlignTop);
    kl->addWidget(new NumericKeypad(true), 1, Qt::AlignTop);
    middle->addWidget(new SectionCard("Numeric keypads", keypads));
    middle->addStretch(1);
    grid->addLayout(middle, 4);

    // The window is the parent, so the model lives as long as the view that shows it.
    auto* model = salesModel(window);
    auto* dataView = new ResponsiveDataView(model, nullptr, nullptr, new EmptyState("No sales", "Nothing sold yet."));
    dataView->setMinimumHeight(300);
    auto* tableCard = new SectionCard("Recent sales", dataView, nullptr, false, true);
    grid->addWidget(tableCard, 4);

    // Shown once before save(), so the images can be loaded first. The fixed pause inside save()
    // alone could be too short for them.
    window->resize(1366, 768);
    window->show();
    waitForImages(*window);
    save(*window, folder, "components-inputs" + suffix, {1366, 768});
    delete window;
}

// Takes three pictures: a narrow page, the same page with a panel over it, and a wide page with a
// panel. The same SmartPanel call is used for both panels, so the width of the window decides how
// it appears.
void mobileGallery(const QString& folder, const QString& suffix) {
    QWidget* window = pageWidget();
    auto* v = new QVBoxLayout(window);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(12);
    v->addWidget(new SectionHeader("Sales history", "Cards on narrow windows"));
    v->addWidget(new KpiCard("Sales today", "PHP 12,345.50", "cash", "32 transactions"));
    auto* model = salesModel(window);
    // The stretch of 1 gives the data view the height left over by the header and the card.
    v->addWidget(new ResponsiveDataView(model), 1);
    save(*window, folder, "components-mobile" + suffix, {400, 800});

    // The bottom sheet of a narrow window, composed over the window.
    auto* sheetBody = new QWidget;
    auto* sb = new QVBoxLayout(sheetBody);
    sb->setContentsMargins(0, 0, 0, 0);
    sb->addWidget(new SectionHeader("Choose a payment method", "Shown as a bottom sheet below 768"));
    for (const char* m : {"Cash", "GCash", "Maya"}) {
        auto* b = new QPushButton(m);
        // Gives each button its own name, such as galleryPayCash, so that it can be found or
        // styled separately.
        b->setObjectName(QStringLiteral("galleryPay") + m);
        sb->addWidget(b);
    }
    // The window is still 400 wide from the save above, which is below the 768 at which the panel
    // becomes a dialog. It must also be visible already for the panel to be shown over it.
    SmartPanel::show(window, sheetBody);
    settle();
    // The panel is found as a child of the window by its object name. If it is not found, this
    // picture is left out.
    if (auto* sheet = window->findChild<SmartPanelDialog*>("smartPanel")) {
        // The sheet and its barrier are drawn inside the window.
        QPixmap shot = window->grab();
        shot.save(QDir(folder).filePath("components-sheet" + suffix + ".png"));
        // Closed only after the grab and before the window that holds it is deleted.
        sheet->reject();
    }
    delete window;

    QWidget* wide = pageWidget();
    // 1366 is above 768, so the next panel opens as a dialog. The page itself is left empty to
    // serve as a backdrop.
    wide->resize(1366, 768);
    wide->show();
    settle();
    auto* dialogBody = new QWidget;
    auto* db = new QVBoxLayout(dialogBody);
    db->addWidget(new SectionHeader("Choose a payment method", "Shown as a dialog from 768"));
    db->addWidget(new AppTextField("Reference Number"));
    SmartPanel::show(wide, dialogBody);
    // Gives the dialog time to appear and be laid out before it is looked up and grabbed.
    settle();
    if (auto* dialog = wide->findChild<SmartPanelDialog*>("smartPanel")) {
        wide->grab().save(QDir(folder).filePath("components-dialog" + suffix + ".png"));
        dialog->reject();
    }
    delete wide;
}

}  // namespace

// Each gallery builds and frees its own windows, so the three do not depend on the order of these
// calls. The suffix is part of each file name; runs that write to the same folder need different
// suffixes, or the later one overwrites the earlier pictures.
void renderComponentGallery(const QString& folder, const QString& suffix) {
    cardsGallery(folder, suffix);
    inputsGallery(folder, suffix);
    mobileGallery(folder, suffix);
}
