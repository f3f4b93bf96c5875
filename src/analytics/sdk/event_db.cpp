// The SQLite event store over SQLiteCpp. Every value from outside (tags,
// names, data, ids) reaches SQLite as a bound parameter, never as SQL text.
#include "analytics/sdk/event_db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <exception>
#include <string>

#include "analytics/framework/fw_logger.h"
#include "analytics/sdk/ks_log.h"

namespace keenstat::detail {
namespace {

constexpr size_t kRemoveStep = 500;
// How long a statement waits for another connection (another instance on
// the same file, or another process reading it) to release its lock before
// it fails with "database is locked". Without it a removal after a
// confirmed report fails at once whenever a reader holds the file, and the
// delivered events stay to be sent again.
constexpr int kBusyTimeoutMs = 5000;
// Paths of this many characters or more create no directories.
constexpr size_t kMaxDirPath = 255;

const char kInsertSql[] =
    "insert into event (service_tag, event_name, event_type, event_time, event_data) "
    "values (:tag, :name, :type, :time, :data);";
const char kReadSql[] =
    "select id, service_tag as tag, event_name as name, event_type as type, event_time as time , "
    "event_data as data from event where tag = :tag and type = :type order by id limit :limit;";
const char kCountSql[] =
    "select count(*) as count from event where service_tag = :tag and event_type = :type;";
// The same count over at most :limit matching rows: SQLite stops the inner
// scan at the limit instead of visiting every stored event.
const char kCountUpToSql[] =
    "select count(*) as count from (select 1 from event where service_tag = :tag and event_type = :type "
    "limit :limit);";

const char *WhatOf(const std::exception &e)
{
    return e.what() != nullptr ? e.what() : "nullptr";
}

void BindRecord(SQLite::Statement &stmt, const EventRecord &record)
{
    stmt.bind(":tag", record.serviceTag);
    stmt.bind(":name", record.eventName);
    stmt.bind(":type", static_cast<int64_t>(record.eventType));
    stmt.bind(":time", record.eventTime);
    stmt.bind(":data", record.eventData);
}

std::error_code DatabaseError()
{
    return make_error_code(KsErrc::database_error);
}

// Runs body; whatever it throws is logged as "<what>:<reason>" (or
// "<what>: unknown <unknownWord>") and reported as the database error.
template <typename Body>
std::error_code Guarded(const char *what, const char *unknownWord, Body &&body)
{
    try {
        body();
        return {};
    } catch (const std::exception &e) {
        KS_LOG(framework::LOG_ERR) << what << ":" << WhatOf(e);
    } catch (...) {
        KS_LOG(framework::LOG_ERR) << what << ": unknown " << unknownWord;
    }
    return DatabaseError();
}

// The store is written on the statistics thread, one autocommit insert per
// record. With the default rollback journal each insert waits for the disk
// twice (journal, then database); on a busy disk that is tens of
// milliseconds to seconds per record, and a burst of records (those of a
// leave) keeps the thread behind long enough for the shutdown to drop what
// its queue still holds. A write-ahead log with normal synchronisation
// commits without waiting for the disk: a committed record survives the
// process ending at any point and is read by any later connection; the disk
// is synchronised when the log is copied into the database. Where the log
// cannot be used (a store in memory, a file system without shared memory)
// the store keeps SQLite's default journal.
void UseWriteAheadLog(SQLite::Database &db)
{
    try {
        const std::string mode = db.execAndGet("PRAGMA journal_mode=WAL;").getString();
        if (mode == "wal") {
            (void)db.exec("PRAGMA synchronous=NORMAL;");
        }
        KS_LOG(framework::LOG_INF) << "journal mode:" << mode;
    } catch (const std::exception &e) {
        KS_LOG(framework::LOG_ERR) << "journal mode unchanged:" << WhatOf(e);
    }
}

}  // namespace

const char kEventSchema[] =
    "create table event(id integer not null constraint event_pk primary key autoincrement,"
    "service_tag text not null,event_name text not null,event_type integer not null,"
    "event_time timestamp not null,event_data text not null);"
    "create unique index event_id_uindex on event (id);";

EventDbConf make_event_db_conf(const KsConf &conf)
{
    return EventDbConf {conf.db_path, conf.db_key_source};
}

SQLiteEventDB::SQLiteEventDB(std::unique_ptr<SQLite::Database> db) : db_(std::move(db)) {}

SQLiteEventDB::~SQLiteEventDB() = default;

std::error_code SQLiteEventDB::insert(const EventRecord &record)
{
    return Guarded("can't insert records", "error", [&]() { do_insert(record); });
}

std::error_code SQLiteEventDB::insert(const EventRecords &records)
{
    return Guarded("can't insert records", "error", [&]() { do_insert(records); });
}

EventRecords SQLiteEventDB::readAll(const std::string &serviceTag, int64_t type, int64_t maxCount,
                                    std::error_code &ec)
{
    EventRecords records;
    const std::error_code error =
        Guarded("can't read records", "error", [&]() { records = do_read_all(serviceTag, type, maxCount); });
    if (error) {
        ec = error;
        return {};
    }
    return records;
}

int64_t SQLiteEventDB::count(const std::string &serviceTag, int64_t type, std::error_code &ec)
{
    int64_t counted = 0;
    const std::error_code error =
        Guarded("can't count records", "error", [&]() { counted = do_count(serviceTag, type); });
    if (error) {
        ec = error;
        return 0;
    }
    return counted;
}

int64_t SQLiteEventDB::countUpTo(const std::string &serviceTag, int64_t type, int64_t limit, std::error_code &ec)
{
    int64_t counted = 0;
    const std::error_code error =
        Guarded("can't count records", "error", [&]() { counted = do_count_up_to(serviceTag, type, limit); });
    if (error) {
        ec = error;
        return 0;
    }
    return counted;
}

std::error_code SQLiteEventDB::remove(const EventRecords &records)
{
    return Guarded("can't remove records", "exception", [&]() { do_remove(records); });
}

void SQLiteEventDB::do_insert(const EventRecord &record)
{
    KS_LOG(framework::LOG_INF) << "record.eventName" << ":" << record.eventName;
    SQLite::Statement stmt(*db_, kInsertSql);
    BindRecord(stmt, record);
    stmt.exec();
}

void SQLiteEventDB::do_insert(const EventRecords &records)
{
    KS_LOG(framework::LOG_INF) << "inserting:" << records.size();
    if (records.empty()) {
        return;
    }
    SQLite::Transaction transaction(*db_);
    SQLite::Statement stmt(*db_, kInsertSql);
    for (const EventRecord &record : records) {
        BindRecord(stmt, record);
        stmt.exec();
        stmt.reset();
    }
    transaction.commit();
}

EventRecords SQLiteEventDB::do_read_all(const std::string &serviceTag, int64_t type, int64_t maxCount)
{
    if (maxCount < 0) {
        return {};
    }
    KS_LOG(framework::LOG_INF) << "service_tag" << ":" << serviceTag << " " << "static_cast<int64_t>(type)" << ":"
                               << type << " " << "maxCount" << ":" << maxCount;
    SQLite::Statement stmt(*db_, kReadSql);
    stmt.bind(":tag", serviceTag);
    stmt.bind(":type", type);
    stmt.bind(":limit", maxCount);
    EventRecords out;
    while (stmt.executeStep()) {
        EventRecord record;
        record.id = stmt.getColumn("id").getInt64();
        record.serviceTag = stmt.getColumn("tag").getString();
        record.eventName = stmt.getColumn("name").getString();
        record.eventType = stmt.getColumn("type").getInt64();
        record.eventTime = stmt.getColumn("time").getString();
        record.eventData = stmt.getColumn("data").getString();
        out.push_back(std::move(record));
    }
    KS_LOG(framework::LOG_INF) << "out.size()" << ":" << out.size();
    return out;
}

int64_t SQLiteEventDB::do_count(const std::string &serviceTag, int64_t type)
{
    SQLite::Statement stmt(*db_, kCountSql);
    stmt.bind(":tag", serviceTag);
    stmt.bind(":type", type);
    (void)stmt.executeStep();
    const int64_t result = stmt.getColumn("count").getInt64();
    KS_LOG(framework::LOG_INF) << "service_tag" << ":" << serviceTag << " " << "count" << ":" << result;
    return result;
}

int64_t SQLiteEventDB::do_count_up_to(const std::string &serviceTag, int64_t type, int64_t limit)
{
    if (limit <= 0) {
        return 0;
    }
    SQLite::Statement stmt(*db_, kCountUpToSql);
    stmt.bind(":tag", serviceTag);
    stmt.bind(":type", type);
    stmt.bind(":limit", limit);
    (void)stmt.executeStep();
    const int64_t result = stmt.getColumn("count").getInt64();
    // At the limit the store holds at least that many: said so in the log.
    KS_LOG(framework::LOG_INF) << "service_tag" << ":" << serviceTag << " " << "count" << ":"
                               << (result >= limit ? ">=" : "") << result;
    return result;
}

void SQLiteEventDB::do_remove(const EventRecords &records)
{
    if (records.empty()) {
        return;
    }
    KS_LOG(framework::LOG_INF) << "removing, record:" << records.size();
    for (auto first = records.cbegin(); first != records.cend();) {
        const auto step = std::min<size_t>(kRemoveStep, static_cast<size_t>(records.cend() - first));
        const auto last = first + static_cast<std::ptrdiff_t>(step);
        remove_step(first, last);
        first = last;
    }
}

void SQLiteEventDB::remove_step(EventRecords::const_iterator first, EventRecords::const_iterator last)
{
    const auto n = static_cast<size_t>(last - first);
    KS_LOG(framework::LOG_INF) << "remove_step: size =" << n;
    std::string sql = "delete from event where id in (?";
    for (size_t i = 1; i < n; ++i) {
        sql += ",?";
    }
    sql += ");";
    SQLite::Statement stmt(*db_, sql);
    int position = 1;
    for (auto it = first; it != last; ++it) {
        stmt.bind(position++, static_cast<int64_t>(it->id));
    }
    const int changed = stmt.exec();
    KS_LOG(framework::LOG_INF) << "remove_step:" << changed << "row(s) removed.";
}

std::unique_ptr<EventDB> make_sqlite_event_db(const EventDbConf &conf)
{
    KS_LOG(framework::LOG_INF) << "conf.path = " << conf.path;
    if (conf.path.empty()) {
        KS_LOG(framework::LOG_ERR) << "using in-memory database.";
    }
    if (!conf.key_source) {
        KS_LOG(framework::LOG_ERR) << "using plaintext database.";
    }
    try {
        if (!conf.path.empty()) {
            (void)framework::FwMakeDirs(conf.path, kMaxDirPath);
        }
        auto db = std::make_unique<SQLite::Database>(conf.path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                     kBusyTimeoutMs);
        if (conf.key_source) {
            const SecureBytes key = conf.key_source();
            std::string copy(key.begin(), key.end());
            try {
                db->key(copy);
            } catch (...) {
                OPENSSL_cleanse(copy.data(), copy.size());
                throw;
            }
            OPENSSL_cleanse(copy.data(), copy.size());
        }
        UseWriteAheadLog(*db);
        if (!db->tableExists("event")) {
            const int changes = db->exec(kEventSchema);
            KS_LOG(framework::LOG_INF) << "create_tables:" << changes << "changes";
        }
        return std::make_unique<SQLiteEventDB>(std::move(db));
    } catch (const std::exception &e) {
        KS_LOG(framework::LOG_ERR) << "Can't make the db:" << WhatOf(e);
    } catch (...) {
        KS_LOG(framework::LOG_ERR) << "Can't make the db: unknown exception";
    }
    return nullptr;
}

}  // namespace keenstat::detail
