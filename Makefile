# Thin wrapper around CMake. `make run` builds only what the editor needs and starts
# kado16 on the demo project; `make test` builds the rest and runs the whole suite
# (normal build, sanitizer build, fuzz smoke runs). JOBS=N: N parallel jobs for both.
JOBS ?= $(shell nproc)

.PHONY: all build programs run run32 test clean deps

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

clean:
	rm -rf build build-asan build-fuzz
