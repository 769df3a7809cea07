# Korvane: every target installs what is missing first, so a fresh Debian 12
# machine needs nothing but these commands.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Tests spend about half their time waiting on shells, pseudo-terminals and
# child processes, so the plain suite runs twice as many at once as there are
# cores. Under the sanitizers the same tests keep a core busy, and twice as
# many starve the ones that wait on a deadline: one per core there.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
CMAKE_FLAGS ?=

.PHONY: deps configure build run test bench clean check-format format check-layers sanitize-configure check-sanitize fuzz-build fuzz fuzz-smoke

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-app $(BUILD_DIR)/korvane

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS)

bench: build
	@scripts/run-benchmarks $(BUILD_DIR)/bench

# The tree follows .clang-format; check-format fails on any file that doesn't.
check-format: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

format: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# A layer includes only its own and the layers beneath it (Services <
# terminal < Models < Views); check-layers fails on any include that points up.
check-layers: deps
	@tools/check-layers

# The suite again under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of its own, lightly optimised, with line tables only (enough for
# the reports' stack traces, and much quicker to build) and without the
# benchmarks. It is built with clang, whose instrumented compiles take about
# half as long as GCC's; the plain build keeps GCC, so CI compiles the code
# with both. Strict string checks stay off: the X keyboard library reads
# X server replies with strndup, which they flag although it stays in bounds.
# The browser engine frees some of its own objects with a smaller sized
# delete than it allocated them with, so that check is off too.
# The libFuzzer targets are part of the same build: they link its library,
# which therefore also carries the fuzzer's coverage instrumentation.
SANITIZE_DIR ?= build-sanitize
sanitize-configure: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DKORVANE_SANITIZE=ON -DKORVANE_FUZZ=ON \
		-DKORVANE_BENCHMARKS=OFF $(CMAKE_FLAGS) >/dev/null

check-sanitize: sanitize-configure
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:new_delete_type_mismatch=0 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan-suppressions.txt:print_suppressions=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets, each run for FUZZ_SECONDS; fuzz-smoke is the short
# run CI does.
FUZZ_SECONDS ?= 60
fuzz-build: sanitize-configure
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target korvane_fuzz_targets

fuzz: fuzz-build
	@tools/run-fuzzers $(SANITIZE_DIR)/fuzz $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	@tools/run-fuzzers $(SANITIZE_DIR)/fuzz 10

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
