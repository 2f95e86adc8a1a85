# Orvella: `make run` builds and starts the service; `make test` builds and runs every test.
SHELL := /bin/bash
.DEFAULT_GOAL := run

DATA_DIR ?= $(CURDIR)/data
UI_DIST := $(CURDIR)/ui/dist

.PHONY: run test fuzz deps-run deps-test build-release build-test build-ui bench package clean

deps-run:
	@./scripts/install-deps.sh run

deps-test:
	@./scripts/install-deps.sh test

build-release: deps-run
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target orvella-server

build-test: deps-test
	@./scripts/host-ui-build.sh
	@cmake --preset test >/dev/null
	@cmake --build --preset test

build-ui: deps-run
	@./scripts/ui-build.sh

# With a display the desktop app starts too (scripts/host-run.sh); Ctrl-C stops both.
run: build-release build-ui
	@mkdir -p "$(DATA_DIR)"
	@echo "Data folder: $(DATA_DIR)"
	@export ORVELLA_DATA_DIR="$${ORVELLA_DATA_DIR:-$(DATA_DIR)}" \
	 ORVELLA_UI_DIR="$${ORVELLA_UI_DIR:-$$( [ -d "$(UI_DIST)" ] && echo "$(UI_DIST)" )}"; \
	 if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then exec ./scripts/host-run.sh; \
	 else exec ./build/release/server/orvella-server; fi

test: build-test build-ui
	@./scripts/test.sh
	@./scripts/fuzz.sh --brief
	@./scripts/test-ui.sh

# Each fuzz target for FUZZ_SECONDS (default 60); new corpus entries land in a scratch folder.
fuzz: deps-test
	@./scripts/fuzz.sh

bench:
	@./bench/run.sh

# Debian packages of a release build, in build/release/packages (docs/deploy.md).
package: build-ui
	@./scripts/install-deps.sh package
	@./scripts/host-ui-build.sh
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@cd build/release && cpack -G DEB -B packages

clean:
	rm -rf build
