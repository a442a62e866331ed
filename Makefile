# millnci: the two commands that matter are `make run` and `make test`.
BUILD ?= build
PACKAGES := cmake ninja-build g++ libgtest-dev libbenchmark-dev libtinfo-dev tmux clang libclang-rt-14-dev valgrind libvterm-dev
GENERATOR := -G Ninja

.PHONY: all build run test deps clean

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

run: deps build
	./$(BUILD)/millnci examples/POCKET.NC examples/POCKET.NCI 1 </dev/tty || ./$(BUILD)/millnci examples/POCKET.NC examples/POCKET.NCI 1

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

clean:
	rm -rf $(BUILD)
