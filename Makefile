# The README's commands. Everything is built by CMake; this file only sets up and calls it.
BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_BUILD := build-fuzz
FUZZ_CORPUS := $(FUZZ_BUILD)/corpus/settings_load
CMAKE_ARGS ?=
# What the test suite needs beyond the game.
TEST_PACKAGES := libgtest-dev googletest

.PHONY: all setup configure build run test sanitize bench fuzz install package soak screenshots clean web serve web-test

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

# The settings loader under libFuzzer (clang, ASan, UBSan) for FUZZ_SECONDS, starting from the
# files in tests/fuzz/corpus; the corpus it grows is kept in build-fuzz/ for the next run. Its
# progress lines go to build-fuzz/fuzz.log; the run prints its summary (all of the log's end
# when it finds a fault).
FUZZ_LOG := $(FUZZ_BUILD)/fuzz.log
fuzz:
	@sh scripts/setup.sh clang libclang-rt-14-dev
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBREVANOX_FUZZ=ON -DBREVANOX_TESTS=OFF -DBREVANOX_WINDOW=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target settings_load_fuzz
	@mkdir -p $(FUZZ_CORPUS)
	@cp tests/fuzz/corpus/settings_load/* $(FUZZ_CORPUS)/
	@echo "fuzz: the settings loader for $(FUZZ_SECONDS) s (progress in $(FUZZ_LOG))"
	@./$(FUZZ_BUILD)/settings_load_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
		-dict=tests/fuzz/settings_load.dict -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_CORPUS) \
		>$(FUZZ_LOG) 2>&1 || { tail -n 60 $(FUZZ_LOG); echo "fuzz: FAILED (whole output: $(FUZZ_LOG))"; exit 1; }
	@grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)' $(FUZZ_LOG) | sed 's/^/fuzz: /'
	@echo "fuzz: no fault found; corpus $(FUZZ_CORPUS): $$(ls $(FUZZ_CORPUS) | wc -l) files"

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
# playwright-core comes from tests/web/package-lock.json, installed again whenever the lock changes.
WEB_MODULES := tests/web/node_modules/.package-lock.json
web-test: web build $(WEB_MODULES)
	@sh scripts/setup.sh chromium
	cd tests/web && BREVANOX_BINARY=$(CURDIR)/$(BUILD)/brevanox BREVANOX_PAGE=$(CURDIR)/$(WEB_BUILD) node --test

$(WEB_MODULES): tests/web/package-lock.json
	@sh scripts/setup.sh npm
	cd tests/web && npm ci --no-audit --no-fund

# The README's pictures, made by the current program from docs/screenshots/*.txt.
screenshots: build
	scripts/screenshots.sh

# The engine benchmark (a scripted game of 1000 dropped blocks on the script backend), then the
# window under Xvfb; scripts/bench.sh prints all the figures in one table beside their targets.
bench:
	@sh scripts/setup.sh libbenchmark-dev
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBREVANOX_BENCH=ON -DBREVANOX_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target brevanox_bench brevanox
	./build-bench/brevanox_bench >build-bench/engine.txt 2>&1 || { cat build-bench/engine.txt; exit 1; }
	scripts/bench.sh --engine build-bench/engine.txt

clean:
	rm -rf build build-*
