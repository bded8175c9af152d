#pragma once

namespace qpos {

struct StoreSettings;

// What the settings code needs of the local-network host service: starting or
// stopping this terminal's host from the store settings. The host service
// implements it; NoLocalHostControl serves terminals and tests without one.
class LocalHostControl {
public:
    virtual ~LocalHostControl() = default;
    // Starts the host on settings.kdsPort when localHostWanted(settings), else
    // stops it. Must not throw for a port that cannot be bound.
    virtual void applySettings(const StoreSettings& settings) = 0;
};

class NoLocalHostControl : public LocalHostControl {
public:
    void applySettings(const StoreSettings&) override {}
};

// True when these settings ask this terminal to run the local-network host:
// kitchen display on, connection mode "local_network" and the host switch on.
bool localHostWanted(const StoreSettings& settings);

}  // namespace qpos
