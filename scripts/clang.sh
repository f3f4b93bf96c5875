# Sourced by scripts/test, scripts/fuzz and scripts/tsan: the clang that
# builds the sanitizer tree (with the fuzz targets), the fuzz tree and the
# ThreadSanitizer tree, named by full path (CMake takes no bare name for the
# Objective-C++ compiler, which follows the C++ one) and installed by
# scripts/install-deps, with llvm-19: the sanitizers' run-time symbolizes
# reports with /usr/bin/llvm-symbolizer-19, and without function names the
# leak suppressions (which match them) match nothing.
#
# clang 19, not an older one: up to clang 16 the sanitizers' run-time took
# the bounds of a thread's dynamic TLS block (a library loaded by dlopen,
# such as GnuTLS under libcurl) from the 16 bytes before the block whenever
# the block began 16 bytes into a page, a layout of an old glibc. Under
# AddressSanitizer glibc takes that block from the sanitizer's malloc, and
# those 16 bytes are the allocator's chunk header, so the leak checker
# scanned a range of garbage at exit and crashed, in whichever program the
# heap happened to put the block there. clang 19's run-time asks the
# allocator for the block first.
DODADA_CLANG=/usr/bin/clang-19
DODADA_CLANGXX=/usr/bin/clang++-19

# Configures build tree $1 with that clang and the remaining arguments. A
# tree another compiler configured (GCC, another clang) starts afresh: CMake
# drops such a cache only after failing one configure.
dodada_clang_configure() {
    tree=$1
    shift
    if [ -f "$tree/CMakeCache.txt" ] &&
        ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=$DODADA_CLANGXX\$" "$tree/CMakeCache.txt"; then
        rm -rf "$tree/CMakeCache.txt" "$tree/CMakeFiles"
    fi
    cmake -B "$tree" -G Ninja \
        -DCMAKE_C_COMPILER="$DODADA_CLANG" -DCMAKE_CXX_COMPILER="$DODADA_CLANGXX" "$@"
}
