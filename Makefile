# The README's commands. Each installs what it needs first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan

.PHONY: deps build frontend native native-asan test test-native test-asan test-frontend test-display test-e2e run clean

deps:
	scripts/install-deps

frontend: deps
	npm run build

native: frontend
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

native-asan: frontend
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DORVEK_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

build: native

test-native: native
	ctest --test-dir $(BUILD) --output-on-failure -LE display -j $(JOBS)

test-asan: native-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -LE display -j $(JOBS)

test-frontend: deps
	npm run typecheck
	npm test

test-display: native
	scripts/with-display ctest --test-dir $(BUILD) --output-on-failure -L display

test-e2e: native
	npm run e2e

# In order: native tests, the same under the sanitizers, the front end's type
# check and tests, then the display and end-to-end tests.
test:
	$(MAKE) test-native
	$(MAKE) test-asan
	$(MAKE) test-frontend
	$(MAKE) test-display
	$(MAKE) test-e2e

run: native
	scripts/run

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) dist
