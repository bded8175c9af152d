/*
 * Drives the reading screen through its widgets and public calls, over a source kept in memory, a
 * fake printer and a gate that records reprint requests. A test signs in first, then calls open,
 * which builds the screen and waits for its first load. The tests steer the fakes through the
 * fixture's fields, even after the screen is open, and check both what the screen shows and what
 * the fakes were asked. Loading and generating may finish later through the event loop, so the
 * tests wait for them before checking results.
 */
#include "presentation/screens/shifts/reading_screen.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include "presentation/shifts/shift_test_support.h"
#include "services/login_service.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/fake_printing.h"
#include "utils/app_error.h"
#include "viewmodels/auth_viewmodel.h"
#include "widgets/search_field.h"

using namespace qpos;
using namespace qpos::test;

namespace {

// A reading source over a list in memory that records what it was asked.
struct FakeReadings {
    QList<ReadingEntry> stored;
    QList<CashierShift> open;
    // Makes history throw before it records its arguments, so the last recorded range and search
    // stay as they were.
    bool failHistory = false;
    // While set, generate throws this error before it counts or stores anything.
    std::optional<AppError> refuseGenerate;
    int generated = 0;
    // Starts at a value no test expects, so a reading generated with zero cash can be told from
    // one never generated.
    double lastCash = -1;
    QString lastShift;
    QString lastSearch;
    // Empty when the last load had no bound on that side, and also before the first load.
    std::optional<QDateTime> lastFrom, lastTo;
    QStringList outputs;
};

// Holds only a reference to the data, because the screen takes ownership of the source while the
// test goes on changing and reading the data. The data must therefore outlive the screen.
class FakeSource : public ReadingSource {
public:
    FakeSource(ReadingKind kind, FakeReadings& data) : kind_(kind), d_(data) {}
    ReadingKind kind() const override { return kind_; }
    // The range and search are recorded but not applied: the whole stored list comes back. Tests
    // of filtering have to look at the recorded arguments and not at the rows.
    QList<ReadingEntry> history(const std::optional<QDateTime>& from, const QString& search,
                                const std::optional<QDateTime>& to) override {
        if (d_.failHistory) throw AppError::plain(QStringLiteral("database is locked"));
        d_.lastFrom = from;
        d_.lastTo = to;
        d_.lastSearch = search;
        return d_.stored;
    }
    QList<CashierShift> shiftChoices() override { return d_.open; }
    // Builds both kinds of reading and keeps the one that fits the screen. The running count is
    // padded to six digits, so the first Z-Reading is ZR-2026-000001. The new entry goes to the
    // front of the list, where the next load finds it first.
    ReadingEntry generate(const ReadingUser&, double cash, const QString& shiftId) override {
        if (d_.refuseGenerate) throw *d_.refuseGenerate;
        ++d_.generated;
        d_.lastCash = cash;
        d_.lastShift = shiftId;
        ZReading z;
        z.id = QStringLiteral("z%1").arg(d_.generated);
        z.zReadingNumber = QStringLiteral("ZR-2026-%1").arg(d_.generated, 6, 10, QLatin1Char('0'));
        XReading x;
        x.id = z.id;
        x.xReadingNumber = QStringLiteral("XR-2026-%1").arg(d_.generated, 6, 10, QLatin1Char('0'));
        const ReadingEntry e = kind_ == ReadingKind::x ? readingEntry(x) : readingEntry(z);
        d_.stored.prepend(e);
        return e;
    }
    // One section with the number is enough to print or export; paper size and the flag are
    // ignored.
    doc::Document document(const ReadingEntry& e, InvoicePaperSize, bool) override {
        doc::Document d;
        d.addSection({200, 0, QMarginsF(8, 8, 8, 8), {doc::text(e.number)}});
        return d;
    }
    QByteArray csv(const ReadingEntry& e) override { return ("\"Number\",\"" + e.number + "\"\n").toUtf8(); }
    // Stored as action and number, for example "reprint:ZR-2026-000009", so one string comparison
    // checks both.
    void recordOutput(const QString& action, const ReadingEntry& e, const ReadingUser&) override {
        d_.outputs << action + QLatin1Char(':') + e.number;
    }

private:
    ReadingKind kind_;
    FakeReadings& d_;
};

// Calls decided before authorise returns, which lets the reprint test check its results straight
// after printReprint without waiting.
class RecordingGate : public ReadingReprintGate {
public:
    // A default Decision lets the reprint go ahead; the reprint test relies on this when it
    // assigns an empty one.
    Decision answer;
    QStringList asked, printed;
    void authorise(const ReadingReprintRequest& r, Decided decided) override {
        asked << r.documentType + QLatin1Char(':') + r.number + QLatin1Char(':') + r.branch;
        decided(answer);
    }
    void recordPrinted(const ReadingReprintRequest& r) override { printed << r.number; }
};

// The order of the members matters: login uses the users in f, and auth uses login. The screen
// comes last because it refers to nearly everything above it.
struct ReadingScreenTest : ::testing::Test {
    AuthFixture f;
    LoginService login{*f.users};
    AuthViewModel auth{login, f.roles};
    FakeReadings data;
    FakePrintService print;
    RecordingGate gate;
    QTemporaryDir dir;
    // Empty stands for a save dialog that was cancelled.
    std::optional<QString> savePath;
    QWidget host;
    std::unique_ptr<ReadingScreen> screen;

