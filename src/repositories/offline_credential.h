#pragma once

namespace qpos {

// The refusal of a backend user's local sign-in while no credential of theirs
// is stored on this terminal (paired by sync code, or pulled without an
// offline hash): only the backend can check their password.
inline constexpr const char* kNoOfflineCredential =
    "This backend user has no offline credential saved. Connect to internet and sync/login again.";

}  // namespace qpos
