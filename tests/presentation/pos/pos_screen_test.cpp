#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "presentation/screens/pos/cashier_components.h"
#include "presentation/screens/pos/pos_cart_panel.h"
#include "presentation/screens/pos/pos_catalog_view.h"
#include "presentation/screens/pos/pos_order_controls.h"
#include "support/event_loop.h"
#include "support/pos_screen_fixture.h"
#include "widgets/modal_panel.h"
#include "widgets/search_field.h"

using namespace qpos;

namespace {

QList<Product> numbered(int count) {
    QList<Product> out;
    for (int i = 0; i < count; ++i)
        out << test::sampleProduct(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')),
                                   QStringLiteral("Product %1").arg(i, 3, 10, QLatin1Char('0')), 10 + i, 50);
    return out;
}

}  // namespace

TEST(PosScreenDebug, Sizes) {
    test::PosScreenFixture fx;
    fx.setProducts(numbered(25));
    PosScreen* s = fx.open({390, 844});
    for (int i = 0; i < 4; ++i) fx.pos->addToCartWithQuantity(fx.products->filteredProducts().at(i), 1);
    s->toggleFavorite(fx.products->filteredProducts().at(1).id);
    s->setSelectedCartIndex(1);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    test::drainQueuedCalls();
    qDebug() << "screen" << s->size() << s->minimumSizeHint();
    for (QWidget* w : s->findChildren<QWidget*>()) {
        if (w->minimumSizeHint().height() > 300 || w->minimumHeight() > 300)
            qDebug() << w->metaObject()->className() << w->objectName() << w->minimumSizeHint() << w->minimumSize() << w->size() << w->isVisible();
    }
    qDebug() << "rects" << s->productGrid()->cellRect(0) << s->productGrid()->cellRect(1) << s->productGrid()->isWrapping();
    qDebug() << "grid" << s->productGrid()->size() << s->productGrid()->viewport()->size() << s->productGrid()->gridSize();
}
