#pragma once

#include <initializer_list>

class QWidget;

namespace qpos {

class RevisionFollower;

// Tells the followers of the view models a screen shows whether that screen
// is shown, for as long as the screen lives: while every screen of a view
// model is hidden a new refresh revision only marks it stale, and showing
// one of them reloads it once.
void followWhileShown(QWidget* screen, std::initializer_list<RevisionFollower*> followers);

}  // namespace qpos
