#pragma once

class QLayout;

namespace qpos {

// Empties a layout that is about to be filled again. Its widgets leave the
// tree at once (hidden, without a parent: nothing finds or paints the old
// views) and are deleted later, so a button whose own click led here finishes
// safely; nested layouts are emptied the same way and deleted.
void clearLayout(QLayout* layout);

}  // namespace qpos
