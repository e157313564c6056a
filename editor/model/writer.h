// The map's saves and autosaves off the frame loop: one write at a time, on a thread of
// its own, from a snapshot of the document; its result is taken by a later frame.
//
// The snapshot is taken in the frame that asks for the write, together with the history's
// point (edits from then on are not in the file and stay unsaved). The cells of a small
// store are copied there and then; those of a large one (up to 64 MiB, about 4 ms of
// copying) are copied by the writer's thread, a piece at a time, into room made in that
// frame but not touched there. Until every piece is copied, each write of the frame loop
// into the store goes through MapWriteGuard, which copies the pieces it is about to
// change first (and the whole rest before the store is freed or replaced), so the copy
// is the store as it was when the write was asked and no frame copies more than its own
// edits reach. The thread then makes the files and commits them (lock, journal, fsync,
// rename); the first frame after that takes the result and runs the write's `done`,
// which may change names and show its box.
//
// When the editor runs headless or from an input script (WriteInBackground false), a
// write is made at once on the caller's thread, its snapshot the store itself, and
// `done` runs before WriteStart returns: the same frame as always, so those runs stay
// exact. A second write asked for while one runs first waits for that one to end and
// takes its result; the autosave's check waits (frame by frame, never blocking) until
// none runs. Quitting, loading another map, a stop signal and the exit report wait for a
// running write first (WriteFinish).
#pragma once

#include <functional>
#include <string>

#include "editor/model/mapfiles.h"
#include "platform/platform.h"

TRV_BEGIN

struct WriteResult {
    bool ok = false;
    plat::SaveTrouble trouble;  // why it failed, when the durable writer could tell
    HistSavePoint point;        // the history's point of its snapshot (a save's)
};

struct WriteJob {
    std::string title;  // the map title the file gets
    bool point = false;  // a save: take the history's point with the snapshot
    bool tells = false;  // done may show a box
    // On the writer's thread (or at once): touches nothing of the editor.
    std::function<bool(const MapSnapshot&)> work;
    // On the frame loop's thread, once the write has ended. quiet: nothing may ask or
    // show a box (a stop signal, the exit report); only the state is brought in line.
    using Done = std::function<void(const WriteResult&, bool quiet)>;
    Done done;
    bool snapshot = true;  // false: the work reads no snapshot (it removes files)
};

// On in the window with no input script to play or record (KadoMain sets it).
extern bool WriteInBackground;

// A write has been started and its result not yet taken.
bool WriteBusy();
// Starts a write; one that is running is finished first (its result taken).
void WriteStart(WriteJob job);
// Once a frame: takes the result of a write that has ended. Never waits. True when it ran
// the done of a write that tells.
bool WritePoll();
// The write under way has its snapshot: edits from now on are not in its files. (It is
// taken as the write is asked for.)
bool WriteSnapshotTaken();
// Waits for a running write and takes its result (nothing when none runs). A failure the
// write threw (a stop injected by a test, no memory) comes out here.
void WriteFinish(bool quiet = false);
// Waits for a running write and drops its result (a reset of the editor).
void ResetWriter();

// The pieces the writer's thread copies a large store's cells in: bytes
// [k * WriteCopyPiece, (k + 1) * WriteCopyPiece) of the store are piece k.
constexpr size_t WriteCopyPiece = size_t(64) << 10;
// For tests: run on the writer's thread before it copies piece k (never while the frame
// loop waits for it). Set and cleared while no write runs.
void SetWriteCopyHook(std::function<void(size_t piece)> hook);

TRV_END
