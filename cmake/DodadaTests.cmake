# How test programs become ctest entries.
#
# Each GoogleTest program is one ctest entry that runs all its cases in one
# process (a process per case paid the sanitizers' start-up thousands of
# times). The entry is named after the program, so `ctest -R <area>` still
# picks an area; the failing case is named in the program's own output, and
# its XML report goes to <build>/test-reports/<entry>.xml.
#
# Options, per program:
#   SHARDS n     split the program's cases over n entries (<program>_shard<i>),
#                for the few long programs, with gtest's own sharding;
#   RUN_ALONE    the program runs with no test but another such program
#                beside it (real-time calls and loopbacks that lose audio
#                on a loaded machine); such entries also carry the label
#                "alone", which scripts/test runs after everything else is
#                done, two at a time (below);
#   VIDEO        (with RUN_ALONE) the program carries video: it claims
#                more of the stage's slots (below), so that beside another
#                video program nothing else runs;
#   HEAVY_CASES f (with RUN_ALONE VIDEO) the cases that GoogleTest filter f
#                selects run in an entry of their own, <entry>_heavy, that
#                no other video program runs beside (a call at 640x360 with
#                two sanitized clients); the other entries run the rest;
#   TIMEOUT s    the whole program's time-out (default below; three times
#                as long in a ThreadSanitizer build).
#   LABELS ...   extra ctest labels (every entry has its area's label);
#   ENTRY name   the entries' name instead of the program's, for a second
#                entry of a program that was already added;
#   ENV ...      extra VAR=value settings of the entries' environment.
#   ARGS ...     arguments before GoogleTest's (the file of a program that
#                holds several, dodada_area_tests).
#
# dodada_gtest_c_kernels adds such a second entry, <program>_c_kernels,
# that runs a codec program with DODADA_CODEC_C_KERNELS=1: every codec on
# its portable kernels, so the conformance programs check the portable
# forms too (the vector forms are checked by the first entry).

set(DODADA_TEST_TIMEOUT 600 CACHE STRING "Default time-out of one test program, in seconds")
set(DODADA_TEST_REPORT_DIR ${PROJECT_BINARY_DIR}/test-reports)
# ctest slots an alone program with video claims (scripts/test runs the
# alone stage with twice as many): two of them at once, or one beside one
# without video; those without claim 700 (two at once, or one beside a
# video program); a heavy one 1300 (beside one without video only); a
# light one 500 (dodada_alone_light: up to four at once, two beside a
# video program, one beside two without video).
set(DODADA_ALONE_SLOTS 1000)
math(EXPR DODADA_ALONE_SLOTS_PLAIN "${DODADA_ALONE_SLOTS} * 7 / 10")
math(EXPR DODADA_ALONE_SLOTS_HEAVY "${DODADA_ALONE_SLOTS} * 13 / 10")
math(EXPR DODADA_ALONE_SLOTS_LIGHT "${DODADA_ALONE_SLOTS} / 2")
file(MAKE_DIRECTORY ${DODADA_TEST_REPORT_DIR})

# What the longer entries cost, in seconds (tests/entry-seconds.txt):
# ctest runs the costliest first, which in a fresh tree it cannot know.
file(STRINGS ${PROJECT_SOURCE_DIR}/tests/entry-seconds.txt dodada_entry_seconds REGEX "^[A-Za-z0-9_]+ [0-9]+$")
foreach(line IN LISTS dodada_entry_seconds)
  string(REGEX MATCH "^([A-Za-z0-9_]+) ([0-9]+)$" matched "${line}")
  set(DODADA_ENTRY_SECONDS_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tests/entry-seconds.txt)

function(dodada_test_cost)
  foreach(name ${ARGN})
    if(DEFINED DODADA_ENTRY_SECONDS_${name})
      set_tests_properties(${name} PROPERTIES COST ${DODADA_ENTRY_SECONDS_${name}})
    endif()
  endforeach()
endfunction()

# Test entries get the WAV audio device unless they choose another
# themselves: a test on a machine with a sound server or a sound card never
# opens the user's devices, as the library's own default ("auto") would.
# They also run without the engine's own voice processor, which the engine
# switches on where the platform gives no echo cancellation: most tests
# compare what came out with what went in (tones, speech scores). The
# voice-processing tests unset the variable or set the word themselves.
function(dodada_test_audio_device)
  set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION
    "DODADA_AUDIO_DEVICE=set:wav;DODADA_AUDIO_VOICE_PROCESSING=set:off")
endfunction()

