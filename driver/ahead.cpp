// ahead.cpp - the threads that pack later sources ahead of their turn, and the hand-over
// of their streams at each source's turn.
//
// A thread ahead never writes to a source and touches nothing of the program-wide state of
// the toolbox, the run-time services or the binding, none of which is safe on a second
// thread: it reaches the host through the toolbox's thread-safe host routines only, and
// reads the scramble key, which is fixed before it starts. Its failures are never shown:
// a source whose work fails is compressed at its turn as it would be without any thread.
//
// At a source's turn the scramble pass digests each run of blocks as it writes it back,
// and that digest is compared with the thread's (four independent lanes, each a bijection
// of every word it takes, so a change confined to one word of a lane always shows): the
// source is not read a second time for it. A change that another writer makes after the
// pass is the restore pass's to find, as it is when the encoder reads the source. Only
// when the digests agree is the spool printed to channel 2, through the binding's own
// write path, so that the channel sees the bytes the encoder would have shown it.
//
// A full disk at any write of the program's thread first drops all work done ahead, which
// may hold the space that write needs, and stops the threads for the rest of the run; the
// write is then tried again. A spool being printed at that moment goes too, and the
// encoder makes the rest of its stream at the turn.
#include "driver/ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "driver/file_list.h"
#include "driver/scramble.h"
#include "driver/tolva.h"
#include "implode/implode.h"
#include "toolbox/toolbox.h"

