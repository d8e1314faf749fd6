# The front door: `make run` starts the cat, `make test` runs every test, `make unit-test` and
# `make page-test` one group each, `make fuzz` fuzzes every reader of outside input for
# FUZZ_SECONDS, `make format` formats native sources (FILES, or every one). All but `format` set the machine
# up first (scripts/bootstrap). README.md says how to run one test of each kind.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
# `make fuzz`'s length; `make test` runs a short fuzz of its own.
FUZZ_SECONDS ?= 600
TEST_FUZZ_SECONDS ?= 25
# `make format`'s files: every C++ file of the native side unless named.
FILES ?= $(shell git ls-files 'native/*.cpp' 'native/*.h' 'bench/*.cpp')

.PHONY: all bootstrap configure build build-asan test unit-test page-test fuzz format run bench clean

all: build

bootstrap:
	@scripts/bootstrap

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

configure: bootstrap
	@cmake -S native -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPURRWICK_WERROR=ON >/dev/null

build-asan: bootstrap
	@cmake -S native -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DPURRWICK_WERROR=ON -DPURRWICK_SANITIZE=ON -DPURRWICK_CORE_ONLY=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

# Unit tests twice (plain and under the sanitizers), a short fuzz of every reader of outside
# input (the time shared among them; a finding fails the run), the platform and end-to-end
# tests, the page tests.
test: build build-asan
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)
	@JOBS=$(JOBS) scripts/fuzz $(TEST_FUZZ_SECONDS)
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	@scripts/page-tests

# The quick loops: the unit group (the core on fakes, the system services, the layering checks;
# no display), and the page tests.
unit-test: configure
	@cmake --build $(BUILD) -j$(JOBS) --target unit_tests system_tests online_linux_tests
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L unit

page-test: bootstrap
	@scripts/page-tests

# Coverage-guided fuzzing of every reader of outside input (clang's libFuzzer), FUZZ_SECONDS in
# all, shared among the targets.
fuzz: bootstrap
	@JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS)

# Formats in place; .clang-format holds the style.
format:
	@clang-format -i --style=file $(FILES)

# The program alone (and the page store it holds), none of the tests and benchmarks.
run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target purrwick
	@scripts/run $(BUILD)/purrwick

bench: build
	@scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
