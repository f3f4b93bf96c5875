// The session and stream tables' reader-writer lock: writers shut readers
// out (also readers beyond the per-thread slots), readers do not shut each
// other out, a writer waits for the readers inside, and a thread that
// holds the read lock may take it again while a writer waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "media_layer/common/media_rw_lock.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 10s;

// Fails the whole program instead of hanging when a step that must end
// does not (a lock that deadlocks).
void MustFinish(std::future<void> &done, const char *what)
{
    if (done.wait_for(kDeadline) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish\n", what);
        std::abort();
    }
    done.get();
}

TEST(MediaRwLockTest, WritersShutOutReadersAlsoPastThePerThreadSlots)
{
    // More reading threads than slots, so some readers take the shared
    // counter's way in.
    constexpr int kReaders = MediaRwLock::kSlots + 6;
    constexpr int kWrites = 400;
    constexpr int kReads = 100;
    MediaRwLock lock;
    std::atomic<int> readersInside{0};
    std::atomic<bool> writerInside{false};
    std::atomic<int> readerSawWriter{0};
    std::atomic<int> writerSawReader{0};
    std::atomic<int> started{0};
    std::atomic<bool> writerDone{false};
    std::atomic<int> readsDone{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            // Every reader claims its way in (a slot, or the shared counter
            // once the slots are gone) before any starts, and stays alive
            // until all are done, so that the slots run out.
            lock.lock_shared();
            lock.unlock_shared();
            started.fetch_add(1);
            while (started.load() < kReaders) {
                std::this_thread::yield();
            }
            // Reading goes on while the writer writes, with pauses in
            // between that let it in.
            for (int i = 0; i < kReads || !writerDone.load(); ++i) {
                {
                    std::shared_lock<MediaRwLock> guard(lock);
                    readersInside.fetch_add(1);
                    if (writerInside.load()) {
                        readerSawWriter.fetch_add(1);
                    }
                    std::this_thread::yield();
                    readersInside.fetch_sub(1);
                }
                std::this_thread::yield();
            }
            readsDone.fetch_add(1);
            while (readsDone.load() < kReaders) {
                std::this_thread::yield();
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; i < kWrites; ++i) {
            {
                std::unique_lock<MediaRwLock> guard(lock);
                writerInside.store(true);
                for (int look = 0; look < 3; ++look) {
                    if (readersInside.load() != 0) {
                        writerSawReader.fetch_add(1);
                    }
                    std::this_thread::yield();
                }
                writerInside.store(false);
            }
            std::this_thread::yield();
        }
        writerDone.store(true);
    });
    writer.join();
    for (std::thread &reader : readers) {
        reader.join();
    }
    EXPECT_EQ(readerSawWriter.load(), 0);
    EXPECT_EQ(writerSawReader.load(), 0);
    EXPECT_EQ(readsDone.load(), kReaders);
}

TEST(MediaRwLockTest, ReadersShareAndAWriterWaitsForThemAll)
{
    MediaRwLock lock;
    lock.lock_shared();
    // A second reader gets in while the first is inside.
    std::promise<void> secondIn;
    std::promise<void> secondMayLeave;
    std::thread second([&] {
        lock.lock_shared();
        secondIn.set_value();
        secondMayLeave.get_future().wait();
        lock.unlock_shared();
    });
    std::future<void> in = secondIn.get_future();
    MustFinish(in, "a second reader");

    std::atomic<bool> writerIn{false};
    std::promise<void> writerDone;
    std::thread writer([&] {
        lock.lock();
        writerIn.store(true);
        lock.unlock();
        writerDone.set_value();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(writerIn.load()) << "the writer went in past two readers";
    lock.unlock_shared();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(writerIn.load()) << "the writer went in past the second reader";
    secondMayLeave.set_value();
    std::future<void> done = writerDone.get_future();
    MustFinish(done, "the writer after the readers left");
    EXPECT_TRUE(writerIn.load());
    second.join();
    writer.join();
}

TEST(MediaRwLockTest, AReaderTakesTheLockAgainWhileAWriterWaits)
{
    MediaRwLock lock;
    std::atomic<bool> writerIn{false};
    std::promise<void> readerDone;
    std::thread reader([&] {
        lock.lock_shared();
        std::thread writer([&] {
            lock.lock();
            writerIn.store(true);
            lock.unlock();
        });
        std::this_thread::sleep_for(30ms);
        lock.lock_shared();
        const bool inside = writerIn.load();
        lock.unlock_shared();
        lock.unlock_shared();
        writer.join();
        EXPECT_FALSE(inside);
        readerDone.set_value();
    });
    std::future<void> done = readerDone.get_future();
    MustFinish(done, "the reader taking the lock twice");
    reader.join();
    EXPECT_TRUE(writerIn.load());
}

TEST(MediaRwLockTest, SlotsOfEndedThreadsServeNewOnes)
{
    // Three times as many short-lived threads as slots, each a reader
    // while a writer goes on: ended threads give their slots back and a
    // writer still sees every reader.
    MediaRwLock lock;
    int value = 0;
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            {
                std::unique_lock<MediaRwLock> guard(lock);
                value = 1;
                std::this_thread::yield();
                value = 0;
            }
            std::this_thread::sleep_for(100us);
        }
    });
    for (int round = 0; round < 3 * MediaRwLock::kSlots; ++round) {
        std::thread reader([&] {
            for (int i = 0; i < 20; ++i) {
                std::shared_lock<MediaRwLock> guard(lock);
                if (value != 0) {
                    wrong.fetch_add(1);
                }
            }
        });
        reader.join();
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
