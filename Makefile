# The README's commands. Everything is built by CMake; this file only sets up and calls it.
BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_BUILD := build-fuzz
FUZZ_CORPUS := $(FUZZ_BUILD)/corpus/settings_load
REPLAY_CORPUS := $(FUZZ_BUILD)/corpus/replay_read
CMAKE_ARGS ?=

.PHONY: all setup configure build run test sanitize bench replay-bench fuzz install package soak screenshots \
	clean web serve web-test format format-check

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

# The settings loader and the replay reader under libFuzzer (clang, ASan, UBSan), FUZZ_SECONDS
# in all (half each), starting from the files in tests/fuzz/corpus; the corpora they grow are
# kept in build-fuzz/ for the next run.
fuzz:
	@sh scripts/setup.sh clang libclang-rt-14-dev
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBREVANOX_FUZZ=ON -DBREVANOX_TESTS=OFF -DBREVANOX_WINDOW=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target settings_load_fuzz replay_read_fuzz
	@mkdir -p $(FUZZ_CORPUS) $(REPLAY_CORPUS)
	@cp tests/fuzz/corpus/settings_load/* $(FUZZ_CORPUS)/
	@cp tests/fuzz/corpus/replay_read/* $(REPLAY_CORPUS)/
	./$(FUZZ_BUILD)/settings_load_fuzz -max_total_time=$$(( $(FUZZ_SECONDS) / 2 )) -max_len=4096 \
		-dict=tests/fuzz/settings_load.dict -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_CORPUS)
	./$(FUZZ_BUILD)/replay_read_fuzz -max_total_time=$$(( ($(FUZZ_SECONDS) + 1) / 2 )) \
		-max_len=8192 -rss_limit_mb=1024 -dict=tests/fuzz/replay_read.dict \
		-artifact_prefix=$(FUZZ_BUILD)/replay- $(REPLAY_CORPUS)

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

# The game in a web page: build-web/index.html, index.js and index.wasm, built by Debian's
# emscripten (its tools find their JavaScript modules through NODE_PATH).
WEB_BUILD ?= build-web
WEB_ENV    = NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs
PORT      ?= 8000
web:
	@sh scripts/setup.sh emscripten node-acorn
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the page on this machine only: http://127.0.0.1:$(PORT)/
serve: web
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(PORT)

# The page in headless Chromium (Debian's chromium, driven by playwright-core), checked
# against the script backend's screens.
web-test: web build
	@sh scripts/setup.sh chromium
	@cd tests/web && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund; }
	cd tests/web && BREVANOX_BINARY=$(CURDIR)/$(BUILD)/brevanox BREVANOX_PAGE=$(CURDIR)/$(WEB_BUILD) node --test

# The README's pictures, made by the current program from docs/screenshots/*.txt.
screenshots: build
	scripts/screenshots.sh

# The engine benchmark (a scripted game of 1000 dropped blocks on the script backend), then the
# window under Xvfb; scripts/bench.py prints all the figures in one table beside their targets.
bench:
	@sh scripts/setup.sh libbenchmark-dev
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBREVANOX_BENCH=ON -DBREVANOX_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target brevanox_bench brevanox brevanox_pad_idle
	./build-bench/brevanox_bench >build-bench/engine.txt 2>&1 || { cat build-bench/engine.txt; exit 1; }
	python3 scripts/bench.py --engine build-bench/engine.txt

# Every C++ file git tracks against .clang-format: format-check names the ones that differ,
# format rewrites them.
format-check:
	@sh scripts/setup.sh clang-format
	@sh scripts/check_format.sh

format:
	@sh scripts/setup.sh clang-format
	@sh scripts/check_format.sh --fix

# The replays' figures: bytes per minute of play and headless replay speed, for every replay in
# tests/replays/ (or REPLAYS="FILE ...").
REPLAYS ?=
replay-bench: build
	python3 scripts/replay_bench.py --binary $(BUILD)/brevanox $(REPLAYS)

clean:
	rm -rf build build-*
