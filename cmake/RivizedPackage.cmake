# find_package(Rivized CONFIG) straight from the build tree: point Rivized_DIR at it.
include(CMakePackageConfigHelpers)
export(TARGETS ${RIVIZED_EXPORTED_TARGETS}
       NAMESPACE Rivized::
       FILE ${PROJECT_BINARY_DIR}/RivizedTargets.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/RivizedConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/RivizedConfig.cmake
                              INSTALL_DESTINATION ${PROJECT_BINARY_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/RivizedConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
