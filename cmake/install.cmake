# Installation: the programs, their man pages, bash completion for both, the DDF library with
# its public headers, a CMake package (find_package(ddf) gives ddf::ddf) and a pkg-config file
# (ddf.pc); package.cmake makes a .deb of it all.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The date and time library and the durable-file library install under names of the DDF
# family, not a bare libdt or libio; the DDF library needs both.
set_target_properties(dt PROPERTIES OUTPUT_NAME ddf_dt)
set_target_properties(io PROPERTIES OUTPUT_NAME ddf_io)

install(TARGETS tarvimox ddftool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The headers go to one tree, PREFIX/include/ddf, and are included as <ddf/ddf.h>; consumers
# get only PREFIX/include on their path, so no bare <chan.h> or <dts.h> can clash with their
# own. The library's header file set lands there as it lies below src/ (ddf/ddf.h ...); the
# date header, which its headers include as "dt/dts.h", beside them in ddf/dt/, and
# <ddf/dts.h> names it for the programs that include it on its own.
install(TARGETS ddf dt io EXPORT ddfTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/src/dt/dts.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ddf/dt)
file(WRITE ${PROJECT_BINARY_DIR}/include/ddf/dts.h
  "// Dates and spans of the DDF library: DT::date, DT::time and their text forms.\n"
  "#pragma once\n\n#include \"dt/dts.h\"\n")
install(FILES ${PROJECT_BINARY_DIR}/include/ddf/dts.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ddf)
# Man pages: the version and its date filled in (BUILD/man/ddf.1, for man -l), then
# compressed (gzip -9n: no name or time stamp inside), as man reads them.
set(man_pages)
foreach(page tarvimox.1 ddf.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/gz/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man/gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/gz/${page}
    COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/man/gz/${page}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/gz/${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completions/ddf ${PROJECT_SOURCE_DIR}/completions/tarvimox
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# CMake package: the exported targets ddf::ddf, ddf::dt and ddf::io (ddfTargets.cmake, relative
# to wherever the package lands) and the config file that loads them.
set(DDF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ddf)
install(EXPORT ddfTargets NAMESPACE ddf:: DESTINATION ${DDF_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ddfConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ddfConfig.cmake
  INSTALL_DESTINATION ${DDF_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ddfConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ddfConfig.cmake ${PROJECT_BINARY_DIR}/ddfConfigVersion.cmake
  DESTINATION ${DDF_CMAKE_DIR})

# pkg-config file; its prefix is found from the file's own place, so a package moved to
# another prefix (cmake --install --prefix) still points at its files.
file(RELATIVE_PATH DDF_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" DDF_PC_TO_PREFIX "${DDF_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ddf.pc.in ${PROJECT_BINARY_DIR}/ddf.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ddf.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

include(${CMAKE_CURRENT_LIST_DIR}/systemd.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