    // AppMessenger is shared by all tests in the process, so it is reset before this test's host
    // is attached.
    void SetUp() override {
        AppMessenger::reset();
        AppMessenger::attachHost(&host);
        host.resize(1366, 768);
        host.show();
    }
    // The screen is owned by the unique_ptr and is normally also a child of the host. It has to go
    // first, or the host would delete its child and the pointer would delete it a second time.
    void TearDown() override {
        screen.reset();
        AppMessenger::reset();
    }
    void signIn(const char* role) {
        f.addUser(QStringLiteral("Mae"), QStringLiteral("mae"), QString::fromLatin1(role), QStringLiteral("pass1"));
        auth.login(QStringLiteral("mae"), QStringLiteral("pass1"));
    }
    // Call signIn first, since the screen is built for whoever is signed in. The returned pointer
    // stays owned by the fixture and is valid until the next open or TearDown.
    ReadingScreen* open(ReadingKind kind) {
        ReadingScreen::Dependencies deps;
        deps.source = std::make_unique<FakeSource>(kind, data);
        deps.auth = &auth;
        deps.paperSetting = [] { return QStringLiteral("80mm"); };
        deps.print = &print;
        deps.reprintGate = &gate;
        // Reads savePath at the time of the export, so a test can change the path after the screen
        // is open.
        deps.chooseSavePath = [this](const QString&, const QString&, const QString&) { return savePath; };
        screen = std::make_unique<ReadingScreen>(std::move(deps), &host);
        screen->resize(host.size());
        screen->show();
        // A refused user ends the wait at once, since there may be no load to wait for.
        waitFor([this] { return !screen->isAdmitted() || !screen->isLoading(); });
        return screen.get();
    }
    // The number also serves as the id, and branch-1 is what later turns up in the reprint
    // request.
    ReadingEntry storedZ(const char* number) {
        ZReading z;
        z.id = QString::fromLatin1(number);
        z.zReadingNumber = QString::fromLatin1(number);
        z.branchId = QStringLiteral("branch-1");
        return readingEntry(z);
    }
};

}  // namespace

