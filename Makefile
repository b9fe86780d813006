# Everything a fresh Debian 12 machine needs: `make run` and `make test` install what is
# missing, configure, build, and then start the program or run every test.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev \
	libx11-dev libxkbcommon-dev fonts-liberation fonts-dejavu-core xvfb xauth x11-utils \
	x11-xserver-utils x11-xkb-utils xdotool openbox imagemagick desktop-file-utils appstream \
	dpkg-dev file dbus-daemon dbus-bin at-spi2-core orca
# The Wayland platform, a compositor and clipboard tools for the tests that run on it.
PACKAGES += qt6-wayland weston wl-clipboard
# An input method that composes in place, and a reader of the primary selection, for the desktop
# tests.
PACKAGES += ibus xsel
CHECK_PACKAGES := lintian
FORMAT_PACKAGES := clang-format
# libFuzzer comes with clang's runtime libraries.
FUZZ_PACKAGES := clang libclang-rt-dev
FUZZ_TARGETS := $(notdir $(wildcard fuzz/corpus/*))

CONFIGURE = cmake -S . -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX)

# Without a display there is nothing to show the program on, so `make run` builds nothing and says
# so in one line. Make's question mode runs no recipe and answers 1 for a goal not up to date: the
# status the program gives for it, where a failed recipe would add make's own line and status 2.
ifeq ($(MAKECMDGOALS)$(DISPLAY)$(WAYLAND_DISPLAY),run)
ifeq ($(filter-out xcb% wayland%,$(QT_QPA_PLATFORM)),)
$(shell echo 'make run: needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY is set' \
	'(README.md: Running without a desktop)' >&2)
MAKEFLAGS += --question
endif
endif

.PHONY: all deps check-deps fuzz-deps format-deps build run test bench soak fuzz install package \
	format clean

all: build

# Installs those of the Debian packages given that are missing, through sudo when not root.
define install-missing
	@missing=$$(for p in $(1); do \
		dpkg-query -W -f='$${db:Status-Status}\n' $$p 2>/dev/null | grep -qx installed || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		sudo=; [ "$$(id -u)" -eq 0 ] || sudo=sudo; \
		echo "Installing:" $$missing; \
		$$sudo apt-get update -qq && \
		$$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
			$$missing; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

# What the package checks need besides the build.
check-deps: deps
	$(call install-missing,$(CHECK_PACKAGES))

# What the fuzz targets need besides the build.
fuzz-deps: deps
	$(call install-missing,$(FUZZ_PACKAGES))

format-deps:
	$(call install-missing,$(FORMAT_PACKAGES))

$(BUILD_DIR)/build.ninja: | deps
	$(CONFIGURE) -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

$(SANITIZE_DIR)/build.ninja: | deps
	$(CONFIGURE) -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUILLBOX_SANITIZE=ON \
		-DQUILLBOX_BUILD_BENCH=OFF

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# A login session provides XDG_RUNTIME_DIR; where there is none, as for root in a console, the
# program gets a private one for the run, which Qt would otherwise warn about and make up itself.
run: build
	@runtime=$${XDG_RUNTIME_DIR:-}; \
	if [ -z "$$runtime" ]; then runtime=$$(mktemp -d); trap 'rm -rf "$$runtime"' EXIT; fi; \
	XDG_RUNTIME_DIR=$$runtime $(BUILD_DIR)/app/quillbox

# The sanitizer run comes first so that the summary of the plain run closes the output.
test: check-deps build $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD_DIR)/bench/run-bench
	$(BUILD_DIR)/bench/quillbox-bench-wrap

# 1,000 rounds of load, edit, undo and save through the text core, checked against a model,
# with the memory at the start, the peak and the end.
soak: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target quillbox-soak
	$(BUILD_DIR)/bench/quillbox-soak --rounds 1000

$(FUZZ_DIR)/build.ninja: | fuzz-deps
	$(CONFIGURE) -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DQUILLBOX_BUILD_FUZZ=ON

# Each target runs FUZZ_SECONDS from its seed corpus; inputs it finds go to $(FUZZ_DIR)/corpus,
# and the first finding stops the run with the input that caused it in $(FUZZ_DIR)/findings.
fuzz: fuzz-deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@set -e; for target in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_DIR)/corpus/$$target $(FUZZ_DIR)/findings/$$target; \
		echo "fuzz-$$target: $(FUZZ_SECONDS) s"; \
		$(FUZZ_DIR)/fuzz/fuzz-$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_DIR)/findings/$$target/ \
			$(FUZZ_DIR)/corpus/$$target fuzz/corpus/$$target; \
	done

# Installs what `make` built and builds nothing, so that `sudo make install` never compiles as
# root. The folders it makes are for every user, whatever the caller's umask: sudo keeps a
# stricter one of the user's.
install:
	@[ -f $(BUILD_DIR)/build.ninja ] && ninja -C $(BUILD_DIR) -n | grep -q '^ninja: no work to do' \
		|| { echo "$(BUILD_DIR)/ is missing or out of date: run make first, then make install."; \
		exit 1; }
	umask 022 && DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# Formats every C++ file of the project by the repository's .clang-format, new ones included.
format: format-deps
	git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' | xargs -0 clang-format -i

# The package's folders are for every user too, whatever the caller's umask.
package: check-deps build
	cd $(BUILD_DIR) && umask 022 && cpack -G DEB
	lintian --fail-on error,warning $(BUILD_DIR)/quillbox_*.deb

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
