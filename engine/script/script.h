// Script lines, parameters, interpreter and configuration.
//
// The language is line-oriented and loose; the cleaning and splitting rules decide
// which ways of writing a line work, so they are part of the file format and follow
// the DOS engine to the character (including its traps, see docs/script.md).
#pragma once

#include <cstdint>
#include <string>

#include "core/core.h"

TRV_BEGIN

// ---- script lines and parameters ------------------------------------------------------

extern ShortString<255> ConsoleCode;  // the line being processed
extern bool InComment;                // inside {* ... *}; kept from line to line
extern uint16_t LineCount;            // current line, from 1 per script
extern ShortString<255> Command;      // command name of the current line
extern ShortString<255> variable;     // text between the command's parentheses
extern ShortString<255> rest;         // what follows the command on the same line
extern ShortString<255> subComm;      // the name actually looked up
extern int16_t CommCode;              // recognised command, -1 if none

constexpr int pre_count = 25;
extern const char* const pre_func[pre_count + 1];  // 1..25; [0] unused

// Game hook for commands the engine does not know: true when it knew the name.
extern bool (*_USERFUNCTIONS)(const std::string& name, const std::string& parameters);

// _UCASE and UpCase, which scripts' names go through, are the core's (core.h).

void StripLine();  // cleans ConsoleCode (uses and updates InComment)
void SplitLine();  // ConsoleCode -> Command, variable, rest
std::string GetPARAMstring(std::string txt, uint8_t num);
int16_t GetPARAMvalue(const std::string& txt, uint8_t num);  // always 0..255
bool GetCommandCode();

// ---- interpreter and configuration ----------------------------------------------------

extern bool screen_echo;  // messages go to the console
// vga_echo (messages become event lines) and LowDetail are the core's (core.h); the event
// lines themselves are the world's (world/events.h).
extern bool searchend;    // a conditional block is being skipped

bool _ParseFile(const std::string& name);  // true if the file could be opened
// The line loop of _ParseFile over text already read (tests and fuzz targets).
void RunScriptText(const std::string& text);
void CodeLine();
void HANDLEPREFUNCTIONS();
bool LoadCFG(const std::string& name);  // controls file; true if it could be opened
// Reads the controls fields from an opened file and closes it (LoadCFG's body).
void ReadCFG(PFile& f);

// Puts every script global back to its initial value, the event lines too (for tests).
void ResetScript();

TRV_END