// The screen is built directly, without a route gate in front of it, so it has to refuse by
// itself. findChild finds hidden widgets too, so the null results mean that the button and the
// search field were never created.
TEST_F(ReadingScreenTest, OtherRolesSeeOnlyTheRefusalEvenPastTheGate) {
    signIn("cashier");
    ReadingScreen* s = open(ReadingKind::x);
    EXPECT_FALSE(s->isAdmitted());
    QStringList texts;
    for (QLabel* l : s->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Only an Admin or Owner can generate X-Readings.")));
    EXPECT_EQ(s->findChild<QAbstractButton*>(QStringLiteral("readingGenerateButton")), nullptr);
    EXPECT_EQ(s->findChild<SearchField*>(), nullptr);
}

// A failed load must end the loading state and show the error, and a retry must replace the error
// with the list.
TEST_F(ReadingScreenTest, FailedLoadOffersRetryAndNeverSpinsOn) {
    signIn("Admin");
    data.failHistory = true;
    ReadingScreen* s = open(ReadingKind::x);
    ASSERT_TRUE(s->isAdmitted());
    EXPECT_FALSE(s->isLoading());
    EXPECT_TRUE(s->listArea()->isShowingError());
    data.failHistory = false;
    // A Z-Reading in an X screen does no harm here, because the fake source returns its list
    // unchanged and only the row count is checked.
    data.stored << storedZ("ZR-1");
    ASSERT_TRUE(clickButton(s, "recordListRetryButton"));
    ASSERT_TRUE(waitFor([&] { return !s->isLoading(); }));
    EXPECT_FALSE(s->listArea()->isShowingError());
    EXPECT_EQ(s->entries().size(), 1);
}

// The upper bound has to reach 23:59:59.999 on 5 March. If it stopped at midnight, readings made
// during that last day would be left out.
TEST_F(ReadingScreenTest, RangeFilterCoversTheWholeLastDay) {
    signIn("owner");
    ReadingScreen* s = open(ReadingKind::x);
    // Nothing is stored, so a load that succeeds shows the empty state and not an error.
    EXPECT_TRUE(s->listArea()->isShowingEmpty());
    s->setDateRange(QDate(2026, 3, 3), QDate(2026, 3, 5));
    ASSERT_TRUE(waitFor([&] { return !s->isLoading(); }));
    EXPECT_EQ(*data.lastFrom, QDateTime(QDate(2026, 3, 3), QTime(0, 0)));
    EXPECT_EQ(*data.lastTo, QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59, 999)));
    auto* range = s->findChild<QAbstractButton*>(QStringLiteral("readingDateRangeButton"));
    EXPECT_EQ(range->text(), QStringLiteral("Mar 03, 2026 - Mar 05, 2026"));
    ASSERT_TRUE(clickButton(s, "readingClearRangeButton"));
    ASSERT_TRUE(waitFor([&] { return !s->isLoading(); }));
    // The earlier load had recorded 3 March, so an empty value shows that clearing caused a new
    // load without a lower bound.
    EXPECT_FALSE(data.lastFrom);
    EXPECT_EQ(range->text(), QStringLiteral("Date Range"));
}

// The second shift belongs to the signed-in user. Generating for shift-b without touching the
// choice shows that the user's own shift is preferred to the first in the list.
TEST_F(ReadingScreenTest, ZGenerateTakesTheTypedCashAndRefusesNothing) {
    signIn("admin");
    CashierShift a, b;
    a.id = QStringLiteral("shift-a");
    a.cashierUserId = QStringLiteral("someone");
    b.id = QStringLiteral("shift-b");
    b.cashierUserId = auth.currentUser()->id;
    data.open = {a, b};
    ReadingScreen* s = open(ReadingKind::z);
    s->generate();
    ModalPanel* ask = openPanel(QStringLiteral("actualCashPanel"));
    ASSERT_TRUE(ask);
    QLineEdit* edit = fieldEdit(ask, "actualCashField");
    ASSERT_TRUE(edit);
    // An empty field and a lone point are refused, never read as zero.
    for (const char* typed : {"", "."}) {
        edit->setText(QString::fromLatin1(typed));
        ASSERT_TRUE(clickButton(ask, "actualCashGenerateButton"));
        EXPECT_FALSE(ask->isClosed()) << typed;
        EXPECT_EQ(data.generated, 0);
    }
    edit->clear();
    // Typed key by key so that the field filters the input as it would for a user: the comma and
    // the third decimal are dropped, and 1,250.505 becomes 1250.50.
    QTest::keyClicks(edit, QStringLiteral("1,250.505"));
    EXPECT_EQ(edit->text(), QStringLiteral("1250.50"));
    ASSERT_TRUE(clickButton(ask, "actualCashGenerateButton"));
    ASSERT_TRUE(waitFor([&] { return data.generated == 1; }));
    EXPECT_DOUBLE_EQ(data.lastCash, 1250.5);
    EXPECT_EQ(data.lastShift, QStringLiteral("shift-b"));
    ASSERT_TRUE(waitFor([] { return openPanel(QStringLiteral("readingDetailPanel")) != nullptr; }));
    EXPECT_EQ(s->noticeText(), QStringLiteral("ZR-2026-000001 generated. Closed sales are now locked."));
    // Generating lasts as long as the result panel is open. The panel must be closed before
    // waiting, or the wait would run out.
    EXPECT_TRUE(s->isGenerating());
    openPanel(QStringLiteral("readingDetailPanel"))->reject();
    EXPECT_TRUE(waitFor([&] { return !s->isGenerating() && !s->isLoading(); }));
    EXPECT_EQ(s->entries().size(), 1);
}

