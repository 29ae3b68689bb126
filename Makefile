# make         build the release binary at build/zarnok
# make run     install what is missing, build, start zarnok with its defaults in run/ (its data
#              files go there, not into the checkout)
# make test    install what is missing, build, run the suite, then run it again under ASan+UBSan,
#              then run every fuzz target (make fuzz)
# make fuzz    build the fuzz targets with clang's libFuzzer and run each for FUZZ_SECONDS
#              (default 60), JOBS side by side; a finding fails it and names its input
# make install the binary and the man page zarnok(1) under PREFIX (default /usr/local), staged
#              under DESTDIR when it is set

BUILD     := build
BUILD_SAN := build-sanitize
RUN_DIR   := run
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX    ?= /usr/local
# Chosen when the recipe runs, so a ninja installed by `deps` is picked up.
GEN        = $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
SAN_ENV   := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
FUZZ_SECONDS ?= 60

.PHONY: all build run test fuzz deps bench install clean
all: build

build:
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps.sh

run: deps build
	@mkdir -p $(RUN_DIR)
	cd $(RUN_DIR) && $(CURDIR)/$(BUILD)/zarnok

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@[ -f $(BUILD_SAN)/CMakeCache.txt ] || cmake -S . -B $(BUILD_SAN) $(GEN) \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARNOK_SANITIZE=ON -DZARNOK_BUILD_BENCH=OFF
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz

fuzz: deps
	fuzz/run.sh -j $(JOBS) $(FUZZ_SECONDS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

bench: build
	bench/run-all.sh

clean:
	rm -rf $(BUILD) $(BUILD_SAN) build-fuzz
