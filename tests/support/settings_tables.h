#pragma once

namespace qpos {
class AppDatabase;
}

namespace qpos::test {

// Creates, when missing, the tables that the settings, seeding and clearing
// code works on, as a new database of this version has them (the settings
// table with the columns its creation steps append). A database whose schema
// already has them is left unchanged.
void ensureSettingsTestTables(AppDatabase& db);

}  // namespace qpos::test
