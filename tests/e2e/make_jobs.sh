#!/usr/bin/env bash
# `make test JOBS=N` and `JOBS=N scripts/test.sh` build and test with N jobs, and nproc
# only without JOBS; `make run JOBS=N` builds only what starts the editor, with N jobs. Run on a copy of the Makefile and scripts/test.sh whose cmake, ctest
# and deps.sh are stand-ins that record what they are asked.
set -u

source "$(dirname "$0")/check.bash"

work=$(mktemp -d /tmp/kado-jobs-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$SRC_DIR/Makefile" "$work/tree/"
cp "$SRC_DIR/scripts/test.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$work/tree/scripts/deps.sh"
printf '#!/bin/sh\necho "run $*" >> "%s"\n' "$work/calls.txt" > "$work/tree/scripts/run.sh"
# The Windows stage records the jobs it is given.
printf '#!/bin/sh\necho "windows-test JOBS=$JOBS" >> "%s"\n' "$work/calls.txt" > "$work/tree/scripts/windows-test.sh"
for tool in cmake ctest; do
    printf '#!/bin/sh\necho "%s $*" >> "%s"\n' "$tool" "$work/calls.txt" > "$work/bin/$tool"
done
chmod +x "$work/tree/scripts/"*.sh "$work/bin/"*
export PATH="$work/bin:$PATH"

# Every build and every test run of the log uses -j<n>, and there is at least one of each.
all_use() {  # all_use N
    local builds tests
    builds=$(grep -c -- '--build' "$work/calls.txt")
    tests=$(grep -c '^ctest' "$work/calls.txt")
    [ "$builds" -ge 3 ] && [ "$tests" -ge 3 ] || return 1
    [ "$(grep -- '--build' "$work/calls.txt" | grep -c -- "-j$1\$")" -eq "$builds" ] || return 1
    grep -qx "windows-test JOBS=$1" "$work/calls.txt" || return 1
    [ "$(grep '^ctest' "$work/calls.txt" | grep -c -- "-j$1\( \|\$\)")" -eq "$tests" ]
}

rm -f "$work/calls.txt"
(cd "$work/tree" && make -s test JOBS=3 > /dev/null 2>&1)
check "make test JOBS=3 builds and tests with 3 jobs" all_use 3

rm -f "$work/calls.txt"
(cd "$work/tree" && JOBS=2 scripts/test.sh > /dev/null 2>&1)
check "JOBS=2 scripts/test.sh uses 2" all_use 2

rm -f "$work/calls.txt"
(cd "$work/tree" && env -u JOBS scripts/test.sh > /dev/null 2>&1)
check "without JOBS: the processor count" all_use "$(nproc)"

# The only build is of the programs' target, with N jobs.
programs_only() {  # programs_only N
    [ "$(grep -c -- '--build' "$work/calls.txt")" -eq 1 ] &&
        grep -q -- "--build build -j$1 --target programs\$" "$work/calls.txt"
}
for target in run:kado16 run32:kado32; do
    program=${target#*:} target=${target%%:*}
    rm -f "$work/calls.txt"
    (cd "$work/tree" && make -s "$target" JOBS=3 > /dev/null 2>&1)
    check "make $target builds only the programs, with 3 jobs" programs_only 3
    check "make $target runs no tests" [ "$(grep -c '^ctest' "$work/calls.txt")" -eq 0 ]
    check "make $target then starts $program" grep -qx "run $program" "$work/calls.txt"
done

rm -f "$work/calls.txt"
(cd "$work/tree" && JOBS=abc scripts/test.sh > "$work/out.txt" 2>&1)
rc=$?
check "JOBS=abc is refused" [ "$rc" -eq 2 ]
check "before anything is built" [ ! -s "$work/calls.txt" ]
check "with a message" grep -q 'JOBS must be a positive number' "$work/out.txt"

exit $fail
