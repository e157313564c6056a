// Per-build constants. The engine, the editor and their tests are compiled once with
// TRV_TILESIZE=16 (kado16) and once with 32 (kado32); each build's symbols live in
// their own inline namespace (trv16 or trv32), so tools can link both.
#pragma once

#ifndef TRV_TILESIZE
#error "TRV_TILESIZE must be 16 or 32"
#endif
#ifndef TRV_NS
#error "TRV_NS must name the build's namespace"
#endif

#define TRV_BEGIN namespace trv { inline namespace TRV_NS {
#define TRV_END } }

#if TRV_TILESIZE == 16
#define TRV_KADO16 1
#define TRV_KADO32 0
#elif TRV_TILESIZE == 32
#define TRV_KADO16 0
#define TRV_KADO32 1
#else
#error "TRV_TILESIZE must be 16 or 32"
#endif

TRV_BEGIN
constexpr int tilesize = TRV_TILESIZE;
constexpr int tileshiftfactor = TRV_TILESIZE == 16 ? 4 : 5;
constexpr int FPS = 70;
constexpr unsigned char colorwhite = 246;
constexpr int CharSets = 1;
constexpr bool Kado16 = TRV_KADO16;
constexpr bool Kado32 = TRV_KADO32;
TRV_END
