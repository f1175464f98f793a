# What `cmake --install` installs: the engine library Halvek, its headers
# (engine/Halvek.h, the interface the program, the plug-ins and tools use,
# and the library's other headers, which reach nothing outside engine/),
# and a CMake package, so that a tool of one's
# own (samples/level_tool) does `find_package(Halvek)` and links
# `Halvek::Halvek`. Nothing else of the build is installed.
include(CMakePackageConfigHelpers)

# Built with its installed search path ($ORIGIN) as it is: a library to be
# installed otherwise gets its build path padded for the install step to
# rewrite, and the padding (an empty entry) would make the loader look in
# the current folder.
set_target_properties(Halvek PROPERTIES BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS Halvek EXPORT HalvekTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/engine
  FILES_MATCHING PATTERN "*.h" PATTERN "*.inc")

set(HALVEK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Halvek)
install(EXPORT HalvekTargets NAMESPACE Halvek:: DESTINATION ${HALVEK_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/HalvekConfig.cmake.in
  ${CMAKE_BINARY_DIR}/HalvekConfig.cmake INSTALL_DESTINATION ${HALVEK_PACKAGE_DIR})
install(FILES ${CMAKE_BINARY_DIR}/HalvekConfig.cmake DESTINATION ${HALVEK_PACKAGE_DIR})
