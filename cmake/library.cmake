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

# Sources whose per-sample loops should be vectorised in every build type (see
# src/ddf/wide_loops.h): GCC's cost model that vectorises where it pays at -O2 too, and no
# trapping assumed, so that a loop may compare every sample and take one of two values
# without a branch. No result changes: the floating-point status flags are never read.
function(tarvimox_wide_loops)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES
      COMPILE_OPTIONS "-ftree-loop-vectorize;-fvect-cost-model=dynamic;-fno-trapping-math")
  endif()
endfunction()
