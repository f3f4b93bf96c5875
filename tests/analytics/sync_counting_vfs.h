// Test helper: a SQLite file system over the default one that counts how
// often the files it opens are synchronised to disk. Made the default while
// an object lives, so a connection opened meanwhile (by the code under
// test) goes through it.
#ifndef DODADA_TESTS_ANALYTICS_SYNC_COUNTING_VFS_H
#define DODADA_TESTS_ANALYTICS_SYNC_COUNTING_VFS_H

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace analytics_test {

class SyncCountingVfs {
public:
    SyncCountingVfs()
    {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "sync_counting";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        registered_ = sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
    }
    ~SyncCountingVfs()
    {
        if (registered_) {
            (void)sqlite3_vfs_unregister(&vfs_);
            (void)sqlite3_vfs_register(real_, 1);
        }
    }
    SyncCountingVfs(const SyncCountingVfs &) = delete;
    SyncCountingVfs &operator=(const SyncCountingVfs &) = delete;

    bool Registered() const { return registered_; }
    int Syncs() const { return syncs_.load(); }

private:
    // Our header, followed in the same block by the real file's state.
    struct File {
        sqlite3_file base;
        SyncCountingVfs *owner;
        sqlite3_file *Real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };

    static File *Of(sqlite3_file *f) { return reinterpret_cast<File *>(f); }

    static int Open(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *self = static_cast<SyncCountingVfs *>(vfs->pAppData);
        File *shim = Of(file);
        shim->owner = self;
        shim->base.pMethods = nullptr;
        const int rc = self->real_->xOpen(self->real_, name, shim->Real(), flags, outFlags);
        if (shim->Real()->pMethods != nullptr) {
            shim->base.pMethods = &kMethods;
        }
        return rc;
    }

    static int Close(sqlite3_file *f) { return Of(f)->Real()->pMethods->xClose(Of(f)->Real()); }
    static int Read(sqlite3_file *f, void *p, int n, sqlite3_int64 at)
    {
        return Of(f)->Real()->pMethods->xRead(Of(f)->Real(), p, n, at);
    }
    static int Write(sqlite3_file *f, const void *p, int n, sqlite3_int64 at)
    {
        return Of(f)->Real()->pMethods->xWrite(Of(f)->Real(), p, n, at);
    }
    static int Truncate(sqlite3_file *f, sqlite3_int64 size)
    {
        return Of(f)->Real()->pMethods->xTruncate(Of(f)->Real(), size);
    }
    static int Sync(sqlite3_file *f, int flags)
    {
        Of(f)->owner->syncs_.fetch_add(1);
        return Of(f)->Real()->pMethods->xSync(Of(f)->Real(), flags);
    }
    static int FileSize(sqlite3_file *f, sqlite3_int64 *size)
    {
        return Of(f)->Real()->pMethods->xFileSize(Of(f)->Real(), size);
    }
    static int Lock(sqlite3_file *f, int level) { return Of(f)->Real()->pMethods->xLock(Of(f)->Real(), level); }
    static int Unlock(sqlite3_file *f, int level) { return Of(f)->Real()->pMethods->xUnlock(Of(f)->Real(), level); }
    static int CheckReservedLock(sqlite3_file *f, int *out)
    {
        return Of(f)->Real()->pMethods->xCheckReservedLock(Of(f)->Real(), out);
    }
    static int FileControl(sqlite3_file *f, int op, void *arg)
    {
        return Of(f)->Real()->pMethods->xFileControl(Of(f)->Real(), op, arg);
    }
    static int SectorSize(sqlite3_file *f) { return Of(f)->Real()->pMethods->xSectorSize(Of(f)->Real()); }
    static int DeviceCharacteristics(sqlite3_file *f)
    {
        return Of(f)->Real()->pMethods->xDeviceCharacteristics(Of(f)->Real());
    }
    static int ShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
    {
        const sqlite3_io_methods *m = Of(f)->Real()->pMethods;
        return m->iVersion >= 2 && m->xShmMap != nullptr ? m->xShmMap(Of(f)->Real(), page, size, extend, out)
                                                         : SQLITE_IOERR;
    }
    static int ShmLock(sqlite3_file *f, int offset, int n, int flags)
    {
        const sqlite3_io_methods *m = Of(f)->Real()->pMethods;
        return m->iVersion >= 2 && m->xShmLock != nullptr ? m->xShmLock(Of(f)->Real(), offset, n, flags)
                                                          : SQLITE_IOERR;
    }
    static void ShmBarrier(sqlite3_file *f)
    {
        const sqlite3_io_methods *m = Of(f)->Real()->pMethods;
        if (m->iVersion >= 2 && m->xShmBarrier != nullptr) {
            m->xShmBarrier(Of(f)->Real());
        }
    }
    static int ShmUnmap(sqlite3_file *f, int deleteFlag)
    {
        const sqlite3_io_methods *m = Of(f)->Real()->pMethods;
        return m->iVersion >= 2 && m->xShmUnmap != nullptr ? m->xShmUnmap(Of(f)->Real(), deleteFlag) : SQLITE_OK;
    }

    // Version 2: the shared-memory calls a write-ahead log needs; no
    // memory-mapped reads (version 3), so every read goes through Read.
    static constexpr sqlite3_io_methods kMethods = {
        2,        &Close,      &Read,     &Write,      &Truncate,   &Sync,     &FileSize,
        &Lock,    &Unlock,     &CheckReservedLock,     &FileControl,          &SectorSize,
        &DeviceCharacteristics, &ShmMap,  &ShmLock,    &ShmBarrier, &ShmUnmap, nullptr, nullptr,
    };

    sqlite3_vfs *real_ = nullptr;
    sqlite3_vfs vfs_ {};
    bool registered_ = false;
    std::atomic<int> syncs_ {0};
};

}  // namespace analytics_test

#endif
