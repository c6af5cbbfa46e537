# Quick start: `make run` and `make test`. Everything builds in build/.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
SIMULATE ?= keyboard,mouse,mousepad,headset
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-asan bench bench-build fuzz format clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD) $(SIMULATE)

# Tests get data, settings and state folders of their own under the build tree, so they never
# read or write the user's real files.
TEST_ENV = XDG_DATA_HOME=$(abspath $(1))/test-home/data XDG_CONFIG_HOME=$(abspath $(1))/test-home/config \
	XDG_STATE_HOME=$(abspath $(1))/test-home/state

# Warnings are errors for the tests (and so in CI); a plain build only shows them.
test: configure
	cmake -S . -B $(BUILD) -DKESTRUNE_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && $(call TEST_ENV,$(BUILD)) ctest --output-on-failure -j $(JOBS)

# The core, the emulator and their tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# Each test program's files in one unity batch here: a file-local name that two test files share
# fails this build whatever batches `make test` happens to cut.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DKESTRUNE_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_SANITIZE=ON -DKESTRUNE_CORE_ONLY=ON -DKESTRUNE_BENCH=OFF -DKESTRUNE_TEST_UNITY_BATCH=0
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(call TEST_ENV,$(ASAN_BUILD)) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS each (clang; the core is instrumented as well).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmarks are not in the default build (no test runs them); CI builds them after `make test`.
bench-build: configure
	cmake --build $(BUILD) -j $(JOBS) --target kestrune_benches

bench: build bench-build
	$(BUILD)/bench/kestrune_bench
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/kestrune_window_bench

format:
	find . -path ./build -prune -o -path './build-*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