// The text of a state error is shown as it is, while a plain error such as "disk full" is replaced
// by a general message. With no shifts to choose from, generate asks nothing first.
TEST_F(ReadingScreenTest, GenerateRefusalsShowTheirOwnText) {
    signIn("owner");
    data.refuseGenerate = AppError::state(QStringLiteral("X-Reading is disabled in Compliance Configuration."));
    ReadingScreen* s = open(ReadingKind::x);
    s->generate();
    ASSERT_TRUE(waitFor([&] { return !s->isGenerating(); }));
    EXPECT_EQ(s->noticeText(), QStringLiteral("X-Reading is disabled in Compliance Configuration."));
    data.refuseGenerate = AppError::plain(QStringLiteral("disk full"));
    AppMessenger::reset();
    AppMessenger::attachHost(&host);
    s->generate();
    ASSERT_TRUE(waitFor([&] { return !s->isGenerating(); }));
    EXPECT_EQ(s->noticeText(), QStringLiteral("Unable to generate X-Reading. Please try again."));
}

// Goes through four outcomes in turn: refused with a reason, refused without one, approved but
// cancelled at the print dialog, and printed. Only the last may be recorded.
TEST_F(ReadingScreenTest, ReprintIsApprovedBeforeAndRecordedAfterAPrintedCopy) {
    signIn("admin");
    data.stored << storedZ("ZR-2026-000009");
    ReadingScreen* s = open(ReadingKind::z);
    const ReadingEntry entry = s->entries().first();

    gate.answer = {false, QStringLiteral("Maximum reprints reached for this document.")};
    s->printReprint(entry);
    // The request carries document type, number and branch, joined by colons in the fake gate.
    EXPECT_EQ(gate.asked, QStringList{QStringLiteral("z_reading:ZR-2026-000009:branch-1")});
    EXPECT_EQ(s->noticeText(), QStringLiteral("Maximum reprints reached for this document."));
    EXPECT_TRUE(print.jobNames.isEmpty());

    gate.answer = {false, QString()};  // cancelled: nothing shown, nothing printed
    s->printReprint(entry);
    EXPECT_TRUE(print.jobNames.isEmpty());

    gate.answer = {};
    print.answer = false;  // the print dialog was cancelled
    s->printReprint(entry);
    // The job reaches the print service even when the dialog is cancelled, so a job name is no
    // proof of a copy. The two empty lists below show that nothing was recorded.
    EXPECT_EQ(print.jobNames, QStringList{QStringLiteral("ZR-2026-000009_reprint.pdf")});
    EXPECT_TRUE(data.outputs.isEmpty());
    EXPECT_TRUE(gate.printed.isEmpty());

    print.answer = true;
    s->printReprint(entry);
    // A printed copy is recorded twice, once with the source as an output and once with the gate
    // as a reprint.
    EXPECT_EQ(data.outputs, QStringList{QStringLiteral("reprint:ZR-2026-000009")});
    EXPECT_EQ(gate.printed, QStringList{QStringLiteral("ZR-2026-000009")});
}

