# millnci: the two commands that matter are `make run` and `make test`.
BUILD ?= build
PACKAGES := cmake ninja-build g++ libgtest-dev libbenchmark-dev libtinfo-dev tmux clang libclang-rt-14-dev valgrind libvterm-dev
# Only the tests need these: the SVG preview is checked with xmllint, rendered with rsvg-convert
# and its pixels read by a small Python script.
TEST_PACKAGES := libxml2-utils librsvg2-bin python3
# The preview's browser check runs when Chromium is installed and is skipped otherwise; at about
# 300 MB it is not installed by `make test` (run `make browser-deps` once to include it).
BROWSER_PACKAGES := chromium
GENERATOR := -G Ninja

.PHONY: all build run test bench deps test-deps browser-deps clean

all: build

# Installs the missing packages of the list (as root), or names the apt-get line to run.
define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing build packages. Run:"; echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

test-deps:
	$(call install_missing,$(PACKAGES) $(TEST_PACKAGES))

browser-deps:
	$(call install_missing,$(BROWSER_PACKAGES))

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_EXTRA)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

# One unattended conversion of the bundled example; with a terminal the
# title screen and the echo show while it runs. The NCI file goes into the
# build directory (removed first, so no overwrite question stops the run).
run: deps build
	rm -f $(BUILD)/POCKET.NCI
	./$(BUILD)/millnci examples/POCKET.NC $(BUILD)/POCKET 1
	@echo "Wrote $(BUILD)/POCKET.NCI ($$(wc -l <$(BUILD)/POCKET.NCI) lines)"

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

# Speed and memory beside the plain line copier (see README).
bench: deps build
	bench/run_speed.sh $(BUILD)

clean:
	rm -rf $(BUILD)
