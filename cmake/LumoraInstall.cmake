# cmake --install: the library, its public headers, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS lmimage EXPORT LumoraTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lumora
        FILE_SET codec_headers DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lumora)
install(EXPORT LumoraTargets NAMESPACE Lumora:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Lumora)
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/LumoraConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/LumoraConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Lumora)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/LumoraConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LumoraConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/LumoraConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Lumora)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/lmimage.pc.in ${CMAKE_CURRENT_BINARY_DIR}/lmimage.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lmimage.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
