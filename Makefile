# Thin wrapper around CMake. `make run` starts kado16 on the demo project; `make test`
# runs the whole suite (normal build, sanitizer build, fuzz smoke runs).
JOBS ?= $(shell nproc)

.PHONY: all build run run32 test clean deps

all: build

deps:
	scripts/deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j$(JOBS)

run: build
	scripts/run.sh kado16

run32: build
	scripts/run.sh kado32

test:
	JOBS=$(JOBS) scripts/test.sh

clean:
	rm -rf build build-asan build-fuzz
