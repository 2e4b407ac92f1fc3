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
