// The script interpreter: running a script, the 25 engine commands, the controls file.
#include "script/script.h"

#include "core/joystick.h"
#include "platform/platform.h"
#include "resources/resources.h"
#include "world/events.h"
#include "world/world.h"

TRV_BEGIN

bool screen_echo = true;
bool searchend = false;

namespace {

// A command's message: a console line while screen_echo is set, else an event line in
// the graphics phase.
void Echo(const std::string& console, const std::string& event) {
    if (screen_echo)
        plat::writeLine(console);
    else if (vga_echo)
        _AddEvent(event);
}

// The parameter without its first and last character (commands strip their quotes so).
std::string Unquoted(const std::string& s) {
    if (s.size() < 2) return std::string();
    return s.substr(1, s.size() - 2);
}

bool Flag(const std::string& p1) { return UpCase(p1) == "TRUE"; }

// Failures that end the program before the graphics mode and are only noted after it.
void FailOrGoOn(const std::string& eventMessage) {
    if (!vga_echo) Halt(0);
    Halt_Error = eventMessage;
}

// The scan code of the key named p1, or 0 after reporting that there is none.
uint8_t NamedKey(const std::string& p1, const char* what, const char* eventMessage) {
    uint8_t c = FindKeyName(p1);
    if (c == 0) {
        if (!vga_echo) {
            Halt_Error = std::string("unable to ") + what + " key (" + p1 + ")";
            Halt(0);
        }
        Halt_Error = eventMessage;
    }
    return c;
}

void BindCommand() {
    std::string p1 = UpCase(GetPARAMstring(variable.str(), 1));
    std::string p2 = UpCase(GetPARAMstring(variable.str(), 2));
    uint8_t c = NamedKey(p1, "bind", "UNABLE TO BIND KEY");
    if (c == 0) return;
    std::string word = Unquoted(p2);
    _BIND(c, word);
    std::string name = KeyName[c];
    Echo("Binding key : " + name + " with " + word,
         "BINDING KEY : " + UpCase(name) + " WITH " + word);
}

void UnbindCommand() {
    std::string p1 = UpCase(GetPARAMstring(variable.str(), 1));
    uint8_t c = NamedKey(p1, "unbind", "UNABLE TO UNBIND KEY");
    if (c == 0) return;
    Functionkeys[c] = 0;  // the movement and fire controls stay
    std::string name = KeyName[c];
    Echo("Unbinding key : " + name, "UNBINDING KEY : " + UpCase(name));
}

void ForceCommand() {
    std::string p1 = UpCase(GetPARAMstring(variable.str(), 1));
    if (p1 == "KEYBOARD") {
        ControlType = KeyboardValue;
        Echo("Controls are forced to Keyboard", "CONTROLS ARE FORCED TO KEYBOARD");
    }
    if (p1 == "JOYSTICK") {
        if (!JOYinstalled) {
            if (!vga_echo) {
                Halt_Error = "Joystick required";
                Halt(0);
            }
            Halt_Error = "JOYSTICK REQUIRED";
            return;
        }
        ControlType = JoystickValue;
        Echo("Controls are forced to Joystick", "CONTROLS ARE FORCED TO JOYSTICK");
    }
    ControlForced = true;
}

void IfParamCommand() {
    searchend = true;
    std::string want = UpCase(variable.str());
    for (int i = 1; i <= ParamCount(); ++i) {
        std::string p = UpCase(ParamStr(i));
        if (!p.empty() && (p[0] == '-' || p[0] == '/')) p.erase(0, 1);
        if (p == want) {
            searchend = false;
            break;
        }
    }
}

void WindowCommand() {
    const std::string& list = variable.str();
    int left = GetPARAMvalue(list, 1);
    int top = GetPARAMvalue(list, 2);
    int right = GetPARAMvalue(list, 3);
    int bottom = GetPARAMvalue(list, 4);
    if (top < 11) top = 11;  // the start-up box above stays untouched
    if (bottom < top) bottom = top;
    // The console ignores a window outside the screen or reversed.
    if (left < 1 || right > 80 || left > right || bottom > 25) return;
    plat::textWindow(left, top, right, bottom);
}

}  // namespace

