# Front door to the CMake build. `make` builds the two programs, build/tolva and
# build/untolva, and nothing else; `make demo` builds them and packs, lists, tests,
# compares and extracts the sample release in demo/release/ in a scratch copy under
# build/; `make test` builds and runs every test; `make deb` builds the Debian package
# in build-deb/; `make sanitize` runs the tests again built with ASan and UBSan,
# `make clang` builds with clang++ and runs the unit tests, `make fuzz` runs the fuzz
# targets for a bounded time, `make bench` builds and runs the benchmarks: the encoder's
# own, then every bench/*.sh with the bench build's folder.
#
# CMAKE_ARGS reaches every configuration: CI passes -DTOLVA_WERROR=ON there.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
CLANG_BUILD?= build-clang
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD?= build-bench
DEB_BUILD  ?= build-deb
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
PREFIX     ?= /usr/local
CMAKE_ARGS ?=
# Ninja when it is installed, CMake's default generator (Unix Makefiles) otherwise.
GENERATOR  ?= $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
CONFIGURE  = cmake -S . $(GENERATOR) $(CMAKE_ARGS)

.PHONY: all demo test sanitize clang fuzz bench deb install clean

all:
	$(CONFIGURE) -B $(BUILD) -DTOLVA_REQUIRE_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target tolva untolva

demo: all
	bash demo/run.sh $(BUILD)

test:
	$(CONFIGURE) -B $(BUILD) -DTOLVA_REQUIRE_TESTS=ON -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The cases labelled "large" (gigabytes of file data) and "build" (a build of their own)
# run in `make test` only.
sanitize:
	$(CONFIGURE) -B $(SAN_BUILD) -DTOLVA_REQUIRE_TESTS=ON -DTOLVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) -LE 'large|build'

clang:
	$(CONFIGURE) -B $(CLANG_BUILD) -DTOLVA_REQUIRE_TESTS=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS) -L unit

fuzz:
	$(CONFIGURE) -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DTOLVA_FUZZ=ON -DTOLVA_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cmake -DBUILD=$(FUZZ_BUILD) -DSECONDS=$(FUZZ_SECONDS) -P tests/fuzz/run.cmake

bench:
	$(CONFIGURE) -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF -DTOLVA_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/tolva_bench
	for part in bench/*.sh; do bash $$part $(BENCH_BUILD) || exit 1; done

# The package is built apart from the tests, with the plain build's settings, and stripped.
deb:
	$(CONFIGURE) -B $(DEB_BUILD) -DTOLVA_TESTS=OFF >/dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(DEB_BUILD)
