# The two everyday commands: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all build run test fuzz clean windows test-windows

all: build

build:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Builds the program alone (no tests, no benchmarks) and starts it in demo/,
# a folder that the program itself sets up with a sample owner.
run:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target erkp
	@mkdir -p demo
	@test -f demo/ERKP.CFG || (cd demo && $(abspath $(BUILD))/erkp --setup 'Jane Doe' 'Doe Plumbing' >/dev/null)
	cd demo && $(abspath $(BUILD))/erkp

# The tests run three times: as built, built with clang, and built with the
# address and undefined-behaviour sanitizers; then the tests of the POSIX
# file services once more, with the host built with the portable calls alone
# (ERKP_PORTABLE_POSIX), which is also checked to need none of Linux's own.
PORTABLE_TESTS = ^(PosixFilesTest|SaveWithoutASecondCopy|SaveKeepsTheAttributes|Leftovers|LocksRefused|StaleLockTakeover|OddLockFiles|AppendOverAMark|SaveEnding|SaveTemporary|LockFileAge|LockFileLeftBehind)\.|^portable_host_
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-clang $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(BUILD)-clang -j $(JOBS)
	ctest --test-dir $(BUILD)-clang --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DERKP_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-portable $(CMAKE_FLAGS) -DERKP_PORTABLE_POSIX=ON >/dev/null
	@cmake --build $(BUILD)-portable -j $(JOBS) --target erkp erkp_tests erkp_terminal_tests
	ctest --test-dir $(BUILD)-portable --output-on-failure -j $(JOBS) -R '$(PORTABLE_TESTS)'

# Fuzzing: each fuzz/NAME_fuzz.cpp, built with clang in a folder of its own,
# runs for FUZZ_SECONDS from its seed corpus fuzz/corpus/NAME (what it finds
# new is kept in the build folder).  A crash, a hang, a leak or a sanitizer
# report stops the run with an error, and the input that caused it is left
# in $(BUILD)-fuzz/.
FUZZ_SECONDS ?= 30
FUZZ_TARGETS = $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))

fuzz:
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DERKP_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@set -e; for target in $(FUZZ_TARGETS); do \
	  echo "fuzz: $$target for $(FUZZ_SECONDS) s"; \
	  mkdir -p $(BUILD)-fuzz/corpus/$$target; \
	  $(BUILD)-fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(BUILD)-fuzz/ \
	    $(BUILD)-fuzz/corpus/$$target fuzz/corpus/$$target 2>$(BUILD)-fuzz/$$target.log \
	    || { cat $(BUILD)-fuzz/$$target.log; echo "fuzz: $$target failed"; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units)' $(BUILD)-fuzz/$$target.log; \
	done

clean:
	rm -rf $(BUILD)

# The Windows console build, cross-compiled with mingw-w64: build-windows/erkp.exe.
# `make test-windows` builds its tests and runs them under wine (in a wine
# prefix of the build's own), then drives erkp.exe under wine in a
# pseudo-terminal from the Linux build's terminal tests.
WINDOWS_BUILD ?= build-windows

windows:
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target erkp

WINE_ENV = WINEPREFIX=$(abspath $(WINDOWS_BUILD))/wine WINEDEBUG=-all

# One wine server for the whole run, its own processes started first with
# nothing of the tests' output to hold open, so that no test starts while it
# shuts down (one left running by an interrupted run is used as it is);
# ended with the run, so that nothing of wine outlives it.
test-windows: windows build
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@$(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1 || true
	@$(WINE_ENV) wineboot </dev/null >/dev/null 2>&1
	@status=0; \
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS) || status=$$?; \
	$(WINE_ENV) ERKP_WINDOWS_PROGRAM=$(abspath $(WINDOWS_BUILD))/erkp.exe \
	  ctest --test-dir $(BUILD) --output-on-failure -R Wine || status=$$?; \
	$(WINE_ENV) wineserver -k; \
	exit $$status

