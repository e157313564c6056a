// The DOS run time's program frame: exit chain, Halt, run-time errors, parameters.
//
// The program ends in one place. Halt and RunError unwind to RunProgram with one
// exception type used for that alone; RunProgram then runs the exit chain exactly once
// (each handler restores its predecessor in ExitProc before it works, as on DOS).
#pragma once

#include <cstdint>
#include <string>

#include "trv_vars.h"

TRV_BEGIN

using ExitProcType = void (*)();

extern ExitProcType ExitProc;  // the installed exit handler; nullptr ends the chain
extern int ExitCode;           // the code the program ends with
extern void* ErrorAddr;        // non-null while a run-time error is pending

// Thrown by Halt and RunError; caught only by RunProgram (and by tests that observe an end).
struct ProgramEnd {
    int code;
};

[[noreturn]] void Halt(int code = 0);
// Ends the program with a run-time error: 100 read error, 101 write error, 103 file not
// open, 200 division by zero, 201 range check, 203 heap overflow, 2 file not found ...
[[noreturn]] void RunError(int code);

// Runs body, then the exit chain; returns the exit code. A body that returns normally
// ends like Halt(0). Out-of-memory inside the body becomes run-time error 203.
int RunProgram(void (*body)());
// Runs the exit chain after a caught ProgramEnd (what RunProgram does after body).
int FinishProgram(int code);

// An address as an offset from the start of the program image that holds it (stable
// from run to run, and what addr2line takes); other addresses give their low 32 bits.
uint32_t ImageOffset(const void* p);

int ParamCount();
std::string ParamStr(int i);  // 1..ParamCount; 0 is the program path

// Puts this unit's state back to its initial values (for tests).
void ResetSystem();

TRV_END