// Runs a cancelled, a successful and a failed export in that order; only the successful one leaves
// a record.
TEST_F(ReadingScreenTest, ExportWritesTheChosenFileAndRecordsIt) {
    signIn("admin");
    data.stored << storedZ("ZR-2026-000003");
    ReadingScreen* s = open(ReadingKind::z);
    const ReadingEntry entry = s->entries().first();
    s->exportReading(entry, false);  // cancelled save dialog
    EXPECT_TRUE(data.outputs.isEmpty());

    savePath = dir.filePath(QStringLiteral("out.csv"));
    s->exportReading(entry, false);
    QFile csv(*savePath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), QByteArray("\"Number\",\"ZR-2026-000003\"\n"));
    EXPECT_EQ(data.outputs, QStringList{QStringLiteral("export_csv:ZR-2026-000003")});
    EXPECT_EQ(s->noticeText(), QStringLiteral("Z-Reading exported."));

    // The folder doesn't exist, so the file can't be written. The count of outputs stays at the
    // one from the CSV export.
    savePath = dir.filePath(QStringLiteral("missing-folder/out.pdf"));
    s->exportReading(entry, true);
    EXPECT_EQ(s->noticeText(), QStringLiteral("Unable to export Z-Reading."));
    EXPECT_EQ(data.outputs.size(), 1);
}

TEST_F(ReadingScreenTest, TheScreenFollowsTheWindowDownToAPhone) {
    signIn("admin");
    ReadingScreen* s = open(ReadingKind::z);
    // Without a parent the screen is a window of its own and is resized by itself. The unique_ptr
    // still owns it.
    s->setParent(nullptr);
    for (QSize size : {QSize(1366, 768), QSize(390, 844), QSize(1024, 768)}) {
        s->resize(size);
        s->show();
        QCoreApplication::processEvents();
        // Qt won't make a widget narrower than its minimum width, so content too wide for 390
        // pixels would show up here as a larger width. The last size checks that the screen grows
        // again.
        EXPECT_EQ(s->width(), size.width());
    }
}

// The button is read before the event loop runs again, while the first reading is still under way.
TEST_F(ReadingScreenTest, TwoQuickPressesStartOneXReading) {
    signIn("owner");
    ReadingScreen* s = open(ReadingKind::x);
    ASSERT_TRUE(clickButton(s, "readingGenerateButton"));
    auto* button = s->findChild<QAbstractButton*>(QStringLiteral("readingGenerateButton"));
    EXPECT_EQ(button->text(), QStringLiteral("Generating..."));
    EXPECT_FALSE(button->isEnabled());
    // Calls generate directly because the disabled button would swallow a second click. The screen
    // itself has to ignore the call, which leaves the count at 1.
    s->generate();
    ASSERT_TRUE(waitFor([] { return openPanel(QStringLiteral("readingDetailPanel")) != nullptr; }));
    EXPECT_EQ(data.generated, 1);
    EXPECT_EQ(s->noticeText(), QStringLiteral("XR-2026-000001 generated. Sales and shift remain open."));
}

