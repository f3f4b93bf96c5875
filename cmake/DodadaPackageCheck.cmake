# Before `cpack -G DEB` packs the staged install (CPACK_PRE_BUILD_SCRIPTS,
# cmake/DodadaPackage.cmake): the shared library must sit in the system's
# multiarch library folder (/usr/lib/<triplet>), where the dynamic loader
# and pkg-config look on Debian. GNUInstallDirs picks that folder only for
# a tree configured with the prefix /usr; a tree configured for
# /usr/local would put the library in /usr/lib.
if(CPACK_DODADA_MULTIARCH AND NOT CPACK_DODADA_LIBDIR STREQUAL "lib/${CPACK_DODADA_MULTIARCH}")
  message(FATAL_ERROR "the library would go to /usr/${CPACK_DODADA_LIBDIR}, not /usr/lib/${CPACK_DODADA_MULTIARCH}: "
    "configure the package tree with -DCMAKE_INSTALL_PREFIX=/usr (scripts/package does)")
endif()
