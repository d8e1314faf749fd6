# The front door: `make run` starts the cat, `make test` runs every test, `make unit-test` and
# `make page-test` one group each. All set the machine up first (scripts/bootstrap).

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all bootstrap build build-asan test unit-test page-test run bench clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S native -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPURRWICK_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

build-asan: bootstrap
	@cmake -S native -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DPURRWICK_WERROR=ON -DPURRWICK_SANITIZE=ON -DPURRWICK_CORE_ONLY=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

# Unit tests twice (plain and under the sanitizers), the platform and end-to-end tests, the
# page tests.
test: build build-asan
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	@scripts/page-tests

# The quick loops: the unit tests of the core on fakes (no display), and the page tests.
unit-test: bootstrap
	@cmake -S native -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPURRWICK_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target unit_tests
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L unit

page-test: bootstrap
	@scripts/page-tests

run: build
	@scripts/run $(BUILD)/purrwick

bench: build
	@scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
