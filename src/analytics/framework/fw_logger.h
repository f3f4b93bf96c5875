// The engine framework's rotating file logger. A log statement builds a
// LogStream (level, module, source position); when the statement ends the
// stream hands its text to the one process-wide LoggerImpl, which filters by
// level, prefixes time, process and thread and appends the line (ended by a
// line feed) to its file, rotating to one backup file at the
// size limit. Nothing is written before Start.
#ifndef DODADA_ANALYTICS_FRAMEWORK_FW_LOGGER_H
#define DODADA_ANALYTICS_FRAMEWORK_FW_LOGGER_H

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace framework {

// Levels: 0 error, 1 warning, 2 information, 3 debug.
enum : int { LOG_ERR = 0, LOG_WAR = 1, LOG_INF = 2, LOG_DBG = 3 };

class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void SetLogPath(const std::string &dir) = 0;
    virtual void SetLogName(const std::string &name) = 0;
    virtual void SetLogSize(int kib) = 0;
    virtual void SetLogLevel(int level) = 0;
    virtual void Start() = 0;
    virtual void Write(int level, const std::string &text) = 0;
};

class LoggerImpl : public ILogger {
public:
    // The process-wide logger, made on first use.
    static LoggerImpl &GetInstance();

    // A separate logger (tests use their own instances).
    LoggerImpl() = default;
    ~LoggerImpl() override;
    LoggerImpl(const LoggerImpl &) = delete;
    LoggerImpl &operator=(const LoggerImpl &) = delete;

    void SetLogPath(const std::string &dir) override;
    void SetLogName(const std::string &name) override;
    void SetLogSize(int kib) override;
    void SetLogLevel(int level) override;
    void Start() override;
    // Closes the file and writes nothing more until the next Start (which
    // opens the file again with its next line, a banner first).
    void Stop();
    void Write(int level, const std::string &text) override;

    // The stored settings (for checks).
    std::string LogPath() const;
    std::string LogName() const;
    std::string BackupName() const;

private:
    bool OpenForAppend();
    void Rotate();

    std::string name_ = "Oravex.log";
    std::string backupName_ = "Oravex_bak.log";
    std::string dir_ = ".\\";
    int sizeKib_ = 1024;
    int maxLevel_ = LOG_INF;
    bool bannerPending_ = true;
    std::ofstream file_;
    mutable std::mutex mutex_;
    bool started_ = false;
};

// One log statement: text streamed into it goes to the process-wide logger
// as one line when the statement ends.
class LogStream {
public:
    LogStream(int level, const char *module, const char *file, int line, const char *func);
    ~LogStream();
    LogStream(const LogStream &) = delete;
    LogStream &operator=(const LogStream &) = delete;

    template <typename T>
    LogStream &operator<<(const T &value)
    {
        stream_ << value;
        return *this;
    }

private:
    std::ostringstream stream_;
    int level_;
};

// The base name of a source path: the text after its last '/' or '\'.
std::string FwBaseName(const char *path);

// Creates the missing directories along a path, each with mode 0700. Only
// prefixes that end in '/' or '\' are made (so the last component of a
// file path is not), "./" and ".\" are skipped. A path longer than maxLen
// characters creates nothing and gives -1; a failed mkdir stops the walk and
// gives its errno.
int FwMakeDirs(const std::string &path, size_t maxLen);

}  // namespace framework

// Framework messages carry the module "FW".
#define FW_LOG(level) ::framework::LogStream((level), "FW", __FILE__, __LINE__, __func__)

#endif
