#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "local_db/app_database.h"
#include "local_db/new_file_template.h"
#include "local_db/schema/schema.h"
#include "local_db/schema_dump.h"
#include "support/database_template.h"
#include "support/temp_app_data.h"

using namespace qpos;

namespace {

// The schema with row counts and the stored revision: what a new file holds.
QStringList contentOf(AppDatabase& db) {
    QStringList lines = test::schemaLines(db.instance(), {.rowCounts = true});
    lines << QStringLiteral("user_version %1").arg(db.instance().userVersion());
    lines << QStringLiteral("revision ") +
                 db.instance()
                     .scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_revision'"))
                     .toString();
    return lines;
}

QString pathIn(const test::TempAppData& folder, const char* name) {
    return QDir(folder.path()).filePath(QString::fromLatin1(name));
}

}  // namespace

// A new file copied from the shared template holds exactly what one built
// statement by statement holds, and opens with its schema current.
TEST(NewFileTemplate, ACopiedFileHoldsWhatABuiltFileHolds) {
    test::TempAppData folder;
    const QString model = test::useSharedDatabaseTemplate();
    ASSERT_FALSE(model.isEmpty());
    ASSERT_EQ(newDatabaseFileTemplate(), model);

    AppDatabase copied(pathIn(folder, "copied.db"));
    copied.initialize();
    EXPECT_TRUE(copied.schemaCurrent());
    QStringList built;
    {
        test::WithoutDatabaseTemplate none;
        EXPECT_TRUE(newDatabaseFileTemplate().isEmpty());
        AppDatabase fresh(pathIn(folder, "built.db"));
        fresh.initialize();
        built = contentOf(fresh);
    }
    EXPECT_EQ(newDatabaseFileTemplate(), model);
    const QStringList fromTemplate = contentOf(copied);
    EXPECT_EQ(fromTemplate, built) << test::schemaDifference(built, fromTemplate).toStdString();
    EXPECT_TRUE(fromTemplate.contains(QStringLiteral("revision ") + QLatin1String(schema::kSchemaRevision)));
}

// The template only ever stands in for a file that is not there: a file that
// exists keeps its rows, and a template that cannot be read leaves the file
// to be built as usual.
TEST(NewFileTemplate, AnExistingFileIsNeverReplacedAndAMissingTemplateBuildsAsUsual) {
    test::TempAppData folder;
    const QString saved = newDatabaseFileTemplate();
    const QString existing = pathIn(folder, "existing.db");
    {
        test::WithoutDatabaseTemplate none;
        AppDatabase db(existing);
        db.initialize();
        db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Drinks')"));
    }
    setNewDatabaseFileTemplate(test::useSharedDatabaseTemplate());
    {
        AppDatabase db(existing);
        db.initialize();
        EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT id FROM categories WHERE id = 'c1'")).size(), 1);
    }

    setNewDatabaseFileTemplate(pathIn(folder, "no-such-template.db"));
    {
        AppDatabase db(pathIn(folder, "built.db"));
        db.initialize();
        EXPECT_TRUE(db.schemaCurrent());
        EXPECT_EQ(db.instance().userVersion(), schema::kDatabaseVersion);
    }
    setNewDatabaseFileTemplate(saved);
}
