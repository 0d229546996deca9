# Installation, the Debian package, the fuzz targets and the whole-program
# checks. Included at the end of the top-level list so that every program
# target they refer to already exists.
option(ALIQUOT_BUILD_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/packaging)

if(ALIQUOT_BUILD_FUZZ)
  add_subdirectory(${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()

if(ALIQUOT_BUILD_TESTS)
  foreach(dir hostile memcheck)
    if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${dir}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/tests/${dir} ${CMAKE_BINARY_DIR}/tests/${dir})
    endif()
  endforeach()
endif()
