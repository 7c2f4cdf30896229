# The README's commands. Everything is built by CMake; this file only sets up and calls it.
BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all setup configure build run test sanitize bench fuzz install package soak screenshots clean

all: build

setup:
	@sh scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/brevanox

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: setup
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBREVANOX_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=/tmp/stage]
PREFIX ?= /usr/local
install: setup
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# A Debian package of the game in build/.
package: build
	cd $(BUILD) && cpack -G DEB

# The soak: SOAK_GAMES random-key games within SOAK_SECONDS under the sanitizers.
SOAK_GAMES   ?= 2000
SOAK_SECONDS ?= 120
soak: setup
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBREVANOX_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS) --target brevanox_soak
	scripts/soak.sh $(SOAK_GAMES) $(SOAK_SECONDS)

# The README's pictures, made by the current program from docs/screenshots/*.txt.
screenshots: build
	scripts/screenshots.sh

# The engine benchmark: a scripted game of 1000 dropped blocks on the script backend.
bench: setup
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBREVANOX_BENCH=ON -DBREVANOX_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target brevanox_bench
	./build-bench/brevanox_bench

clean:
	rm -rf build build-*
