# The README's commands. Everything is built by CMake; this file only sets up and calls it.
BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_BUILD := build-fuzz
FUZZ_CORPUS := $(FUZZ_BUILD)/corpus/settings_load
REPLAY_CORPUS := $(FUZZ_BUILD)/corpus/replay_read
CMAKE_ARGS ?=
# make's own "Entering directory" lines (of CMake's makefiles, run below) say nothing to a player.
MAKEFLAGS += --no-print-directory
# One id for this run of make: scripts/setup.sh reads the package lists once per run, however
# many targets set up what they need.
export BREVANOX_SETUP_RUN := $(shell date +%s.%N)-$(shell echo $$PPID)
# What the test suite needs beyond the game: the PostgreSQL server its tests start privately,
# the signing of the runs the hall's fault tests send, the clients of the hall's tests
# (cpp-httplib), and the nginx the hall's deploy test starts privately in front of it (with
# openssl's certificate and curl's HTTP/2).
TEST_PACKAGES := libgtest-dev googletest postgresql python3-cryptography libcpp-httplib-dev \
	nginx openssl curl
# The world hall of fame server (brevanox-hall): HTTP (Boost.Asio and Boost.Beast), its stores
# (SQLite and PostgreSQL's libpq), JSON, signatures.
HALL_PACKAGES := libboost-dev libsqlite3-dev libpq-dev nlohmann-json3-dev libsodium-dev

.PHONY: all setup configure build run test sanitize bench replay-bench follow-bench live-bench fuzz fuzz-hall world hall-bench hall-player-bench hall-connections-bench \
	world-pg world-ha world-failover world-partitions pg-million install package soak screenshots window-check \
	clean web serve web-test format format-check

all: build

setup:
	@sh scripts/setup.sh $(TEST_PACKAGES) $(HALL_PACKAGES)

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANOX_TESTS=ON -DBREVANOX_HALL=ON $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The game alone: no test suite, so no GoogleTest. It shares the build folder with the suite
# (switching the suite off and on again rebuilds nothing of the game).
run:
	@sh scripts/setup.sh
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANOX_TESTS=OFF -DBREVANOX_HALL=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target brevanox
	@./$(BUILD)/brevanox || { status=$$?; [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] || { \
		echo "make run: no display here: play in a browser with 'make serve' (the page), or 'make world' (the page and the world hall of fame);"; \
		echo "make run: or headless from a script: ./$(BUILD)/brevanox --script FILE (docs/SCRIPTING.md)."; }; exit $$status; }

# The suite runs in a home and a temporary folder of its own, and fails when it leaves a file
# or a process behind (scripts/run_suite.sh).
test: build
	sh scripts/run_suite.sh $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: setup
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBREVANOX_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt \
		sh scripts/run_suite.sh build-sanitize --output-on-failure -j $(JOBS)

