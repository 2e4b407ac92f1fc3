# The two everyday commands: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all build run test clean

all: build

build:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Starts the program in demo/, a folder with a sample owner configuration.
run: build demo/ERKP.CFG
	cd demo && ../$(BUILD)/erkp

demo/ERKP.CFG:
	@mkdir -p demo
	@printf 'Jane Doe\r\nDoe Plumbing\r\n' > $@

# The tests run twice: as built, and built with the address and undefined-behaviour sanitizers.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DERKP_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# Installing: the program into $(PREFIX)/bin and its manual page into
# $(PREFIX)/share/man/man1; DESTDIR, when given, is put in front of both.
# `make package` builds the Debian package in $(BUILD)/; `make pictures`
# draws the README's pictures in docs/ afresh from the program.
PREFIX ?= /usr/local

.PHONY: install package pictures

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	cd $(BUILD) && cpack -G DEB

pictures: build
	@cmake --build $(BUILD) --target pictures

# Benchmarks, built in Release: the figures of one run, each a ratio of two
# measurements made in it.  BENCH_FLAGS passes Google Benchmark flags, e.g.
# BENCH_FLAGS=--benchmark_filter=Load.
BENCH_BUILD ?= build-bench
BENCH_FLAGS ?=

.PHONY: bench
bench:
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) --target help | grep -q erkp_bench || \
	  { echo "make bench needs Google Benchmark: apt-get install libbenchmark-dev"; exit 1; }
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target erkp_bench erkp_idle
	$(BENCH_BUILD)/erkp_bench $(BENCH_FLAGS)
	$(BENCH_BUILD)/erkp_idle
