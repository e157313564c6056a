#!/usr/bin/env bash
# `make dist`: the release archives in dist/, from the Linux build (build/) and the
# Windows build (build-win/):
#   kado-VERSION-windows-x64.zip     kado16.exe, kado32.exe, trvtool.exe
#   kado-VERSION-linux-x64.tar.gz    kado16, kado32, trvtool
# each with both demo projects (each with its editor beside it), the README and the docs, a file list (FILES.txt) and the
# SHA-256 sums of its files (SHA256SUMS); dist/SHA256SUMS holds those of the archives.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(Kado VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
for f in build/kado16 build/kado32 build/trvtool build/makedemo16 build/makedemo32 \
         build-win/kado16.exe build-win/kado32.exe build-win/trvtool.exe; do
  [ -x "$f" ] || { echo "missing $f: run make build and make windows first" >&2; exit 1; }
done
out=$PWD/dist
stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage"

# A demo project as the build makes one, fresh (the working copies in build/demo may hold
# someone's edits): the demo sources, the built assets and the map makedemo writes.
demo() {  # demo TS DEST
  mkdir -p "$2"
  cmake -DSRC="$PWD/demo/kado$1" -DASSETS="$PWD/build/assets/kado$1" -DDEST="$2" -P cmake/demo_copy.cmake
  (cd "$2" && "$OLDPWD/build/makedemo$1" >/dev/null)
}

# package NAME STRIP PROGRAMS...: the tree of one archive under $stage/NAME.
package() {
  local name=$1 strip=$2
  shift 2
  local dir=$stage/$name
  mkdir -p "$dir/docs"
  for p in "$@"; do
    cp "$p" "$dir/"
    "$strip" --strip-unneeded "$dir/$(basename "$p")"
  done
  demo 16 "$dir/demo/kado16"
  demo 32 "$dir/demo/kado32"
  # Each demo folder holds its editor too: started there (a double-click on Windows) it
  # opens the demo, as the editors work on the project of the folder they start in.
  for ts in 16 32; do
    for p in "$@"; do
      case $(basename "$p") in kado$ts|kado$ts.exe) cp "$dir/$(basename "$p")" "$dir/demo/kado$ts/" ;; esac
    done
  done
  cp README.md "$dir/"
  cp docs/*.md docs/*.png "$dir/docs/"
  (cd "$dir" && find . -type f ! -name FILES.txt ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort > FILES.txt &&
   tr '\n' '\0' < FILES.txt | xargs -0 sha256sum > SHA256SUMS)
}

win=kado-$version-windows-x64
lin=kado-$version-linux-x64
package "$win" x86_64-w64-mingw32-strip build-win/kado16.exe build-win/kado32.exe build-win/trvtool.exe
package "$lin" strip build/kado16 build/kado32 build/trvtool

# Fixed times, owners and order, so the same tree gives the same archive.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 0)
find "$stage" -exec touch -h -d "@$stamp" {} +
rm -f "$out/$win.zip" "$out/$lin.tar.gz"
(cd "$stage" && find "$win" | LC_ALL=C sort | zip -X -q "$out/$win.zip" -@)
(cd "$stage" && tar --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner -czf "$out/$lin.tar.gz" "$lin")
(cd "$out" && sha256sum "$win.zip" "$lin.tar.gz" > SHA256SUMS)
rm -rf "$stage"
echo "dist: $out/$win.zip, $out/$lin.tar.gz"
cat "$out/SHA256SUMS"
