// The SQLite event store, in a private temporary database and in files that
// the sqlite3 command reads back independently.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analytics/sdk/event_db.h"
#include "analytics_test_util.h"
#include "sync_counting_vfs.h"
#include "common/temp_dir.h"

namespace {

using analytics_test::LogTap;
using analytics_test::Run;
using analytics_test::ShellQuote;
using analytics_test::SqliteReader;
using analytics_test::SyncCountingVfs;
using analytics_test::WaitUntil;
using keenstat::KsErrc;
using keenstat::detail::EventDbConf;
using keenstat::detail::EventRecord;
using keenstat::detail::EventRecords;
using keenstat::detail::make_sqlite_event_db;

// Builds a record with one fixed time, and "{}" as data unless given, so tests can compare these
// columns without keeping them. The id is left alone; tests that need a particular id set it
// themselves.
EventRecord Record(const std::string &tag, int64_t type, const std::string &name, const std::string &data = "{}")
{
    EventRecord r;
    r.serviceTag = tag;
    r.eventType = type;
    r.eventName = name;
    r.eventTime = "1765700000000";
    r.eventData = data;
    return r;
}

// Runs SQL in a separate sqlite3 process, which makes it both an independent reader and "another
// connection" that changes the file behind the store. Error output is merged into the result so
// that a failure shows its reason. The check is an EXPECT because a function that returns a value
// cannot use ASSERT; the caller goes on with whatever text came back.
std::string Sqlite(const std::string &db, const std::string &sql)
{
    const auto result = Run("sqlite3 " + ShellQuote(db) + " " + ShellQuote(sql) + " 2>&1");
    EXPECT_TRUE(result.ok) << sql << ": " << result.out;
    return result.out;
}

// False for a missing path as well as for one that is no directory. In both cases mode is left
// unwritten, so a caller should give it a starting value.
bool IsDir(const std::string &path, mode_t *mode = nullptr)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    // The mask keeps the permission bits together with set-user-id, set-group-id and sticky, and
    // drops the file type bits, so the result can be compared with a plain number such as 0700.
    if (mode != nullptr) {
        *mode = st.st_mode & 07777;
    }
    return true;
}

// GoogleTest makes a new fixture object for each test, so each one starts with a folder and
// database path of its own. dir_ must stay declared before path_, whose initializer uses it. The
// "ks" folder is not made here: opening the store has to create it.
class EventDbFile : public ::testing::Test {
protected:
    dodada_test::TempDir dir_ {"event_db"};
    std::string path_ = dir_.Join("ks/keenstat.sqlite");
};

TEST(EventDbMemory, EmptyPathGivesAPrivateDatabaseThatVanishes)
{
    // The tap has to exist before the store is opened, because the two lines looked for are logged
    // while the factory runs.
    LogTap tap;
    {
        auto db = make_sqlite_event_db(EventDbConf {});
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(tap.Contains("using in-memory database."));
        EXPECT_TRUE(tap.Contains("using plaintext database."));
        EXPECT_FALSE(db->insert(Record("t", 1, "a")));
        std::error_code ec;
        EXPECT_EQ(db->count("t", 1, ec), 1);
        EXPECT_FALSE(ec);
    }
    // The first store was destroyed at the end of the block. The row counted as 1 there must not
    // be visible here, so a database shared between in-memory stores would fail with a count of 1.
    auto again = make_sqlite_event_db(EventDbConf {});
    ASSERT_NE(again, nullptr);
    std::error_code ec;
    EXPECT_EQ(again->count("t", 1, ec), 0);
}

TEST_F(EventDbFile, SchemaIsTheExactTextAndRunsOnlyOnce)
{
    LogTap first;
    // The returned store is a temporary that is destroyed at the end of this statement, so the
    // connection is closed before sqlite3 reads the file.
    ASSERT_NE(make_sqlite_event_db(EventDbConf {path_, {}}), nullptr);
    EXPECT_EQ(first.Count("create_tables:"), 1u);
    // SQLite keeps the text of a create statement as it was given, so even a change of spacing in
    // the schema shows here. The sqlite_sequence table is made by SQLite itself because of
    // autoincrement.
    EXPECT_EQ(Sqlite(path_, ".schema"),
              "CREATE TABLE event(id integer not null constraint event_pk primary key autoincrement,"
              "service_tag text not null,event_name text not null,event_type integer not null,"
              "event_time timestamp not null,event_data text not null);\n"
              "CREATE TABLE sqlite_sequence(name,seq);\n"
              "CREATE UNIQUE INDEX event_id_uindex on event (id);\n");

    LogTap second;
    ASSERT_NE(make_sqlite_event_db(EventDbConf {path_, {}}), nullptr);
    EXPECT_FALSE(second.Contains("create_tables:"));
}

