// The framework logger: line format, rotation and the banner.
#include "analytics/framework/fw_logger.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "support/securec.h"

namespace framework {
namespace {

const char *LevelTag(int level)
{
    switch (level) {
        case LOG_ERR: return "Err";
        case LOG_WAR: return "War";
        case LOG_INF: return "Inf";
        case LOG_DBG: return "Dbg";
        default: return "";
    }
}

// Local wall-clock time "YYYY-MM-DD hh:mm:ss.mmm"; empty when the
// conversion fails.
std::string LocalTimeText()
{
    struct timeval tv {};
    (void)gettimeofday(&tv, nullptr);
    struct tm local {};
    time_t secs = tv.tv_sec;
    if (localtime_r(&secs, &local) == nullptr) {
        return {};
    }
    char buf[64] = {0};
    if (sprintf_s(buf, sizeof(buf), "%d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000)) < 0) {
        return {};
    }
    return buf;
}

std::string LinePrefix()
{
    const std::string now = LocalTimeText();
    char buf[128] = {0};
    if (sprintf_s(buf, sizeof(buf), "[%s][P:%llu/T:%llu]", now.c_str(),
                  static_cast<unsigned long long>(getpid()), static_cast<unsigned long long>(gettid())) < 0) {
        return {};
    }
    return buf;
}

}  // namespace

std::string FwBaseName(const char *path)
{
    const std::string p = path;
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

int FwMakeDirs(const std::string &path, size_t maxLen)
{
    if (path.size() > maxLen) {
        return -1;
    }
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\') {
            continue;
        }
        const std::string prefix = path.substr(0, i + 1);
        if (prefix == "./" || prefix == ".\\") {
            continue;
        }
        struct stat st {};
        if (stat(prefix.c_str(), &st) == 0) {
            continue;
        }
        // Owner-only: these folders hold the log and the event database.
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

LoggerImpl &LoggerImpl::GetInstance()
{
    static LoggerImpl instance;
    return instance;
}

LoggerImpl::~LoggerImpl()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_.is_open()) {
        file_.close();
    }
}

void LoggerImpl::SetLogPath(const std::string &dir)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dir_ = dir;
    if (!dir_.empty() && dir_.back() != '/' && dir_.back() != '\\') {
        if (dir_.find('/') != std::string::npos) {
            dir_ += '/';
        } else if (dir_.find('\\') != std::string::npos) {
            dir_ += '\\';
        }
    }
    struct stat st {};
    if (!dir_.empty() && stat(dir_.c_str(), &st) != 0) {
        (void)FwMakeDirs(dir_, 256);
    }
}

void LoggerImpl::SetLogName(const std::string &name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
    const size_t dot = name.rfind('.');
    backupName_ = dot == std::string::npos ? name + "_bak" : name.substr(0, dot) + "_bak" + name.substr(dot);
}

void LoggerImpl::SetLogSize(int kib)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sizeKib_ = kib;
}

void LoggerImpl::SetLogLevel(int level)
{
    std::lock_guard<std::mutex> lock(mutex_);
    maxLevel_ = level;
}

void LoggerImpl::Start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
}

void LoggerImpl::Stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = false;
    bannerPending_ = true;
    if (file_.is_open()) {
        file_.close();
    }
}

std::string LoggerImpl::LogPath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dir_;
}

std::string LoggerImpl::LogName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

std::string LoggerImpl::BackupName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return backupName_;
}

bool LoggerImpl::OpenForAppend()
{
    file_.clear();
    file_.open(dir_ + name_, std::ios::out | std::ios::app | std::ios::binary);
    if (!file_.is_open()) {
        return false;
    }
    // Appending opens at offset 0 until the first write; the rotation check
    // needs the real size.
    file_.seekp(0, std::ios::end);
    return true;
}

void LoggerImpl::Rotate()
{
    const std::string backup = dir_ + backupName_;
    {
        std::ofstream probe(backup, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!probe.is_open()) {
            return;
        }
    }
    if (std::remove(backup.c_str()) == 0) {
        (void)std::rename((dir_ + name_).c_str(), backup.c_str());
    }
}

void LoggerImpl::Write(int level, const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (level > maxLevel_ || !started_) {
        return;
    }
    if (!file_.is_open() && !OpenForAppend()) {
        return;
    }
    const std::streamoff pos = file_.tellp();
    if (pos >= static_cast<std::streamoff>(sizeKib_) * 1024) {
        file_.close();
        Rotate();
        if (!OpenForAppend()) {
            return;
        }
    }
    if (bannerPending_) {
        bannerPending_ = false;
        file_ << "Logger begin time:" << LocalTimeText() << " build data :" << __DATE__ << " " << __TIME__
              << " version:" << "__" << '\n';
    }
    file_ << LinePrefix() << LevelTag(level) << text << '\n';
    file_.flush();
}

LogStream::LogStream(int level, const char *module, const char *file, int line, const char *func) : level_(level)
{
    if (module == nullptr || file == nullptr || func == nullptr) {
        return;
    }
    if (module[0] != '\0') {
        stream_ << "[" << module << "]";
    }
    stream_ << "[" << FwBaseName(file) << ":" << line << " " << func << "]";
}

LogStream::~LogStream()
{
    LoggerImpl::GetInstance().Write(level_, stream_.str());
}

}  // namespace framework
