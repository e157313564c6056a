#!/usr/bin/env bash
# Builds the libraries the Windows programs link, for mingw-w64, from Debian's own source
# packages at the versions Debian 12 (bookworm main) ships. apt-get fetches them from
# Debian's archive with a private sources list and checks them against the signed archive
# index; nothing is fetched from anywhere else and nothing of them is committed.
#
#   scripts/windows-deps.sh [BUILD_DIR]    (default: build-win)
#
# Everything goes to BUILD_DIR/deps: apt/ (the private index), src/ (the unpacked
# sources), prefix/ (the installed static libraries the toolchain file looks in). A
# library whose version and options are unchanged is not built again.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-win}")/deps
jobs=${JOBS:-4}

# One line a library: source package | version in bookworm main | CMake options of its
# static build [| the directory of its CMakeLists.txt in the source tree, when not the
# top]. A new library for the Windows build is one more line here.
packages=(
  "libpng1.6|1.6.39-2+deb12u5|-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF"
  "libsdl2|2.26.5+dfsg-1|-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON"
  "pugixml|1.13-0.2|-DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF"
  "nlohmann-json3|3.11.2-2|-DJSON_BuildTests=OFF -DJSON_Install=ON"
  "googletest|1.12.1-0.2|-DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON"
  "libzstd|1.5.4+dfsg2-5|-DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF|build/cmake"
  "libimagequant|2.17.0-1|-DLIB_INSTALL_DIR=lib -DCMAKE_DISABLE_FIND_PACKAGE_OpenMP=ON"
)
# zlib for mingw comes as a Debian binary package (libz-mingw-w64-dev, scripts/deps.sh).

toolchain=$PWD/cmake/mingw-w64.cmake
apt_dir=$out/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$out/src" "$out/prefix"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::State::status=/var/lib/dpkg/status" -o APT::Sandbox::User=root)
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  > "$apt_dir/sources.list"
index_ready=

built_stamp() { echo "$out/prefix/.built-$1"; }

for line in "${packages[@]}"; do
  IFS='|' read -r pkg version options subdir <<<"$line"
  want="$version $options${subdir:+ $subdir}"
  stamp=$(built_stamp "$pkg")
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then continue; fi
  if [ -z "$index_ready" ]; then
    echo "windows-deps: reading Debian's source index"
    apt-get "${apt_opts[@]}" -qq update
    index_ready=1
  fi
  echo "windows-deps: $pkg $version"
  src=$out/src/$pkg
  rm -rf "$src"
  mkdir -p "$src"
  # apt-get checks the files against the archive's signed index and dpkg-source unpacks
  # them with Debian's patches.
  (cd "$src" && apt-get "${apt_opts[@]}" -qq source "$pkg=$version" >/dev/null)
  tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d | head -1)
  [ -n "$tree" ] || { echo "windows-deps: $pkg did not unpack" >&2; exit 1; }
  # shellcheck disable=SC2086  # the options are words
  cmake -S "$tree/${subdir:-.}" -B "$src/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTRV_WIN_DEPS="$out/prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out/prefix" \
        $options >"$src/configure.log" 2>&1 || { tail -30 "$src/configure.log" >&2; exit 1; }
  cmake --build "$src/build" -j"$jobs" >"$src/build.log" 2>&1 || { tail -30 "$src/build.log" >&2; exit 1; }
  cmake --install "$src/build" >"$src/install.log" 2>&1 || { tail -30 "$src/install.log" >&2; exit 1; }
  # The programs link static libraries only; a DLL some package builds anyway must not
  # be what the linker finds.
  rm -f "$out/prefix"/lib/*.dll.a "$out/prefix"/bin/*.dll
  rm -rf "$src/build"  # the installed libraries are what counts; the sources stay for reference
  echo "$want" > "$stamp"
done
