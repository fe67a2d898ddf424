# The shape every library below src/ has: included by path from src/ ("dt/stamp.h"), C++17 as
# its compile feature, and its headers in a header file set. PUBLIC headers go with the target
# where it is exported (and are installed with it); PRIVATE ones stay in the build.
#
#   tarvimox_library(ddf PUBLIC ddf.h chan.h ... PRIVATE explain.h ...)
function(tarvimox_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
  target_compile_features(${target} PUBLIC cxx_std_17)
  if(arg_PUBLIC)
    target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/src
      FILES ${arg_PUBLIC})
  endif()
  if(arg_PRIVATE)
    target_sources(${target} PRIVATE FILE_SET private_headers TYPE HEADERS
      BASE_DIRS ${PROJECT_SOURCE_DIR}/src FILES ${arg_PRIVATE})
  endif()
endfunction()
