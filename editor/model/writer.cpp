// One write of the map's files at a time, on its own thread (see writer.h).
#include "editor/model/writer.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

TRV_BEGIN

bool WriteInBackground = false;

namespace {

// Room up to this size is made on the frame loop's thread, so the snapshot is taken as
// the write is asked for: its page faults cost well under a millisecond a MiB.
constexpr size_t RoomOnTheLoop = 4u << 20;

struct Running {
    WriteJob job;
    MapSnapshot snap;
    size_t need = 0;  // the room the thread makes first
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    bool roomReady = false;  // the thread has made the room
    bool snapped = false;    // the frame loop has taken the snapshot
    bool skip = false;       // no snapshot could be taken: nothing is written
    bool ended = false;      // the thread is done
    bool ok = false;
    plat::SaveTrouble trouble;
    std::exception_ptr failure;

    ~Running() {
        if (!thread.joinable()) return;
        {
            std::lock_guard<std::mutex> l(m);
            if (!snapped) skip = snapped = true;
        }
        cv.notify_all();
        thread.join();
    }
};

std::unique_ptr<Running> running;

void MakeRoom(Running& r) {
    if (r.need == 0 || r.snap.roomSize >= r.need) return;
    try {
        r.snap.room.reset(new uint8_t[r.need]);
        r.snap.roomSize = r.need;
        // Touched here, page by page, so the copy on the frame loop meets no new page.
        volatile uint8_t* p = r.snap.room.get();
        for (size_t i = 0; i < r.need; i += 4096) p[i] = 0;
    } catch (const std::bad_alloc&) {
        r.snap.room.reset();
        r.snap.roomSize = 0;  // the frame loop tries once more, and fails the write if it must
    }
}

void Body(Running* r) {
    MakeRoom(*r);
    std::unique_lock<std::mutex> l(r->m);
    r->roomReady = true;
    r->cv.notify_all();
    r->cv.wait(l, [r] { return r->snapped; });
    const bool skip = r->skip;
    l.unlock();
    if (!skip) {
        try {
            plat::clearSaveTrouble();
            r->ok = r->job.work(r->snap);
            r->trouble = plat::lastSaveTrouble();
        } catch (...) {
            r->failure = std::current_exception();
        }
    }
    // The copy and what the work held go here, not on the frame loop.
    r->snap.room.reset();
    r->snap.map = fmt::MapData{};
    r->snap.dat.clear();
    r->job.work = nullptr;
    l.lock();
    r->ended = true;
    r->cv.notify_all();
}

// On the frame loop's thread: the snapshot, into the room the thread made.
void Snap(Running& r) {
    try {
        TakeSnapshot(r.snap, r.job.title, true, r.job.point);
    } catch (const std::bad_alloc&) {
        r.skip = true;  // told as a failed write
    }
    {
        std::lock_guard<std::mutex> l(r.m);
        r.snapped = true;
    }
    r.cv.notify_all();
}

bool SnapDue(Running& r) {
    std::lock_guard<std::mutex> l(r.m);
    return r.roomReady && !r.snapped;
}

// Joins the ended thread and runs the job's done.
void Take(bool quiet) {
    std::unique_ptr<Running> r = std::move(running);
    r->thread.join();
    if (r->failure) std::rethrow_exception(r->failure);
    WriteResult result{r->ok, r->trouble, r->snap.point};
    WriteJob::Done done = std::move(r->job.done);
    r.reset();
    if (done) done(result, quiet);
}

// The write on this thread, its snapshot the store itself, and its done.
void WriteAtOnce(WriteJob& job) {
    MapSnapshot s;
    TakeSnapshot(s, job.title, false, job.point);
    plat::clearSaveTrouble();
    WriteResult result;
    result.ok = job.work(s);
    result.trouble = plat::lastSaveTrouble();
    result.point = s.point;
    if (job.done) job.done(result, false);
}

}  // namespace

bool WriteBusy() { return running != nullptr; }

bool WriteSnapshotTaken() {
    if (!running) return false;
    std::lock_guard<std::mutex> l(running->m);
    return running->snapped;
}

void WriteStart(WriteJob job) {
    WriteFinish();
    if (!WriteInBackground) return WriteAtOnce(job);
    plat::writerToken();  // made here once, never by two threads at the same time
    running = std::make_unique<Running>();
    Running& r = *running;
    r.job = std::move(job);
    r.need = SnapshotCells();
    if (r.need <= RoomOnTheLoop) {
        r.roomReady = true;
        Snap(r);
    }
    try {
        r.thread = std::thread(Body, &r);
    } catch (const std::system_error&) {
        // No thread to be had: the write is made here and now.
        WriteJob j = std::move(r.job);
        running.reset();
        WriteAtOnce(j);
    }
}

bool WritePoll() {
    if (!running) return false;
    if (SnapDue(*running)) Snap(*running);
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
    Running& r = *running;
    {
        std::unique_lock<std::mutex> l(r.m);
        r.cv.wait(l, [&r] { return r.roomReady; });
    }
    if (SnapDue(r)) Snap(r);
    {
        std::unique_lock<std::mutex> l(r.m);
        r.cv.wait(l, [&r] { return r.ended; });
    }
    Take(quiet);
}

void ResetWriter() {
    running.reset();  // a write under way ends first; one not yet snapped writes nothing
    WriteInBackground = false;
}

TRV_END
