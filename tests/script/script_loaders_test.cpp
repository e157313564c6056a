// The commands that load resources, with small files built in the test.
#include "formats/dfp.h"
#include "formats/map.h"
#include "formats/xas.h"
#include "script_fixture.h"

using namespace trv;
using scripttest::ScriptRun;

namespace {

// Builds small resource files with the format writers, has script commands or the engine's own
// calls load them, and looks at the globals they fill. The files go into the temporary directory
// that the base fixture makes current, so the scripts name them without a path. Failures fall into
// two groups: a missing picture set, charset or colour map ends the program in both forms, while a
// library or map failure does so only in the console form.
class ScriptLoaders : public ScriptRun {
protected:
    void WriteBytes(const std::string& name, const fmt::Bytes& b) {
        Write(name, std::string(b.begin(), b.end()));
    }
    // A set of n frames of 4x3 pixels, frame k filled with k+1.
    void WriteXas(const std::string& name, int n) {
        fmt::Xas x;
        for (int k = 0; k < n; ++k) {
            fmt::XasFrame f;
            f.width = 4;
            f.height = 3;
            f.pixels.assign(12, uint8_t(k + 1));
            x.frames.push_back(f);
        }
        // Computed from the set, so the frames have to be complete by now.
        x.datamem = fmt::XasDefaultDatamem(x);
        fmt::Bytes b;
        std::string err;
        // A failed assertion leaves just this helper; the calling test carries on without the
        // file.
        ASSERT_TRUE(fmt::XasWrite(x, b, err)) << err;
        WriteBytes(name, b);
    }
    void WriteMapFile(const std::string& name) {
        fmt::MapData m;
        m.width = 3;
        m.height = 2;
        m.playerX = 1;
        m.playerY = 1;
        m.tile.assign(12, 7);
        m.block.assign(12, 0);
        m.hasSettings = true;
        m.settings.title = "SCRIPTED";
        m.hasLights = true;
        WriteBytes(name, fmt::WriteMap(m));
    }
    void WriteCharset(const std::string& name) {
        std::string b = "CHR";
        b += char(64);
        b += char(0);
        // The 64 matches the count byte written above: 64 * 7 * 6 = 2688 bytes of data follow the
        // five header bytes.
        b += std::string(64 * 7 * 6, '\x09');
        Write(name, b);
    }
};

TEST_F(ScriptLoaders, EachLoaderReadsItsFile) {
    WriteMapFile("level.map");
    WriteXas("set.xas", 2);
    // Three frames, because the script asks for picture 2 and pictures count from 0.
    WriteXas("layer.xas", 3);
    WriteCharset("font.chr");
    std::string cmap(8192, '\0');
    // Fills each run of 32 bytes with its own number. Entry [200][5] is byte 200 * 32 + 5 = 6405,
    // and 6405 / 32 gives 200 again.
    for (size_t i = 0; i < cmap.size(); ++i) cmap[i] = char(i / 32);
    Write("COLOR.MAP", cmap);
    EXPECT_FALSE(Run("LOADMAP(false,\"level.map\")\n"
                     "LOADTILES(FALSE,\"set.xas\")\n"
                     "LOADPARALLAX(FALSE,\"layer.xas\",2)\n"
                     "LOADCHARSET(FALSE,\"font.chr\",1)\n"
                     "LOADCOLORMAP(FALSE,\"color.map\")"))
        << Halt_Error.str();
    EXPECT_EQ(MapWidth, 3);
    EXPECT_EQ(MapHeight, 2);
    ASSERT_NE(tiles[1].data, nullptr);
    EXPECT_EQ(tiles[1].data[0], 4);
    EXPECT_EQ(tiles[1].data[2], 2);
    EXPECT_EQ(LayerNR, 2);
    EXPECT_TRUE(CharsetLoaded);
    EXPECT_EQ(ColorMap[200][5], 200);
}

TEST_F(ScriptLoaders, LibraryFlagLooksInTheLibrary) {
    Write("COLOR.MAP", std::string(8192, '\x01'));
    // TRUE (any case) asks the library, and there is none.
    EXPECT_TRUE(Run("LOADCOLORMAP(True,\"COLOR.MAP\")"));
    // The file on disk is full of ones, so a zero shows that it was not used in place of the
    // library.
    EXPECT_EQ(ColorMap[0][0], 0);
    EXPECT_FALSE(Halt_Error.empty());
}

TEST_F(ScriptLoaders, MissingResourcesEndTheProgramInBothForms) {
    const char* scripts[] = {
        "LOADTILES(FALSE,\"none.xas\")",
        "LOADPARALLAX(FALSE,\"none.xas\",1)",
        "LOADCHARSET(FALSE,\"none.chr\",1)",
        "LOADCOLORMAP(FALSE,\"none.map\")",
    };
    for (bool event : {false, true}) {
        for (const char* s : scripts) {
            SCOPED_TRACE(s);
            ResetCore();
            ResetScript();
            // Comes after the resets, so that they cannot put the echo flags back.
            if (event) EventMode();
            EXPECT_TRUE(Run(std::string(s) + "\nECHO(\"after\")"));
            EXPECT_FALSE(Halt_Error.empty());
            EXPECT_EQ(endCode_, 0);
        }
    }
}

// A file with one frame has only picture 0, so picture 1 is already outside it.
TEST_F(ScriptLoaders, ParallaxPictureOutsideTheFileEnds) {
    WriteXas("layer.xas", 1);
    EXPECT_TRUE(Run("LOADPARALLAX(FALSE,\"layer.xas\",1)"));
}

struct NoteCase {
    const char* name;
    std::string script;
    std::string consoleError;
    std::string eventError;
};

TEST_F(ScriptLoaders, LibraryAndMapFailuresAreNotedAfterTheGraphicsMode) {
    const NoteCase cases[] = {
        {"Library", "SET_LIBRARY(\"missing.dfp\")", "unable to open file missing.dfp",
         "UNABLE TO OPEN FILE MISSING.DFP"},
        {"Map", "LOADMAP(FALSE,\"none.map\")", "Couldn't spawn map none.map",
         "COULDN'T SPAWN MAP NONE.MAP"},
        {"PendingMessage", "HALT_ERROR(\"Bad setup\")\nLOADMAP(FALSE,\"level.map\")",
         "Bad setup", "BAD SETUP"},
    };
    // The map exists, so in the third row the failure can only come from the text HALT_ERROR left
    // behind. LOADMAP acts on any pending message, not just on one of its own.
    WriteMapFile("level.map");
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCore();
        ResetScript();
        EXPECT_TRUE(Run(c.script + "\nECHO(\"after\")"));
        EXPECT_EQ(Halt_Error.str(), c.consoleError);

        ResetCore();
        ResetScript();
        EventMode();
        EXPECT_FALSE(Run(c.script + "\nECHO(\"after\")"));
        EXPECT_EQ(Halt_Error.str(), c.eventError);
        // The failure posts no event line itself; its text is found in Halt_Error alone.
        EXPECT_EQ(Events(), (std::vector<std::string>{"AFTER"}));
    }
}

