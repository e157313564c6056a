// The map's saves and autosaves off the frame loop: one write at a time, on a thread of
// its own, from a snapshot of the document; its result is taken by a later frame.
//
// A write goes in three moves. The writer's thread first makes the room for the copy of
// the cells (new memory costs more in page faults than the copy itself: about two frames
// for the largest store). The first frame after that copies the cells into it and takes
// the history's point (the snapshot: edits from then on are not in the file and stay
// unsaved). The thread then makes the files and commits them (lock, journal, fsync,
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
};

// On in the window with no input script to play or record (KadoMain sets it).
extern bool WriteInBackground;

// A write has been started and its result not yet taken.
bool WriteBusy();
// Starts a write; one that is running is finished first (its result taken).
void WriteStart(WriteJob job);
// Once a frame: takes the snapshot when its room is ready, and the result of a write
// that has ended. Never waits. True when it ran the done of a write that tells.
bool WritePoll();
// The write under way has its snapshot: edits from now on are not in its files.
bool WriteSnapshotTaken();
// Waits for a running write and takes its result (nothing when none runs). A failure the
// write threw (a stop injected by a test, no memory) comes out here.
void WriteFinish(bool quiet = false);
// Waits for a running write and drops its result (a reset of the editor).
void ResetWriter();

TRV_END
