// The analytics event store: undelivered events in one SQLite table, read
// back per service tag and type, oldest first, and removed by id once a
// report of them succeeded. Every failure is caught inside the operation,
// logged and answered with database_error; nothing is thrown.
#ifndef DODADA_ANALYTICS_SDK_EVENT_DB_H
#define DODADA_ANALYTICS_SDK_EVENT_DB_H

#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "analytics/sdk/event_record.h"
#include "analytics/sdk/ks_conf.h"

struct sqlite3;
struct sqlite3_stmt;

namespace SQLite {
class Database;
}

namespace keenstat::detail {

// The exact schema text executed once on a database without the table.
extern const char kEventSchema[];

struct EventDbConf {
    std::string path;  // empty: a private temporary database
    DbKeySource key_source;
};

EventDbConf make_event_db_conf(const KsConf &conf);

class EventDB {
public:
    virtual ~EventDB() = default;
    virtual std::error_code insert(const EventRecord &record) = 0;
    // All or none of the batch.
    virtual std::error_code insert(const EventRecords &records) = 0;
    // Oldest first, at most maxCount; a negative maxCount gives nothing
    // without a query. ec is set only on failure.
    virtual EventRecords readAll(const std::string &serviceTag, int64_t type, int64_t maxCount,
                                 std::error_code &ec) = 0;
    virtual int64_t count(const std::string &serviceTag, int64_t type, std::error_code &ec) = 0;
    // The count, but no more than limit. Below the limit it equals count();
    // ec is set only on failure. A reading of the table stops at the
    // limit-th event, so its cost does not grow with the rows stored.
    virtual int64_t countUpTo(const std::string &serviceTag, int64_t type, int64_t limit, std::error_code &ec) = 0;
    // Deletes by id in steps of at most 500 ids; unknown ids are ignored.
    virtual std::error_code remove(const EventRecords &records) = 0;
};

// A statement of one connection, prepared on first use and kept until the
// connection closes (SQLite re-prepares it by itself when another connection
// changes the schema). Each use leaves it reset with its bindings cleared.
class KeptStatement {
public:
    KeptStatement(sqlite3 *db, const char *sql) : db_(db), sql_(sql) {}
    ~KeptStatement();
    KeptStatement(const KeptStatement &) = delete;
    KeptStatement &operator=(const KeptStatement &) = delete;

    // Prepared (throws SQLite::Exception when it cannot be); the use ends
    // with done().
    sqlite3_stmt *use();
    void done();
    void finalize();

private:
    sqlite3 *db_;
    const char *sql_;
    sqlite3_stmt *stmt_ = nullptr;
};

// The store keeps the number of stored events per service tag and type
// instead of counting rows after every insert. Each kept number is exact, or
// a lower bound where a reading stopped at its limit; it follows this
// connection's inserts and removals, and everything kept is dropped when
// another connection changed the file (PRAGMA data_version) or a write of
// this connection failed, so the next question reads the table again.
class SQLiteEventDB : public EventDB {
public:
    explicit SQLiteEventDB(std::unique_ptr<SQLite::Database> db);
    ~SQLiteEventDB() override;

    std::error_code insert(const EventRecord &record) override;
    std::error_code insert(const EventRecords &records) override;
    EventRecords readAll(const std::string &serviceTag, int64_t type, int64_t maxCount,
                         std::error_code &ec) override;
    int64_t count(const std::string &serviceTag, int64_t type, std::error_code &ec) override;
    int64_t countUpTo(const std::string &serviceTag, int64_t type, int64_t limit, std::error_code &ec) override;
    std::error_code remove(const EventRecords &records) override;

private:
    void do_insert(const EventRecord &record);
    void do_insert(const EventRecords &records);
    EventRecords do_read_all(const std::string &serviceTag, int64_t type, int64_t maxCount);
    int64_t do_count(const std::string &serviceTag, int64_t type);
    int64_t do_count_up_to(const std::string &serviceTag, int64_t type, int64_t limit);
    void do_remove(const EventRecords &records);
    void remove_step(EventRecords::const_iterator first, EventRecords::const_iterator last);

    struct KeptCount {
        int64_t value = 0;
        bool exact = false;  // false: at least value
    };
    using CountKey = std::pair<std::string, int64_t>;
    // The kept number of the key, checked against other connections' changes
    // first; null when none is kept.
    KeptCount *kept_count(const CountKey &key);
    int64_t read_count(const CountKey &key, int64_t limit);
    void forget_counts();

    std::unique_ptr<SQLite::Database> db_;
    // After db_: finalized before the connection closes.
    KeptStatement insert_;
    KeptStatement read_;
    KeptStatement count_;
    KeptStatement countUpTo_;
    KeptStatement remove_;
    KeptStatement dataVersion_;
    std::map<CountKey, KeptCount> counts_;
    int64_t countsVersion_ = -1;
};

// Opens (and on first use creates) the store; null when anything fails.
std::unique_ptr<EventDB> make_sqlite_event_db(const EventDbConf &conf);

}  // namespace keenstat::detail

#endif
