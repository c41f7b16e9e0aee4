# Thin wrappers over CMake.
#   make run    build the engine (optimised) and start it at its console
#   make test   build everything with the sanitizers and run every test
#   make build  build the optimised engine only (EXE=path: and copy it there)
#   make install / make uninstall   PREFIX (/usr/local), BINDIR (bin), DESTDIR

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The endgame-table library is built over Debian's libfathom-dev, installed
# here when missing as the tests install their packages; without it the build
# goes on, says so, and VEK plays without tables.
FATHOM = @bash tests/debian-packages.sh libfathom-dev || \
	echo "libfathom-dev could not be installed: VEK is built without its endgame-table library"

.PHONY: build run test clean install uninstall

# EXE=path also puts the engine at path, as match runners and testing
# frameworks ask with `make EXE=...`.
build:
	$(FATHOM)
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/release -j $(JOBS)
	@if [ -n "$(EXE)" ]; then cp build/release/vek "$(EXE)" && echo "engine copied to $(EXE)"; fi

run: build
	./build/release/vek

test:
	$(FATHOM)
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON -DVEK_TESTS=ON >/dev/null
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build

# The prefix and the binary's directory are configured into the release tree,
# so that uninstall removes what install put there; DESTDIR is only read when
# the files are copied or removed, as packagers expect.
PREFIX ?= /usr/local
BINDIR ?= bin
INSTALL_CONFIG = -DCMAKE_INSTALL_PREFIX="$(PREFIX)" -DVEK_INSTALL_BINDIR="$(BINDIR)"

install:
	$(FATHOM)
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release $(INSTALL_CONFIG) >/dev/null
	cmake --build build/release -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build/release

uninstall:
	$(FATHOM)
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release $(INSTALL_CONFIG) >/dev/null
	DESTDIR="$(DESTDIR)" cmake --build build/release --target uninstall
