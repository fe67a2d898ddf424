# The systemd units of examples/systemd, the sysusers.d file that makes their user, and the
# examples themselves under share/doc/tarvimox/examples. The units name the programs where
# this installation puts them (CMAKE_INSTALL_FULL_BINDIR; the files in examples/ say /usr/bin,
# as the Debian package has it). Units go to PREFIX/lib/systemd/system and the user to
# PREFIX/lib/sysusers.d, where systemd looks under /usr and /usr/local alike.
set(TARVIMOX_UNIT_DIR lib/systemd/system CACHE STRING "Where the systemd units go, below the prefix")
set(TARVIMOX_SYSUSERS_DIR lib/sysusers.d CACHE STRING "Where the sysusers.d file goes, below the prefix")
set(units_src ${PROJECT_SOURCE_DIR}/examples/systemd)
file(GLOB unit_files RELATIVE ${units_src} CONFIGURE_DEPENDS ${units_src}/*@.service ${units_src}/*@.timer)
set(units)
foreach(unit ${unit_files})
  file(READ ${units_src}/${unit} text)
  string(REPLACE "/usr/bin/" "${CMAKE_INSTALL_FULL_BINDIR}/" text "${text}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/systemd/${unit} CONTENT "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${units_src}/${unit})
  list(APPEND units ${PROJECT_BINARY_DIR}/systemd/${unit})
endforeach()
install(FILES ${units} DESTINATION ${TARVIMOX_UNIT_DIR})
install(FILES ${units_src}/tarvimox.sysusers DESTINATION ${TARVIMOX_SYSUSERS_DIR} RENAME tarvimox.conf)

# The examples as the README names them (the screenshots stay with the README).
set(TARVIMOX_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarvimox/examples)
install(FILES ${PROJECT_SOURCE_DIR}/examples/lb480_example.csv ${PROJECT_SOURCE_DIR}/examples/gen_example.py
  ${PROJECT_SOURCE_DIR}/examples/plot_day.py DESTINATION ${TARVIMOX_EXAMPLES_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/library/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/library/bad_minute.cpp
  DESTINATION ${TARVIMOX_EXAMPLES_DIR}/library)
install(FILES ${units} ${units_src}/lb480.conf ${units_src}/tarvimox.sysusers
  DESTINATION ${TARVIMOX_EXAMPLES_DIR}/systemd)
