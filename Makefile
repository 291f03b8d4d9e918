# The two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
DEPS_FILE := packaging/debian-build-deps.txt
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test bench bench-long stress fuzz format format-check package clean

all: build

deps:
	@./packaging/install-deps.sh $(DEPS_FILE)

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR)

run: build
	$(BUILD_DIR)/linetick

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$$(nproc)

bench: build
	./bench/run.sh $(BUILD_DIR)

# Builds the Debian package and fails on a lintian error or warning.
package: build
	rm -f $(BUILD_DIR)/linetick_*.deb
	cd $(BUILD_DIR) && cpack -G DEB
	./packaging/lint-package.sh $(BUILD_DIR)/linetick_*.deb

fuzz: build
	./tests/fuzz/run.sh $(CURDIR) $(BUILD_DIR) number_text 600
	./tests/fuzz/run.sh $(CURDIR) $(BUILD_DIR) reg_import 600

bench-long: build
	./bench/run.sh $(BUILD_DIR) clock

stress: build
	LINETICK_KILLS=200 $(BUILD_DIR)/tests/program/kill_test --gtest_filter='Kill.*'

format: deps
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails, naming each file and line, when a tracked source is not as clang-format writes it.
format-check: deps
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR)
