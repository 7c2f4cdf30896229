# The README's commands. Everything is built by CMake; this file only sets up and calls it.
BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_BUILD := build-fuzz
FUZZ_CORPUS := $(FUZZ_BUILD)/corpus/settings_load
REPLAY_CORPUS := $(FUZZ_BUILD)/corpus/replay_read
CMAKE_ARGS ?=
# What the test suite needs beyond the game.
TEST_PACKAGES := libgtest-dev googletest

.PHONY: all setup configure build run test sanitize bench replay-bench fuzz install package soak screenshots \
	clean web serve web-test format format-check

all: build

setup:
	@sh scripts/setup.sh $(TEST_PACKAGES)

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANOX_TESTS=ON $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The game alone: no test suite, so no GoogleTest. It shares the build folder with the suite
# (switching the suite off and on again rebuilds nothing of the game).
run:
	@sh scripts/setup.sh
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANOX_TESTS=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target brevanox
	./$(BUILD)/brevanox

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: setup
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBREVANOX_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt \
		ctest --output-on-failure -j $(JOBS)

# The settings loader and the replay reader under libFuzzer (clang, ASan, UBSan), FUZZ_SECONDS
# in all (half each), starting from the files in tests/fuzz/corpus; the corpora they grow are
# kept in build-fuzz/ for the next run. Their progress lines go to build-fuzz/fuzz-*.log; the
# run prints each one's summary (all of the log's end when it finds a fault).
FUZZ_LOG := $(FUZZ_BUILD)/fuzz
fuzz:
	@sh scripts/setup.sh clang libclang-rt-14-dev
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBREVANOX_FUZZ=ON -DBREVANOX_TESTS=OFF -DBREVANOX_WINDOW=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target settings_load_fuzz replay_read_fuzz
	@mkdir -p $(FUZZ_CORPUS) $(REPLAY_CORPUS)
	@cp tests/fuzz/corpus/settings_load/* $(FUZZ_CORPUS)/
	@cp tests/fuzz/corpus/replay_read/* $(REPLAY_CORPUS)/
	@echo "fuzz: the settings loader for $$(( $(FUZZ_SECONDS) / 2 )) s (progress in $(FUZZ_LOG)-settings.log)"
	@./$(FUZZ_BUILD)/settings_load_fuzz -max_total_time=$$(( $(FUZZ_SECONDS) / 2 )) -max_len=4096 \
		-dict=tests/fuzz/settings_load.dict -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_CORPUS) \
		>$(FUZZ_LOG)-settings.log 2>&1 || { tail -n 60 $(FUZZ_LOG)-settings.log; \
		echo "fuzz: FAILED (whole output: $(FUZZ_LOG)-settings.log)"; exit 1; }
	@grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)' $(FUZZ_LOG)-settings.log | sed 's/^/fuzz: /'
	@echo "fuzz: the replay reader for $$(( ($(FUZZ_SECONDS) + 1) / 2 )) s (progress in $(FUZZ_LOG)-replay.log)"
	@./$(FUZZ_BUILD)/replay_read_fuzz -max_total_time=$$(( ($(FUZZ_SECONDS) + 1) / 2 )) \
		-max_len=8192 -rss_limit_mb=1024 -dict=tests/fuzz/replay_read.dict \
		-artifact_prefix=$(FUZZ_BUILD)/replay- $(REPLAY_CORPUS) \
		>$(FUZZ_LOG)-replay.log 2>&1 || { tail -n 60 $(FUZZ_LOG)-replay.log; \
		echo "fuzz: FAILED (whole output: $(FUZZ_LOG)-replay.log)"; exit 1; }
	@grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)' $(FUZZ_LOG)-replay.log | sed 's/^/fuzz: /'
	@echo "fuzz: no fault found; corpora: $$(ls $(FUZZ_CORPUS) | wc -l) and $$(ls $(REPLAY_CORPUS) | wc -l) files"

# make install [PREFIX=/usr/local] [DESTDIR=/tmp/stage]
PREFIX ?= /usr/local
install: setup
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# A Debian package of the game in build/ (the program stripped):
# make package [MAINTAINER="Name <address>"]
MAINTAINER ?=
package: setup
	@sh scripts/setup.sh dpkg-dev file
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=/usr \
		$(if $(MAINTAINER),"-DBREVANOX_MAINTAINER=$(MAINTAINER)",-UBREVANOX_MAINTAINER) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

# The soak: SOAK_GAMES random-key games within SOAK_SECONDS under the sanitizers.
SOAK_GAMES   ?= 2000
SOAK_SECONDS ?= 120
soak: setup
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBREVANOX_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS) --target brevanox_soak
	scripts/soak.sh $(SOAK_GAMES) $(SOAK_SECONDS)

# The game in a web page: build-web/site/ holds the page's files (index.html, index.js,
# index.wasm, the offline worker, the manifest and icons) and nothing else, built by Debian's
# emscripten (its tools find their JavaScript modules through NODE_PATH).
WEB_BUILD ?= build-web
WEB_SITE   = $(WEB_BUILD)/site
WEB_ENV    = NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs
PORT      ?= 8000
web:
	@sh scripts/setup.sh emscripten node-acorn
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the page's own files (build-web/site/, never the build folder) on this machine only:
# http://127.0.0.1:$(PORT)/
serve: web
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_SITE) $(PORT)

# The page in headless Chromium (Debian's chromium, driven by playwright-core), checked
# against the script backend's screens.
# playwright-core comes from tests/web/package-lock.json, installed again whenever the lock changes.
WEB_MODULES := tests/web/node_modules/.package-lock.json
web-test: web build $(WEB_MODULES)
	@sh scripts/setup.sh chromium
	cd tests/web && BREVANOX_BINARY=$(CURDIR)/$(BUILD)/brevanox BREVANOX_PAGE=$(CURDIR)/$(WEB_SITE) node --test

$(WEB_MODULES): tests/web/package-lock.json
	@sh scripts/setup.sh npm
	cd tests/web && npm ci --no-audit --no-fund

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
