// The SQLite event store over SQLiteCpp. Every value from outside (tags,
// names, data, ids) reaches SQLite as a bound parameter, never as SQL text.
#include "analytics/sdk/event_db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <openssl/crypto.h>
#include <sqlite3.h>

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

// Parameters by position: tag, name, type, time, data.
const char kInsertSql[] =
    "insert into event (service_tag, event_name, event_type, event_time, event_data) "
    "values (?1, ?2, ?3, ?4, ?5);";
// Columns: id, tag, name, type, time, data; parameters: tag, type, limit.
const char kReadSql[] =
    "select id, service_tag as tag, event_name as name, event_type as type, event_time as time , "
    "event_data as data from event where tag = ?1 and type = ?2 order by id limit ?3;";
const char kCountSql[] = "select count(*) as count from event where service_tag = ?1 and event_type = ?2;";
// The same count over at most ?3 matching rows: SQLite stops the inner scan
// at the limit instead of visiting every stored event.
const char kCountUpToSql[] =
    "select count(*) as count from (select 1 from event where service_tag = ?1 and event_type = ?2 "
    "limit ?3);";
// Changes only when another connection committed a change to the file.
const char kDataVersionSql[] = "PRAGMA data_version;";

// One removal step: kRemoveStep id parameters; those a shorter step leaves
// unbound are null and match no row. Each removed row gives its tag and
// type, so the kept counts follow the removal exactly.
std::string RemoveSql()
{
    std::string sql = "delete from event where id in (?";
    for (size_t i = 1; i < kRemoveStep; ++i) {
        sql += ",?";
    }
    sql += ") returning service_tag, event_type;";
    return sql;
}

const std::string &RemoveStepSql()
{
    static const std::string sql = RemoveSql();
    return sql;
}

const char *WhatOf(const std::exception &e)
{
    return e.what() != nullptr ? e.what() : "nullptr";
}

// Throws SQLite's message for rc unless it is SQLITE_OK.
void Check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK) {
        throw SQLite::Exception(db, rc);
    }
}

