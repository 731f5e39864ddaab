# Installation: the library and its two driver modules, the public headers, ravo and trelsim, a
# pkg-config file and a CMake package (find_package(ravoapi) gives the
# imported target ravoapi::ravoapi). Internal headers are never installed,
# nor the client library (client/), which only the project's own programs
# link: the tool and the mount are built in the tree, and the Python package
# follows its rules in Python.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RAVO_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ravoapi)

install(TARGETS ravoapi EXPORT ravoapiTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/ravoapi.h ${PROJECT_SOURCE_DIR}/include/ravo_driver.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

# The driver modules sit next to libravoapi.so, where the library looks for
# them first. They are opened as "libravoser.so" and "libravoact.so", so those
# names belong to the runtime.
install(TARGETS ravoser ravoact
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Runtime)

foreach(program ravo trelsim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endif()
endforeach()

install(EXPORT ravoapiTargets NAMESPACE ravoapi:: DESTINATION ${RAVO_CMAKE_PACKAGE_DIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ravoapiConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ravoapiConfig.cmake INSTALL_DESTINATION ${RAVO_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ravoapiConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ravoapiConfig.cmake ${PROJECT_BINARY_DIR}/ravoapiConfigVersion.cmake
  DESTINATION ${RAVO_CMAKE_PACKAGE_DIR} COMPONENT Development)

# The pkg-config file finds the prefix from its own place, so the tree works
# wherever `cmake --install --prefix` put it.
file(RELATIVE_PATH RAVO_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/ravoapi.pc.in ${PROJECT_BINARY_DIR}/ravoapi.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ravoapi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