// The cashier closed her shift; the owner picks it for the Z-Reading, which
// keeps her count, and the result stays on the screen until dismissed.
TEST_F(ReadingScreenTest, AZReadingOfAClosedShiftAsksNoCountAndItsResultStays) {
    signIn("owner");
    CashierShift benOpen, anaClosed;
    benOpen.id = QStringLiteral("shift-open");
    benOpen.cashierName = QStringLiteral("Ben");
    benOpen.status = QStringLiteral("open");
    anaClosed.id = QStringLiteral("shift-closed");
    anaClosed.cashierName = QStringLiteral("Ana");
    anaClosed.status = QStringLiteral("closed");
    anaClosed.closedAt = QStringLiteral("2026-03-02T17:00:00.000");
    // This count comes back in the panel's note as PHP 1,240.00.
    anaClosed.closingCash = 1240;
    data.open = {benOpen, anaClosed};
    ReadingScreen* s = open(ReadingKind::z);
    auto* generateButton = s->findChild<QAbstractButton*>(QStringLiteral("readingGenerateButton"));
    ASSERT_TRUE(generateButton);
    QTest::mouseClick(generateButton, Qt::LeftButton);
    ModalPanel* ask = openPanel(QStringLiteral("actualCashPanel"));
    ASSERT_TRUE(ask);
    auto* choice = ask->findChild<QComboBox*>(QStringLiteral("actualCashShiftChoice"));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->currentData().toString(), QStringLiteral("shift-open"));  // none of the owner's own: the newest
    auto* field = ask->findChild<AppTextField*>(QStringLiteral("actualCashField"));
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->isHidden());
    choice->setFocus();
    // Moves to the second shift by keyboard, as a user would. Choosing a closed shift has to hide
    // the cash field and show the note in its place.
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(choice->currentData().toString(), QStringLiteral("shift-closed"));
    EXPECT_TRUE(field->isHidden());
    auto* note = ask->findChild<QLabel*>(QStringLiteral("actualCashNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Counted at closing: PHP 1,240.00")))
        << note->text().toStdString();
    ASSERT_TRUE(clickButton(ask, "actualCashGenerateButton"));
    ASSERT_TRUE(waitFor([&] { return data.generated == 1; }));
    EXPECT_EQ(data.lastShift, QStringLiteral("shift-closed"));
    // No cash is asked for a closed shift, so 0 is passed on and not her 1240. The field started
    // at -1, so this 0 did come from the call.
    EXPECT_DOUBLE_EQ(data.lastCash, 0);
    ASSERT_TRUE(waitFor([] { return openPanel(QStringLiteral("readingDetailPanel")) != nullptr; }));
    openPanel(QStringLiteral("readingDetailPanel"))->reject();
    ASSERT_TRUE(waitFor([&] { return !s->isGenerating(); }));

    // Not a passing bar: the notice stays until the user dismisses it.
    EXPECT_EQ(AppMessenger::currentBar(), nullptr);
    EXPECT_EQ(s->noticeText(), QStringLiteral("ZR-2026-000001 generated. Closed sales are now locked."));
    auto* dismiss = s->findChild<QAbstractButton*>(QStringLiteral("readingNoticeDismissButton"));
    ASSERT_TRUE(dismiss);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_EQ(s->noticeText(), QString());

    // The same screen now meets a refusal, which has to appear in the notice as well and not in a
    // passing bar.
    data.refuseGenerate = AppError::state(QStringLiteral("No completed paid sales found for this closing period."));
    s->generate();
    ask = openPanel(QStringLiteral("actualCashPanel"));
    ASSERT_TRUE(ask);
    QLineEdit* edit = fieldEdit(ask, "actualCashField");
    QTest::keyClicks(edit, QStringLiteral("100"));
    // Return in the cash field submits the panel just as its button does.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !s->isGenerating(); }));
    EXPECT_EQ(s->noticeText(), QStringLiteral("No completed paid sales found for this closing period."));
    EXPECT_EQ(AppMessenger::currentBar(), nullptr);
}

// The only open shift belongs to someone else, so the screen asks even though there is just one
// choice. Nothing may be generated until the panel is confirmed.
TEST_F(ReadingScreenTest, AnXReadingOfAnotherShiftIsChosenFirst) {
    signIn("admin");
    CashierShift ana;
    ana.id = QStringLiteral("shift-ana");
    ana.cashierName = QStringLiteral("Ana");
    ana.cashierUserId = QStringLiteral("u-ana");
    ana.status = QStringLiteral("open");
    data.open = {ana};
    ReadingScreen* s = open(ReadingKind::x);
    ASSERT_TRUE(clickButton(s, "readingGenerateButton"));
    ModalPanel* ask = openPanel(QStringLiteral("xShiftPanel"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(data.generated, 0);
    EXPECT_FALSE(ask->findChild<AppTextField*>(QStringLiteral("actualCashField")));  // an X-Reading counts nothing
    ASSERT_TRUE(clickButton(ask, "xShiftGenerateButton"));
    ASSERT_TRUE(waitFor([&] { return data.generated == 1; }));
    EXPECT_EQ(data.lastShift, QStringLiteral("shift-ana"));
}
