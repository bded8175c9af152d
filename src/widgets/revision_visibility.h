#pragma once

#include <functional>
#include <initializer_list>

class QWidget;

namespace qpos {

class RevisionFollower;

// Tells the followers of the view models a screen shows whether that screen
// is shown, for as long as the screen lives: while every screen of a view
// model is hidden a new refresh revision only marks it stale, and showing
// one of them reloads it once.
void followWhileShown(QWidget* screen, std::initializer_list<RevisionFollower*> followers);

// The rebuild of a screen that follows its view models' changes, as a
// callable for those changes: it runs at once while the screen is shown (or
// before it was ever shown); while a screen that was shown is hidden (left in
// the navigation stack) it only notes that it is due and runs once when the
// screen is shown again.
std::function<void()> rebuildWhenShown(QWidget* screen, std::function<void()> rebuild);

}  // namespace qpos
