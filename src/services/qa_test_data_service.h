#pragma once

namespace qpos {

// A member of the application context that screens may ask for; it has no
// state and no operations.
class QaTestDataService {};

}  // namespace qpos
