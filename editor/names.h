// Names for the numbers the editor's code shares: the screen, the interface's modes, the
// pictures of its art library, the program's name and the settings it starts with.
#pragma once

#include <cstdint>

TRV_BEGIN

// The picture the editor draws into: mode 13h, 320 x 200.
constexpr int ScreenW = 320;
constexpr int ScreenH = 200;
constexpr int ScreenRight = ScreenW - 1;
constexpr int ScreenBottom = ScreenH - 1;
constexpr int ScreenCentreX = ScreenW / 2;
constexpr int ScreenCentreY = ScreenH / 2;

// What MenuNR holds: the panel or mode that is open.
constexpr uint16_t MenuNone = 0;
constexpr uint16_t MenuTiles = 1;    // F1, the tile panel
constexpr uint16_t MenuFile = 2;     // F2, the map file menu
constexpr uint16_t MenuLight = 3;    // light mode (from the map file menu)
constexpr uint16_t MenuObjects = 4;  // F3, the object panel

// Pictures of art.xas (the editor's library) that the code names; the map file menu's
// buttons are listed with theirs.
constexpr int ArtPointer = 0;        // the mouse pointer
constexpr int ArtUp = 1, ArtUpOver = 2, ArtDown = 3, ArtDownOver = 4;  // the panels' arrows
constexpr int ArtYes = 11, ArtYesOver = 12, ArtNo = 13, ArtNoOver = 14;  // the question box
constexpr int ArtMenuLogo = 19;      // under the map file menu's buttons
constexpr int ArtDigitOne = 28;      // 1..9 follow; ArtDigitOne - 1 is also a button
constexpr int ArtPlayerStart = 43;   // the player start's marker
constexpr int ArtDigitZero = 48;

// The program's name and version, as the status line shows it.
constexpr const char* ProgramTitle = "KADO V2.0";

// The file settings before kado.cfg is read (and when it cannot be): the map, the
// library, the tile set, the parallax pictures, the palette, the colour map, each with
// whether it comes from the library.
struct SettingDefault {
    const char* name;
    bool fromLibrary;
};
constexpr SettingDefault DefaultMap{"GAME.MAP", false};
constexpr const char* DefaultLibrary = "KADO.DFP";
constexpr SettingDefault DefaultTiles{"TILES.XAS", false};
constexpr SettingDefault DefaultParallax{"PARALLAX.XAS", true};
constexpr SettingDefault DefaultPalette{"PALETTE.COL", false};
constexpr SettingDefault DefaultColorMap{"COLOR.MAP", true};

// The interface colours before the palette is searched for its greys.
constexpr uint8_t DefaultColorWhite = 246, DefaultColorMid = 167, DefaultColorMid2 = 172,
                  DefaultColorDark = 169;

TRV_END
