# Top-level commands.  `make demo` and `make test` do all the set-up on a
# fresh Debian machine: missing packages, configure, build, run.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings are errors in the builds made here (and so in CI); a plain
# `cmake -S . -B dir` leaves them warnings.  WERROR=OFF turns it off for a
# build directory configured afresh (make clean first).
WERROR ?= ON
DEMO_FILE ?= examples/board.gbr

.PHONY: all deps configure build test demo clean install test-sanitize test-tsan fuzz bench bench-hostile

all: build

deps:
	@bash scripts/install-deps

# Configured again when this file changes, so that a build directory made
# before takes up the options below.
$(BUILD)/CMakeCache.txt: Makefile | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGERBFILT_WERROR=$(WERROR) $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The picture of the README (docs/board.png is this, committed).
DEMO_RENDER ?= --width 640 --foreground copper --background '\#0b3d1e'
demo: build
	$(BUILD)/bin/gerbfilt info $(DEMO_FILE)
	$(BUILD)/bin/gerbfilt render $(DEMO_FILE) -o $(BUILD)/demo.png $(DEMO_RENDER)
	$(BUILD)/bin/gerbfilt render $(DEMO_FILE) -o $(BUILD)/demo.svg $(DEMO_RENDER)
	@echo "rendered $(BUILD)/demo.png and $(BUILD)/demo.svg"

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGERBFILT_SANITIZE=ON -DGERBFILT_BENCH=OFF -DGERBFILT_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The concurrency tests under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGERBFILT_TSAN=ON -DGERBFILT_BENCH=OFF -DGERBFILT_WERROR=$(WERROR)
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R '[Cc]oncurren'

# Benchmarks (not part of the tests).  First whole processes of this tree
# against BENCH_REV (the commit before, unless another is named) built
# beside it, in turn: load, convert and render, wall time, processor time
# and peak memory, medians and spread (COMPARE_ARGS="--runs 9 --gerbv");
# then the figures beside gerbv (BENCH_ARGS="--sizes 10,100" or
# "--callgrind").
BENCH_REV ?= HEAD~1
COMPARE_ARGS ?=
BENCH_ARGS ?=
bench: build
	python3 bench/compare $(BENCH_REV) --build $(BUILD) $(COMPARE_ARGS)
	python3 bench/run-bench --build $(BUILD) $(BENCH_ARGS)

# Files that ask for much time or memory (aperture definitions, macros,
# polygons, huge circles, polarities, moires, divisions by zero, long JSON
# lines) through every subcommand and picture format under 64M, 256M and
# 1G: exit, time, peak memory and message per run;
# HOSTILE_ARGS="--sizes 4,5 --budgets 64M --compare OLD_BUILD --jobs 4".
HOSTILE_ARGS ?=
bench-hostile: build
	python3 bench/run-hostile --build $(BUILD) $(HOSTILE_ARGS)

FUZZ_TIME ?= 600
fuzz: deps
	bash scripts/run-fuzz $(FUZZ_TIME)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
