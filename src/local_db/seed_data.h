#pragma once

// The data steps that follow the schema check at every start-up, and the two
// destructive clears of the settings screen. All of them are idempotent, and a
// table that this database does not have is skipped.

namespace qpos {
class AppDatabase;
}

namespace qpos::seed {

// Rewrites legacy spellings of user roles ("Store Admin", "KDS", ...) to the role keys.
void normalizeLegacyUserRoles(AppDatabase& db);
// Removes the demo rows that early versions seeded. Runs once per database
// (marker in app_metadata) and only removes a table's demo rows when the table
// still holds the whole demo set and no sale or other record refers to them.
void purgeLegacySeedData(AppDatabase& db);
// Ensures the settings row (a fresh default row when the table is empty) and
// replaces retired or blank backend endpoints by the default cloud endpoint.
void seedDatabase(AppDatabase& db);
// The three steps above, in that order.
void runStartupSteps(AppDatabase& db);

// Empties the local data tables in one transaction, then seeds again.
void clearAllData(AppDatabase& db);
// Empties the sales, correction, shift and stock-movement history in one transaction.
void clearOperationalData(AppDatabase& db);

// The app_metadata key that records the finished demo clean-up.
inline constexpr const char* kDemoCleanupMarker = "legacy_demo_cleanup_done";
// The person-like name of the demo customer of early versions.
inline constexpr const char* kLegacyDemoCustomerName = "Juan Dela Cruz";

}  // namespace qpos::seed
