// XAS loaders: the entries they fill, the tile-set state, and the refusals.
#include "res_fixture.h"

using namespace trv;
using namespace restest;

namespace {

// Leaves pixels empty, so Xas writes w * h copies of fill. The fill argument comes before next,
// speed and cycle, unlike the fields of Frame.
Frame F(uint16_t w, uint16_t h, uint8_t fill, uint8_t next = 0, uint8_t speed = 0, uint8_t cycle = 0) {
    Frame f;
    f.w = w;
    f.h = h;
    f.fill = fill;
    f.next = next;
    f.speed = speed;
    f.cycle = cycle;
    return f;
}

// Gives the 2x2 frames rising fills, so data[2], the first pixel after the two size bytes, tells
// which record an entry came from: Frames(4, 100) yields 100 to 103.
std::vector<Frame> Frames(int n, uint8_t fill) {
    std::vector<Frame> v;
    for (int i = 0; i < n; ++i) v.push_back(F(2, 2, uint8_t(fill + i)));
    return v;
}

// The first record has cycle 1 and no zero pixel, so it gets both flags; the second has neither
// property and gets none. P_Frame is not in the file, and its marker 77 must survive the load.
TEST_F(Resources, GetXASFillsEveryField) {
    Frame a = F(3, 2, 0, 5, 9, 1);
    a.pixels = {1, 2, 3, 4, 5, 6};
    Frame b = F(1, 1, 0, 0, 0, 0);
    b.pixels = {0};
    File("s.xas", Xas({a, b}));
    SpriteTyp table[4];
    table[0].P_Frame = 77;
    ASSERT_EQ(GetXAS(false, "s.xas", table), 2);
    EXPECT_EQ(Halt_Proc, "GetXAS");
    ASSERT_NE(table[0].data, nullptr);
    EXPECT_EQ(Bytes(table[0].data, table[0].data + 8), (Bytes{3, 2, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(table[0].c_frame, 0);
    EXPECT_EQ(table[0].A_Frame, 5);
    EXPECT_EQ(table[0].S_Frame, 9);
    EXPECT_EQ(table[0].T_Frame, 9);
    EXPECT_EQ(table[0].P_Frame, 77);
    EXPECT_EQ(table[0].BitFlags, bfCycle | bfSolid);
    EXPECT_EQ(table[1].c_frame, 1);
    EXPECT_EQ(table[1].BitFlags, 0);
    EXPECT_EQ(table[2].data, nullptr);
    EXPECT_FALSE(LIB_FILE.IsOpen());
    DeAllocXAS(table);
    EXPECT_EQ(table[0].data, nullptr);
    EXPECT_EQ(table[0].A_Frame, 5);  // only the pictures go
}

TEST_F(Resources, SolidFlagNeedsEveryPixelNonZero) {
    struct Case {
        Bytes pixels;
        uint8_t flags;
    };
    // The zero stands first, last and in between by turns, so a check that looks at only some of
    // the pixels would be caught.
    const Case cases[] = {{{1, 1, 1, 1}, bfSolid}, {{0, 1, 1, 1}, 0}, {{1, 1, 1, 0}, 0},
                          {{9, 0, 9, 9}, 0},       {{255, 255, 255, 255}, bfSolid}};
    for (const Case& c : cases) {
        Frame f = F(2, 2, 0);
        f.pixels = c.pixels;
        File("s.xas", Xas({f}));
        ImageTyp img[1];
        ASSERT_EQ(GetImages(false, "s.xas", img), 1);
        EXPECT_EQ(img[0].BitFlags, c.flags) << int(c.pixels[0]) << int(c.pixels[1]) << int(c.pixels[3]);
        FreeImageBlock(img[0].data);
    }
}

TEST_F(Resources, AnimatedWhenSomeNextFrameIsTwoOrMore) {
    struct Case {
        std::vector<uint8_t> next;
        bool animated;
    };
    const Case cases[] = {{{0, 1, 1, 0}, false}, {{0, 0, 2, 0}, true}, {{255}, true}, {{}, false}};
    for (const Case& c : cases) {
        std::vector<Frame> frames;
        for (uint8_t n : c.next) frames.push_back(F(1, 1, 3, n));
        File("t.xas", Xas(frames));
        // Starts from the opposite value, so the check passes only if the load itself writes
        // Animated.
        Animated = !c.animated;
        GetXAS(false, "t.xas", tiles);
        EXPECT_EQ(Animated, c.animated);
        EXPECT_EQ(TilesInFile, c.next.size());
    }
}

// The next value of 3 would set Animated if the frame went into tiles; in another table both
// globals must keep their presets.
TEST_F(Resources, OnlyTheTileTableSetsTileState) {
    File("t.xas", Xas({F(1, 1, 1, 3)}));
    TilesInFile = 42;
    Animated = false;
    SpriteTyp other[8];
    ASSERT_EQ(GetXAS(false, "t.xas", other), 1);
    EXPECT_EQ(TilesInFile, 42);
    EXPECT_FALSE(Animated);
    DeAllocXAS(other);
}

// A shorter set overwrites only the entries it has records for. TilesInFile drops to 4, yet entry
// 7 keeps its very block, with first pixel 10 + 7 = 17.
TEST_F(Resources, LaterEntriesKeepTheEarlierSet) {
    File("ten.xas", Xas(Frames(10, 10)));
    File("four.xas", Xas(Frames(4, 100)));
    ASSERT_EQ(GetXAS(false, "ten.xas", tiles), 10);
    uint8_t* kept = tiles[7].data;
    ASSERT_EQ(GetXAS(false, "four.xas", tiles), 4);
    EXPECT_EQ(TilesInFile, 4);
    EXPECT_EQ(tiles[3].data[2], 103);
    EXPECT_EQ(tiles[7].data, kept);
    EXPECT_EQ(tiles[7].data[2], 17);
    EXPECT_EQ(tiles[9].c_frame, 9);
    EXPECT_EQ(tiles[10].data, nullptr);
}

// All 256 frames are loaded, but the count is cut to 8 bits and reads 0. A result of 0 alone
// therefore does not prove that nothing was loaded.
TEST_F(Resources, TwoHundredFiftySixFramesWrapTheCount) {
    File("full.xas", Xas(Frames(256, 0)));
    EXPECT_EQ(GetXAS(false, "full.xas", tiles), 0);
    EXPECT_EQ(TilesInFile, 0);
    EXPECT_NE(tiles[255].data, nullptr);
    EXPECT_EQ(tiles[255].c_frame, 255);
}

// An empty set is a successful load, so it resets TilesInFile and Animated; a refused frame leaves
// TilesInFile as it was.
TEST_F(Resources, NoFramesReadsOnlyTheHeader) {
    Bytes b = Xas({});
    File("none.xas", b);
    Animated = true;
    TilesInFile = 9;
    EXPECT_EQ(GetXAS(false, "none.xas", tiles), 0);
    EXPECT_EQ(TilesInFile, 0);
    EXPECT_FALSE(Animated);
    EXPECT_EQ(tiles[0].data, nullptr);
}

// Records past the table's last entry are not read, whatever the file says.
TEST_F(Resources, FramesBeyondTheTableAreNotRead) {
    std::vector<Frame> frames = Frames(5, 20);
    File("many.xas", Xas(frames));
    ImageTyp guard[4];  // two entries of table, two behind it that must stay empty
    ASSERT_EQ(GetImages(false, "many.xas", guard, 2), 2);
    EXPECT_NE(guard[1].data, nullptr);
    EXPECT_EQ(guard[2].data, nullptr);
    EXPECT_EQ(guard[3].data, nullptr);
    FreeImageBlock(guard[0].data);
    FreeImageBlock(guard[1].data);

    // The record count may even promise more than the file holds.
    File("liar.xas", Xas(Frames(2, 1), 60000));
    // The stored 60000 is cut to the two entries of JoyPic. Trying a third record would run past
    // the end of the file and end the program.
    ASSERT_EQ(GetXAS(false, "liar.xas", JoyPic), 2);
    DeAllocXAS(JoyPic);
}

TEST_F(Resources, ReloadReplacesEveryBlock) {
    File("a.xas", Xas(Frames(3, 1)));
    File("b.xas", Xas({F(4, 4, 50), F(1, 1, 51), F(2, 1, 52)}));
    ASSERT_EQ(GetXAS(false, "a.xas", tiles), 3);
    ASSERT_EQ(GetXAS(false, "b.xas", tiles), 3);
    EXPECT_EQ(Bytes(tiles[0].data, tiles[0].data + 3), (Bytes{4, 4, 50}));
    EXPECT_EQ(Bytes(tiles[2].data, tiles[2].data + 4), (Bytes{2, 1, 52, 52}));
}

// Each entry's old block goes before its new one is taken: a reload fits in the room
// of one set.
TEST_F(Resources, ReloadingASetNeedsNoMoreMemory) {
    File("set.xas", Xas({F(16, 16, 1), F(16, 16, 2), F(16, 16, 3), F(16, 16, 4)}));
    // The first load uses up this room. If a reload took a new block before freeing the entry's
    // old one, it would fail at the first frame.
    MemoryHog hog(4 * ImageBlockSize(16, 16) + 4 * 16);  // GetMem adds a paragraph a block
    ASSERT_EQ(GetXAS(false, "set.xas", tiles), 4);
    ASSERT_EQ(GetXAS(false, "set.xas", tiles), 4);
    EXPECT_EQ(GetXAS(false, "set.xas", tiles), 4);
    DeAllocXAS(tiles);
}

// There is room for one block, so the second frame fails. The result is 0, yet the first picture
// stays in the table and must still be freed.
TEST_F(Resources, ExhaustedMemoryIsReportedNotReadInto) {
    File("set.xas", Xas({F(16, 16, 1), F(16, 16, 2), F(16, 16, 3)}));
    {
        MemoryHog hog(ImageBlockSize(16, 16) + 16);
        EXPECT_EQ(GetXAS(false, "set.xas", tiles), 0);
        EXPECT_EQ(Halt_Error, "not enough memory (set.xas)");
        EXPECT_FALSE(LIB_FILE.IsOpen());
        EXPECT_NE(tiles[0].data, nullptr);
        EXPECT_EQ(tiles[1].data, nullptr);
        ImageTyp img[3];
        // The picture left by the failed load occupies the only room, so it has to go before
        // GetImages can load a first frame.
        DeAllocXAS(tiles);
        EXPECT_EQ(GetImages(false, "set.xas", img), 0);
        EXPECT_EQ(Halt_Error, "not enough memory (set.xas)");
        FreeImageBlock(img[0].data);
        EXPECT_FALSE(LoadLayerImage(false, "set.xas", 0));
        EXPECT_EQ(LayerNR, 0);
    }
    EXPECT_EQ(GetXAS(false, "set.xas", tiles), 3);
}

// A frame size outside 1 to 255. An image block stores width and height in one byte each, where
// 256 would become 0 and 300 would become 44.
struct BadFrame {
    const char* name;
    uint16_t w, h;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// BadFrame; failures then show the name instead of raw bytes.
void PrintTo(const BadFrame& c, std::ostream* os) { *os << c.name; }

class RefusedFrames : public Resources, public ::testing::WithParamInterface<BadFrame> {};

// The good first frame replaces entry 0 before the second stops the load, so the table ends up
// mixed. Entry 1 keeps its block because the size is checked before the old block is freed, and
// TilesInFile keeps the count of the last completed load.
TEST_P(RefusedFrames, LoadStopsWithAMessageAndKeepsTheEntry) {
    const BadFrame& c = GetParam();
    File("old.xas", Xas(Frames(2, 60)));
    ASSERT_EQ(GetXAS(false, "old.xas", tiles), 2);
    uint8_t* second = tiles[1].data;
    Frame bad = F(c.w, c.h, 7);
    File("bad.xas", Xas({F(1, 1, 9), bad}));
    EXPECT_EQ(GetXAS(false, "bad.xas", tiles), 0);
    EXPECT_EQ(Halt_Error, "Not a valid XAS file (bad.xas)");
    EXPECT_FALSE(LIB_FILE.IsOpen());
    EXPECT_EQ(tiles[0].data[2], 9);
    EXPECT_EQ(tiles[1].data, second);
    EXPECT_EQ(TilesInFile, 2);

    // Picture 0 itself is valid, but the load goes on to the second record, whose size refuses the
    // whole call.
    EXPECT_EQ(LoadLayerImage(false, "bad.xas", 0), false);
    EXPECT_EQ(Halt_Error, "Not a valid XAS file (bad.xas)");
}

INSTANTIATE_TEST_SUITE_P(Sizes, RefusedFrames,
                         ::testing::Values(BadFrame{"ZeroWidth", 0, 4}, BadFrame{"ZeroHeight", 4, 0},
                                           BadFrame{"Wide", 256, 1}, BadFrame{"Tall", 1, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resources, LargestFrameLoads) {
    File("big.xas", Xas({F(255, 255, 4)}));
    ImageTyp img[1];
    ASSERT_EQ(GetImages(false, "big.xas", img), 1);
    EXPECT_EQ(img[0].data[0], 255);
    EXPECT_EQ(img[0].data[1], 255);
    EXPECT_EQ(img[0].data[2 + 255 * 255 - 1], 4);
    // 65025 pixels and 2 size bytes make 65027; 65040 is the next multiple of 16, still below 64
    // KB.
    EXPECT_EQ(ImageBlockSize(255, 255), 65040u);
    FreeImageBlock(img[0].data);
}

TEST_F(Resources, OpenFailuresAndWrongMagic) {
    // The record is as long as a full header, so the version digit is what gets it refused, not a
    // short read.
    UseLibrary({{"NOTXAS.XAS", Bytes{'X', 'A', 'S', 'v', '3', 0, 0, 0, 0, 0, 0}}});
    SpriteTyp t[2];
    struct Case {
        bool lib;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {true, "gone.xas", "unable to spawn resource (gone.xas)"},
        {false, "gone.xas", "unable to spawn file (gone.xas)"},
        {true, "notxas.xas", "Not a valid XAS file (notxas.xas)"},
    };
    for (const Case& c : cases) {
        Halt_Error = "";
        EXPECT_EQ(GetXAS(c.lib, c.name, t), 0);
        EXPECT_EQ(Halt_Error, c.message);
        EXPECT_FALSE(LIB_FILE.IsOpen());
        EXPECT_EQ(t[0].data, nullptr);
    }

    // GetImages leaves the message of a failed open as it was.
    ImageTyp img[2];
    Halt_Error = "earlier";
    EXPECT_EQ(GetImages(true, "gone.xas", img), 0);
    EXPECT_EQ(Halt_Proc, "GetImages");
    EXPECT_EQ(Halt_Error, "earlier");
    EXPECT_EQ(GetImages(true, "notxas.xas", img), 0);
    EXPECT_EQ(Halt_Error, "Not a valid XAS file (notxas.xas)");
}

// The directory takes 9 + 2 * 20 = 49 bytes and the pad 33, so the resource starts at offset 82,
// where the loader must begin reading.
TEST_F(Resources, LoadsFromTheLibraryAtTheResourceStart) {
    UseLibrary({{"PAD", Bytes(33, 0xEE)}, {"TILES.XAS", Xas({F(2, 1, 8, 2, 4)})}});
    ASSERT_EQ(GetXAS(true, "tiles.xas", tiles), 1);
    EXPECT_EQ(Bytes(tiles[0].data, tiles[0].data + 4), (Bytes{2, 1, 8, 8}));
    EXPECT_TRUE(Animated);
}

// Running out of data ends the program with code 100, while a wrong magic just returns 0.
TEST_F(Resources, ShortPixelDataIsAReadError) {
    Bytes b = Xas({F(4, 4, 3)});
    b.resize(b.size() - 1);
    File("short.xas", b);
    EXPECT_EQ(EndCode([] { GetXAS(false, "short.xas", tiles); }), 100);
    Bytes head = Xas({});
    // Eight of the 11 header bytes leave magic and count whole, so the error comes from the field
    // after them, even with no frames to read.
    head.resize(8);
    File("head.xas", head);
    EXPECT_EQ(EndCode([] { GetXAS(false, "head.xas", tiles); }), 100);
}

// ---- parallax layer pictures --------------------------------------------------------

TEST_F(Resources, LayerLoadsAtMostSixPictures) {
    Bytes b = Xas(Frames(8, 30));
    b.resize(b.size() - 2 * (7 + 4));  // the last two records need not be there at all
    File("par.xas", b);
    // Picture 5 is the highest index accepted. The stored count is 8, but reading stops after six
    // records and never reaches the cut.
    ASSERT_TRUE(LoadLayerImage(false, "par.xas", 5));
    EXPECT_EQ(LayerNR, 5);
    for (int k = 0; k < 6; ++k) {
        ASSERT_NE(layertile[k], nullptr);
        EXPECT_EQ(layertile[k][2], 30 + k);
    }
    EXPECT_FALSE(LIB_FILE.IsOpen());
}

// The index must be below both the stored count and 6: index 1 of one picture breaks the first
// limit, 6 and 7 of eight the second. The check comes before any block is replaced.
TEST_F(Resources, LayerPictureIndexOutsideIsRefusedUntouched) {
    File("one.xas", Xas(Frames(1, 40)));
    File("eight.xas", Xas(Frames(8, 50)));
    ASSERT_TRUE(LoadLayerImage(false, "one.xas", 0));
    uint8_t* first = layertile[0];
    struct Case {
        const char* file;
        uint8_t image;
    };
    for (Case c : {Case{"one.xas", 1}, Case{"eight.xas", 6}, Case{"eight.xas", 7}}) {
        Halt_Error = "earlier";
        EXPECT_FALSE(LoadLayerImage(false, c.file, c.image));
        EXPECT_EQ(Halt_Error, "earlier");
        EXPECT_EQ(LayerNR, 0);
        EXPECT_EQ(layertile[0], first);
        EXPECT_EQ(layertile[1], nullptr);
        EXPECT_FALSE(LIB_FILE.IsOpen());
    }
}

// The second file replaces pictures 0 and 1 only, so picture 2 keeps its 10 + 2 = 12. LayerNR
// holds the index asked for, not a count.
TEST_F(Resources, LayerKeepsPicturesAboveTheLastLoaded) {
    File("three.xas", Xas(Frames(3, 10)));
    File("two.xas", Xas(Frames(2, 20)));
    ASSERT_TRUE(LoadLayerImage(false, "three.xas", 2));
    ASSERT_TRUE(LoadLayerImage(false, "two.xas", 1));
    EXPECT_EQ(layertile[0][2], 20);
    EXPECT_EQ(layertile[1][2], 21);
    EXPECT_EQ(layertile[2][2], 12);
    EXPECT_EQ(LayerNR, 1);
}

TEST_F(Resources, LayerFailureMessages) {
    UseLibrary({{"BAD.XAS", Bytes{'P', 'C', 'X'}}});
    Halt_Error = "";
    EXPECT_FALSE(LoadLayerImage(true, "gone.xas", 0));
    EXPECT_EQ(Halt_Error, "Resource not found (gone.xas)");
    EXPECT_FALSE(LoadLayerImage(false, "gone.xas", 0));
    EXPECT_EQ(Halt_Error, "File not found (gone.xas)");
    EXPECT_EQ(Halt_Proc, "LoadLayerImage");
    Halt_Error = "";
    // A complete header with the wrong version is refused without a message, unlike in GetXAS, so
    // only the result tells.
    File("bad.xas", Bytes{'X', 'A', 'S', 'v', '5', 1, 0, 0, 0, 0, 0});
    EXPECT_FALSE(LoadLayerImage(false, "bad.xas", 0));
    EXPECT_TRUE(Halt_Error.empty());
    EXPECT_FALSE(LIB_FILE.IsOpen());
}

}  // namespace
