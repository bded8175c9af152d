/*
 * Opens a bottom sheet over the context's host: the title stays put above a scrolled body made by
 * the given view function, and for a live sheet that body is emptied and built again on each
 * change of the laundry view model.
 */
#include "presentation/screens/laundry/laundry_tool_sheet.h"

#include <algorithm>

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/laundry/laundry_screen_parts.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/clear_layout.h"
#include "widgets/modal_panel.h"

namespace qpos {

using namespace laundry_screen_ui;

ModalPanel* openLaundryToolSheet(const LaundryToolContext& context, const QString& name, const QString& title,
                                 LaundrySheetView view, bool live) {
    QWidget* host = context.host;
    const auto build = [context, view](QWidget* parent) { return view(context, parent); };
    auto* content = new QWidget;
    content->setObjectName(name);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(14, 6, 14, 14);
    v->setSpacing(10);
    v->addWidget(text(title, TextStyle::titleLarge, 900, false, content));
    auto* body = new QWidget;
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->addWidget(build(body));
    auto* scroll = verticalScroller(body, content);
    v->addWidget(scroll, 1);
    const int windowHeight = host->window() ? host->window()->height() : host->height();
    // An 800 high window gives a maximum of 704 and a minimum of 420; at 400 high both come to
    // 352, since the minimum is capped by the maximum.
    content->setMaximumHeight(std::max(240, int(windowHeight * 0.88)));
    content->setMinimumHeight(std::min(content->maximumHeight(), 420));
    if (live) {
        QPointer<QWidget> holder(body);
        // With body as the connection's context, the rebuilding ends when the body is destroyed;
        // build carries its own copy of the context.
        QObject::connect(context.laundry, &LaundryViewModel::changed, body, [holder, bv, build] {
            if (!holder) return;
            clearLayout(bv);
            bv->addWidget(build(holder));
        });
    }
    auto* panel = new ModalPanel(host, content, ModalPanel::Placement::bottomSheet);
    panel->setObjectName(name + QStringLiteral("Panel"));
    panel->setSheetMaxWidth(kSheetWidth);
    panel->open();
    return panel;
}

}  // namespace qpos
