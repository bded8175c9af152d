#pragma once

class QScrollArea;
class QWheelEvent;

namespace qpos {

// Lets a one-row strip in a scroll area without scroll bars (a row of chips
// or tabs) be scrolled as the user expects: the mouse wheel scrolls it
// sideways (at its ends the wheel goes on to the page around it), Left and
// Right move the focus from button to button, and a button that takes the
// focus is brought into view. Call again after the strip's buttons change.
void enableStripScrolling(QScrollArea* strip);

// The wheel rule alone, for a strip that takes its own wheel events: scrolls
// `strip` sideways by the event and says whether it moved (false: the event
// belongs to the page around it).
bool scrollStripByWheel(QScrollArea* strip, const QWheelEvent* event);

}  // namespace qpos
