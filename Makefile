# Front door to the CMake build. `make` builds build/tolva, `make test` builds and
# runs every test, `make sanitize` runs the tests again built with ASan and UBSan,
# `make fuzz` runs the fuzz targets for a bounded time, `make bench` builds and runs
# the benchmarks: the encoder's own, then every bench/*.sh with the bench build's folder.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD?= build-bench
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
PREFIX     ?= /usr/local

.PHONY: all test sanitize fuzz bench install clean

all:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The cases labelled "large" (gigabytes of file data) run in `make test` only.
sanitize:
	cmake -S . -B $(SAN_BUILD) -G Ninja -DTOLVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) -LE large

fuzz:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOLVA_FUZZ=ON -DTOLVA_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cmake -DBUILD=$(FUZZ_BUILD) -DSECONDS=$(FUZZ_SECONDS) -P tests/fuzz/run.cmake

bench:
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF -DTOLVA_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/tolva_bench
	for part in bench/*.sh; do bash $$part $(BENCH_BUILD) || exit 1; done

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
