# The slot-level test driver, libravoact.so, built in variants that differ
# in the optional entries they export. Each variant goes to its own output
# directory; a test linked with ravoapi_testing loads it from there when
# RAVO_TEST_DRIVER_DIR lists the directory (followed by lib/ where the test
# also reaches the serial driver).
#
#   ravo_add_slot_driver(<target> <output directory>
#                        EXPORTS BLOCK_STREAM TREL_COM TREL_LEVEL PROGRAM_PULSE PROGRAM_BLOCK SEARCH)
include_guard(GLOBAL)
set(RAVO_SLOT_DRIVER_DIR ${CMAKE_CURRENT_LIST_DIR})

function(ravo_add_slot_driver target directory)
  cmake_parse_arguments(ARG "" "" "EXPORTS" ${ARGN})
  # The guarded include sets RAVO_SLOT_DRIVER_DIR in its first includer's
  # scope only: find the sources from the function's own file.
  set(sourceDir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(${target} SHARED ${sourceDir}/slot_driver.cpp)
  target_include_directories(${target} PRIVATE ${sourceDir} ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PRIVATE trelsim_core)
  foreach(entry ${ARG_EXPORTS})
    target_compile_definitions(${target} PRIVATE SLOT_DRIVER_EXPORT_${entry})
  endforeach()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ravoact
    LIBRARY_OUTPUT_DIRECTORY ${directory}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--version-script=${sourceDir}/slot_driver.map)
endfunction()