namespace driver {

namespace {

// ============================================================================================
// Sizes
// ============================================================================================

constexpr size_t kPieceSize = 32768;       // a read of a source or of a spool
constexpr int16_t kStreamPiece = 2048;     // what the encoder hands its write callback
constexpr int kMostWorkers = 8;            // a work area and two pieces each: RSS stays under 8 MB
constexpr int kReservedDescriptors = 64;   // the program's own thread's files
constexpr int kDescriptorsPerWorker = 10;  // a source, a spool, and eight finished spools in the window
constexpr size_t kWindowPerWorker = 8;     // sources offered ahead per thread
// Finished streams held at once: beyond this the threads wait for the turns to take some.
constexpr int64_t kMostSpooled = int64_t{128} << 20;
// A larger source is compressed at its turn: its spool would hold that much of the disk.
constexpr int64_t kMostAheadSize = int64_t{64} << 20;
// A smaller source is compressed at its turn too: its spool and its copy would cost
// the program's own thread more than compressing it there.
constexpr int64_t kLeastAheadSize = int64_t{16} << 10;
constexpr int kNoFile = -1;
// The work area as aligned_alloc takes it: a size that is a multiple of the alignment.
constexpr size_t kWorkAreaAlign = std::max<size_t>(implode::kWorkAreaAlignment, alignof(std::max_align_t));
constexpr size_t kWorkAreaBytes = (implode::kWorkAreaSize + kWorkAreaAlign - 1) / kWorkAreaAlign * kWorkAreaAlign;

// Runs `work` on the program's own thread with no new handler, so that memory it cannot
// get is a failure of the work done ahead, which is never reported, and not the run-time
// error that the handler makes of it: false when it failed so.
template <typename Work>
bool Quietly(Work work) {
    const std::new_handler previous = std::set_new_handler(nullptr);
    bool done = true;
    try {
        work();
    } catch (...) {
        done = false;
    }
    std::set_new_handler(previous);
    return done;
}

// ============================================================================================
// The digest of the scrambled bytes
// ============================================================================================

// Four independent lanes over the bytes in file order: word j of the file (8 bytes from
// offset 8j) goes to lane j mod 4, so that the digest does not depend on how the bytes
// were cut into pieces, and each step is a bijection of the lane for the word it takes, so
// that a change confined to one word of a lane always shows. The last bytes, short of a
// group of four words, are compared as they are.
struct Digest {
    uint64_t lanes[4] = {0x243F6A8885A308D3u, 0x13198A2E03707344u, 0xA4093822299F31D0u, 0x082EFA98EC4E6C89u};
    int64_t taken = 0;   // bytes taken so far
    char tail[32] = {};  // bytes taken since the last whole group of four words
    size_t tailLength = 0;
    bool operator==(const Digest& other) const {
        return std::memcmp(lanes, other.lanes, sizeof lanes) == 0 && taken == other.taken &&
               tailLength == other.tailLength && std::memcmp(tail, other.tail, tailLength) == 0;
    }
};

constexpr uint64_t kWordFactor = 0x9E3779B97F4A7C15u;  // odd: the products are a bijection
constexpr uint64_t kLaneFactor = 0xC2B2AE3D27D4EB4Fu;  // odd
constexpr size_t kGroup = 32;                          // one word for each lane

uint64_t Rotate(uint64_t value, int by) { return (value << by) | (value >> (64 - by)); }

uint64_t WordAt(const char* bytes) {
    uint64_t value = 0;
    std::memcpy(&value, bytes, 8);
    return value;
}

void AddWord(uint64_t& lane, uint64_t value) { lane = Rotate(lane ^ (value * kWordFactor), 31) * kLaneFactor; }

void AddGroup(Digest& digest, const char* bytes) {
    AddWord(digest.lanes[0], WordAt(bytes));
    AddWord(digest.lanes[1], WordAt(bytes + 8));
    AddWord(digest.lanes[2], WordAt(bytes + 16));
    AddWord(digest.lanes[3], WordAt(bytes + 24));
}

// Takes the next `count` bytes of the file. The bytes of an unfinished group wait in the
// tail, which the comparison of two digests of the same length takes as it stands.
void AddBytes(Digest& digest, const char* bytes, size_t count) {
    digest.taken += static_cast<int64_t>(count);
    if (digest.tailLength > 0) {
        const size_t part = std::min(count, kGroup - digest.tailLength);
        std::memcpy(digest.tail + digest.tailLength, bytes, part);
        digest.tailLength += part;
        bytes += part;
        count -= part;
        if (digest.tailLength < kGroup) return;
        AddGroup(digest, digest.tail);
        digest.tailLength = 0;
    }
    for (; count >= kGroup; bytes += kGroup, count -= kGroup) AddGroup(digest, bytes);
    std::memcpy(digest.tail, bytes, count);
    digest.tailLength = count;
}

// ============================================================================================
// The work
// ============================================================================================

enum class JobState {
    NotOffered,  // beyond the window, or its host path not looked up yet
    Waiting,     // offered to the threads
    Running,     // a thread is making its stream
    Done,        // its stream is in the spool
    Dropped,     // nothing to hand over
};

struct Job {
    JobState state = JobState::NotOffered;
    bool listed = false;       // a name-list entry that is not blank
    runtime::Text source;      // the source name as the step uses it
    std::string hostPath;      // where a thread reads it
    int spool = kNoFile;       // the stream, once Done
    int64_t streamLength = 0;  // its bytes
    int64_t size = -1;         // the source's length as the thread read it
    int32_t blockLength = 0;   // the scramble pass's block length for that size
    Digest digest;             // of the scrambled bytes the stream was made from
};

struct Pool {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Job> jobs;  // by name-list index; never resized once the threads run
    size_t turn = 0;        // the index whose step runs or is next
    size_t offered = 1;     // jobs below this index have been offered (or dropped)
    size_t settled = 1;     // jobs below this index hold no spool
    int64_t spooled = 0;    // the bytes of the finished streams held
    size_t window = 0;      // how far beyond the turn jobs are offered
    bool stopping = false;
    std::atomic<bool> stop{false};  // read by the threads between pieces
    std::vector<std::thread> threads;
};

// Made once and never destroyed, so that a run that ends while threads work leaves them
// nothing that goes away under them.
Pool* gPool = nullptr;
bool gStarted = false;

// What StartAhead was given, kept until a source shows that work ahead pays: the threads
// start at the first source of kLeastAheadSize bytes or more, while it is compressed, so
// that a folder of small files never starts one.
struct Pending {
    const std::vector<runtime::Text>* names = nullptr;
    runtime::Text prefix;
    int workers = 0;
    bool wanted = false;  // a source worth packing ahead has been met
    size_t turn = 0;      // the turn the run is at
};
Pending gPending;

// What one thread holds while it makes one stream.
struct Maker {
    uint8_t* workArea = nullptr;
    char* piece = nullptr;   // the source's current piece, scrambled
    char* output = nullptr;  // stream bytes not yet in the spool
    Job* job = nullptr;
    int source = kNoFile;
    int64_t offset = 0;  // of the current piece in the source
    size_t pieceLength = 0;
    size_t pieceUsed = 0;
    size_t outputUsed = 0;
    bool failed = false;
};

thread_local Maker* tMaker = nullptr;

// Reads, scrambles and digests the next piece of the source; false at its end or on failure.
bool NextPiece(Maker& maker) {
    maker.offset += static_cast<int64_t>(maker.pieceLength);
    maker.pieceLength = 0;
    maker.pieceUsed = 0;
    const int64_t left = maker.job->size - maker.offset;
    if (left <= 0) return false;
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, kPieceSize));
    size_t got = 0;
    while (got < want) {
        const long read =
            toolbox::AheadReadAt(maker.source, maker.piece + got, want - got, maker.offset + static_cast<int64_t>(got));
        if (read <= 0) {  // a failure, or a source cut short since it was measured
            maker.failed = true;
            return false;
        }
        got += static_cast<size_t>(read);
    }
    ScrambleAt(maker.piece, want, maker.offset, maker.job->blockLength, gScrambleKey);
    AddBytes(maker.job->digest, maker.piece, want);
    maker.pieceLength = want;
    maker.pieceUsed = 0;
    return true;
}

