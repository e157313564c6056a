// Resources: library, XAS sprite files, PCX pictures and screenshots, charset and text.
//
// Every loader reads through the one shared file variable LIB_FILE, sequentially, and
// closes it before it returns, so at most one resource is open at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core.h"

TRV_BEGIN

// ---- resource library (DFP archive) ------------------------------------------------

extern ShortString<255> LIB_NAME;  // the current library, as passed to USEFILE
extern PFile LIB_FILE;             // every resource loader reads through this one file
extern ShortString<255> NEW_ID;    // the magic a library starts with ("DFPv2")
extern int32_t KEY_START;          // start of the directory record read last
extern int32_t KEY_SIZE;           // size of the directory record read last

// Opens `name` into `f` (0, or the DOS error code). Every open of this unit goes through
// it; tests and fuzz targets point it at a byte buffer. The default opens the file.
using ResourceOpenFn = int (*)(PFile& f, const std::string& name);
extern ResourceOpenFn ResourceOpen;
int OpenDiskFile(PFile& f, const std::string& name);

// 0 found (LIB_FILE open at the resource), 1 no library, 2 empty name, 3 name over 12
// characters, 4 not a library, 5 not in the library.
uint8_t LIB_RESET(const std::string& name);
bool USEFILE(const std::string& name);
void SetProjectName(const std::string& name);

// ---- image blocks and XAS sprite files ---------------------------------------------

// Image block: byte 0 width, byte 1 height, then width*height pixels row by row.
struct SpriteTyp {
    uint8_t* data = nullptr;
    uint8_t c_frame = 0;
    uint8_t T_Frame = 0;
    uint8_t S_Frame = 0;
    uint8_t A_Frame = 0;
    uint8_t P_Frame = 0;
    uint8_t BitFlags = 0;
};

struct ImageTyp {
    uint8_t* data = nullptr;
    uint8_t BitFlags = 0;
};

constexpr uint8_t bfCycle = 1;  // the frame record's cycle byte was non-zero
constexpr uint8_t bfSolid = 2;  // the picture has no pixel of value 0

extern SpriteTyp tiles[256];
extern uint8_t TilesInFile;  // frames read by the last load into tiles (low 8 bits)
// Animated (the tile set has an animation) is declared with the map state in core.h.
extern uint8_t* layertile[6];
extern uint8_t LayerNR;
extern SpriteTyp JoyPic[2];  // kado16's joystick calibration pictures
extern SpriteTyp FXS[51];    // effect frames; games fill them

// The allocation an image block of w x h pixels takes (w*h+2 rounded up to 16).
uint32_t ImageBlockSize(uint8_t w, uint8_t h);
// Releases an image block (size from its own width and height bytes); p becomes nil.
void FreeImageBlock(uint8_t*& p);

// Frames loaded (low 8 bits), 0 on failure. Frames beyond the table's capacity are
// not read. Only a load into `tiles` sets TilesInFile and Animated.
uint8_t GetXAS(bool lib, const std::string& filename, SpriteTyp* storing, std::size_t capacity);
uint8_t GetImages(bool lib, const std::string& filename, ImageTyp* storing, std::size_t capacity);
template <std::size_t N>
uint8_t GetXAS(bool lib, const std::string& filename, SpriteTyp (&storing)[N]) {
    return GetXAS(lib, filename, storing, N);
}
template <std::size_t N>
uint8_t GetImages(bool lib, const std::string& filename, ImageTyp (&storing)[N]) {
    return GetImages(lib, filename, storing, N);
}
bool LoadLayerImage(bool lib, const std::string& filename, uint8_t image);
void DeAllocXAS(SpriteTyp* storing, std::size_t capacity);
template <std::size_t N>
void DeAllocXAS(SpriteTyp (&storing)[N]) {
    DeAllocXAS(storing, N);
}

// ---- PCX pictures and screenshots --------------------------------------------------

struct PCX_Header {
    uint8_t manu = 0, version = 0, encoding = 0, b_p_pix = 0;
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0, hres = 0, vres = 0;
    uint8_t colormap[48] = {};
    uint8_t reserve = 0, nplanes = 0;
    uint16_t bpline = 0, palinfo = 0;
    uint8_t filler[58] = {};
};
constexpr uint32_t PCX_HeaderSize = 128;

// Field by field, little-endian (128 bytes each way).
void ReadPCXHeader(const uint8_t* in, PCX_Header& h);
void WritePCXHeader(const PCX_Header& h, uint8_t* out);

// Shows a picture of up to 360 x 480 in the planar mode and fades it in.
bool LoadPCXHigh(bool lib, const std::string& filename);
// Writes the virtual screen and the display's palette to the first free of
// base00.pcx .. base99.pcx (base: the first 6 characters of filename).
void SCREENSHOT(const std::string& filename);

// ---- charset and text output -------------------------------------------------------

constexpr uint8_t CharsetWidth[CharSets + 1] = {0, 7};   // slots from 1
constexpr uint8_t CharsetHeight[CharSets + 1] = {0, 6};
constexpr int FirstChar = 32, LastChar = 95;
extern uint8_t* Charset[CharSets + 1][LastChar + 1];  // [slot][code 32..95], nil until loaded
extern bool CharsetLoaded;
// The picture WText draws into (320 bytes a row). nullptr stands for the display memory,
// which is where it points at start.
extern uint8_t* TEXTSEG;

void SetTextSegment(uint8_t* newseg);
bool LoadCharset(bool lib, const std::string& filename, uint8_t charsetNR);
void WText(uint16_t Xpos, uint16_t Ypos, const std::string& text, uint8_t charsetNR);

// Frees every picture and glyph this unit holds and puts its globals back (for tests).
void ResetResources();

TRV_END