function(dodada_gtest target)
  cmake_parse_arguments(ARG "RUN_ALONE;VIDEO" "SHARDS;TIMEOUT;AREA;ENTRY;HEAVY_CASES" "LABELS;ENV;ARGS" ${ARGN})
  set(entry ${target})
  if(ARG_ENTRY)
    set(entry ${ARG_ENTRY})
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${DODADA_TEST_TIMEOUT})
  endif()
  if(DODADA_TSAN)
    # The thread checker slows code five to fifteen times: on a loaded
    # machine the longest programs need more than their usual time-out.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  set(labels ${ARG_AREA} ${ARG_LABELS})
  if(ARG_RUN_ALONE)
    list(APPEND labels alone)
  endif()
  set(rest "")
  if(ARG_HEAVY_CASES)
    set(rest --gtest_filter=-${ARG_HEAVY_CASES})
  endif()
  if(ARG_SHARDS GREATER 1)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
      set(names ${names} ${entry}_shard${index})
      add_test(NAME ${entry}_shard${index}
        COMMAND ${target} ${ARG_ARGS} ${rest} --gtest_brief=1
          --gtest_output=xml:${DODADA_TEST_REPORT_DIR}/${entry}_shard${index}.xml)
      set(environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index} ${ARG_ENV})
      set_tests_properties(${entry}_shard${index} PROPERTIES ENVIRONMENT "${environment}")
    endforeach()
  else()
    set(names ${entry})
    add_test(NAME ${entry}
      COMMAND ${target} ${ARG_ARGS} ${rest} --gtest_brief=1 --gtest_output=xml:${DODADA_TEST_REPORT_DIR}/${entry}.xml)
    if(ARG_ENV)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${ARG_ENV}")
    endif()
  endif()
  set(heavy "")
  if(ARG_HEAVY_CASES)
    set(heavy ${entry}_heavy)
    add_test(NAME ${heavy}
      COMMAND ${target} ${ARG_ARGS} --gtest_filter=${ARG_HEAVY_CASES} --gtest_brief=1
        --gtest_output=xml:${DODADA_TEST_REPORT_DIR}/${heavy}.xml)
    if(ARG_ENV)
      set_tests_properties(${heavy} PROPERTIES ENVIRONMENT "${ARG_ENV}")
    endif()
  endif()
  set_tests_properties(${names} ${heavy} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  dodada_test_audio_device(${names} ${heavy})
  dodada_test_cost(${names} ${heavy})
  if(labels)
    set_tests_properties(${names} ${heavy} PROPERTIES LABELS "${labels}")
  endif()
  if(ARG_RUN_ALONE)
    # An alone program claims some of ctest's -j slots (DODADA_ALONE_SLOTS
    # with video, less without, more when heavy). ctest lowers a claim
    # above its level to the level, so under any ordinary -j the program
    # runs with nothing beside it; scripts/test's alone stage gives ctest
    # twice DODADA_ALONE_SLOTS, so two of them run at once and nothing
    # else, never a heavy one beside another with video (on two cores
    # beside two busy workers, six stages took 469 to 492 s two at a time
    # against 694 to 740 s one at a time, all passing: one at a time the
    # programs used about a fifth of the two cores, 246 processor seconds
    # in 694 s). A call at 320x180 took 8 to 10 processor seconds for its
    # two clients in 16 s of call, so two such calls at once leave the
    # two cores more than half idle.
    if(ARG_VIDEO)
      set_tests_properties(${names} PROPERTIES PROCESSORS ${DODADA_ALONE_SLOTS})
    else()
      set_tests_properties(${names} PROPERTIES PROCESSORS ${DODADA_ALONE_SLOTS_PLAIN})
    endif()
    if(heavy)
      set_tests_properties(${heavy} PROPERTIES PROCESSORS ${DODADA_ALONE_SLOTS_HEAVY})
    endif()
  endif()
endfunction()

# Alone entries without video that use little of a processor (a tenth
# to a sixth of one over their run in the alone stage: loopbacks of
# prepared frames or of one audio engine) claim the light share of the
# stage's slots.
function(dodada_alone_light)
  set_tests_properties(${ARGN} PROPERTIES PROCESSORS ${DODADA_ALONE_SLOTS_LIGHT})
endfunction()

function(dodada_gtest_c_kernels target area)
  dodada_gtest(${target} AREA ${area} ENTRY ${target}_c_kernels ENV DODADA_CODEC_C_KERNELS=1
    LABELS c_kernels ${ARGN})
endfunction()

# Looks a program's options up in the lists handed to dodada_area_tests:
# SHARDS takes "stem=n" pairs, RUN_ALONE and RUN_ALONE_VIDEO (alone, with
# video) take stems, TIMEOUTS "stem=seconds" pairs.
function(dodada_test_options stem shards_list alone_list video_list timeouts_list out)
  set(options "")
  foreach(pair ${shards_list})
    if(pair MATCHES "^${stem}=([0-9]+)$")
      list(APPEND options SHARDS ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(stem IN_LIST alone_list)
    list(APPEND options RUN_ALONE)
  endif()
  if(stem IN_LIST video_list)
    list(APPEND options RUN_ALONE VIDEO)
  endif()
  foreach(pair ${timeouts_list})
    if(pair MATCHES "^${stem}=([0-9]+)$")
      list(APPEND options TIMEOUT ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# What every test program shares at build time:
# - one precompiled header of gtest and the standard headers tests
#   use (hosted by dodada_test_pch, compiled with a test program's options);
# - lighter instrumentation of the test files themselves (the library under
#   test keeps all of it): no use-after-scope checks and no undefined-
#   behaviour checks in test code, which at -O0 together make up about half
#   of a test file's compile time. AddressSanitizer's heap, global and stack
#   checks stay, so a library call that overruns a test's buffer is caught;
#   the programs link and run with both sanitizers' run-times;
# - the gold linker (lld with clang), which links the sanitized programs
#   (each holds most of the project) in about two thirds of the default
#   linker's time;
# - a position-dependent executable: a position-independent one of this
#   size carries some 600,000 relative relocations that every start of the
#   program applies (a third of a trivial run's start-up), a fixed one about
#   50,000 (those of the shared libraries it loads).
function(dodada_test_program target)
  if(NOT TARGET dodada_test_pch)
    add_executable(dodada_test_pch ${PROJECT_SOURCE_DIR}/tests/pch/test_pch_host.cpp)
    target_link_libraries(dodada_test_pch PRIVATE GTest::gtest dodada_warnings)
    target_precompile_headers(dodada_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests/pch/test_pch.h)
    dodada_test_compile_options(dodada_test_pch)
    dodada_test_file_optimisation(dodada_test_pch)
    dodada_test_pch_code()
  endif()
  target_precompile_headers(${target} REUSE_FROM dodada_test_pch)
  if(TARGET dodada_test_pch_code)
    target_link_libraries(${target} PRIVATE dodada_test_pch_code)
  endif()
  dodada_test_compile_options(${target})
  dodada_test_file_optimisation(${target})
  dodada_fast_link(${target})
endfunction()

# With clang, the code of the inline functions and template instances the
# tests' precompiled header holds (gtest's, the JSON library's, the standard
# library's) is compiled once, into an object of its own that every test
# program links (dodada_test_pch_code), instead of once in every test file
# that uses it: the header is built with -fpch-codegen and then compiled as
# an object itself. 60 test files of all areas took a tenth less processor
# time (129 s against 116 s, the lower of two alternated compiles each);
# building the header and its object costs some 10 s more, once, and each
# link takes the object's 5 MB in a few hundredths of a second.
# The object is compiled with the options of the header's host program, so
# with the same sanitizers, optimisation and code model as the test files.
function(dodada_test_pch_code)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dodada_test_pch.dir)
  # Only the header's own compile gets the option (a file that uses the
  # header would warn about an unused option).
  set_source_files_properties(${dir}/cmake_pch.hxx.cxx PROPERTIES COMPILE_OPTIONS -fpch-codegen)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  set(options "$<TARGET_PROPERTY:dodada_test_pch,COMPILE_OPTIONS>")
  set(pic "$<$<BOOL:$<TARGET_PROPERTY:dodada_test_pch,POSITION_INDEPENDENT_CODE>>:-fPIE>")
  set(visibility "$<$<BOOL:$<TARGET_PROPERTY:dodada_test_pch,CXX_VISIBILITY_PRESET>>:-fvisibility=$<TARGET_PROPERTY:dodada_test_pch,CXX_VISIBILITY_PRESET>>")
  set(inlines "$<$<BOOL:$<TARGET_PROPERTY:dodada_test_pch,VISIBILITY_INLINES_HIDDEN>>:-fvisibility-inlines-hidden>")
  add_custom_command(OUTPUT ${dir}/test_pch_code.o
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${options} ${pic} ${visibility} ${inlines}
      -c ${dir}/cmake_pch.hxx.pch -o ${dir}/test_pch_code.o
    DEPENDS ${dir}/cmake_pch.hxx.pch
    COMMENT "Compiling the code of the tests' precompiled header"
    COMMAND_EXPAND_LISTS VERBATIM)
  set_source_files_properties(${dir}/test_pch_code.o PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  add_library(dodada_test_pch_code STATIC ${dir}/test_pch_code.o)
  set_target_properties(dodada_test_pch_code PROPERTIES LINKER_LANGUAGE CXX)
  # The object holds every inline function of those headers, a few of which
  # name functions no library defines (gtest's char8_t printers: the
  # system's gtest was built for an older standard; a private helper of the
  # standard library's path class), and none of which any test calls. The
  # programs drop the unused sections (--gc-sections), and a reference from
  # a dropped section is no error; one from code a program runs still is.
  target_link_libraries(dodada_test_pch_code INTERFACE GTest::gtest -Wl,--gc-sections)
endfunction()

# The sanitizer and ThreadSanitizer builds optimise the library and the test
# peers a little (-O1, scripts/test, scripts/tsan), so that the programs run
# faster; the test files themselves are mostly gtest's templates, which cost
# far more to optimise than they gain, so they stay at -O0. Under
# ThreadSanitizer that halved the test files' compile time (56 of the 160
# files that tree compiles: 424 processor seconds at -O1, 218 at -O0);
# their memory accesses are checked either way.
# The test files carry no debug information either: a failed assertion
# names its file and line itself, and a sanitizer's report still names the
# test's functions (from the symbol table) and the library's files and
# lines. Their line tables took a ninth of a test file's compile time (40
# files: 2.50 processor seconds each with them, 2.23 without), some 100 s
# of a cold two-core run.
function(dodada_test_file_optimisation target)
  if(DODADA_SANITIZE OR DODADA_TSAN)
    target_compile_options(${target} PRIVATE -O0 -g0)
  endif()
endfunction()

# The linker choice and fixed position of the test programs, for any program
# that holds most of the project (the benchmarks too: with the default
# linker and a position-independent executable, each of their sanitized
# links took as long as four test links).
function(dodada_fast_link target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_link_options(${target} PRIVATE -fuse-ld=lld -no-pie)
  else()
    target_link_options(${target} PRIVATE -fuse-ld=gold -no-pie)
  endif()
endfunction()

# Test code compiled by GCC with its optimiser on (the plain Release
# configuration with the tests) keeps the out-of-bounds and overflow
# warnings, but not as errors: GCC 12 at -O3 reports copies past the end of
# a std::string inside libstdc++'s own inlined code for plain
# `"text" + std::to_string(n)` (a false report of its inlining). The
# library itself keeps them as errors.
function(dodada_test_compile_options target)
  get_target_property(lean ${target} DODADA_LEAN_TEST_FLAGS)
  if(lean)
    return()
  endif()
  if(DODADA_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize-address-use-after-scope -fno-sanitize=undefined)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
  set_property(TARGET ${target} PROPERTY DODADA_LEAN_TEST_FLAGS ON)
endfunction()

# The test peers and helpers (the loopback signalling, HTTP and media relay
# servers, the test PKI, fixtures, the tests' shared helpers) are test code
# too: they get the test files' lighter instrumentation. Their undefined-
# behaviour checks were most of a control-area test program's writable data
# (each check site has a descriptor there: 6 of the 23 MB of the room
# programs came from the signalling server's JSON handling alone), which
# LeakSanitizer scans at every exit and AddressSanitizer's start-up pages in.
# Applies to every library and program declared in <dir> and its
# subdirectories.
function(dodada_test_helpers dir)
  dodada_targets_under(${dir} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      dodada_test_compile_options(${target})
    endif()
  endforeach()
endfunction()

# An area's link check: a program made of
# every member of its archive, linked with only what the area links (its
# DEPS, the areas below it). A call from the area into one above it fails
# this program's link, and so the build; the area's own tests may link more
# (peers, the areas above) and so cannot show it. The ctest entry
# <area>_link_alone runs it, labelled with the area. Its source stands
# outside tests/common/: every file there goes into the helpers' archive,
# which each test program links ahead of gtest's main, and this file's
# main would stand in for it.
function(dodada_link_alone area)
  set(target ${area}_link_alone)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/tests/link_alone.cpp)
  target_link_libraries(${target} PRIVATE
    -Wl,--whole-archive $<TARGET_FILE:dodada_${area}> -Wl,--no-whole-archive
    dodada_${area} dodada_warnings)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS ${area})
endfunction()
