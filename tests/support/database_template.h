#pragma once

#include <QString>

namespace qpos::test {

// Makes every new database of this test process start as a copy of one
// initialised file (every table, the seeds, the schema revision current)
// instead of building it statement by statement: the start-up pass of a new
// file costs most of a small test's run. The file is made once per build of
// the executable, in the system's temporary folder, under a name that holds
// the schema revision and the executable's size and time, so a rebuilt
// executable makes its own; processes of one build share it. Tests that build
// a file from nothing on purpose clear it with setNewDatabaseFileTemplate({})
// (see WithoutDatabaseTemplate). QPOS_TEST_DB_TEMPLATE=0 turns it off for a
// run. Call before any database opens; returns the file used ("" when off or
// when it could not be made, and every database is then built as before).
QString useSharedDatabaseTemplate();

// For the scope of one test: new databases are built from nothing.
class WithoutDatabaseTemplate {
public:
    WithoutDatabaseTemplate();
    ~WithoutDatabaseTemplate();
    WithoutDatabaseTemplate(const WithoutDatabaseTemplate&) = delete;
    WithoutDatabaseTemplate& operator=(const WithoutDatabaseTemplate&) = delete;

private:
    QString saved_;
};

}  // namespace qpos::test