# Installing: the program, stripped, into $(PREFIX)/bin, its manual page
# into $(PREFIX)/share/man/man1, its changelog and copyright into
# $(PREFIX)/share/doc/erkp; DESTDIR, when given, is put in front of them.
# `make uninstall` with the same PREFIX and DESTDIR takes them away again.
# `make package` builds the Debian package in $(BUILD)/; `make pictures`
# draws the README's pictures in docs/ afresh from the program.
PREFIX ?= /usr/local
INSTALLED = bin/erkp share/man/man1/erkp.1.gz share/man/man1/erkp.1 \
            share/doc/erkp/changelog.gz share/doc/erkp/changelog share/doc/erkp/copyright

.PHONY: install uninstall package pictures

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

uninstall:
	cd "$(DESTDIR)$(PREFIX)" && rm -f $(INSTALLED)
	-rmdir "$(DESTDIR)$(PREFIX)/share/doc/erkp" 2>/dev/null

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
	@cmake --build $(BENCH_BUILD) --target help | grep erkp_bench >/dev/null || \
	  { echo "make bench needs Google Benchmark: apt-get install libbenchmark-dev"; exit 1; }
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target erkp_bench erkp_idle
	$(BENCH_BUILD)/erkp_bench $(BENCH_FLAGS)
	$(BENCH_BUILD)/erkp_idle

# The page: `make web` builds build-web/site/, the program compiled by
# emscripten with the page's files and xterm.js (pinned by
# web/package-lock.json); `make serve-web` serves it on 127.0.0.1
# (WEB_PORT, 8024 by default) for trying.  `make test-web` drives it in
# headless Chromium beside the Linux build; `make bench-web` measures it;
# `make web-pictures` takes the README's pictures of it.
# Emscripten's tools need Debian's node modules (acorn) where the node that
# runs them is another one.
WEB_BUILD ?= build-web
WEB_PORT ?= 8024
WEB_ENV = NODE_PATH=/usr/share/nodejs
WEB_MODULES = web/node_modules/.package-lock.json

.PHONY: web serve-web test-web bench-web web-pictures

$(WEB_MODULES): web/package.json web/package-lock.json
	cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
	@touch $@

web: $(WEB_MODULES)
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

serve-web: web
	node web/serve.mjs $(WEB_BUILD)/site $(WEB_PORT)

# The Linux build and its screen reader (erkp_linux_screens) give what the page
# is compared with.
# WEB_SITE serves another copy of the site (the release's, say);
# WEB_TEST_FLAGS go to node's test runner (e.g. --test-name-pattern=typical).
WEB_SITE ?= $(abspath $(WEB_BUILD))/site
WEB_TEST_FLAGS ?=
test-web: web build
	@cmake --build $(BUILD) -j $(JOBS) --target erkp erkp_linux_screens
	ERKP_SITE=$(abspath $(WEB_SITE)) ERKP_SCREENS=$(abspath $(BUILD))/tests/erkp_linux_screens \
	  node --test --test-concurrency=1 $(WEB_TEST_FLAGS) web/test/*.test.mjs

bench-web: web build
	@cmake --build $(BUILD) -j $(JOBS) --target erkp erkp_linux_screens
	ERKP_SITE=$(abspath $(WEB_BUILD))/site ERKP_SCREENS=$(abspath $(BUILD))/tests/erkp_linux_screens \
	  node web/bench/bench.mjs

# The README's pictures of the page, taken in headless Chromium into docs/.
web-pictures: web
	node web/pictures.mjs docs

# Releases.  `make dist` builds the release files of the commit checked out
# into dist/ (the source tarball, the Linux tarball, the Debian package, the
# Windows zip and installer, the browser build's zip, SHA256SUMS), the builds
# in build-dist/; `make test-release` checks them, the Windows ones under
# wine, after making them a second time to compare.  The version is the one
# of project() in CMakeLists.txt.
DIST ?= dist
DIST_WORK ?= $(BUILD)-dist

.PHONY: dist test-release
dist: web
	JOBS=$(JOBS) packaging/dist.sh $(DIST) $(DIST_WORK) $(WEB_BUILD)/site

test-release: dist
	JOBS=$(JOBS) MAKE="$(MAKE)" packaging/test_release.sh $(DIST) $(DIST_WORK) $(WEB_BUILD)/site
