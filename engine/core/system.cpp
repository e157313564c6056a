#include "core/system.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/host.h"
#include "platform/platform.h"

TRV_BEGIN

ExitProcType ExitProc = nullptr;
int ExitCode = 0;
void* ErrorAddr = nullptr;

[[noreturn]] void Halt(int code) { throw ProgramEnd{code}; }

[[noreturn]] void RunError(int code) {
    ExitCode = code;
    ErrorAddr = __builtin_return_address(0);
    if (ErrorAddr == nullptr) ErrorAddr = reinterpret_cast<void*>(uintptr_t{1});
    throw ProgramEnd{code};
}

uint32_t ImageOffset(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (uintptr_t base = plat::host::imageBase(p)) a -= base;
    return uint32_t(a);
}

static void haltHook(int code) { Halt(code); }

int FinishProgram(int code) {
    ExitCode = code;
    // A halt inside a handler sets the code and goes on with the chain.
    while (ExitProc != nullptr) {
        ExitProcType p = ExitProc;
        ExitProc = nullptr;
        try {
            p();
        } catch (const ProgramEnd& e) {
            ExitCode = e.code;
        }
    }
    if (ErrorAddr != nullptr) {
        // The run time's own message, when no handler translated and cleared the error.
        char buf[80];
        uint32_t a = ImageOffset(ErrorAddr);
        snprintf(buf, sizeof buf, "Runtime error %d at %04X:%04X.", ExitCode,
                 unsigned(a >> 16), unsigned(a & 0xFFFF));
        plat::writeLine(buf);
    }
    return ExitCode;
}

int RunProgram(void (*body)()) {
    plat::setHaltHook(&haltHook);
    int code = 0;
    try {
        body();
    } catch (const ProgramEnd& e) {
        code = e.code;
    } catch (const std::bad_alloc&) {
        code = 203;
        ErrorAddr = reinterpret_cast<void*>(uintptr_t{1});
    } catch (const std::exception&) {
        // Any other failure inside the program ends like a protection fault, through the
        // exit chain, instead of aborting with the interrupt handlers still in place.
        code = 216;
        ErrorAddr = reinterpret_cast<void*>(uintptr_t{1});
    }
    return FinishProgram(code);
}

int ParamCount() { return int(plat::params().size()); }

std::string ParamStr(int i) {
    if (i == 0) return plat::programPath();
    if (i < 1 || i > ParamCount()) return std::string();
    return plat::params()[size_t(i - 1)];
}

void ResetSystem() {
    ExitProc = nullptr;
    ExitCode = 0;
    ErrorAddr = nullptr;
}

TRV_END
