// The lexical half of the script language: cleaning, splitting, parameters, lookup.
//
// Positions are 1-based as in the DOS engine, through small helpers with the run
// time's Pos/Copy/Delete semantics, so that every odd way of writing a line behaves
// as it always did. No helper ever reads outside its string.
#include "script/script.h"

TRV_BEGIN

ShortString<255> ConsoleCode;
bool InComment = false;
uint16_t LineCount = 0;
ShortString<255> Command;
ShortString<255> variable;
ShortString<255> rest;
ShortString<255> subComm;
int16_t CommCode = -1;

const char* const pre_func[pre_count + 1] = {
    "",         "END",       "ELSE",         "SET_PROJECTNAME", "SET_LIBRARY",
    "LOAD_CFG", "LOADTILES", "LOADPARALLAX", "ECHO",            "LOADCHARSET",
    "LOADMAP",  "FORCE",     "LOADCOLORMAP", "BIND",            "ECHO_OFF",
    "ECHO_ON",  "HALT",      "HALT_ERROR",   "IF_PARAM",        "IF_FILE",
    "ADDEVENT", "DETAIL",    "CLEARSCREEN",  "WINDOW",          "UNBIND",
    "INITJOY"};

bool (*_USERFUNCTIONS)(const std::string& name, const std::string& parameters) = nullptr;

namespace {

// Pos: 1-based position of sub in s, 0 when absent.
int Pos(const std::string& sub, const std::string& s) {
    auto p = s.find(sub);
    return p == std::string::npos ? 0 : int(p) + 1;
}

// Copy: count characters from 1-based index; an index below 1 counts from the start,
// past the end or a count below 1 gives nothing.
std::string Copy(const std::string& s, int index, int count = 0x7FFFFFFF) {
    if (index < 1) index = 1;
    if (count < 1 || index > int(s.size())) return std::string();
    return s.substr(size_t(index - 1), size_t(count));
}

// The text from position index to the end.
std::string From(const std::string& s, int index) { return Copy(s, index); }

void Delete(std::string& s, int index, int count) {
    if (index < 1 || index > int(s.size()) || count < 1) return;
    s.erase(size_t(index - 1), size_t(count));
}

// The two characters at 1-based position i equal pair (false outside the string).
bool At2(const std::string& s, int i, const char* pair) {
    return i >= 1 && i + 1 <= int(s.size()) && s[size_t(i - 1)] == pair[0] &&
           s[size_t(i)] == pair[1];
}

char At(const std::string& s, int i) {
    return (i >= 1 && i <= int(s.size())) ? s[size_t(i - 1)] : '\0';
}

}  // namespace

void StripLine() {
    std::string s = ConsoleCode.str();
    bool invariable = false;
    bool intext = false;
    int i = 1;
    while (!s.empty() && i <= int(s.size())) {
        if (static_cast<unsigned char>(At(s, i)) < 32) {
            Delete(s, i, 1);  // the next character is looked at in its place
            continue;
        }
        if (At2(s, i, "{*")) InComment = true;
        if (!InComment) {
            if (At(s, i) == '(') invariable = true;
            if (At(s, i) == '"') intext = !intext;
            if (invariable && !intext && At(s, i) == ' ') {
                Delete(s, i, 1);
                --i;
            }
            if (At2(s, i, "//")) {
                int second = Pos("//", From(s, i + 2));
                if (second != 0)
                    s = From(s, i + 2 + second - 1 + 2);  // what follows the second "//"
                else
                    s = Copy(s, 1, i - 1);
            }
            if (At2(s, i, "  ")) {
                int q = Pos("\"", s);
                int d = Pos("  ", s);
                if (q == 0 || d < q) {
                    Delete(s, i, 1);
                    --i;
                } else {
                    int next = Pos("\"", From(s, q + 1));
                    int c = next == 0 ? 0 : q + next;
                    if (d > c) {
                        Delete(s, i, 1);
                        --i;
                    }
                }
            }
        }
        if (At2(s, i, "*}")) {
            InComment = false;
            s = From(s, i + 3);  // the character after "*}" goes as well
        }
        ++i;
    }
    if (InComment) s.clear();
    if (!s.empty() && static_cast<unsigned char>(s[0]) <= 32) s.erase(0, 1);
    ConsoleCode = s;
}

