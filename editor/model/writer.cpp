// One write of the map's files at a time, on its own thread (see writer.h).
#include "editor/model/writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

TRV_BEGIN

bool WriteInBackground = false;

namespace {

// Cells up to this size are copied on the frame loop's thread as the write is asked for:
// the copy and the page faults of its new room take well under a millisecond.
constexpr size_t CopyOnTheLoop = 1u << 20;

std::function<void(size_t)> copyHook;

// The copy of the store's cells for one write. The writer's thread copies it a piece at a
// time; a write of the frame loop into a piece not yet copied copies that piece first
// (through MapWriteGuard), so the copy is the store as it was when the write was asked.
// A piece is copied under m, by one thread or the other, exactly once; copied[k] is set
// after it (release), so a write that reads it set (acquire) comes after the copy.
struct CellCopy {
    const uint8_t* from;
    uint8_t* to;
    size_t bytes;
    std::vector<std::atomic<bool>> copied;
    std::atomic<bool> all{false};        // every piece copied
    std::atomic<bool> loopWaits{false};  // the frame loop wants m: the thread lets it go first
    std::mutex m;
    std::condition_variable cv;

    CellCopy(const uint8_t* f, uint8_t* t, size_t n)
        : from(f), to(t), bytes(n), copied((n + WriteCopyPiece - 1) / WriteCopyPiece) {}

    // Under m.
    void Piece(size_t k) {
        if (copied[k].load(std::memory_order_relaxed)) return;
        const size_t at = k * WriteCopyPiece;
        std::memcpy(to + at, from + at, std::min(WriteCopyPiece, bytes - at));
        copied[k].store(true, std::memory_order_release);
    }

    // On the writer's thread: every piece the frame loop has not copied yet.
    void Run() {
        for (size_t k = 0; k < copied.size(); ++k) {
            if (copyHook) copyHook(k);
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [this] { return !loopWaits.load(); });
            Piece(k);
        }
        all.store(true, std::memory_order_release);
    }

    // On the frame loop's thread, before bytes [first, end) of the store are written.
    void Before(size_t first, size_t end) {
        if (all.load(std::memory_order_acquire) || first >= bytes) return;
        end = std::min(end, bytes);
        const size_t k0 = first / WriteCopyPiece, k1 = (end - 1) / WriteCopyPiece;
        size_t k = k0;
        while (k <= k1 && copied[k].load(std::memory_order_acquire)) ++k;
        if (k > k1) return;
        loopWaits.store(true);
        {
            std::lock_guard<std::mutex> l(m);
            for (; k <= k1; ++k) Piece(k);
            loopWaits.store(false);
        }
        cv.notify_all();
    }
};

// The copy the frame loop's writes guard (frame loop's thread only).
CellCopy* guarded = nullptr;

void GuardWrite(size_t first, size_t end) {
    if (guarded) guarded->Before(first, end);
}

void Guard(CellCopy* c) {
    guarded = c;
    MapWriteGuard = c ? GuardWrite : nullptr;
}

struct Running {
    WriteJob job;
    MapSnapshot snap;
    std::unique_ptr<CellCopy> cells;  // when the thread copies the cells
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;  // the thread is done
    bool ok = false;
    plat::SaveTrouble trouble;
    std::exception_ptr failure;

    ~Running() {
        if (thread.joinable()) thread.join();
        if (cells && guarded == cells.get()) Guard(nullptr);
    }
};

std::unique_ptr<Running> running;

void Body(Running* r) {
    if (r->cells) r->cells->Run();
    try {
        plat::clearSaveTrouble();
        r->ok = r->job.work(r->snap);
        r->trouble = plat::lastSaveTrouble();
    } catch (...) {
        r->failure = std::current_exception();
    }
    // The copy and what the work held go here, not on the frame loop.
    r->snap.room.reset();
    r->snap.map = fmt::MapData{};
    r->snap.dat.clear();
    r->job.work = nullptr;
    std::lock_guard<std::mutex> l(r->m);
    r->ended = true;
    r->cv.notify_all();
}

// Joins the ended thread and runs the job's done.
void Take(bool quiet) {
    std::unique_ptr<Running> r = std::move(running);
    r->thread.join();
    Guard(nullptr);
    if (r->failure) std::rethrow_exception(r->failure);
    WriteResult result{r->ok, r->trouble, r->snap.point};
    WriteJob::Done done = std::move(r->job.done);
    r.reset();
    if (done) done(result, quiet);
}

// The write on this thread, its snapshot the store itself, and its done.
void WriteAtOnce(WriteJob& job) {
    MapSnapshot s;
    if (job.snapshot) TakeSnapshot(s, job.title, false, job.point);
    plat::clearSaveTrouble();
    WriteResult result;
    result.ok = job.work(s);
    result.trouble = plat::lastSaveTrouble();
    result.point = s.point;
    if (job.done) job.done(result, false);
}

// The snapshot as the write is asked: all but the cells of a large store, which the
// thread copies into room made here (new memory is not touched until the copy).
void Snap(Running& r) {
    const size_t n = SnapshotCells();
    if (n <= CopyOnTheLoop) return TakeSnapshot(r.snap, r.job.title, true, r.job.point);
    std::unique_ptr<uint8_t[]> room(new uint8_t[n]);
    r.cells = std::make_unique<CellCopy>(Map, room.get(), n);
    TakeSnapshot(r.snap, r.job.title, false, r.job.point);
    r.snap.room = std::move(room);
    r.snap.roomSize = n;
    r.snap.map.cellPairs = r.snap.room.get();
}

}  // namespace

bool WriteBusy() { return running != nullptr; }

bool WriteSnapshotTaken() { return running != nullptr; }

void WriteStart(WriteJob job) {
    WriteFinish();
    if (!WriteInBackground) return WriteAtOnce(job);
    plat::writerToken();  // made here once, never by two threads at the same time
    auto r = std::make_unique<Running>();
    r->job = std::move(job);
    try {
        if (r->job.snapshot) Snap(*r);
    } catch (const std::bad_alloc&) {
        // No room for the copy: told as a failed write.
        WriteJob::Done done = std::move(r->job.done);
        r.reset();
        if (done) done(WriteResult{}, false);
        return;
    }
    try {
        r->thread = std::thread(Body, r.get());
    } catch (const std::system_error&) {
        // No thread to be had: the write is made here and now.
        WriteJob j = std::move(r->job);
        r.reset();
        return WriteAtOnce(j);
    }
    running = std::move(r);
    if (running->cells) Guard(running->cells.get());
}

bool WritePoll() {
    if (!running) return false;
    {
        std::lock_guard<std::mutex> l(running->m);
        if (!running->ended) return false;
    }
    const bool tells = running->job.tells;
    Take(false);
    return tells;
}

void WriteFinish(bool quiet) {
    if (!running) return;
    {
        Running& r = *running;
        std::unique_lock<std::mutex> l(r.m);
        r.cv.wait(l, [&r] { return r.ended; });
    }
    Take(quiet);
}

void ResetWriter() {
    running.reset();  // a write under way ends first
    WriteInBackground = false;
}

void SetWriteCopyHook(std::function<void(size_t piece)> hook) { copyHook = std::move(hook); }

TRV_END
