# Top-level commands.  `make demo` and `make test` do all the set-up on a
# fresh Debian machine: missing packages, configure, build, run.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
DEMO_FILE ?= examples/board.gbr

.PHONY: all deps configure build test demo clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	$(BUILD)/bin/gerbfilt info $(DEMO_FILE)
	$(BUILD)/bin/gerbfilt render $(DEMO_FILE) -o $(BUILD)/demo.png
	@echo "rendered $(BUILD)/demo.png"

clean:
	rm -rf $(BUILD)
