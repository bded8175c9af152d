/*
 * Shows a message with an icon that depends on the kind, and publishes the kind as the "banner"
 * property for the style sheet. The constructor and setKind() take icon and property from the same
 * two lookups, so the two agree.
 */
#include "widgets/banner.h"

#include <QHBoxLayout>
#include <QLabel>

#include "widgets/icons.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"

namespace qpos {

namespace {

// The info case leaves the switch to share the final return, which also serves a value outside the
// enum.
const char* glyphFor(Banner::Kind kind) {
    switch (kind) {
    case Banner::Kind::warning: return "alert-outline";
    case Banner::Kind::error: return "alert-circle-outline";
    case Banner::Kind::info: break;
    }
    return "information-outline";
}

}  // namespace

const char* Banner::kindName(Kind kind) {
    switch (kind) {
    case Kind::warning: return "warning";
    case Kind::error: return "error";
    case Kind::info: break;
    }
    return "info";
}

Banner::Banner(Kind kind, const QString& text, QWidget* parent)
    : QFrame(parent), kind_(kind), icon_(new IconLabel(glyphFor(kind), 20, this)), text_(new QLabel(text, this)) {
    setObjectName(QStringLiteral("banner"));
    auto* h = new QHBoxLayout(this);
    row_ = h;
    h->setContentsMargins(Spacing::md, Spacing::sm + 2, Spacing::md, Spacing::sm + 2);
    h->setSpacing(Spacing::sm);
    icon_->setObjectName(QStringLiteral("bannerIcon"));
    // Keeps the icon beside the first line when the message wraps.
    h->addWidget(icon_, 0, Qt::AlignTop);
    text_->setObjectName(QStringLiteral("bannerText"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextStyle(text_, TextStyle::bodyMedium, 600);
    // The stretch gives the message the spare width and pushes trailing controls to the far edge.
    h->addWidget(text_, 1);
    setProperty("banner", QString::fromLatin1(kindName(kind_)));
}

void Banner::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    icon_->setIcon(glyphFor(kind));
    setProperty("banner", QString::fromLatin1(kindName(kind_)));
    // A sheet does not look at a changed property by itself. The children are polished too, since
    // their look may depend on the banner's property.
    repolishWidget(this);
    for (QWidget* child : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(text_)}) repolishWidget(child);
}

// The banner becomes the widget's owner; several widgets line up in the order they were added.
void Banner::addTrailing(QWidget* widget) {
    widget->setParent(this);
    row_->addWidget(widget, 0, Qt::AlignVCenter);
}

void Banner::setText(const QString& text) { text_->setText(text); }

QString Banner::text() const { return text_->text(); }

}  // namespace qpos
