# The two commands of the README: `make run` and `make test`.
# Both install what is missing, then build with CMake and Ninja.
.PHONY: run test deps build bench windows windows-test

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

run: build
	./build/dev/app/fakturi

test: deps
	@bash scripts/test.sh

bench: build
	@bash scripts/bench.sh

# The program for Windows, cross-built here: a zip and an installer in
# build/windows (scripts/windows/build.sh); then their checks under Wine.
windows:
	@bash scripts/windows/build.sh

windows-test: windows
	@bash scripts/windows/test.sh