// Opening is the whole test: the content is not looked at here. The file is found in spite of the
// different case, and LIB_NAME keeps the script's spelling.
TEST_F(ScriptLoaders, LibraryThatOpensBecomesCurrent) {
    Write("GAME.DFP", "not really a library");
    EXPECT_FALSE(Run("SET_LIBRARY(\"game.dfp\")"));
    EXPECT_EQ(LIB_NAME.str(), "game.dfp");
    EXPECT_TRUE(Halt_Error.empty());
}

TEST_F(ScriptLoaders, ProjectNameInTheStartupBox) {
    EXPECT_FALSE(Run("SET_PROJECTNAME(\"My  Game\")"));
    EXPECT_EQ(Row(3).substr(45), "My  Game");
}

// The stub game port: a stick that waits, is pressed, released, swirled, pressed.
struct PortSample {
    uint16_t x, y;
    uint8_t buttons;
};
// In order: at rest, pressed, held, released, the two extremes of the swirl, and the press that
// ends it.
const PortSample kSwirl[] = {{500, 500, 0}, {500, 500, 1}, {500, 500, 1}, {500, 500, 0},
                             {40, 30, 0},   {400, 330, 0}, {200, 200, 2}};
// Position in the samples, to be set to 0 before each calibration.
size_t swirlNext = 0;
bool SwirlPort(uint16_t& x, uint16_t& y, uint8_t& b) {
    // Past the end the last sample repeats, so a loop waiting for a button still finishes. The
    // counter keeps rising, which lets the test see that exactly seven samples were read.
    const PortSample& s = kSwirl[std::min(swirlNext++, std::size(kSwirl) - 1)];
    x = s.x, y = s.y, b = s.buttons;
    return true;
}

TEST_F(ScriptLoaders, InitJoyShowsThePicturesAndCalibrates) {
    WriteXas("joystick.xas", 2);
    std::ifstream in("joystick.xas", std::ios::binary);
    fmt::Bytes xas((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fmt::Bytes lib;
    std::string err;
    ASSERT_TRUE(fmt::DfpBuild({{"joystick.xas", xas}}, lib, err)) << err;
    WriteBytes("JOY.DFP", lib);
    for (bool withLibrary : {true, false}) {
        SCOPED_TRACE(withLibrary ? "pictures" : "no pictures");
        ResetCore();
        ResetJoystick();
        ResetResources();
        // The set also lies on disk in both rounds, so the round without pictures shows that only
        // the library is searched. The braces keep the macro's own if and else apart from this
        // one.
        if (withLibrary) { ASSERT_TRUE(USEFILE("JOY.DFP")); }
        InitBitmap();
        ControlType = JoystickValue;
        swirlNext = 0;
        JoySampleSource = &SwirlPort;
        InitJoy();
        EXPECT_EQ(swirlNext, std::size(kSwirl));
        // The left limit lies halfway between the lowest reading and the middle of the swirl: 40
        // to 400 has its middle at 220, and (40 + 220) / 2 = 130. The top follows in the same way:
        // (30 + 180) / 2 = 105.
        EXPECT_EQ(Cal_L, 130);
        EXPECT_EQ(Cal_R, 332);
        EXPECT_EQ(Cal_T, 105);
        EXPECT_EQ(Cal_B, 273);
        // The second picture (4x3, filled with 2) last, at (127, 67), without a mask.
        EXPECT_EQ(Vpage_Ptr[67 * 320 + 127], withLibrary ? 2 : 0);
        // The opposite corner: 127 + 3 across and 67 + 2 down. The next check is one pixel to the
        // right of the picture and must stay empty.
        EXPECT_EQ(Vpage_Ptr[69 * 320 + 130], withLibrary ? 2 : 0);
        EXPECT_EQ(Vpage_Ptr[67 * 320 + 131], 0);
        EXPECT_EQ(JoyPic[0].data, nullptr);  // released again
        EXPECT_EQ(JoyPic[1].data, nullptr);
    }
}

}  // namespace