TEST_F(EventDbFile, AnExistingTableIsUsedUnchanged)
{
    // sqlite3 does not create missing folders, so the parent is made by hand before the command
    // can create the file.
    ASSERT_EQ(mkdir(dir_.Join("ks").c_str(), 0700), 0);
    Sqlite(path_, "create table event(id integer primary key, service_tag text, event_name text, "
                  "event_type integer, event_time text, event_data text, extra text);");
    LogTap tap;
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(tap.Contains("create_tables:"));
    // The additional column proves that the table made beforehand is still the one in the file,
    // and was not dropped and rebuilt with the store's own schema.
    EXPECT_NE(Sqlite(path_, ".schema event").find("extra text"), std::string::npos);
}

TEST_F(EventDbFile, InsertedRowsAreWhatSqliteSelects)
{
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    // Quotes and SQL-looking text are stored as data, never run.
    EventRecord tricky = Record("tag'x", 2, "n\"); drop table event; --", R"({"k":"v'"})");
    tricky.id = 77;  // ignored on insertion
    ASSERT_FALSE(db->insert(Record("tag", 0, "first", R"({"a":"1"})")));
    ASSERT_FALSE(db->insert(tricky));
    // sqlite3 prints columns separated by "|". The second row has id 2, not the 77 set on the
    // record, and its name still holds the whole drop statement, so the text was stored and not
    // run.
    EXPECT_EQ(Sqlite(path_, "select id, service_tag, event_name, event_type, event_time, event_data from event "
                            "order by id;"),
              "1|tag|first|0|1765700000000|{\"a\":\"1\"}\n"
              "2|tag'x|n\"); drop table event; --|2|1765700000000|{\"k\":\"v'\"}\n");
    // The printed form of a number and of its text is the same, so the select above cannot tell
    // them apart; typeof shows how the values were really stored.
    EXPECT_EQ(Sqlite(path_, "select typeof(event_type), typeof(event_data) from event where id = 1;"),
              "integer|text\n");
}

TEST_F(EventDbFile, ReadAllFiltersByTagAndTypeOldestFirstWithinTheLimit)
{
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    const EventRecords rows = {Record("a", 1, "a1-1"), Record("a", 0, "a0-1"), Record("b", 1, "b1-1"),
                               Record("a", 1, "a1-2"), Record("a", 1, "a1-3")};
    // In a new table the rows get ids 1 to 5 in this order. Tag "a" with type 1 therefore owns ids
    // 1, 4 and 5, which puts other rows between its own and makes a missing filter visible.
    ASSERT_FALSE(db->insert(rows));

    struct Case {
        std::string tag;
        int64_t type;
        int64_t limit;
        std::vector<std::string> names;
        // Whether the store is expected to run a query, seen by its "out.size():" log line. A
        // limit of 0 still queries and finds nothing, while -1 gives an empty result without a
        // query; neither counts as an error.
        bool queries;
    };
    const std::vector<Case> cases = {
        {"a", 1, 10, {"a1-1", "a1-2", "a1-3"}, true},
        {"a", 1, 2, {"a1-1", "a1-2"}, true},
        {"a", 0, 10, {"a0-1"}, true},
        {"b", 1, 10, {"b1-1"}, true},
        {"b", 0, 10, {}, true},
        {"c", 1, 10, {}, true},
        {"a", 1, 0, {}, true},
        {"a", 1, -1, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag + "/" + std::to_string(c.type) + "/" + std::to_string(c.limit));
        LogTap tap;
        std::error_code ec;
        const EventRecords got = db->readAll(c.tag, c.type, c.limit, ec);
        EXPECT_FALSE(ec);
        std::vector<std::string> names;
        // Starting at 0 makes the first comparison require a positive id, and the later ones
        // require strictly rising ids, which is the oldest-first order.
        int64_t lastId = 0;
        for (const EventRecord &r : got) {
            names.push_back(r.eventName);
            EXPECT_EQ(r.serviceTag, c.tag);
            EXPECT_EQ(r.eventType, c.type);
            EXPECT_EQ(r.eventTime, "1765700000000");
            EXPECT_EQ(r.eventData, "{}");
            EXPECT_GT(r.id, lastId);
            lastId = r.id;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(tap.Contains("out.size():"), c.queries);
    }
    std::error_code ec;
    EXPECT_EQ(db->count("a", 1, ec), 3);
    EXPECT_EQ(db->count("a", 2, ec), 0);
    EXPECT_FALSE(ec);
}

TEST_F(EventDbFile, CountUpToIsTheCountCappedAtTheLimitForTheTagAndTypeOnly)
{
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    EventRecords rows;
    // 250 rows of the tested key, with 40 of the same tag but another type and 40 of another tag
    // but the same type. A count that ignored the type or the tag would give 290 instead of 250.
    for (int i = 0; i < 250; ++i) {
        rows.push_back(Record("a", 1, "a" + std::to_string(i)));
    }
    for (int i = 0; i < 40; ++i) {
        rows.push_back(Record("a", 2, "t" + std::to_string(i)));
        rows.push_back(Record("b", 1, "b" + std::to_string(i)));
    }
    ASSERT_FALSE(db->insert(rows));

    struct Case {
        std::string tag;
        int64_t type;
        int64_t limit;
        int64_t want;
        // The line of a reading of the table; none where what the store
        // kept from an earlier reading answers (250 is the exact count once
        // a reading up to 251 found 250).
        const char *logged;
    };
    // The cases run in this order on one store and depend on it. Limits 200 and 250 are both
    // reached, so each reading proves just a lower bound and the next larger limit must read
    // again. Limit 251 finds 250, which is less than asked and so exact; limits 1000 and 1 are
    // then answered without a reading. Limits of 0 and below give 0, also without one.
    const std::vector<Case> cases = {
        {"a", 1, 200, 200, "count:>=200"}, {"a", 1, 250, 250, "count:>=250"}, {"a", 1, 251, 250, "count:250"},
        {"a", 1, 1000, 250, nullptr},      {"a", 2, 200, 40, "count:40"},     {"b", 1, 40, 40, "count:>=40"},
        {"b", 1, 41, 40, "count:40"},      {"b", 2, 200, 0, "count:0"},       {"c", 1, 200, 0, "count:0"},
        {"a", 1, 1, 1, nullptr},           {"a", 1, 0, 0, nullptr},           {"a", 1, -5, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag + "/" + std::to_string(c.type) + "/" + std::to_string(c.limit));
        LogTap tap;
        std::error_code ec;
        EXPECT_EQ(db->countUpTo(c.tag, c.type, c.limit, ec), c.want);
        EXPECT_FALSE(ec);
        if (c.logged != nullptr) {
            EXPECT_TRUE(tap.Contains("service_tag:" + c.tag + " " + c.logged));
        } else {
            EXPECT_FALSE(tap.Contains("count:"));
        }
        // A result below the limit was not cut off, so it has to equal the full count. The check
        // comes after the log checks because count may log a reading of its own.
        if (c.limit > c.want) {
            EXPECT_EQ(db->countUpTo(c.tag, c.type, c.limit, ec), db->count(c.tag, c.type, ec));
        }
    }
}

// The store keeps its counts instead of counting rows after each insert.
// After every kind of change, made by the store or by another connection,
// the counts it gives are those the sqlite3 command finds in the file.
TEST_F(EventDbFile, KeptCountsStayExactThroughFailuresRemovalsOtherConnectionsAndReopens)
{
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    // The trigger gives the test a way to make an insert fail on demand: a row named "bad" is
    // refused by SQLite while other rows pass.
    Sqlite(path_, "create trigger refuse before insert on event when new.event_name = 'bad' "
                  "begin select raise(abort, 'refused by test'); end;");
    // Asks the file itself through sqlite3, so the expected number never comes from the store
    // under test. The tag goes into the SQL unescaped, which works for the plain letters used here
    // but not for a tag with a quote. stoll stops at the line feed after the number.
    const auto truth = [&](const std::string &tag, int64_t type) {
        return std::stoll(Sqlite(path_, "select count(*) from event where service_tag = '" + tag +
                                            "' and event_type = " + std::to_string(type) + ";"));
    };
    const auto code4 = keenstat::make_error_code(KsErrc::database_error);
    std::error_code ec;
    struct Step {
        const char *name;
        std::function<void()> change;
    };
    // Each step builds on the rows left by those before it, so the order matters. The stored count
    // for "a" with type 1 goes 0, 1, 3, 3, 4, 4, 2, 2, 2, 3, 3, 2, 2, 3.
    const Step steps[] = {
        {"nothing yet", [] {}},
        {"one insert", [&] { EXPECT_FALSE(db->insert(Record("a", 1, "one"))); }},
        {"a batch", [&] {
             EXPECT_FALSE(db->insert(EventRecords {Record("a", 1, "b1"), Record("a", 1, "b2"), Record("b", 1, "b3"),
                                                   Record("b", 1, "b4"), Record("b", 1, "b5"), Record("a", 2, "b6")}));
         }},
        {"a refused insert", [&] { EXPECT_EQ(db->insert(Record("a", 1, "bad")), code4); }},
        {"an insert after the refusal", [&] { EXPECT_FALSE(db->insert(Record("a", 1, "after"))); }},
        {"a refused batch", [&] {
             EXPECT_EQ(db->insert(EventRecords {Record("a", 1, "r1"), Record("b", 1, "bad"), Record("b", 1, "r2")}),
                       code4);
         }},
        {"removal after a report", [&] { EXPECT_FALSE(db->remove(db->readAll("a", 1, 2, ec))); }},
        {"removal of a lower-bound key", [&] { EXPECT_FALSE(db->remove(db->readAll("b", 1, 2, ec))); }},
        {"removal of removed and unknown ids", [&] {
             // The row is removed once for real, then asked for again beside an id that was never
             // stored and claims tag "a", type 1. Kept counts must follow the rows really deleted:
             // subtracting one per record passed in would make "a"/1 too small and take "a"/2
             // below zero.
             EventRecords gone = db->readAll("a", 2, 10, ec);
             ASSERT_FALSE(gone.empty());
             EXPECT_FALSE(db->remove(gone));
             gone.push_back(Record("a", 1, "never"));
             gone.back().id = 999999;
             EXPECT_FALSE(db->remove(gone));
         }},
        {"another connection inserts", [&] {
             // The insert goes past the store, which must notice that its kept counts no longer
             // match the file. Adding to both types of "a" and to "b" makes every key with rows
             // stale at once.
             Sqlite(path_, "insert into event (service_tag, event_name, event_type, event_time, event_data) "
                           "values ('a', 'x1', 1, '1', '{}'), ('b', 'x2', 1, '1', '{}'), ('a', 'x3', 2, '1', '{}');");
         }},
        {"an insert after the other connection's", [&] { EXPECT_FALSE(db->insert(Record("b", 1, "mine"))); }},
        {"another connection deletes", [&] { Sqlite(path_, "delete from event where event_name in ('x1', 'b5');"); }},
        {"reopened", [&] {
             // The old store is closed first. With the assignment alone the new store would be
             // opened while the old one still had the file open, since the right side is evaluated
             // before the old object is released.
             db.reset();
             db = make_sqlite_event_db(EventDbConf {path_, {}});
             ASSERT_NE(db, nullptr);
         }},
        {"an insert after the reopen", [&] { EXPECT_FALSE(db->insert(Record("a", 1, "reopened"))); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // An ASSERT inside a step's lambda leaves just the lambda, so a failed reopen has to be
        // caught again here before db is used.
        ASSERT_NE(db, nullptr);
        // "b" is asked only up to 2 (what is kept for it is then at least
        // 2), the others up to 2 and then in full.
        for (const auto &[tag, type] : {std::pair<std::string, int64_t> {"b", 1}, {"a", 1}, {"a", 2}, {"c", 1}}) {
            SCOPED_TRACE(tag + "/" + std::to_string(type));
            const int64_t stored = truth(tag, type);
            // The capped question comes before the full one, so that it meets whatever the step
            // left behind rather than a number freshly confirmed by the full count.
            EXPECT_EQ(db->countUpTo(tag, type, 2, ec), std::min<int64_t>(stored, 2));
            if (tag != "b") {
                EXPECT_EQ(db->countUpTo(tag, type, 1000, ec), stored);
                EXPECT_EQ(db->count(tag, type, ec), stored);
            }
            EXPECT_FALSE(ec);
        }
    }
    // The first full question for "b", after all changes have been applied. Rows x2 and mine are
    // left, so the answer is 2.
    EXPECT_EQ(db->count("b", 1, ec), truth("b", 1));
    EXPECT_EQ(db->countUpTo("b", 1, 1000, ec), truth("b", 1));
    // Guards the test against itself: if the steps silently did nothing, store and file would
    // still agree. The rows left are b2, after and reopened.
    EXPECT_EQ(truth("a", 1), 3);
}

// A count asked again is answered from what the store keeps, without a
// reading of the table (a reading logs its result).
TEST_F(EventDbFile, AKeptCountIsAnsweredWithoutReadingTheTable)
{
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    std::error_code ec;
    {
        LogTap tap;
        // Zero is below the limit of 200, so this one reading establishes an exact count, and the
        // inserts that follow can be added to it.
        EXPECT_EQ(db->countUpTo("t", 0, 200, ec), 0);
        EXPECT_EQ(tap.Count("count:"), 1u);
    }
    // Made after the first reading, so that reading's line is not counted and the expected number
    // of lines below is 0.
    LogTap tap;
    for (int i = 1; i <= 300; ++i) {
        ASSERT_FALSE(db->insert(Record("t", 0, "e")));
        // The answer rises with i up to 200 and stays there, while the kept count must go on
        // growing: the full count after the loop is 300, not 200.
        ASSERT_EQ(db->countUpTo("t", 0, 200, ec), std::min(i, 200));
    }
    EXPECT_EQ(db->count("t", 0, ec), 300);
    EXPECT_EQ(tap.Count("count:"), 0u);
    EXPECT_FALSE(ec);
}

// Each store prepares its statements on its own connection and releases
// them with it: a store closed and opened again, one whose file was
// removed and made anew, two stores open on one file, and a store whose
// table another connection dropped and made again all work.
TEST_F(EventDbFile, StatementsBelongToTheirConnectionAndFollowReopensAndSchemaChanges)
{
    std::error_code ec;
    // Inserts, counts and reads through one store, so all three statements are exercised. The
    // expected number includes the row inserted here, and that row must come back last. A failing
    // ASSERT leaves the lambda but not the test.
    const auto use = [&](keenstat::detail::EventDB &db, const std::string &name, int64_t expected) {
        ASSERT_FALSE(db.insert(Record("t", 0, name)));
        EXPECT_EQ(db.countUpTo("t", 0, 100, ec), expected);
        const EventRecords rows = db.readAll("t", 0, 100, ec);
        ASSERT_EQ(rows.size(), static_cast<size_t>(expected));
        EXPECT_EQ(rows.back().eventName, name);
        EXPECT_FALSE(ec);
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto db = make_sqlite_event_db(EventDbConf {path_, {}});
        ASSERT_NE(db, nullptr);
        // The store is closed at the end of each round while the file stays, so round 0 sees 1
        // row, round 1 sees 2 and round 2 sees 3.
        use(*db, "r" + std::to_string(round), round + 1);
    }
    // The files with these suffixes belong to the database in SQLite's write-ahead mode and must
    // go with it, or they would lie beside a new file they do not describe. One that does not
    // exist makes unlink fail, which is ignored.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        (void)::unlink((path_ + suffix).c_str());
    }
    {
        auto db = make_sqlite_event_db(EventDbConf {path_, {}});
        ASSERT_NE(db, nullptr);
        use(*db, "fresh", 1);
        auto other = make_sqlite_event_db(EventDbConf {path_, {}});
        ASSERT_NE(other, nullptr);
        use(*other, "other", 2);
        // db last knew of 1 row; the second was inserted through the other store. Getting 2 means
        // that db noticed the change made on another connection. The removal below checks the same
        // in the opposite direction.
        EXPECT_EQ(db->count("t", 0, ec), 2);
        ASSERT_FALSE(db->remove(db->readAll("t", 0, 1, ec)));
        EXPECT_EQ(other->count("t", 0, ec), 1);
        other.reset();
        use(*db, "alone", 2);

        // db stays open while sqlite3 drops the table and makes it again, so statements prepared
        // against the old table have to work with the new one, and counts kept from it must be
        // forgotten.
        Sqlite(path_, std::string("drop table event;") + keenstat::detail::kEventSchema);
        use(*db, "new table", 1);
        // Dropping a table also drops its autoincrement record, so ids begin at 1 again. The old
        // table had already given out higher ids.
        EXPECT_EQ(db->readAll("t", 0, 10, ec).front().id, 1);
    }
}

TEST_F(EventDbFile, RemovalRunsStepsOfAtMost500AndIgnoresUnknownIds)
{
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    EventRecords rows;
    for (int i = 0; i < 1210; ++i) {
        rows.push_back(Record("t", 1, "e" + std::to_string(i)));
    }
    ASSERT_FALSE(db->insert(rows));
    std::error_code ec;
    // The limit is above the number of rows, so all 1210 come back, oldest first, and the slice
    // below holds e0 to e1200.
    EventRecords stored = db->readAll("t", 1, 2000, ec);
    ASSERT_EQ(stored.size(), 1210u);
    const EventRecords toRemove(stored.begin(), stored.begin() + 1201);

    LogTap tap;
    EXPECT_FALSE(db->remove(toRemove));
    std::vector<std::string> steps;
    for (const std::string &line : tap.Lines()) {
        const size_t at = line.find("remove_step: size =");
        if (at != std::string::npos) {
            // The searched text is 19 characters long, so this takes what follows it to the end of
            // the line, for example "500".
            steps.push_back(line.substr(at + 19));
        }
    }
    // 1201 records are 500 + 500 + 201, which covers both full steps and a partial last one.
    EXPECT_EQ(steps, (std::vector<std::string> {"500", "500", "201"}));
    // 1210 - 1201 leaves the nine rows e1201 to e1209. The smallest name shows that the oldest
    // rows went, not merely the right number of them.
    EXPECT_EQ(Sqlite(path_, "select count(*), min(event_name) from event;"), "9|e1201\n");

    // Already removed and never stored ids: success, nothing removed.
    EventRecords unknown = {toRemove.front(), Record("t", 1, "x")};
    unknown.back().id = 999999;
    EXPECT_FALSE(db->remove(unknown));
    EXPECT_FALSE(db->remove(EventRecords {}));
    EXPECT_EQ(db->count("t", 1, ec), 9);
}

TEST_F(EventDbFile, WritesWaitForAnotherConnectionsReadInsteadOfFailing)
{
    // Another connection (here the sqlite3 command) in a read transaction
    // holds the file when a removal or an insertion comes; the write waits
    // until the reader lets go, then succeeds.
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    ASSERT_FALSE(db->insert(EventRecords {Record("t", 0, "a"), Record("t", 0, "b"), Record("t", 0, "c")}));
    std::error_code ec;
    const EventRecords stored = db->readAll("t", 0, 2, ec);
    ASSERT_EQ(stored.size(), 2u);

    struct Case {
        const char *name;
        const char *startedLine;  // logged just before the statement runs
        std::function<std::error_code()> write;
        const char *left;  // the names in the table afterwards
    };
    // The cases share one table and run in order: the removal takes a and b and leaves c, then the
    // insertion adds d.
    const Case cases[] = {
        {"remove", "remove_step: size =2", [&] { return db->remove(stored); }, "c\n"},
        {"insert", "record.eventName:d", [&] { return db->insert(Record("t", 0, "d")); }, "c\nd\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SqliteReader reader(path_);
        ASSERT_TRUE(WaitUntil([&] { return reader.Held(); }));
        // The tap is new for each case, so a line from the store's earlier work cannot be taken
        // for the start of this write.
        LogTap tap;
        // Starts as an error, so the check after the join passes only if the write really reported
        // success.
        std::error_code result = keenstat::make_error_code(KsErrc::database_error);
        std::thread writer([&] { result = c.write(); });
        // The statement has started; the reader keeps the file a moment
        // longer, so that a write that does not wait fails while it does.
        const bool started = WaitUntil([&] { return tap.Contains(c.startedLine); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The reader has to let go before the join: a write that waits for it could not finish
        // otherwise, and the test would wait for the writer in turn.
        EXPECT_TRUE(reader.Release());
        writer.join();
        // Checked after the join and not where it was measured, because leaving the test early
        // with the writer still joinable would end the whole program.
        EXPECT_TRUE(started);
        EXPECT_FALSE(result) << result.message();
        EXPECT_FALSE(tap.Contains("database is locked"));
        EXPECT_EQ(Sqlite(path_, "select event_name from event order by id;"), c.left);
    }
}

// The statistics thread stores one record per insert: an insert must not
// wait for the disk (a rollback journal synchronises twice per insert, tens
// of milliseconds to seconds each on a busy disk), yet a committed record
// must outlive a process that ends without closing the store.
TEST_F(EventDbFile, InsertsDoNotWaitForTheDiskAndOutliveTheProcess)
{
    constexpr int kRecords = 50;
    {
        // Declared before the store, so it is destroyed after it: the store's connection is closed
        // while the VFS still exists.
        SyncCountingVfs vfs;
        ASSERT_TRUE(vfs.Registered());
        auto db = make_sqlite_event_db(EventDbConf {path_, {}});
        ASSERT_NE(db, nullptr);
        // Creating the file and its schema may synchronise too. Taking the number here leaves just
        // what the 50 inserts add.
        const int atOpen = vfs.Syncs();
        for (int i = 0; i < kRecords; ++i) {
            ASSERT_FALSE(db->insert(Record("t", 0, "r" + std::to_string(i))));
        }
        // With the rollback journal: 2 to 3 per insert.
        EXPECT_LE(vfs.Syncs() - atOpen, 1);
    }
    EXPECT_EQ(Sqlite(path_, "select count(*) from event;"), std::to_string(kRecords) + "\n");

    // A process that stores a record and ends at once, its store never
    // closed: the next reader finds the record.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto db = make_sqlite_event_db(EventDbConf {path_, {}});
        const bool stored = db != nullptr && !db->insert(Record("t", 0, "last"));
        // _exit runs no destructors and no exit handlers, so the store is not closed and the child
        // does not carry out the parent's cleanup. The exit status is the only way the child
        // reports whether the insert worked.
        _exit(stored ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Requiring a normal exit with 0 also catches a child killed by a signal, whose status would
    // hold no exit code.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Sqlite(path_, "select event_name from event order by id desc limit 1;"), "last\n");
    EXPECT_EQ(Sqlite(path_, "select count(*) from event;"), std::to_string(kRecords + 1) + "\n");
}

TEST_F(EventDbFile, IdsKeepGrowingAfterRemovals)
{
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    ASSERT_FALSE(db->insert(EventRecords {Record("t", 0, "a"), Record("t", 0, "b"), Record("t", 0, "c")}));
    std::error_code ec;
    ASSERT_FALSE(db->remove(db->readAll("t", 0, 10, ec)));
    ASSERT_FALSE(db->insert(Record("t", 0, "d")));
    const EventRecords after = db->readAll("t", 0, 10, ec);
    ASSERT_EQ(after.size(), 1u);
    // Ids 1 to 3 were given out and removed, and the next is 4. Without autoincrement SQLite would
    // start again at 1 in the emptied table, and an id held from an earlier read could then name a
    // different record.
    EXPECT_EQ(after[0].id, 4);
}

TEST_F(EventDbFile, ABatchWithARefusedRowLeavesNone)
{
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    Sqlite(path_, "create trigger refuse before insert on event when new.event_name = 'bad' "
                  "begin select raise(abort, 'refused by test'); end;");
    LogTap tap;
    // The refused row stands third, with good rows on both sides, so the test sees both rows
    // already inserted and a row not yet reached.
    const auto ec = db->insert(EventRecords {Record("t", 0, "ok1"), Record("t", 0, "ok2"), Record("t", 0, "bad"),
                                             Record("t", 0, "ok3")});
    EXPECT_EQ(ec, keenstat::make_error_code(KsErrc::database_error));
    EXPECT_EQ(ec.message(), "Database backend has thrown an exception.");
    EXPECT_TRUE(tap.Contains("can't insert records:refused by test"));
    // raise(abort) undoes just the statement that failed and leaves earlier ones of an open
    // transaction in place. A count of 0 therefore shows that the store undid the batch as a
    // whole.
    EXPECT_EQ(Sqlite(path_, "select count(*) from event;"), "0\n");
    // A single refused row is refused alone.
    EXPECT_EQ(db->insert(Record("t", 0, "bad")), keenstat::make_error_code(KsErrc::database_error));
    // An insert right after two failures shows that the store is still usable and has not been
    // left inside a broken transaction.
    EXPECT_FALSE(db->insert(Record("t", 0, "ok")));
    EXPECT_EQ(Sqlite(path_, "select event_name from event;"), "ok\n");
}

TEST_F(EventDbFile, FailuresOfReadCountAndRemoveAreCode4)
{
    auto db = make_sqlite_event_db(EventDbConf {path_, {}});
    ASSERT_NE(db, nullptr);
    ASSERT_FALSE(db->insert(Record("t", 0, "a")));
    // The table's disappearance makes every statement fail.
    Sqlite(path_, "drop table event;");
    const auto code4 = keenstat::make_error_code(KsErrc::database_error);
    std::error_code ec;
    EXPECT_TRUE(db->readAll("t", 0, 10, ec).empty());
    EXPECT_EQ(ec, code4);
    // Cleared so that the next check cannot pass on the error left by readAll.
    ec.clear();
    EXPECT_EQ(db->count("t", 0, ec), 0);
    EXPECT_EQ(ec, code4);
    EventRecord r = Record("t", 0, "a");
    // The record is given its id by hand, since readAll can no longer deliver one from the dropped
    // table.
    r.id = 1;
    EXPECT_EQ(db->remove(EventRecords {r}), code4);
}

TEST_F(EventDbFile, MissingParentsAreCreatedOwnerOnly)
{
    const std::string path = dir_.Join("one/two/three/keenstat.sqlite");
    auto db = make_sqlite_event_db(EventDbConf {path, {}});
    ASSERT_NE(db, nullptr);
    for (const char *sub : {"one", "one/two", "one/two/three"}) {
        // Begins at 0 for each folder, so a mode from the folder before cannot be compared by
        // mistake.
        mode_t mode = 0;
        ASSERT_TRUE(IsDir(dir_.Join(sub), &mode)) << sub;
        EXPECT_EQ(mode, 0700u) << sub;
    }
    // Only the parents may become folders; the last part of the path is the database file.
    EXPECT_FALSE(IsDir(path));
    EXPECT_FALSE(db->insert(Record("t", 0, "a")));
}

TEST_F(EventDbFile, APathOf256CharactersCreatesNothingAndGivesNoStore)
{
    std::string path = dir_.Join("deep/");
    // The file part "/keenstat.sqlite" has 16 characters, so the folder name is padded until the
    // path has 240, and adding the file part makes exactly 256. The length of the temporary
    // folder's own path thus does not matter as long as it starts below 240.
    while (path.size() < 256 - std::string("/keenstat.sqlite").size()) {
        path += "d";
    }
    path += "/keenstat.sqlite";
    ASSERT_EQ(path.size(), 256u);
    LogTap tap;
    EXPECT_EQ(make_sqlite_event_db(EventDbConf {path, {}}), nullptr);
    // The refusal must come before any folder is made, so not even the first missing parent may
    // exist.
    EXPECT_FALSE(IsDir(dir_.Join("deep")));
    EXPECT_TRUE(tap.Contains("Can't make the db:"));
    // One character less: the parents are made.
    const std::string shorter = dir_.Join("deep/x/keenstat.sqlite");
    EXPECT_NE(make_sqlite_event_db(EventDbConf {shorter, {}}), nullptr);
    EXPECT_TRUE(IsDir(dir_.Join("deep/x")));
}

TEST_F(EventDbFile, AnUnusablePathGivesNoStore)
{
    // A regular file stands where the parent folder would have to be, so neither the folder nor
    // the database below it can be created.
    ASSERT_TRUE(dodada_test::WriteFileText(dir_.Join("plain"), "not a folder"));
    LogTap tap;
    EXPECT_EQ(make_sqlite_event_db(EventDbConf {dir_.Join("plain/keenstat.sqlite"), {}}), nullptr);
    // Exactly one line: the failure is reported once. The text after the prefix, checked below, is
    // SQLite's own message for a file it cannot open.
    EXPECT_EQ(tap.Count("Can't make the db:"), 1u);
    EXPECT_TRUE(tap.Contains("Can't make the db:unable to open database file"));
}

TEST_F(EventDbFile, AKeyFailsTheFactoryWithoutEncryptionSupport)
{
    // The key is handed over as a function that produces it, so a configuration can hold a key
    // source that turns out to yield nothing, as the second half of the test does.
    keenstat::detail::DbKeySource key = [] { return keenstat::detail::SecureBytes {'k', 'e', 'y'}; };
    LogTap tap;
    EXPECT_EQ(make_sqlite_event_db(EventDbConf {path_, key}), nullptr);
    EXPECT_TRUE(tap.Contains("Can't make the db:"));
    // With a key given, the factory must fail rather than fall back to an unencrypted file; the
    // missing line shows that it did not get that far.
    EXPECT_FALSE(tap.Contains("using plaintext database."));
    // An empty key is no key.
    keenstat::detail::DbKeySource empty = [] { return keenstat::detail::SecureBytes {}; };
    EXPECT_NE(make_sqlite_event_db(EventDbConf {path_, empty}), nullptr);
}

}  // namespace
