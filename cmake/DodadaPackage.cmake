# A Debian package of the install (cmake/DodadaInstall.cmake), in /usr:
#   cpack -G DEB       (in a build folder whose installed targets are built)
# Its dependencies are those dpkg-shlibdeps finds for the installed library
# and programs (the Debian packages of the libraries they link), and the
# development packages that hold the pkg-config modules of dodadadirev.pc's
# Requires.private: without them `pkg-config --cflags --libs dodadadirev`
# fails, as for any library whose pkg-config file requires others. It
# recommends the packages of the libraries it opens on first use.
set(CPACK_PACKAGE_NAME dodadadirev)
set(CPACK_PACKAGE_VENDOR DODADAdirev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time audio and video communication client library")
set(CPACK_PACKAGE_DESCRIPTION
  "The shared library, its headers, pkg-config file and CMake package, and the loopback signalling server and media relay to test applications against.")
set(CPACK_PACKAGE_CONTACT "DODADAdirev developers")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The Debian package of each Requires.private module's pkg-config file, on
# a system that has dpkg. Where one is not found (a library built by hand),
# the package goes without those and says so here.
find_program(DODADA_DPKG_QUERY dpkg-query)
find_package(PkgConfig REQUIRED)
if(DODADA_DPKG_QUERY)
  set(dodada_pc_files "")
  foreach(module ${DODADA_PC_REQUIRES_PRIVATE})
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --path ${module}
      OUTPUT_VARIABLE pc_file OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE pc_status)
    if(NOT pc_status EQUAL 0)
      message(FATAL_ERROR "no pkg-config module ${module}, which dodadadirev.pc requires")
    endif()
    list(APPEND dodada_pc_files ${pc_file})
  endforeach()
  # libyuv has no module: the package of the file its -lyuv links.
  list(APPEND dodada_pc_files ${VIDEO_YUV_LIBRARY})
  execute_process(COMMAND ${DODADA_DPKG_QUERY} -S ${dodada_pc_files}
    OUTPUT_VARIABLE owners RESULT_VARIABLE owners_status ERROR_VARIABLE owners_error)
  if(owners_status EQUAL 0)
    # Lines "package[:arch]: path".
    string(REGEX MATCHALL "[^\n]+" owner_lines "${owners}")
    set(dodada_dev_packages "")
    foreach(line ${owner_lines})
      string(REGEX REPLACE "^([^:,]+).*$" "\\1" package "${line}")
      list(APPEND dodada_dev_packages ${package})
    endforeach()
    list(REMOVE_DUPLICATES dodada_dev_packages)
    list(SORT dodada_dev_packages)
    string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${dodada_dev_packages})
  else()
    message(WARNING "the Debian package will not depend on the development packages of dodadadirev.pc's "
      "Requires.private: dpkg-query finds no package for some of their files: ${owners_error}")
  endif()
endif()

# The libraries the library opens on first use instead of linking them
# (support/rtc_av_library.cpp, support/rtc_curl_library.cpp), which
# dpkg-shlibdeps cannot see: recommended (apt installs them by default), as
# the library runs without them, less the features that need them.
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
  string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS ${dodada_opened_packages})
endif()

include(CPack)