int16_t ReadAhead(uint8_t* buffer, int16_t& count) {
    Maker& maker = *tMaker;
    if (maker.failed) return 0;
    if (gPool->stop.load(std::memory_order_relaxed)) {
        maker.failed = true;
        return 0;
    }
    if (maker.pieceUsed == maker.pieceLength && !NextPiece(maker)) return 0;
    const size_t give =
        std::min<size_t>(static_cast<size_t>(std::max<int16_t>(count, 0)), maker.pieceLength - maker.pieceUsed);
    std::memcpy(buffer, maker.piece + maker.pieceUsed, give);
    maker.pieceUsed += give;
    return static_cast<int16_t>(give);
}

bool FlushOutput(Maker& maker) {
    if (maker.outputUsed == 0) return true;
    if (!toolbox::AheadWriteAt(maker.job->spool, maker.output, maker.outputUsed, maker.job->streamLength)) return false;
    maker.job->streamLength += static_cast<int64_t>(maker.outputUsed);
    maker.outputUsed = 0;
    return true;
}

void WriteAhead(uint8_t* buffer, int16_t& count) {
    Maker& maker = *tMaker;
    if (maker.failed || count <= 0) return;
    const auto bytes = static_cast<size_t>(count);
    if (maker.outputUsed + bytes > kPieceSize && !FlushOutput(maker)) {
        maker.failed = true;
        return;
    }
    std::memcpy(maker.output + maker.outputUsed, buffer, bytes);
    maker.outputUsed += bytes;
}