# The settings loader, the replay reader and the replayed run (the replay backend and the whole
# game) under libFuzzer (clang, ASan, UBSan): FUZZ_SECONDS in all, a quarter each for the first
# two and the rest for the replayed run, from the files in tests/fuzz/corpus (the hostile-*
# replays come from tests/fuzz/hostile_seeds.py). Each input is held to FUZZ_TIMEOUT seconds and
# FUZZ_RSS_MB of memory. The corpora they grow are kept in build-fuzz/ for the next run; their
# progress lines go to build-fuzz/fuzz-*.log, and scripts/run_fuzzer.sh prints one at least
# every 10 s, then each one's figures (all of the log's end when it finds a fault).
FUZZ_LOG := $(FUZZ_BUILD)/fuzz
RUN_CORPUS := $(FUZZ_BUILD)/corpus/replay_run
FUZZ_TIMEOUT ?= 20
FUZZ_RSS_MB ?= 1024
FUZZ_LIMITS = -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=$(FUZZ_RSS_MB)
fuzz:
	@sh scripts/setup.sh clang libclang-rt-14-dev time
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBREVANOX_FUZZ=ON -DBREVANOX_TESTS=OFF -DBREVANOX_WINDOW=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target settings_load_fuzz replay_read_fuzz replay_run_fuzz
	@mkdir -p $(FUZZ_CORPUS) $(REPLAY_CORPUS) $(RUN_CORPUS)
	@cp tests/fuzz/corpus/settings_load/* $(FUZZ_CORPUS)/
	@cp tests/fuzz/corpus/replay_read/* $(REPLAY_CORPUS)/
	@cp tests/fuzz/corpus/replay_run/* $(RUN_CORPUS)/
	@sh scripts/run_fuzzer.sh "the settings loader" $$(( $(FUZZ_SECONDS) / 4 )) $(FUZZ_LOG)-settings.log \
		$(FUZZ_CORPUS) ./$(FUZZ_BUILD)/settings_load_fuzz -max_len=4096 $(FUZZ_LIMITS) \
		-dict=tests/fuzz/settings_load.dict -artifact_prefix=$(FUZZ_BUILD)/
	@sh scripts/run_fuzzer.sh "the replay reader" $$(( $(FUZZ_SECONDS) / 4 )) $(FUZZ_LOG)-replay.log \
		$(REPLAY_CORPUS) ./$(FUZZ_BUILD)/replay_read_fuzz -max_len=8192 $(FUZZ_LIMITS) \
		-dict=tests/fuzz/replay_read.dict -artifact_prefix=$(FUZZ_BUILD)/replay-
	@sh scripts/run_fuzzer.sh "the replayed run" $$(( $(FUZZ_SECONDS) - 2 * ($(FUZZ_SECONDS) / 4) )) \
		$(FUZZ_LOG)-run.log $(RUN_CORPUS) ./$(FUZZ_BUILD)/replay_run_fuzz -max_len=32768 $(FUZZ_LIMITS) \
		-dict=tests/fuzz/replay_read.dict -artifact_prefix=$(FUZZ_BUILD)/run-
	@echo "fuzz: no fault found; corpora: $$(ls $(FUZZ_CORPUS) | wc -l), $$(ls $(REPLAY_CORPUS) | wc -l) and $$(ls $(RUN_CORPUS) | wc -l) files"
	@$(MAKE) --no-print-directory fuzz-hall

# What brevanox-hall reads from a request itself (the name, base64url keys and signatures, run
# numbers, board pages, the playback's report) under libFuzzer, FUZZ_HALL_SECONDS, in its own
# build folder (build-fuzz-hall/) from tests/fuzz/corpus/hall_request.
FUZZ_HALL_SECONDS ?= 30
FUZZ_HALL_BUILD := build-fuzz-hall
fuzz-hall:
	@sh scripts/setup.sh clang libclang-rt-14-dev $(HALL_PACKAGES)
	@cmake -S . -B $(FUZZ_HALL_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBREVANOX_FUZZ=ON -DBREVANOX_HALL=ON -DBREVANOX_TESTS=OFF -DBREVANOX_WINDOW=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(FUZZ_HALL_BUILD) -j $(JOBS) --target hall_request_fuzz
	@mkdir -p $(FUZZ_HALL_BUILD)/corpus
	@cp tests/fuzz/corpus/hall_request/* $(FUZZ_HALL_BUILD)/corpus/
	@sh scripts/run_fuzzer.sh "the server's request readers" $(FUZZ_HALL_SECONDS) $(FUZZ_HALL_BUILD)/fuzz.log \
		$(FUZZ_HALL_BUILD)/corpus ./$(FUZZ_HALL_BUILD)/hall_request_fuzz -max_len=4096 -rss_limit_mb=512 \
		-timeout=5 -artifact_prefix=$(FUZZ_HALL_BUILD)/

# The world hall of fame on this machine: the page (make web), the game and brevanox-hall,
# serving on 127.0.0.1:$(WORLD_PORT) with its SQLite database in build/world/ until Ctrl-C.
WORLD_PORT = $(if $(filter command line environment,$(origin PORT)),$(PORT),8080)
world: web
	@sh scripts/setup.sh $(TEST_PACKAGES) $(HALL_PACKAGES)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANOX_HALL=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target brevanox brevanox-hall brevanox-hall-sign
	@mkdir -p -m 0700 $(BUILD)/world
	@echo "world: open http://127.0.0.1:$(WORLD_PORT)/ (the boards: http://127.0.0.1:$(WORLD_PORT)/hall); Ctrl-C stops it"
	./$(BUILD)/brevanox-hall --listen 127.0.0.1:$(WORLD_PORT) --database sqlite:$(BUILD)/world/hall.db \
		--page $(CURDIR)/$(WEB_SITE) --game $(CURDIR)/$(BUILD)/brevanox

# brevanox-hall's figures (docs/PERFORMANCE.md): verification rate over tests/replays, wrk on a
# ranked board of 100,000 entries beside nginx serving the same bytes (alternating rounds, their
# median), memory idle and with 1,000 connections open.
hall-bench: build
	@sh scripts/setup.sh wrk nginx
	python3 scripts/hall_bench.py --build $(BUILD)

# The HTTP core's figures beside nginx (docs/PERFORMANCE.md): 10,000 idle connections, 300
# trickling senders, a board and index.js under wrk at 100 and 1,000 connections, 1,000 uploads.
hall-connections-bench: build
	@sh scripts/setup.sh wrk nginx-light
	python3 scripts/hall_connections_bench.py --build $(BUILD)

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

# The world hall of fame past one machine: a private PostgreSQL cluster in build/world-pg/ (its
# own unprivileged user, a loopback port, no system service touched) and two brevanox-hall
# processes in front of it on PG_PORTS; Ctrl-C stops them all (the cluster's data stays).
PG_PORTS ?= 8081,8082
world-pg: build
	python3 scripts/world_pg.py world $(BUILD)/world-pg --hall $(BUILD)/brevanox-hall --ports $(PG_PORTS)

# The world hall of fame past one database server: a private primary and its synchronous standby
# (pg_basebackup) in build/world-ha/, free loopback ports, two halls on the multi-host URL, on
# HA_PORTS until Ctrl-C (world-ha); or the same with the primary stopped at once under the
# halls, the standby promoted and the timeline of what the halls answered (world-failover).
HA_PORTS ?= 8083,8084
world-ha: build
	python3 scripts/world_ha.py world $(BUILD)/world-ha --hall $(BUILD)/brevanox-hall --ports $(HA_PORTS)
world-failover: build
	python3 scripts/world_ha.py failover $(BUILD)/world-ha --hall $(BUILD)/brevanox-hall \
		--game $(BUILD)/brevanox

# The hall as a distributed system: PostgreSQL's primary and standby and three halls each in a
# network namespace of its own on one bridge, links cut (nftables) and slowed (vde's
# wirefilter), the primary killed and the standby promoted under clients sending runs and
# reading boards; a checker reads the whole history. PARTITION_SECONDS of faults (root only).
PARTITION_SECONDS ?= 90
world-partitions: build
	@if [ "$$(id -u)" != 0 ]; then \
		echo "world-partitions: skipped: its network namespaces need root (CI runs as root)"; \
	else \
		sh scripts/setup.sh nftables vde2 && \
		python3 tests/hall/partitions.py --hall $(BUILD)/brevanox-hall --game $(BUILD)/brevanox \
			--seconds $(PARTITION_SECONDS); \
	fi

# A player's page of 1,000 runs and a board of a week of 100,000 players (SQLite on /dev/shm),
# and the pictures' cost: each corpus replay played back with its --shot and without.
hall-player-bench: build
	rm -rf /dev/shm/brevanox-player-bench && mkdir -p /dev/shm/brevanox-player-bench
	$(BUILD)/brevanox_player_bench fill sqlite:/dev/shm/brevanox-player-bench/hall.db 1000 100000
	$(BUILD)/brevanox_player_bench read sqlite:/dev/shm/brevanox-player-bench/hall.db 100
	rm -rf /dev/shm/brevanox-player-bench
	$(BUILD)/brevanox_player_bench shots $(BUILD)/brevanox 5 tests/replays/*.rep

# The PostgreSQL store at a million runs: its size and a board page's latency (PG_RUNS runs).
PG_RUNS ?= 1000000
pg-million: build
	python3 scripts/pg_million.py --runs $(PG_RUNS) --bench $(BUILD)/brevanox_store_bench

# The soak: SOAK_GAMES random-key games within SOAK_SECONDS under the sanitizers.
SOAK_GAMES   ?= 2000
SOAK_SECONDS ?= 120
soak: setup
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBREVANOX_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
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
# against the script backend's screens; a live game played in the window under Xvfb (with
# openbox, keys typed by xdotool) is watched there too.
# playwright-core comes from tests/web/package-lock.json, installed again whenever the lock changes.
WEB_MODULES := tests/web/node_modules/.package-lock.json
web-test: web build $(WEB_MODULES)
	@sh scripts/setup.sh chromium xvfb xdotool openbox x11-utils
	@# In a home of its own: the browser keeps its profile and crash reports under it.
	@home=$$(mktemp -d "$${TMPDIR:-/tmp}/brevanox-web-home.XXXXXX") && cd tests/web && \
		HOME=$$home XDG_CONFIG_HOME=$$home/.config XDG_DATA_HOME=$$home/.local/share \
		XDG_CACHE_HOME=$$home/.cache BREVANOX_BINARY=$(CURDIR)/$(BUILD)/brevanox \
		BREVANOX_PAGE=$(CURDIR)/$(WEB_SITE) node --test; status=$$?; rm -rf "$$home"; exit $$status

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

# The window on a real X server (Xvfb with openbox): the title's notices for F12, F9 and a save
# on a full disk, the replay viewer's title and last picture, a key held into the name entry;
# then a live game of a brevanox-hall on loopback followed in the replay viewer.
window-check: build
	python3 scripts/check_title_notices.py $(BUILD)/brevanox
	python3 scripts/check_live_window.py $(BUILD)/brevanox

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

# What following a live game costs beside playing its run once: each recording cut into the
# pieces a live game streams and fed to `--follow` piece by piece (docs/PERFORMANCE.md).
follow-bench: build
	python3 scripts/follow_cost.py $(BUILD) tests/hall/replays/climb-20min.rep tests/replays/*.rep

# 200 live games streamed at once and 2,000 watchers on loopback, then 500 watchers of one game,
# on a hall that plays each game back as it comes beside one that does not
# (docs/PERFORMANCE.md).
live-bench: build
	BREVANOX_BUILD=$(BUILD) python3 bench/live_bench.py --seconds 36

clean:
	rm -rf build build-*
