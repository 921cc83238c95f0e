# make        Release build of build/tarvo and build/tarvofix
# make test   the whole test suite, built with AddressSanitizer and UBSan
# make fuzz   libFuzzer targets, each run for FUZZ_SECONDS (default 60)
# make bench  benchmarks against Info-ZIP zip
# make install PREFIX=/usr/local

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: all test fuzz bench install clean

all:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS)

test:
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON -DTARVO_TESTS=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTARVO_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh build-fuzz

bench: all
	bash bench/run.sh

install: all
	cmake --install build --prefix $(PREFIX)

clean:
	rm -rf build build-test build-fuzz