// Makes the job's stream and digest; false, with the spool closed, when anything failed.
bool MakeStream(Maker& maker, Job& job) {
    maker.job = &job;
    maker.source = kNoFile;
    maker.offset = 0;
    maker.pieceLength = 0;
    maker.pieceUsed = 0;
    maker.outputUsed = 0;
    maker.failed = false;
    job.digest = Digest{};
    job.streamLength = 0;
    maker.source = toolbox::AheadOpen(job.hostPath);
    if (maker.source == kNoFile) return false;
    job.size = toolbox::AheadLength(maker.source);
    const auto keyLength = static_cast<int32_t>(gScrambleKey.size());
    bool made = false;
    if (job.size >= kLeastAheadSize && job.size <= kMostAheadSize && keyLength > 0) {
        job.blockLength = BlockLength(job.size, keyLength);
        job.spool = toolbox::AheadSpool();
        if (job.spool != kNoFile) {
            // Every call starts from a zeroed work area, as the encoder requires.
            std::memset(maker.workArea, 0, implode::kWorkAreaSize);
            const implode::ImplodeResult result = implode::ImplodeStream(
                ReadAhead, WriteAhead, maker.workArea, implode::kBinaryLiterals, implode::kPackDictionarySize);
            made = result == implode::ImplodeResult::Complete && !maker.failed && FlushOutput(maker) &&
                   maker.offset + static_cast<int64_t>(maker.pieceUsed) == job.size;
        }
    }
    toolbox::AheadClose(maker.source);
    maker.source = kNoFile;
    if (!made) {
        toolbox::AheadClose(job.spool);
        job.spool = kNoFile;
    }
    return made;
}

// The first job beyond the turn that waits for a thread, or the end of the list.
size_t WaitingJob(const Pool& pool) {
    if (pool.spooled >= kMostSpooled) return pool.jobs.size();
    for (size_t index = pool.turn + 1; index < pool.offered; ++index) {
        if (pool.jobs[index].state == JobState::Waiting) return index;
    }
    return pool.jobs.size();
}

void Work(Pool& pool) {
    // The C library's allocator, never operator new: the program's new handler makes a
    // failure a run-time error, which belongs to the program's own thread.
    Maker maker;
    maker.workArea = static_cast<uint8_t*>(std::aligned_alloc(kWorkAreaAlign, kWorkAreaBytes));
    maker.piece = static_cast<char*>(std::malloc(kPieceSize));
    maker.output = static_cast<char*>(std::malloc(kPieceSize));
    if (maker.workArea == nullptr || maker.piece == nullptr || maker.output == nullptr) {
        // No memory: this thread does nothing, and its sources are compressed at their turn.
        std::free(maker.workArea);
        std::free(maker.piece);
        std::free(maker.output);
        return;
    }
    tMaker = &maker;
    std::unique_lock lock(pool.mutex);
    for (;;) {
        size_t index = pool.jobs.size();
        pool.changed.wait(lock, [&] {
            index = WaitingJob(pool);
            return pool.stopping || index < pool.jobs.size();
        });
        if (pool.stopping) break;
        Job& job = pool.jobs[index];
        job.state = JobState::Running;
        lock.unlock();
        const bool made = MakeStream(maker, job);
        lock.lock();
        job.state = made ? JobState::Done : JobState::Dropped;
        if (made) pool.spooled += job.streamLength;
        pool.changed.notify_all();
    }
    lock.unlock();
    tMaker = nullptr;
    std::free(maker.workArea);
    std::free(maker.piece);
    std::free(maker.output);
}

// Closes the spool of a job that the program's thread now owns or gives up.
void DropJob(Pool& pool, Job& job) {
    if (job.spool != kNoFile) pool.spooled -= job.streamLength;
    toolbox::AheadClose(job.spool);
    job.spool = kNoFile;
    job.state = JobState::Dropped;
}

// ============================================================================================
// The hand-over
// ============================================================================================

// The spool being printed: a full disk meanwhile closes it, and the stream's rest is then
// made again at the turn.
int gRelaySpool = kNoFile;
int64_t gRelayLength = 0;
uint8_t gRelayPiece[kPieceSize];  // the spool's bytes on their way to channel 2

bool ReadSpool(int spool, uint8_t* bytes, size_t count, int64_t offset) {
    size_t got = 0;
    while (got < count) {
        const long read = toolbox::AheadReadAt(spool, bytes + got, count - got, offset + static_cast<int64_t>(got));
        if (read <= 0) return false;
        got += static_cast<size_t>(read);
    }
    return true;
}

// The scramble pass's digest of the turn's source, taken as the pass writes each run back,
// while the turn's job holds a stream to compare it with.
Digest gPassDigest;
bool gWatching = false;

