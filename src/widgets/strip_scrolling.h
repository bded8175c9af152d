#pragma once

class QScrollArea;

namespace qpos {

// Lets a one-row strip in a scroll area without scroll bars (a row of chips
// or tabs) be scrolled as the user expects: the mouse wheel scrolls it
// sideways (at its ends the wheel goes on to the page around it), Left and
// Right move the focus from button to button, and a button that takes the
// focus is brought into view. Call again after the strip's buttons change.
void enableStripScrolling(QScrollArea* strip);

}  // namespace qpos
