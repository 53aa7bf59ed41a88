# The README's commands. Each installs what it needs first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan

.PHONY: deps build frontend native native-asan native-display fake-runtime test test-format test-lint test-native \
        test-asan test-frontend test-display test-e2e test-in-display run clean

deps:
	scripts/install-deps

# The front end is built once and shared by both native builds and every
# suite: it is rebuilt only when one of its inputs is newer than the stamp.
FRONTEND_STAMP := $(BUILD)/frontend.stamp
FRONTEND_INPUTS := $(wildcard $(shell git ls-files --cached --others --exclude-standard -- src public \
                     index.html package.json package-lock.json vite.config.ts tsconfig.json 2>/dev/null))

$(FRONTEND_STAMP): $(FRONTEND_INPUTS)
	scripts/install-deps
	npm run build
	mkdir -p $(BUILD) && touch $@

frontend: $(FRONTEND_STAMP)

native: frontend
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

# The sanitizer build is compiled with less optimisation and debug detail
# (CMakeLists.txt): it exists to run the tests, not to be shipped, so it
# makes only what they run.
native-asan: frontend
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DORVEK_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests

# The program with what the display and end-to-end suites need, and no unit
# tests: `make test` runs those once, in the sanitizer build.
native-display: frontend
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS) --target display_suites

# The fake runtime program alone: the page's test of the living demo drives it.
fake-runtime: frontend
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS) --target orvek-fake-runtime

build: native

test-format:
	scripts/check-format

# The page's lint: type-aware rules, the hooks rules and the import lines
# between its layers (eslint.config.js). Needs only the npm packages.
test-lint: deps
	npm run lint

test-native: native
	ctest --test-dir $(BUILD) --output-on-failure -LE display -j $(JOBS)

test-asan: native-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -LE display -j $(JOBS)

test-frontend: deps fake-runtime
	npm run typecheck
	npm test

test-display: native
	scripts/with-display ctest --test-dir $(BUILD) --output-on-failure -L display

test-e2e: native
	npm run e2e

# The display tests and the end-to-end suites each get a private display
# session of their own: run one after the other in a shared session,
# whichever came second failed now and then, a WebDriver click on a dialog's
# button landing beside it, or the tray's Quit never ending the program.
test-in-display: native-display
	scripts/with-display ctest --test-dir $(BUILD) --output-on-failure -L display
	scripts/with-display npm run e2e

# In order: the C++ layout and the page's lint, the native tests under the
# sanitizers, the front end's type check and tests, then the display and
# end-to-end tests. The native tests run once, in the sanitizer build, which
# is the stricter run; `make test-native` runs them in the plain build.
test: test-format test-lint
	$(MAKE) test-asan
	$(MAKE) test-frontend
	$(MAKE) test-in-display

run: native
	scripts/run

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) dist
