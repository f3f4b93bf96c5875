// The analytics event store: undelivered events in one SQLite table, read
// back per service tag and type, oldest first, and removed by id once a
// report of them succeeded. Every failure is caught inside the operation,
// logged and answered with database_error; nothing is thrown.
#ifndef DODADA_ANALYTICS_SDK_EVENT_DB_H
#define DODADA_ANALYTICS_SDK_EVENT_DB_H

#include <memory>
#include <string>
#include <system_error>

#include "analytics/sdk/event_record.h"
#include "analytics/sdk/ks_conf.h"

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
    // The count, but no more than limit: stops reading at the limit-th
    // event, so its cost does not grow with the rows stored. Below the
    // limit it equals count(); ec is set only on failure.
    virtual int64_t countUpTo(const std::string &serviceTag, int64_t type, int64_t limit, std::error_code &ec) = 0;
    // Deletes by id in steps of at most 500 ids; unknown ids are ignored.
    virtual std::error_code remove(const EventRecords &records) = 0;
};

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

    std::unique_ptr<SQLite::Database> db_;
};

// Opens (and on first use creates) the store; null when anything fails.
std::unique_ptr<EventDB> make_sqlite_event_db(const EventDbConf &conf);

}  // namespace keenstat::detail

#endif
