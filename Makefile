# make         build the release binary at build/zarnok (the program alone)
# make run     install what is missing, build the program, start zarnok with its defaults in run/
#              (its data files go there, not into the checkout)
# make test    install what is missing, build everything (tests and benchmarks too), run the
#              suite, then run it again under ASan+UBSan, then run every fuzz target (make fuzz)
# make fuzz    build the fuzz targets with clang's libFuzzer and run each for FUZZ_SECONDS
#              (default 60), JOBS side by side; a finding fails it and names its input
# make install the binary, the man page zarnok(1) and the bash completion under PREFIX (default
#              /usr/local), staged under DESTDIR when it is set
# make deb     install what is missing, build the Debian package dist/zarnok_<version>_<arch>.deb
#              (then: sudo apt install ./dist/zarnok_*.deb)

BUILD     := build
BUILD_SAN := build-sanitize
DIST      := dist
RUN_DIR   := run
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX    ?= /usr/local
# Chosen when the recipe runs, so a ninja installed by `deps` is picked up.
GEN        = $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
SAN_ENV   := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
FUZZ_SECONDS ?= 60

.PHONY: all build run test fuzz deps bench install deb clean
all: build

# What `build` makes: the program alone, or everything when the tests need it.
BUILD_TARGET = zarnok
test: BUILD_TARGET = all

build:
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target $(BUILD_TARGET)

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

deb: deps
	JOBS=$(JOBS) scripts/build-deb.sh $(DIST)

bench: build
	bench/run-all.sh

clean:
	rm -rf $(BUILD) $(BUILD_SAN) build-fuzz $(DIST)
