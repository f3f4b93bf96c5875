# Debian packages of the install (cmake/DodadaInstall.cmake), in /usr, one
# per install component, split as Debian splits its own libraries:
#   libdodadadirev2      the shared libraries (runtime), stripped;
#   libdodadadirev2-dbgsym  their debug symbols (a .ddeb beside it);
#   libdodadadirev-dev   headers, the .so links, dodadadirev.pc, the CMake
#                        package (development);
#   dodadadirev-tools    the loopback signalling server, the media relay and
#                        the demo (tools), with their own -dbgsym.
# scripts/package configures a tree for them (prefix /usr, so that the
# library goes to the multiarch folder, and line tables for the debug
# symbols), builds what they hold and runs `cpack -G DEB` there.
# The runtime and tools packages depend on the Debian packages of the
# libraries their programs link (dpkg-shlibdeps). The development package
# depends on the runtime package of the same version and on no other: the
# installed headers include only each other and the C library's (the
# Objective-C ones, where built, GNUstep Base's Foundation), and
# dodadadirev.pc requires no other module.
string(TOLOWER "${PROJECT_NAME}" dodada_package_stem)
set(CPACK_PACKAGE_NAME ${dodada_package_stem})
set(CPACK_PACKAGE_VENDOR DODADAdirev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time audio and video communication client library")
set(CPACK_PACKAGE_CONTACT "DODADAdirev developers")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(dodada_runtime_package lib${dodada_package_stem}${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${dodada_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "The shared library (SONAME libDODADAdirev.so.${PROJECT_VERSION_MAJOR}) that applications load.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME lib${dodada_package_stem}-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "The headers, the libDODADAdirev.so link, the pkg-config file dodadadirev.pc and the CMake package DODADAdirev, to build applications against the library.")
if(DODADA_OBJC)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS libgnustep-base-dev)
endif()

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${dodada_package_stem}-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_DEBUGINFO_PACKAGE ON)
# The demo links the runtime package's library, which dpkg-shlibdeps finds
# in the build tree (and in no installed package): the component
# dependency names its package instead.
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
get_target_property(dodada_library_dir DODADAdirev BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dodada_library_dir})
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "The loopback signalling server and media relay to test applications against, and the demo program.")

# CPack counts a file once per symbolic link to it in Installed-Size (the
# runtime package's library twice, through its SONAME link). The packages
# are made again with the field as dpkg-gencontrol computes it
# (cmake/DodadaPackageSize.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DodadaPackageSize.cmake)
# The library folder the tree installs to, checked against the multiarch
# one before packing (cmake/DodadaPackageCheck.cmake).
set(CPACK_DODADA_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(CPACK_DODADA_MULTIARCH ${CMAKE_LIBRARY_ARCHITECTURE})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DodadaPackageCheck.cmake)

find_program(DODADA_DPKG_QUERY dpkg-query)

# The libraries the library opens on first use instead of linking them
# (support/rtc_av_library.cpp, support/rtc_curl_library.cpp), which
# dpkg-shlibdeps cannot see: recommended by the runtime package (apt
# installs them by default), as the library runs without them, less the
# features that need them.
if(DODADA_DPKG_QUERY)
  set(dodada_opened_sonames libcurl.so.4)
  foreach(module libavformat libavcodec libavutil libswresample)
    string(REGEX MATCH "^[0-9]+" major "${AV_HEADERS_${module}_VERSION}")
    list(APPEND dodada_opened_sonames ${module}.so.${major})
  endforeach()
  set(dodada_opened_packages "")
  foreach(soname ${dodada_opened_sonames})
    execute_process(COMMAND ${DODADA_DPKG_QUERY} -S "*/${soname}"
      OUTPUT_VARIABLE owner RESULT_VARIABLE owner_status ERROR_QUIET)
    if(owner_status EQUAL 0 AND owner MATCHES "^([^:,]+)")
      list(APPEND dodada_opened_packages ${CMAKE_MATCH_1})
    else()
      message(WARNING "the Debian package will not recommend a package for ${soname}: dpkg-query finds none")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dodada_opened_packages)
  string(JOIN ", " CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS ${dodada_opened_packages})
endif()

include(CPack)
