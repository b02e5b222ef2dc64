# make run: install what is missing, build, start the program.
# make test: install what is missing, build, run every test (also with the core under the sanitizers).
# make fuzz: build the file readers' fuzz targets with clang and run each FUZZ_SECONDS.
BUILD ?= build
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 60

# Where ccache is installed, checkouts side by side share compiled objects.
CCACHE := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR ?= $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR ?= 1
# The tests' precompiled headers are cached too.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: run test deps configure build bench fuzz clean

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CCACHE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "There is no display to show the program on. Start it under a virtual display with: xvfb-run make run"; \
	  exit 1; \
	fi
	$(BUILD)/nostrel-voda

# The test programs linked with the core under the sanitizers are built in the same run.
test: configure
	cmake --build $(BUILD) -j $(JOBS) --target all sanitized_tests
	cd $(BUILD) && { ctest --output-on-failure -j $(JOBS) || { $(CURDIR)/scripts/show-test-failures.sh; exit 1; }; }

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benches
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

fuzz:
	JOBS=$(JOBS) fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-san build-fuzz
