# millnci: the two commands that matter are `make run` and `make test`.
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
# What building the program needs; `make`, `make run` and `make install`
# install only these.
BUILD_PACKAGES := cmake ninja-build g++ libtinfo-dev
# What only the tests, the benchmarks and the package need.
TEST_PACKAGES := libgtest-dev libbenchmark-dev tmux clang libclang-rt-14-dev valgrind libvterm-dev \
  man-db groff-base mandoc lintian dpkg-dev bash-completion \
  libxml2-utils librsvg2-bin python3
# The SVG preview's browser check runs when Chromium is installed and is skipped
# otherwise; at about 300 MB it is left out of `make test` (`make browser-deps`).
BROWSER_PACKAGES := chromium
PACKAGES := $(BUILD_PACKAGES) $(TEST_PACKAGES)
GENERATOR := -G Ninja
CONFIGURE := cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all build run test bench deps build-deps deb-deps browser-deps install deb clean

all: build

deps: PACKAGES_WANTED = $(PACKAGES)
build-deps: PACKAGES_WANTED = $(BUILD_PACKAGES)
deb-deps: PACKAGES_WANTED = $(BUILD_PACKAGES) dpkg-dev
browser-deps: PACKAGES_WANTED = $(BROWSER_PACKAGES)
deps build-deps deb-deps browser-deps:
	@missing=""; for p in $(PACKAGES_WANTED); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing build packages. Run:"; echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

# A first configuration builds the program alone (no test packages needed);
# `make test` and `make bench` turn their parts on in the same tree.
$(BUILD)/build.ninja:
	$(CONFIGURE) -DMILLNCI_TESTS=OFF -DMILLNCI_BENCH=OFF $(CMAKE_EXTRA)

build: build-deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

# One unattended conversion of the bundled example; with a terminal the
# title screen and the echo show while it runs. The NCI file goes into the
# build directory (removed first, so no overwrite question stops the run).
run: build
	rm -f $(BUILD)/POCKET.NCI
	./$(BUILD)/millnci examples/POCKET.NC $(BUILD)/POCKET 1
	@echo "Wrote $(BUILD)/POCKET.NCI ($$(wc -l <$(BUILD)/POCKET.NCI) lines)"

test: deps
	$(CONFIGURE) -DMILLNCI_TESTS=ON -DMILLNCI_BENCH=ON $(CMAKE_EXTRA)
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

# Speed and memory beside the plain line copier (see README).
bench: deps
	$(CONFIGURE) -DMILLNCI_BENCH=ON $(CMAKE_EXTRA)
	cmake --build $(BUILD)
	bench/run_speed.sh $(BUILD)
	bench/run_plot.sh $(BUILD)

# The program, its manual page, the bash completion, the README, the licence
# and the example under PREFIX (staged under DESTDIR when given).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# millnci_VERSION_ARCH.deb in the build folder, from a stripped install.
deb: deb-deps build
	packaging/build_deb.sh $(BUILD)

clean:
	rm -rf $(BUILD)
