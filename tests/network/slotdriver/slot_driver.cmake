# The slot-level test driver, libravoact.so, built in variants that differ
# in the optional entries they export. Each variant goes to its own output
# directory; a test loads it through LD_LIBRARY_PATH (ravoapi finds no
# libravoact.so next to itself).
#
#   ravo_add_slot_driver(<target> <output directory>
#                        EXPORTS BLOCK_STREAM TREL_COM TREL_LEVEL PROGRAM_PULSE PROGRAM_BLOCK)
include_guard(GLOBAL)
set(RAVO_SLOT_DRIVER_DIR ${CMAKE_CURRENT_LIST_DIR})

function(ravo_add_slot_driver target directory)
  cmake_parse_arguments(ARG "" "" "EXPORTS" ${ARGN})
  add_library(${target} SHARED ${RAVO_SLOT_DRIVER_DIR}/slot_driver.cpp)
  target_include_directories(${target} PRIVATE ${RAVO_SLOT_DRIVER_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PRIVATE trelsim_core)
  foreach(entry ${ARG_EXPORTS})
    target_compile_definitions(${target} PRIVATE SLOT_DRIVER_EXPORT_${entry})
  endforeach()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ravoact
    LIBRARY_OUTPUT_DIRECTORY ${directory}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--version-script=${RAVO_SLOT_DRIVER_DIR}/slot_driver.map)
endfunction()
