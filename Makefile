# Thin wrapper around CMake. `make run` builds only what the editor needs and starts
# kado16 on the demo project; `make test` builds the rest and runs the whole suite
# (normal build, Windows build under wine, sanitizer build, fuzz smoke runs); `make
# windows` cross-builds the Windows programs into build-win; `make dist` writes the release
# archives to dist/. JOBS=N: N parallel jobs for all of them.
JOBS ?= $(shell nproc)

.PHONY: all build programs run run32 test clean deps windows dist

all: build

deps:
	scripts/deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j$(JOBS)

# The two programs, trvtool and the demo projects, without the tests and benchmarks.
programs: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j$(JOBS) --target programs

run: programs
	scripts/run.sh kado16

run32: programs
	scripts/run.sh kado32

test:
	JOBS=$(JOBS) scripts/test.sh

windows:
	JOBS=$(JOBS) scripts/windows.sh

dist: build windows
	scripts/dist.sh

clean:
	rm -rf build build-asan build-fuzz build-win dist