void SplitLine() {
    // Mend: a local string, so the appended separator is not cut off a full 255-character
    // line (which left the command name empty). And an empty line leaves no old rest
    // behind: a rest that cleans to nothing would otherwise be run again forever.
    std::string s = ConsoleCode.str();
    Command = "";
    variable = "";
    rest = "";
    if (s.empty()) return;
    s += ' ';
    int p = Pos(" ", s);
    int b = Pos("(", s);
    if (b > 0 && b < p) p = b;
    Command = Copy(s, 1, p - 1);
    int k = Pos("(", From(s, p));
    int j = Pos(")", From(s, k));
    int l = Pos("\"", From(s, k));
    if (l != 0 && k < l && l < j) {
        l = k + l + Pos("\"", From(s, k + l + 1));
        if (l > j) j = l + Pos(")", From(s, l + 1));
    }
    if (j > 0) {
        variable = Copy(s, p + k, j - p - 1);
        std::string r = From(s, k + j + 1);
        if (!r.empty() && r[0] == ' ') r.erase(0, 1);
        rest = r;
    }
}

std::string GetPARAMstring(std::string txt, uint8_t num) {
    std::string result;
    while (!txt.empty() && num > 0) {
        int i = Pos("\"", txt);
        int j = Pos(",", txt);
        if (i != 0 && i < j) {
            i = i + Pos("\"", From(txt, i + 1));
            int c = Pos(",", From(txt, i));
            j = c != 0 ? i + c - 1 : i + 1;
        }
        if (j == 0) j = int(txt.size()) + 1;
        result = Copy(txt, 1, j - 1);
        txt = From(txt, j + 1);
        --num;
    }
    return result;
}

namespace {

// The run time's Val into a 32-bit integer: false when the text is not a number.
bool ValLongint(const std::string& t, int32_t& out) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    if (i >= t.size()) return false;
    uint64_t v = 0;
    if (t[i] == '$') {
        ++i;
        if (i >= t.size()) return false;
        for (; i < t.size(); ++i) {
            char c = t[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * 16 + uint64_t(d);
            if (v > 0xFFFFFFFFull) return false;
        }
        // Hexadecimal fills the 32 bits, so $FFFFFFFF is -1 as on DOS.
        uint32_t u = uint32_t(v);
        out = neg ? int32_t(0u - u) : int32_t(u);
        return true;
    }
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
        if (v > (neg ? 2147483648ull : 2147483647ull)) return false;
    }
    out = neg ? int32_t(-int64_t(v)) : int32_t(v);
    return true;
}

}  // namespace

int16_t GetPARAMvalue(const std::string& txt, uint8_t num) {
    int32_t v = 0;
    if (!ValLongint(GetPARAMstring(txt, num), v)) v = 0;
    return int16_t(uint32_t(v) & 0xFF);
}

bool GetCommandCode() {
    Halt_Proc = "GetCommandCode";
    bool result = false;
    std::string s = Command.str();
    int b = Pos("(", s);
    if (b > 0) s = Copy(s, 1, b - 1);
    _UCASE(s);
    if (!s.empty() && s.back() == ';') s.pop_back();
    subComm = s;
    CommCode = -1;
    for (int c = 1; c <= pre_count; ++c) {
        if (subComm == pre_func[c]) {
            CommCode = int16_t(c);
            result = true;
        }
    }
    if (CommCode != -1)
        HANDLEPREFUNCTIONS();
    else if (_USERFUNCTIONS != nullptr)
        result = _USERFUNCTIONS(subComm.str(), variable.str());
    return result;
}

TRV_END
