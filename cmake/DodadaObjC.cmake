# GNUstep Base for the Objective-C interface, found with gnustep-config.
# dodada_gnustep carries its flags to Objective-C++ sources only. Its
# headers are system headers: under -Wall -Wextra -Werror they trip
# -Wsubobject-linkage and -Wexpansion-to-defined, which are theirs to fix.
find_program(GNUSTEP_CONFIG gnustep-config REQUIRED)
execute_process(COMMAND ${GNUSTEP_CONFIG} --objc-flags
  OUTPUT_VARIABLE gnustep_cflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${GNUSTEP_CONFIG} --base-libs
  OUTPUT_VARIABLE gnustep_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(gnustep_cflags UNIX_COMMAND "${gnustep_cflags}")
separate_arguments(gnustep_libs UNIX_COMMAND "${gnustep_libs}")

add_library(dodada_gnustep INTERFACE)
# The same folders, definitions and run-time choice as compiler flags, for
# an application's build of the installed Objective-C headers
# (tests/consumer).
set(gnustep_header_flags "")
foreach(flag ${gnustep_cflags})
  if(flag MATCHES "^-I(.+)$")
    if(IS_DIRECTORY "${CMAKE_MATCH_1}" AND NOT CMAKE_MATCH_1 STREQUAL ".")
      target_include_directories(dodada_gnustep SYSTEM INTERFACE "${CMAKE_MATCH_1}")
      list(APPEND gnustep_header_flags -isystem "${CMAKE_MATCH_1}")
    endif()
  elseif(flag MATCHES "^-D(.+)$")
    target_compile_definitions(dodada_gnustep INTERFACE "${CMAKE_MATCH_1}")
    list(APPEND gnustep_header_flags "${flag}")
  elseif(flag MATCHES "^-f" OR flag STREQUAL "-pthread")
    target_compile_options(dodada_gnustep INTERFACE $<$<COMPILE_LANGUAGE:OBJCXX>:${flag}>)
  endif()
  # -MMD, -MP, -g, -O2 and the warning switches are the build's own business.
endforeach()
# GNUstep Base here is built for GCC's Objective-C run-time (libobjc from
# GCC): clang compiles for that run-time's interface and takes its headers
# (objc/*.h) from GCC's include folder, after its own.
if(CMAKE_OBJCXX_COMPILER_ID STREQUAL "Clang")
  execute_process(COMMAND gcc -print-file-name=include
    OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  target_compile_options(dodada_gnustep INTERFACE
    $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-runtime=gcc -idirafter ${gcc_include}>)
  list(APPEND gnustep_header_flags -fobjc-runtime=gcc -idirafter ${gcc_include})
endif()
set_property(GLOBAL PROPERTY DODADA_GNUSTEP_HEADER_FLAGS ${gnustep_header_flags})
# Synthesised setters of GCC's Objective-C name a parameter they never use.
target_compile_options(dodada_gnustep INTERFACE $<$<COMPILE_LANGUAGE:OBJCXX>:-Wno-unused-parameter>)
foreach(flag ${gnustep_libs})
  if(flag MATCHES "^-L(.+)$")
    if(IS_DIRECTORY "${CMAKE_MATCH_1}")
      target_link_directories(dodada_gnustep INTERFACE "${CMAKE_MATCH_1}")
    endif()
  elseif(flag MATCHES "^-l(.+)$")
    target_link_libraries(dodada_gnustep INTERFACE "${CMAKE_MATCH_1}")
  else()
    target_link_options(dodada_gnustep INTERFACE ${flag})
  endif()
endforeach()
