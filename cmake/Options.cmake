# Build options shared by every target.
if(DEFINED ENV{CI})
  set(_ravo_werror_default ON)
else()
  set(_ravo_werror_default OFF)
endif()
option(RAVO_WERROR "Treat compiler warnings as errors" ${_ravo_werror_default})
option(RAVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(RAVO_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
# Off, the build makes only the libraries and the tools: no tests, fuzz
# regression runners or benchmarks, and none of their packages is needed.
option(RAVO_BUILD_TESTS "Build the tests, fuzz regression runners and benchmarks" ON)

# Parts that need packages beyond the build's own, which a packager may
# require or refuse: ON fails the configuration where the package is missing,
# OFF leaves the part out, AUTO (the default) builds it where the package is there.
set(RAVO_WITH_MOUNT AUTO CACHE STRING "Build `ravo mount` (needs libfuse 3): ON, OFF or AUTO")
set(RAVO_WITH_PYTHON AUTO CACHE STRING "Install and test the Python package (needs Python 3.9 or later): ON, OFF or AUTO")
set(RAVO_BUILD_BENCHMARKS AUTO CACHE STRING
  "Build the bus-time benchmarks with the tests (needs Google Benchmark): ON, OFF or AUTO")
foreach(_ravo_choice RAVO_WITH_MOUNT RAVO_WITH_PYTHON RAVO_BUILD_BENCHMARKS)
  set_property(CACHE ${_ravo_choice} PROPERTY STRINGS ON OFF AUTO)
endforeach()

# ravo_choose(OPTION FOUND MISSING): sets OPTION_ENABLED in the caller from
# the option's choice and whether what the part needs was found; MISSING
# says what is missing, for the failure of an ON.
function(ravo_choose option found missing)
  string(TOUPPER "${${option}}" choice)
  if(choice MATCHES "^(ON|YES|TRUE|Y|1)$")
    if(NOT found)
      message(FATAL_ERROR "${option} is ON, but ${missing}")
    endif()
    set(${option}_ENABLED TRUE PARENT_SCOPE)
  elseif(choice MATCHES "^(OFF|NO|FALSE|N|0)$")
    set(${option}_ENABLED FALSE PARENT_SCOPE)
  elseif(choice STREQUAL "AUTO")
    if(found)
      set(${option}_ENABLED TRUE PARENT_SCOPE)
    else()
      set(${option}_ENABLED FALSE PARENT_SCOPE)
    endif()
  else()
    message(FATAL_ERROR "${option} is '${${option}}', not ON, OFF or AUTO")
  endif()
endfunction()

add_compile_options(-Wall -Wextra)
if(RAVO_WERROR)
  add_compile_options(-Werror)
endif()
if(RAVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(RAVO_SANITIZE_THREAD)
  if(RAVO_SANITIZE)
    message(FATAL_ERROR "RAVO_SANITIZE and RAVO_SANITIZE_THREAD cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Stricter warnings for the libraries' own code, the platform layer, the
# client library, the tool and the virtual bus: no name that shadows
# another, no conversion that may change a value or its sign unless the
# code says so.
add_library(ravo_strict_warnings INTERFACE)
target_compile_options(ravo_strict_warnings INTERFACE -Wshadow -Wconversion -Wsign-conversion)

# Internal code of the libraries: position independent, hidden unless
# exported by name, built with the stricter warnings.
function(ravo_library_code target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ravo_strict_warnings)
endfunction()

# libFuzzer builds (clang only): every library gets coverage and sanitizer
# instrumentation, sharing one sanitizer runtime with the fuzzer executables
# in fuzz/, which add -fsanitize=fuzzer themselves.
option(RAVO_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)
if(RAVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "RAVO_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} --print-runtime-dir
    OUTPUT_VARIABLE _ravo_clang_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_link_options(-fsanitize=address,undefined -shared-libsan -Wl,-rpath,${_ravo_clang_runtime_dir})
endif()

# The MQTT gateway (tools/gateway) needs libmosquitto: ON requires it, AUTO
# builds the gateway where it is found, OFF leaves the gateway out.
# RAVO_GATEWAY_ENABLED tells the other folders what was decided.
set(RAVO_WITH_GATEWAY AUTO CACHE STRING "Build the MQTT gateway: ON, OFF or AUTO (where libmosquitto is found)")
set_property(CACHE RAVO_WITH_GATEWAY PROPERTY STRINGS ON OFF AUTO)
set(RAVO_GATEWAY_ENABLED OFF)
if(NOT RAVO_WITH_GATEWAY STREQUAL "OFF")
  find_package(PkgConfig)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(MOSQUITTO IMPORTED_TARGET GLOBAL libmosquitto)
  endif()
  if(MOSQUITTO_FOUND)
    set(RAVO_GATEWAY_ENABLED ON)
  elseif(RAVO_WITH_GATEWAY STREQUAL "ON")
    message(FATAL_ERROR "RAVO_WITH_GATEWAY=ON but libmosquitto was not found (Debian: libmosquitto-dev)")
  else()
    message(STATUS "libmosquitto not found: the MQTT gateway is left out")
  endif()
endif()
