#!/usr/bin/env bash
# Builds the host, the engine and their tests with AddressSanitizer, UndefinedBehaviorSanitizer and
# the standard library's assertions into build-sanitize/ (or $BUILD_DIR) and runs the CTest suite
# there. Any report fails the run.
# Extra arguments go to ctest, e.g. -R '^moteur\.' or -LE e2e.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-sanitize}

"$root/scripts/install-deps.sh"
if [ -f "$root/ui/package.json" ]; then
  (cd "$root/ui" && npm run --silent build)
fi

# float-cast-overflow is not part of "undefined" in every compiler: a double out of an integer's
# range cast to it is named here so that it is always checked.
checks="address,undefined,float-cast-overflow"
# The standard library checks its own preconditions too (indexes, an algorithm's bounds) and
# aborts where one is broken.
flags="-fsanitize=$checks -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
flags="$flags -D_GLIBCXX_ASSERTIONS"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$checks" >/dev/null
cmake --build "$build" --parallel

# GTK, GLib and WebKit keep caches for the process's life that LeakSanitizer would list as leaks;
# memory errors and undefined behaviour still end the process with an error. Segmentation faults
# are left to the system, so that an engine fixture ended by SIGSEGV ends as it would unchecked.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:halt_on_error=1:handle_segv=0}
# Reports that belong to the system's libraries are suppressed, each one with its reason, in
# ubsan.supp.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp}
ctest --test-dir "$build" --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 900 "$@"