void HANDLEPREFUNCTIONS() {
    if (searchend && CommCode > 2) return;
    const std::string list = variable.str();
    const std::string p1 = GetPARAMstring(list, 1);
    switch (CommCode) {
    case 1:  // END
    case 2:  // ELSE: ends skipping, never starts it
        searchend = false;
        break;
    case 3:  // SET_PROJECTNAME
        SetProjectName(Unquoted(list));
        break;
    case 4:  // SET_LIBRARY
        if (!USEFILE(Unquoted(list))) FailOrGoOn(UpCase(Halt_Error.str()));
        break;
    case 5: {  // LOAD_CFG: a missing file changes nothing and is not reported
        LoadCFG(Unquoted(p1));
        Echo("Config file loaded: " + p1, "CONFIG FILE LOADED: " + UpCase(p1));
        break;
    }
    case 6:  // LOADTILES
        if (GetXAS(Flag(p1), Unquoted(GetPARAMstring(list, 2)), tiles) == 0) Halt(0);
        break;
    case 7:  // LOADPARALLAX
        if (!LoadLayerImage(Flag(p1), Unquoted(GetPARAMstring(list, 2)),
                            uint8_t(GetPARAMvalue(list, 3))))
            Halt(0);
        break;
    case 9:  // LOADCHARSET
        if (!LoadCharset(Flag(p1), Unquoted(GetPARAMstring(list, 2)),
                         uint8_t(GetPARAMvalue(list, 3))))
            Halt(0);
        break;
    case 10:  // LOADMAP: judged by the pending message, not by the result
        LoadMap(Flag(p1), Unquoted(GetPARAMstring(list, 2)));
        if (!Halt_Error.empty()) FailOrGoOn(UpCase(Halt_Error.str()));
        break;
    case 12:  // LOADCOLORMAP
        if (!LoadColorMap(Flag(p1), Unquoted(GetPARAMstring(list, 2)))) Halt(0);
        break;
    case 8: {  // ECHO
        std::string t = Unquoted(p1);
        Echo(t, UpCase(t));
        break;
    }
    case 11:
        ForceCommand();
        break;
    case 13:
        BindCommand();
        break;
    case 14:
        screen_echo = false;
        break;
    case 15:
        screen_echo = true;
        break;
    case 16:  // HALT: quiet unless a message is pending
        Halt(0);
    case 17:  // HALT_ERROR: reported by whatever ends the program later
        Halt_Error = Unquoted(list);
        break;
    case 18:
        IfParamCommand();
        break;
    case 19:  // IF_FILE
        if (!plat::fileExists(Unquoted(list))) searchend = true;
        break;
    case 20:  // ADDEVENT, whatever the echo flags
        _AddEvent(Unquoted(p1));
        break;
    case 21:  // DETAIL: only LOW; high detail comes from a bound key
        if (UpCase(p1) == "LOW") {
            LowDetail = true;
            Echo("Low graphic detail", "LOW DETAIL");
        }
        break;
    case 22:
        plat::clrScr();
        break;
    case 23:
        WindowCommand();
        break;
    case 24:
        UnbindCommand();
        break;
    case 25:
        CenterCalibrate();
        break;
    default:
        break;
    }
}

void CodeLine() {
    Halt_Proc = "CodeLine";
    SplitLine();
    if (ConsoleCode.empty()) return;
    _UCASE(Command);
    if (GetCommandCode()) return;
    if (!vga_echo) {
        Halt_Error = "unidentified command (" + Command.str() + ") on line:" +
                     std::to_string(LineCount);
        Halt(0);
    }
    Halt_Error = "UNKNOWN COMMAND (" + Command.str() + ")";
}

bool _ParseFile(const std::string& name) {
    LineCount = 0;
    searchend = false;
    PFile f;
    if (f.Reset(name) != 0) {
        plat::writeLine(name + " not found");
        return false;
    }
    TWRITE(46, 8, name + "      ", 7, 0);
    // The whole text first; a read error ends the program like any other.
    std::string text;
    {
        char buf[4096];
        uint32_t n;
        while ((n = f.BlockReadSome(buf, sizeof buf)) > 0) text.append(buf, n);
    }
    f.Close();
    RunScriptText(text);
    return true;
}

void RunScriptText(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '\x1A') break;  // the DOS end-of-file mark
        size_t end = text.find_first_of("\r\n\x1A", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
        ConsoleCode = line;  // keeps at most the first 255 characters
        ++LineCount;
        for (;;) {
            StripLine();
            CodeLine();
            if (rest.empty()) break;
            ConsoleCode = rest;
        }
    }
}

void ReadCFG(PFile& f) {
    uint8_t* fields[16] = {&ControlType, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &Left,        &Right,  &Down,   &Up,     &fire1,  &JoyLeft,
                           &JoyRight,    &JoyDown, &JoyUp, &JoyFire};
    for (uint8_t* field : fields) {
        if (f.Eof()) break;
        uint8_t b = f.ReadByte();
        if (field == &ControlType && ControlForced) continue;  // forced: read and dropped
        if (field != nullptr) *field = b;
    }
    f.Close();
}

bool LoadCFG(const std::string& name) {
    Halt_Proc = "LoadCFG";
    PFile f;
    if (f.Reset(name) != 0) return false;
    ReadCFG(f);
    return true;
}

void ResetScript() {
    ConsoleCode = "";
    InComment = false;
    LineCount = 0;
    Command = "";
    variable = "";
    rest = "";
    subComm = "";
    CommCode = -1;
    _USERFUNCTIONS = nullptr;
    screen_echo = true;
    searchend = false;
    ResetEvents();
}

TRV_END