void WatchPass(const char* bytes, size_t count, int64_t offset) {
    if (!gWatching) return;
    if (offset != gPassDigest.taken) {  // not the next bytes in file order: nothing to compare
        gWatching = false;
        return;
    }
    AddBytes(gPassDigest, bytes, count);
}

// Frees what work done ahead holds on the disk: called by a write that met a full disk.
bool RelieveSpace() {
    if (gPool == nullptr || gPool->stopping) return false;
    StopAhead();
    toolbox::AheadClose(std::exchange(gRelaySpool, kNoFile));
    return true;
}

}  // namespace

// ============================================================================================
// Entry points
// ============================================================================================

int AheadWorkerCount() {
    // The descriptor limit first: it is cheap, and a run short of descriptors opens nothing
    // to count its CPUs.
    const int byDescriptors = (toolbox::DescriptorLimit() - kReservedDescriptors) / kDescriptorsPerWorker;
    if (byDescriptors < 2) return 0;
    const int processors = toolbox::UsableProcessors();
    if (processors < 2) return 0;
    const int workers = std::min({processors, kMostWorkers, byDescriptors});
    return workers < 2 ? 0 : workers;
}

namespace {

void StartThreads(const std::vector<runtime::Text>& names, const runtime::Text& prefix, int workers) {
    if (gStarted) return;
    // Only a source after the first can be packed ahead: no more threads than such sources.
    const auto later = std::count_if(names.begin() + std::min<ptrdiff_t>(2, std::ssize(names)), names.end(),
                                     [](const runtime::Text& name) { return !IsBlankEntry(name); });
    workers = static_cast<int>(std::min<ptrdiff_t>(workers, later));
    if (workers <= 0) return;
    gStarted = true;
    Quietly([&] {
        gPool = new Pool;
        gPool->jobs.resize(names.size());
        for (size_t index = 1; index < names.size(); ++index) {
            gPool->jobs[index].listed = !IsBlankEntry(names[index]);
            gPool->jobs[index].source = runtime::TrimRight(runtime::Join(prefix, names[index]));
        }
        gPool->window = kWindowPerWorker * static_cast<size_t>(workers);
        gPool->threads.reserve(static_cast<size_t>(workers));
        for (int started = 0; started < workers; ++started) {
            gPool->threads.push_back(toolbox::StartQuietThread([pool = gPool] { Work(*pool); }));
        }
    });
    // No memory or no thread: as many threads as started do the work, or none.
    if (gPool != nullptr && gPool->threads.empty()) gPool->stopping = true;
    if (gPool != nullptr && !gPool->stopping) {
        toolbox::SetSpaceRelief(RelieveSpace);
        SetPassWatch(WatchPass);
    }
}

}  // namespace

void StartAhead(const std::vector<runtime::Text>& names, const runtime::Text& prefix, int workers) {
    if (gStarted || workers <= 0) return;
    Quietly([&] { gPending = Pending{&names, prefix, workers, false}; });
}

void BeginTurn(size_t index) {
    gPending.turn = index;
    if (gPool == nullptr || gPool->stopping) return;
    Pool& pool = *gPool;
    const size_t end = std::min(pool.jobs.size(), index + 1 + pool.window);
    size_t from = 0;
    {
        std::unique_lock lock(pool.mutex);
        pool.turn = index;
        for (; pool.settled < index && pool.settled < pool.jobs.size(); ++pool.settled) {
            if (pool.jobs[pool.settled].state == JobState::Done) DropJob(pool, pool.jobs[pool.settled]);
        }
        if (index < pool.jobs.size()) {
            Job& job = pool.jobs[index];
            pool.changed.wait(lock, [&] { return job.state != JobState::Running; });
            // Not begun: the step compresses it itself.
            if (job.state == JobState::Waiting || job.state == JobState::NotOffered) job.state = JobState::Dropped;
            // No thread touches a finished job again: the pass digests the source for it.
            gWatching = job.state == JobState::Done;
            gPassDigest = Digest{};
        }
        from = std::max(pool.offered, index + 1);
    }
    // The host paths are looked up on this thread, through the toolbox, outside the lock.
    for (size_t next = from; next < end; ++next) {
        Job& job = pool.jobs[next];
        const bool found = Quietly([&] {
            if (toolbox::DosHostPath(job.source, job.hostPath) != toolbox::kTrue) job.listed = false;
        });
        if (!found) job.listed = false;
    }
    std::lock_guard lock(pool.mutex);
    for (size_t next = from; next < end; ++next) {
        Job& job = pool.jobs[next];
        job.state = job.listed ? JobState::Waiting : JobState::Dropped;
    }
    pool.offered = std::max(pool.offered, end);
    pool.changed.notify_all();
}

