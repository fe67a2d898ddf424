# Debian package of everything install.cmake installs, under /usr. Make it from a Release
# build, whose installed programs CPack strips; with the prefix /usr the library lands in the
# multiarch folder (lib/x86_64-linux-gnu), where Debian's tools look for it:
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
#     -DTARVIMOX_TESTS=OFF -DTARVIMOX_BENCH=OFF
#   cmake --build build-release -j && (cd build-release && cpack)
# The maintainer field and the changelog's signature come from TARVIMOX_MAINTAINER.
set(TARVIMOX_MAINTAINER "tarvimox developers <tarvimox@example.org>" CACHE STRING
  "Maintainer of the Debian package: Name <address>")
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  message(STATUS "package: ${CMAKE_BUILD_TYPE} build; the .deb is meant to come from a Release build")
endif()

# The changelog and copyright file every Debian package carries, the changelog compressed the
# way Debian wants it (gzip -9n: no name or time stamp inside, so the bytes are reproducible).
set(TARVIMOX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarvimox)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog
  COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
  DESTINATION ${TARVIMOX_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvimox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the tarvimox developers")
set(CPACK_PACKAGE_CONTACT "${TARVIMOX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVIMOX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "data-logger CSV converter and DDF storage library for time series")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "tarvimox takes the newest CSV file of a field data logger, appends it to a\n"
  "long CSV archive, writes every sample into its slot of the yearly DDF data\n"
  "set and records the time of the last sample in a DT log. The ddf program\n"
  "creates, inspects, dumps and plots DDF data sets.\n"
  "\n"
  "The package also holds the DDF library: static, with its headers, a CMake\n"
  "package and a pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
set(CPACK_STRIP_FILES ON)
# The maintainer scripts make the units' user (systemd-sysusers) and reload systemd.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The Python module (component python) stays out: Debian keeps a Python module in a package of
# its own, and the converter on a field station should not pull in python3 and numpy.
# cmake --install build --component python installs it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified)
include(CPack)
