# What `cmake --install` puts under its prefix (GNUInstallDirs folders):
# libDODADAdirev.so with its SONAME, the public headers of include/dodada/,
# a pkg-config file (dodadadirev.pc) and a CMake package (DODADAdirev::DODADAdirev),
# the Objective-C library and its headers when they are built, the loopback
# signalling server and media relay (the peers an application is tested
# against, as dodadadirev-signal-server and dodadadirev-media-relay) and the
# README. cmake/DodadaPackage.cmake makes Debian packages of the same
# install, one per component: "runtime" (the shared libraries), "development"
# (headers, the .so links, the pkg-config file, the CMake package, the
# README) and "tools" (the two test peers and the demo). tests/consumer/
# builds two applications against the result.
include(CMakePackageConfigHelpers)

set(DODADA_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/DODADAdirev)

install(TARGETS DODADAdirev EXPORT DODADAdirevTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
# Every header of include/dodada/ is public; the Objective-C ones only go
# with their library.
if(DODADA_OBJC)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/dodada DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development FILES_MATCHING PATTERN "*.h")
  install(TARGETS DODADAdirevObjC
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
else()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/dodada DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development FILES_MATCHING PATTERN "*.h" PATTERN objc EXCLUDE)
endif()

# The test peers under names of the project's own in bin/, and the demo.
install(PROGRAMS $<TARGET_FILE:signal_server_main> DESTINATION ${CMAKE_INSTALL_BINDIR}
  RENAME dodadadirev-signal-server COMPONENT tools)
install(PROGRAMS $<TARGET_FILE:media_relay_main> DESTINATION ${CMAKE_INSTALL_BINDIR}
  RENAME dodadadirev-media-relay COMPONENT tools)
# The demo links the library: under a prefix of the user's own, whose
# library folder the loader does not search, it finds the library from its
# own folder (a relative run path, so any --prefix of `cmake --install`
# serves); in a system library folder (/usr, the Debian packages) it needs
# none.
list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" dodada_system_libdir)
if(dodada_system_libdir EQUAL -1)
  file(RELATIVE_PATH dodada_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(dodadadirev-demo PROPERTIES INSTALL_RPATH "$ORIGIN/${dodada_bin_to_lib}")
endif()
install(TARGETS dodadadirev-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)

# The CMake package: the imported target with its include folder, and the
# version file (a newer release of the same major version is compatible,
# as the SONAME says).
install(EXPORT DODADAdirevTargets NAMESPACE DODADAdirev:: DESTINATION ${DODADA_CMAKE_PACKAGE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DODADAdirevConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DODADAdirevConfig.cmake INSTALL_DESTINATION ${DODADA_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DODADAdirevConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DODADAdirevConfig.cmake ${PROJECT_BINARY_DIR}/DODADAdirevConfigVersion.cmake
  DESTINATION ${DODADA_CMAKE_PACKAGE_DIR} COMPONENT development)

# The pkg-config file. Cflags is the include folder alone: the installed
# headers include only each other and the C library's. No static archive
# is installed, so nothing needs the libraries' own pkg-config modules:
# Requires.private would hand their Cflags (pkg-config reads them for
# --cflags too) to every application. Libs.private names, as -l flags,
# the libraries libDODADAdirev.so links, which a static link of the same
# objects needs (tests/consumer/check fails when one it links is missing
# here): each module's own libraries, not those they link in turn. Its
# folders are found from the file's own place (${pcfiledir}), so the same
# file serves any prefix.
set(DODADA_PC_LINKED_MODULES
  libwebsockets opus alsa minizip libcm256cc kissfft-float libsrtp2 sqlite3 zlib libssl libcrypto
  libjpeg egl glesv2 libv4l2 libpulse xcb)
if(DODADA_SRTP_NSS)
  list(APPEND DODADA_PC_LINKED_MODULES nss)
endif()
find_package(PkgConfig REQUIRED)
set(DODADA_PC_LIBS_PRIVATE "")
foreach(module ${DODADA_PC_LINKED_MODULES})
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --libs-only-l ${module}
    OUTPUT_VARIABLE module_libs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE module_status)
  if(NOT module_status EQUAL 0)
    message(FATAL_ERROR "no pkg-config module ${module}, which libDODADAdirev.so links")
  endif()
  separate_arguments(module_libs UNIX_COMMAND "${module_libs}")
  list(APPEND DODADA_PC_LIBS_PRIVATE ${module_libs})
endforeach()
set(dodada_pc_other_libs -lyuv -pthread ${CMAKE_DL_LIBS})
list(TRANSFORM dodada_pc_other_libs REPLACE "^([^-].*)$" "-l\\1")
list(APPEND DODADA_PC_LIBS_PRIVATE ${dodada_pc_other_libs})
list(REMOVE_DUPLICATES DODADA_PC_LIBS_PRIVATE)
string(JOIN " " dodada_pc_libs_private ${DODADA_PC_LIBS_PRIVATE})
set(dodada_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "the pkg-config file needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
file(RELATIVE_PATH dodada_pc_prefix /prefix/${dodada_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" dodada_pc_prefix "${dodada_pc_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/dodadadirev.pc.in ${PROJECT_BINARY_DIR}/dodadadirev.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dodadadirev.pc DESTINATION ${dodada_pc_dir} COMPONENT development)