void BindText(sqlite3 *db, sqlite3_stmt *stmt, int position, const std::string &text)
{
    Check(db, sqlite3_bind_text64(stmt, position, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

void BindInt(sqlite3 *db, sqlite3_stmt *stmt, int position, int64_t value)
{
    Check(db, sqlite3_bind_int64(stmt, position, value));
}

// One step: true for a row, false when done; throws on failure.
bool Step(sqlite3 *db, sqlite3_stmt *stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    throw SQLite::Exception(db, rc);
}

std::string TextColumn(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// Ends a use of a kept statement however the use ends.
class Use {
public:
    explicit Use(KeptStatement &kept) : kept_(kept), stmt_(kept.use()) {}
    ~Use() { kept_.done(); }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;
    sqlite3_stmt *operator*() const { return stmt_; }

private:
    KeptStatement &kept_;
    sqlite3_stmt *stmt_;
};

void BindRecord(sqlite3 *db, sqlite3_stmt *stmt, const EventRecord &record)
{
    BindText(db, stmt, 1, record.serviceTag);
    BindText(db, stmt, 2, record.eventName);
    BindInt(db, stmt, 3, static_cast<int64_t>(record.eventType));
    BindText(db, stmt, 4, record.eventTime);
    BindText(db, stmt, 5, record.eventData);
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

KeptStatement::~KeptStatement()
{
    finalize();
}

sqlite3_stmt *KeptStatement::use()
{
    if (stmt_ == nullptr) {
        sqlite3_stmt *stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql_, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw SQLite::Exception(db_, rc);
        }
        stmt_ = stmt;
    }
    return stmt_;
}

void KeptStatement::done()
{
    if (stmt_ != nullptr) {
        (void)sqlite3_reset(stmt_);
        (void)sqlite3_clear_bindings(stmt_);
    }
}

void KeptStatement::finalize()
{
    (void)sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

SQLiteEventDB::SQLiteEventDB(std::unique_ptr<SQLite::Database> db)
    : db_(std::move(db)),
      insert_(db_->getHandle(), kInsertSql),
      read_(db_->getHandle(), kReadSql),
      count_(db_->getHandle(), kCountSql),
      countUpTo_(db_->getHandle(), kCountUpToSql),
      remove_(db_->getHandle(), RemoveStepSql().c_str()),
      dataVersion_(db_->getHandle(), kDataVersionSql)
{
}

SQLiteEventDB::~SQLiteEventDB()
{
    // Every statement goes before the connection it was prepared on.
    for (KeptStatement *kept : {&insert_, &read_, &count_, &countUpTo_, &remove_, &dataVersion_}) {
        kept->finalize();
    }
    db_.reset();
}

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

void SQLiteEventDB::forget_counts()
{
    counts_.clear();
    countsVersion_ = -1;
}

SQLiteEventDB::KeptCount *SQLiteEventDB::kept_count(const CountKey &key)
{
    int64_t version = -1;
    {
        Use stmt(dataVersion_);
        if (!Step(db_->getHandle(), *stmt)) {
            forget_counts();
            return nullptr;
        }
        version = sqlite3_column_int64(*stmt, 0);
    }
    if (version != countsVersion_) {
        // Another connection wrote (or nothing is kept yet): what is kept
        // may be wrong. Forgotten before the table is read again, so a
        // write that comes between the two readings makes the next question
        // read once more instead of being missed.
        counts_.clear();
        countsVersion_ = version;
        return nullptr;
    }
    const auto found = counts_.find(key);
    return found != counts_.end() ? &found->second : nullptr;
}

// Reads the count of the key from the table, capped at limit (no cap when
// limit is negative), and keeps it.
int64_t SQLiteEventDB::read_count(const CountKey &key, int64_t limit)
{
    sqlite3 *const db = db_->getHandle();
    Use stmt(limit < 0 ? count_ : countUpTo_);
    BindText(db, *stmt, 1, key.first);
    BindInt(db, *stmt, 2, key.second);
    if (limit >= 0) {
        BindInt(db, *stmt, 3, limit);
    }
    const int64_t result = Step(db, *stmt) ? sqlite3_column_int64(*stmt, 0) : 0;
    const bool exact = limit < 0 || result < limit;
    counts_[key] = KeptCount {result, exact};
    // At the limit the store holds at least that many: said so in the log.
    KS_LOG(framework::LOG_INF) << "service_tag" << ":" << key.first << " " << "count" << ":" << (exact ? "" : ">=")
                               << result;
    return result;
}

void SQLiteEventDB::do_insert(const EventRecord &record)
{
    KS_LOG(framework::LOG_INF) << "record.eventName" << ":" << record.eventName;
    sqlite3 *const db = db_->getHandle();
    try {
        Use stmt(insert_);
        BindRecord(db, *stmt, record);
        (void)Step(db, *stmt);
    } catch (...) {
        forget_counts();
        throw;
    }
    const auto kept = counts_.find(CountKey {record.serviceTag, record.eventType});
    if (kept != counts_.end()) {
        ++kept->second.value;
    }
}

void SQLiteEventDB::do_insert(const EventRecords &records)
{
    KS_LOG(framework::LOG_INF) << "inserting:" << records.size();
    if (records.empty()) {
        return;
    }
    sqlite3 *const db = db_->getHandle();
    std::map<CountKey, int64_t> added;
    try {
        SQLite::Transaction transaction(*db_);
        {
            Use stmt(insert_);
            for (const EventRecord &record : records) {
                BindRecord(db, *stmt, record);
                (void)Step(db, *stmt);
                (void)sqlite3_reset(*stmt);
                ++added[CountKey {record.serviceTag, record.eventType}];
            }
        }
        transaction.commit();
    } catch (...) {
        forget_counts();
        throw;
    }
    // Only a committed batch counts.
    for (const auto &[key, n] : added) {
        const auto kept = counts_.find(key);
        if (kept != counts_.end()) {
            kept->second.value += n;
        }
    }
}

EventRecords SQLiteEventDB::do_read_all(const std::string &serviceTag, int64_t type, int64_t maxCount)
{
    if (maxCount < 0) {
        return {};
    }
    KS_LOG(framework::LOG_INF) << "service_tag" << ":" << serviceTag << " " << "static_cast<int64_t>(type)" << ":"
                               << type << " " << "maxCount" << ":" << maxCount;
    sqlite3 *const db = db_->getHandle();
    Use stmt(read_);
    BindText(db, *stmt, 1, serviceTag);
    BindInt(db, *stmt, 2, type);
    BindInt(db, *stmt, 3, maxCount);
    EventRecords out;
    while (Step(db, *stmt)) {
        EventRecord record;
        record.id = sqlite3_column_int64(*stmt, 0);
        record.serviceTag = TextColumn(*stmt, 1);
        record.eventName = TextColumn(*stmt, 2);
        record.eventType = sqlite3_column_int64(*stmt, 3);
        record.eventTime = TextColumn(*stmt, 4);
        record.eventData = TextColumn(*stmt, 5);
        out.push_back(std::move(record));
    }
    KS_LOG(framework::LOG_INF) << "out.size()" << ":" << out.size();
    return out;
}

int64_t SQLiteEventDB::do_count(const std::string &serviceTag, int64_t type)
{
    const CountKey key {serviceTag, type};
    const KeptCount *kept = kept_count(key);
    if (kept != nullptr && kept->exact) {
        return kept->value;
    }
    return read_count(key, -1);
}

int64_t SQLiteEventDB::do_count_up_to(const std::string &serviceTag, int64_t type, int64_t limit)
{
    if (limit <= 0) {
        return 0;
    }
    const CountKey key {serviceTag, type};
    const KeptCount *kept = kept_count(key);
    if (kept != nullptr && (kept->exact || kept->value >= limit)) {
        return std::min(kept->value, limit);
    }
    return read_count(key, limit);
}

void SQLiteEventDB::do_remove(const EventRecords &records)
{
    if (records.empty()) {
        return;
    }
    KS_LOG(framework::LOG_INF) << "removing, record:" << records.size();
    try {
        for (auto first = records.cbegin(); first != records.cend();) {
            const auto step = std::min<size_t>(kRemoveStep, static_cast<size_t>(records.cend() - first));
            const auto last = first + static_cast<std::ptrdiff_t>(step);
            remove_step(first, last);
            first = last;
        }
    } catch (...) {
        forget_counts();
        throw;
    }
}

void SQLiteEventDB::remove_step(EventRecords::const_iterator first, EventRecords::const_iterator last)
{
    const auto n = static_cast<size_t>(last - first);
    KS_LOG(framework::LOG_INF) << "remove_step: size =" << n;
    sqlite3 *const db = db_->getHandle();
    std::map<CountKey, int64_t> removed;
    int changed = 0;
    {
        Use stmt(remove_);
        int position = 1;
        for (auto it = first; it != last; ++it) {
            BindInt(db, *stmt, position++, static_cast<int64_t>(it->id));
        }
        while (Step(db, *stmt)) {
            ++removed[CountKey {TextColumn(*stmt, 0), sqlite3_column_int64(*stmt, 1)}];
            ++changed;
        }
    }
    for (const auto &[key, count] : removed) {
        const auto kept = counts_.find(key);
        if (kept == counts_.end()) {
            continue;
        }
        kept->second.value -= count;
        if (!kept->second.exact && kept->second.value <= 0) {
            // A lower bound of nothing says nothing.
            counts_.erase(kept);
        }
    }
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
