#pragma once

namespace qpos {

// The theme of the whole application.
enum class ThemeMode { light, dark };

}  // namespace qpos
