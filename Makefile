# millnci: the two commands that matter are `make run` and `make test`.
BUILD ?= build
PACKAGES := cmake ninja-build g++ libgtest-dev libbenchmark-dev libtinfo-dev tmux clang libclang-rt-14-dev valgrind libvterm-dev
GENERATOR := -G Ninja

.PHONY: all build run test bench deps clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing build packages. Run:"; echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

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

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

# Speed and memory beside the plain line copier (see README).
bench: deps build
	bench/run_speed.sh $(BUILD)

clean:
	rm -rf $(BUILD)