void OfferAheadStream(int64_t size) {
    if (gPool == nullptr) return;
    Job* turnJob = nullptr;
    {
        std::lock_guard lock(gPool->mutex);
        if (gPool->turn >= gPool->jobs.size()) return;
        turnJob = &gPool->jobs[gPool->turn];
        if (turnJob->state != JobState::Done) return;
        turnJob->state = JobState::Dropped;  // no thread touches it again; its spool is this thread's now
        gPool->spooled -= turnJob->streamLength;
        gPool->changed.notify_all();
    }
    const int spool = std::exchange(turnJob->spool, kNoFile);
    // The scramble pass wrote back the very bytes the stream was made from.
    const bool same = std::exchange(gWatching, false) && turnJob->size == size && gPassDigest == turnJob->digest;
    if (!same) {
        toolbox::AheadClose(spool);
        return;
    }
    gRelaySpool = spool;
    gRelayLength = turnJob->streamLength;
    toolbox::OfferNewFile(spool);
}

bool RelayAheadStream(int64_t size) {
    if (gPool == nullptr) {
        // The first source worth it: the threads start now, so that they work while this
        // one is compressed, and are offered the sources after it.
        if (size >= kLeastAheadSize && !gPending.wanted && gPending.names != nullptr) {
            gPending.wanted = true;
            StartThreads(*gPending.names, gPending.prefix, gPending.workers);
            BeginTurn(gPending.turn);
        }
        return false;
    }
    if (toolbox::OfferTaken()) {
        // The packed file was made from the spool: it holds the stream already.
        toolbox::AheadClose(std::exchange(gRelaySpool, kNoFile));
        implode::SetRemainingCount(0);
        return true;
    }
    const int64_t length = std::exchange(gRelayLength, 0);
    if (gRelaySpool == kNoFile) return false;
    // Printed in the encoder's pieces. A spool that cannot be read to its end, or that a
    // full disk took, leaves the rest to the encoder: it makes the stream again at the turn,
    // as without any thread, and prints only what is not on channel 2 yet.
    int64_t printed = 0;
    while (printed < length && gRelaySpool != kNoFile) {
        const auto held = static_cast<size_t>(std::min<int64_t>(length - printed, kPieceSize));
        if (!ReadSpool(gRelaySpool, gRelayPiece, held, printed)) break;
        for (size_t used = 0; used < held;) {
            const auto count = static_cast<int16_t>(std::min<size_t>(held - used, kStreamPiece));
            implode::RelayStream(gRelayPiece + used, count);
            used += static_cast<size_t>(count);
        }
        printed += static_cast<int64_t>(held);
    }
    toolbox::AheadClose(std::exchange(gRelaySpool, kNoFile));
    if (printed < length) {
        implode::SkipStreamBytes(printed);
        return false;
    }
    implode::SetRemainingCount(0);
    return true;
}

void StopAhead() {
    if (gPool == nullptr) return;
    Pool& pool = *gPool;
    {
        std::lock_guard lock(pool.mutex);
        if (pool.stopping && pool.threads.empty()) return;
        pool.stopping = true;
        pool.stop.store(true);
        pool.changed.notify_all();
    }
    for (std::thread& thread : pool.threads) thread.join();
    pool.threads.clear();
    for (Job& job : pool.jobs) {
        if (job.spool != kNoFile) DropJob(pool, job);
    }
}

}  // namespace driver
