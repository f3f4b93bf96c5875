# One static library per control area: every .cpp file under src/<area>/
# and its folders belongs to it. It links what DEPS names, the areas below it on the ladder
# (cmake/area_ladder.txt) and the packages it needs; a call into an area
# above goes through a hook that area provides when the library is loaded,
# and the area's link-alone program (dodada_link_alone) fails to link if one
# does not.
function(dodada_area name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(dodada_${name} STATIC ${sources})
  target_include_directories(dodada_${name}
    PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(dodada_${name} PUBLIC ${ARG_DEPS} PRIVATE dodada_warnings)
  set_property(GLOBAL APPEND PROPERTY DODADA_AREAS dodada_${name})
  dodada_area_pch(dodada_${name})
  dodada_area_unity(dodada_${name})
  dodada_area_visibility(dodada_${name})
endfunction()

# With DODADA_PCH, the area's C++ files start from one precompiled header of
# the standard headers (src/pch/area_pch.h), built once for all areas by the
# host library dodada_area_pch_host with the options every area shares (the
# sanitizers, the code model, the symbols' visibility, the warnings); each
# area reuses it. Its C files are compiled as before.
function(dodada_area_pch target)
  if(DODADA_PCH)
    if(NOT TARGET dodada_area_pch_host)
      add_library(dodada_area_pch_host STATIC ${PROJECT_SOURCE_DIR}/src/pch/area_pch_host.cpp)
      target_link_libraries(dodada_area_pch_host PRIVATE dodada_warnings)
      target_precompile_headers(dodada_area_pch_host PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/src/pch/area_pch.h>)
      dodada_area_visibility(dodada_area_pch_host)
    endif()
    target_precompile_headers(${target} REUSE_FROM dodada_area_pch_host)
  endif()
endfunction()

# With DODADA_UNITY, the area's files are compiled in unity batches of
# DODADA_UNITY_BATCH files. CMake leaves out by itself the files with
# options or definitions of their own; a file that cannot share a unit
# for another reason carries SKIP_UNITY_BUILD_INCLUSION in its area's
# CMakeLists.txt, with the reason.
# cmake/unity_alone.txt lists the files compiled alone: each defines a
# file-local name (in an unnamed namespace, static, a macro or a
# using-directive) that another file of the same area defines or names as
# well, so in one unit the two would clash or, worse, one file's call could
# quietly pick the other's helper.
function(dodada_area_unity target)
  if(DODADA_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${DODADA_UNITY_BATCH}
      UNITY_BUILD_MODE BATCH)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt)
    file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt lines)
    foreach(line ${lines})
      string(REGEX REPLACE "[ \t]*#.*" "" path "${line}")
      if(path MATCHES "^src/" AND EXISTS ${PROJECT_SOURCE_DIR}/${path})
        string(FIND "${PROJECT_SOURCE_DIR}/${path}" "${CMAKE_CURRENT_SOURCE_DIR}/" at)
        if(at EQUAL 0)
          set_source_files_properties(${PROJECT_SOURCE_DIR}/${path} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endif()
    endforeach()
  endif()
endfunction()

# With DODADA_UNITY, the tools' static libraries of more than one file (the
# test peers: the HTTP, signalling and relay servers, the fixture makers)
# are compiled in unity batches too, each file in <dir> and its folders
# that cmake/unity_alone.txt lists (tools/...) alone. Their files mostly
# parse the same heavy headers (the JSON library, libwebsockets, the
# project's): compiled file by file, their objects took 188 processor
# seconds in the sanitizer tree and 191 in the Release tree, in batches 141
# and 133 (one cold compile each on four cores of a loaded machine).
function(dodada_tool_unity dir)
  if(NOT DODADA_UNITY)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt lines REGEX "^tools/")
  set(alone "")
  foreach(line ${lines})
    string(REGEX REPLACE "[ \t]*#.*" "" path "${line}")
    if(EXISTS ${PROJECT_SOURCE_DIR}/${path})
      list(APPEND alone ${PROJECT_SOURCE_DIR}/${path})
    endif()
  endforeach()
  dodada_targets_under(${dir} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    list(LENGTH sources count)
    if(type STREQUAL "STATIC_LIBRARY" AND count GREATER 1)
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${DODADA_UNITY_BATCH}
        UNITY_BUILD_MODE BATCH)
      get_target_property(source_dir ${target} SOURCE_DIR)
      if(alone)
        set_property(SOURCE ${alone} DIRECTORY ${source_dir} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# The targets declared in <dir> and its subdirectories.
function(dodada_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    dodada_targets_under(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# With the shared test stack (DODADA_TEST_STACK), the areas are compiled
# with every symbol visible, so that the stack (src/CMakeLists.txt) gives a
# test program any function of the project; libDODADAdirev.so still exports
# only its interface, through its version script.
function(dodada_area_visibility target)
  if(DODADA_TESTS AND DODADA_TEST_STACK)
    set_target_properties(${target} PROPERTIES
      C_VISIBILITY_PRESET default
      CXX_VISIBILITY_PRESET default
      VISIBILITY_INLINES_HIDDEN OFF)
  endif()
endfunction()

# The test programs of an area: tests/<area>/<name>_test.cpp becomes the
# ctest entry <area>_<name>_test (cmake/DodadaTests.cmake), linked with its
# area library and the shared test helpers. SHARDS takes "<name>_test=n"
# pairs, RUN_ALONE the stems of programs that run with no other test beside
# them but one more such program, RUN_ALONE_VIDEO those of them that carry
# video (never two at once), TIMEOUTS "<name>_test=seconds" pairs,
# DEFINITIONS compile definitions of every program of the area.
#
# With DODADA_UNITY, the area's plain files (below) share programs:
# DODADA_TEST_BATCH of them, in the order of their names, make one program
# <area>_batch<n>, compiled as one unit (scripts/test-batch-unit: each
# file in a namespace of its own, so that two files' file-local helpers do
# not meet), and each file's entry runs that program with
# --dodada_test_file=<name>_test.cpp, which runs that file's cases alone
# (tests/batch/test_batch_main.cpp): entry names, labels and what each
# process runs stay as with a program per file. The test files are mostly
# GoogleTest's templates and the project headers they include, read and
# compiled once per unit instead of once per file, and each sanitized
# program's link (most of the project) is paid once per batch: 318
# programs instead of 776. From a fresh clone with an empty compiler
# cache, on two cores beside stress-ng --cpu 1 (the other cores busy), the
# sanitizer tree's build took 1613 s instead of 2289 s (2381 processor
# seconds instead of 3350) and the ThreadSanitizer programs' 791 s instead
# of 896 s.
# A file keeps a program of its own, <area>_<name>_test, when
# - its area's CMakeLists.txt names it outside comments, test properties
#   and dodada_test_links (its shards, time-out, the alone stage, its own
#   compile options),
# - it sets the sanitizers' options or suppressions (__lsan_default_...),
#   which would hold for the other files' cases too, or
# - cmake/unity_alone.txt lists it: a file-local name that another test
#   file of the area defines too in the same named namespace, which in one
#   unit would clash.
# Without DODADA_UNITY every file is a program of its own.
function(dodada_area_tests area)
  cmake_parse_arguments(ARG "" "" "DEPS;SHARDS;RUN_ALONE;RUN_ALONE_VIDEO;TIMEOUTS;DEFINITIONS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  # A control area's programs link the shared test stack (every area once,
  # in one shared library) ahead of everything else: linked statically, each
  # of them held the whole project (some 150 MB with the sanitizers, 27 GB
  # over all the control areas' programs). The area's and the helpers'
  # archives follow on the link line only for what they bring with them
  # (include folders, system libraries): the stack defines every symbol of
  # theirs already, so no member is taken from them. An engine area's
  # programs link its archive alone, so they fail to link if the engine
  # reaches upward. An area below the control areas whose tests need the areas
  # above it as peers names the stack in DEPS: it goes first in the same
  # way (its link-alone program, dodada_link_alone, keeps the check).
  get_property(control_areas GLOBAL PROPERTY DODADA_AREAS)
  set(under_test dodada_${area})
  if(TARGET dodada_test_stack AND (dodada_${area} IN_LIST control_areas OR "dodada_test_stack" IN_LIST ARG_DEPS))
    set(under_test dodada_test_stack dodada_${area})
    list(REMOVE_ITEM ARG_DEPS dodada_test_stack)
  endif()
  set(links ${under_test} ${ARG_DEPS} dodada_test_common GTest::gtest GTest::gmock dodada_warnings)
  dodada_test_batch_exceptions(alone_files)
  # The words of the area's CMakeLists.txt: a file it names keeps its
  # program, unless it names it only in comments, in dodada_test_links
  # (what the program that holds the file links, below) or in an entry's
  # test properties (an entry of a batch is a ctest entry all the same).
  file(READ ${CMAKE_CURRENT_LIST_FILE} listed)
  string(REGEX REPLACE "#[^\n]*" "" listed "${listed}")
  string(REGEX REPLACE "dodada_test_links[ \t]*\\([^)]*\\)" "" listed "${listed}")
  string(REGEX REPLACE "set_property[ \t]*\\([ \t\n]*TEST[^)]*\\)" "" listed "${listed}")
  string(REGEX REPLACE "[^A-Za-z0-9_]+" " " listed " ${listed} ")
  set(batched "")
  foreach(test_source ${tests})
    get_filename_component(stem ${test_source} NAME_WE)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${test_source})
    string(FIND "${listed}" " ${stem} " named_stem)
    string(FIND "${listed}" " ${area}_${stem} " named_target)
    # The sanitizers' settings a program defines (default options or
    # suppressions) hold for the whole program: such a file keeps its own.
    file(STRINGS ${test_source} sanitizer_settings REGEX "__(lsan|asan|ubsan|tsan)_default_")
    if(DODADA_UNITY AND DODADA_TEST_BATCH GREATER 1 AND named_stem EQUAL -1 AND named_target EQUAL -1
       AND NOT relative IN_LIST alone_files AND NOT sanitizer_settings)
      list(APPEND batched ${test_source})
      continue()
    endif()
    set(target ${area}_${stem})
    set_property(GLOBAL PROPERTY DODADA_TEST_PROGRAM_${target} ${target})
    add_executable(${target} ${test_source})
    target_link_libraries(${target} PRIVATE ${links} GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
    dodada_test_program(${target})
    dodada_test_options(${stem} "${ARG_SHARDS}" "${ARG_RUN_ALONE}" "${ARG_RUN_ALONE_VIDEO}" "${ARG_TIMEOUTS}"
      options)
    dodada_gtest(${target} AREA ${area} ${options})
  endforeach()
  if(batched)
    find_program(DODADA_PYTHON3 NAMES python3 REQUIRED)
  endif()
  set(index 0)
  list(LENGTH batched left)
  while(left GREATER 0)
    set(members "")
    set(names "")
    foreach(i RANGE 1 ${DODADA_TEST_BATCH})
      if(NOT batched)
        break()
      endif()
      list(POP_FRONT batched test_source)
      get_filename_component(name ${test_source} NAME)
      list(APPEND members ${test_source})
      string(APPEND names "    \"${name}\",\n")
    endforeach()
    set(target ${area}_batch${index})
    # The program's files, for its main to check that every case it holds
    # belongs to one of them (rewritten only when the list changes).
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.cpp)
    file(CONFIGURE OUTPUT ${list_file} CONTENT
      "// The files of test program ${target} (cmake/DodadaArea.cmake).\nextern const char* const dodada_test_batch_files[] = {\n${names}    nullptr,\n};\n"
      @ONLY)
    # The one unit of the program's files, each in a namespace of its own
    # (scripts/test-batch-unit).
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_unit.cpp)
    add_custom_command(OUTPUT ${unit}
      COMMAND ${DODADA_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/test-batch-unit ${unit} ${members}
      DEPENDS ${PROJECT_SOURCE_DIR}/scripts/test-batch-unit ${members}
      COMMENT "Writing the unit of ${target}" VERBATIM)
    add_executable(${target} ${unit} ${list_file})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${links} dodada_test_batch_main)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
    dodada_test_program(${target})
    foreach(test_source ${members})
      get_filename_component(stem ${test_source} NAME_WE)
      set_property(GLOBAL PROPERTY DODADA_TEST_PROGRAM_${area}_${stem} ${target})
      dodada_gtest(${target} AREA ${area} ENTRY ${area}_${stem} ARGS --dodada_test_file=${stem}.cpp)
    endforeach()
    math(EXPR index "${index} + 1")
    list(LENGTH batched left)
  endwhile()
endfunction()

# What the program holding a test file needs beyond its area's links:
#   dodada_test_links(<entry>... LIBRARIES <lib>... [DEFINITIONS <def>...]
#                     [DEPENDS <target>...])
# Each <entry> is a file's ctest entry, <area>_<name>_test, after its
# area's dodada_area_tests. The file's program, its own or the batch that
# holds it, links the libraries (PRIVATE), gets the compile definitions
# and is built after the targets. A batch thus links what any of its files
# needs: the helpers' archives give only the members used, and the names
# the definitions bring are the files' own. A file that needs its program's
# compile options changed in another way (no precompiled header, say)
# names its target in the area's CMakeLists.txt and keeps its own program.
function(dodada_test_links)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;DEFINITIONS;DEPENDS" ${ARGN})
  if(NOT ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "dodada_test_links: no entry named")
  endif()
  foreach(entry ${ARG_UNPARSED_ARGUMENTS})
    get_property(program GLOBAL PROPERTY DODADA_TEST_PROGRAM_${entry})
    if(NOT program)
      message(FATAL_ERROR "dodada_test_links: no test file makes the entry ${entry}")
    endif()
    if(ARG_LIBRARIES)
      target_link_libraries(${program} PRIVATE ${ARG_LIBRARIES})
    endif()
    if(ARG_DEFINITIONS)
      target_compile_definitions(${program} PRIVATE ${ARG_DEFINITIONS})
    endif()
    if(ARG_DEPENDS)
      add_dependencies(${program} ${ARG_DEPENDS})
    endif()
  endforeach()
endfunction()

# The test files of cmake/unity_alone.txt (those under tests/), each of
# which keeps a program of its own.
function(dodada_test_batch_exceptions out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt lines REGEX "^tests/")
  set(files "")
  foreach(line ${lines})
    string(REGEX REPLACE "[ \t]*#.*" "" path "${line}")
    list(APPEND files ${path})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# An area below the control areas (the engines: media layer, audio engine,
# voice processor, relay overlay and the engines after them; and the control
# side's shared records, control_base): its own static library in the shared
# library. It links only what DEPS names (the support runtime and the areas
# below it), so its own tests fail to link if it reaches upward into a
# control area; the control areas that use it name it in their DEPS.
function(dodada_engine_area name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(dodada_${name} STATIC ${sources})
  target_include_directories(dodada_${name}
    PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(dodada_${name} PUBLIC ${ARG_DEPS} PRIVATE dodada_warnings)
  set_property(GLOBAL APPEND PROPERTY DODADA_ENGINE_AREAS dodada_${name})
  dodada_area_pch(dodada_${name})
  dodada_area_unity(dodada_${name})
  dodada_area_visibility(dodada_${name})
endfunction()
