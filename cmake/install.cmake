# Installation: the programs, their man pages, the DDF library with its public headers, a
# CMake package (find_package(ddf) gives ddf::ddf) and a pkg-config file (ddf.pc); CPack makes
# a .deb of it all.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The date and time library and the durable-file library install under names of the DDF
# family, not a bare libdt or libio; the DDF library needs both.
set_target_properties(dt PROPERTIES OUTPUT_NAME ddf_dt)
set_target_properties(io PROPERTIES OUTPUT_NAME ddf_io)

install(TARGETS tarvimox ddftool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ddf dt io ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(DDF_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/ddf)
install(FILES
  ${PROJECT_SOURCE_DIR}/src/ddf/ddf.h
  ${PROJECT_SOURCE_DIR}/src/ddf/chan.h
  ${PROJECT_SOURCE_DIR}/src/ddf/common_errors.h
  ${PROJECT_SOURCE_DIR}/src/ddf/container.h
  ${PROJECT_SOURCE_DIR}/src/ddf/iddf.h
  ${PROJECT_SOURCE_DIR}/src/ddf/keys.h
  ${PROJECT_SOURCE_DIR}/src/ddf/undef.h
  ${PROJECT_SOURCE_DIR}/src/dt/dts.h
  DESTINATION ${DDF_INCLUDE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/tarvimox.1 ${PROJECT_SOURCE_DIR}/man/ddf.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# CMake package. The build targets carry source-tree include paths, so the installed targets
# are declared by hand in the config file, relative to wherever the package lands.
set(DDF_LIB_FILE ${CMAKE_STATIC_LIBRARY_PREFIX}ddf${CMAKE_STATIC_LIBRARY_SUFFIX})
set(DDF_DT_LIB_FILE ${CMAKE_STATIC_LIBRARY_PREFIX}ddf_dt${CMAKE_STATIC_LIBRARY_SUFFIX})
set(DDF_IO_LIB_FILE ${CMAKE_STATIC_LIBRARY_PREFIX}ddf_io${CMAKE_STATIC_LIBRARY_SUFFIX})
set(DDF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ddf)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ddfConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ddfConfig.cmake
  INSTALL_DESTINATION ${DDF_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR DDF_INCLUDE_DIR)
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

# Debian package: cpack -G DEB in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvimox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the tarvimox developers")
set(CPACK_PACKAGE_CONTACT "the tarvimox developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Data-logger CSV converter and the DDF storage library for sampled time series")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
include(CPack)
