# Thin wrappers over CMake.
#   make run    build the engine (optimised) and start it at its console
#   make test   build everything with the sanitizers and run every test
#   make build  build the optimised engine only

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: build run test clean

build:
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/release -j $(JOBS)

run: build
	./build/release/vek

test:
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON -DVEK_TESTS=ON >/dev/null
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build
