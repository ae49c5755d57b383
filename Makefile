# The two commands of the README, and the benchmarks.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 5000
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: run test test-sanitize fuzz bench build programs configure clean install package pictures

# Only what the PC runs is built for it; make test builds the tests as well.
run: programs
	$(BUILD)/bin/skavo $(ARGS)

test:
	tools/ensure-deps test
	tools/check-layers
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests again with AddressSanitizer and UndefinedBehaviorSanitizer. Leak checks
# stay off: the window's X and D-Bus libraries keep allocations to process exit,
# some of them in modules already unloaded, which no suppression can name.
test-sanitize:
	tools/ensure-deps test
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DSKAVO_SANITIZE=ON -DSKAVO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Every fuzz target (clang, libFuzzer, ASan + UBSan) from its seed corpus in
# fuzz/corpus: FUZZ_RUNS inputs each, or FUZZ_SECONDS seconds each when set.
fuzz:
	tools/ensure-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DSKAVO_FUZZ=ON -DSKAVO_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run $(FUZZ_BUILD)/bin $(FUZZ_RUNS)

bench: build
	$(BUILD)/bin/skavo-bench $(ARGS)

build:
	tools/ensure-deps build
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

# The launcher, skavo-inspect and the programs of sample/programs.txt.
programs:
	tools/ensure-deps build
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS) --target skavo-programs

# skavo, its programs, the sample and a menu entry under PREFIX.
install: programs
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of what make install puts under /usr, in $(BUILD)/package-out/.
package: build
	tools/ensure-deps package
	cd $(BUILD) && cpack

# The README's pictures, made headless from the sample installation.
pictures: programs
	BIN=$(abspath $(BUILD))/bin tools/make-pictures

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
