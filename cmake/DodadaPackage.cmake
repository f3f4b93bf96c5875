# A Debian package of the install (cmake/DodadaInstall.cmake), in /usr:
#   cpack -G DEB       (in a build folder whose installed targets are built)
# Its dependencies are those dpkg-shlibdeps finds for the installed library
# and programs (the Debian packages of the libraries they link): the
# installed headers include no other library's, and dodadadirev.pc requires
# no other module, so no development package is needed to build against
# it. It recommends the packages of the libraries it opens on first use.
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

find_program(DODADA_DPKG_QUERY dpkg-query)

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
