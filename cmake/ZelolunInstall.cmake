# What `cmake --install` puts in place, in two components (scripts/package makes the
# tool's Debian package from the first):
#   pixpower: bin/pixpower, with the log stand-in it links in lib/zelolun, its manual page
#             and bash completion
#   library:  lib/zelolun/libzelolun_jni.so with the platform stand-ins it needs on a host,
#             include/zelolun/com_zelo_lun_ExtBatteryStats.h, and the pkg-config and CMake
#             package files that carry the platform jni.h's include path
include(GNUInstallDirs)
set(ZELOLUN_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zelolun)

if(TARGET pixpower)
  set_target_properties(pixpower PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZELOLUN_PRIVATE_LIBDIR}")
  install(TARGETS pixpower RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pixpower)
  install(TARGETS log LIBRARY DESTINATION ${ZELOLUN_PRIVATE_LIBDIR} COMPONENT pixpower)
  install(FILES ${CMAKE_BINARY_DIR}/tools/pixpower/pixpower.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT pixpower)
  install(FILES ${CMAKE_BINARY_DIR}/tools/pixpower/pixpower.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pixpower COMPONENT pixpower)
endif()

set_target_properties(zelolun_jni android_runtime gui utils PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS zelolun_jni android_runtime gui utils log
        LIBRARY DESTINATION ${ZELOLUN_PRIVATE_LIBDIR} COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/jni/com_zelo_lun_ExtBatteryStats.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zelolun COMPONENT library)


# The library's pkg-config and CMake package files, relocatable: each finds the prefix
# from where it lies.
file(RELATIVE_PATH ZELOLUN_PREFIX_FROM_PKGCONFIG /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
file(RELATIVE_PATH ZELOLUN_PREFIX_FROM_CMAKE /prefix/${CMAKE_INSTALL_LIBDIR}/cmake/Zelolun /prefix)
string(REGEX REPLACE "/$" "" ZELOLUN_PREFIX_FROM_PKGCONFIG "${ZELOLUN_PREFIX_FROM_PKGCONFIG}")
string(REGEX REPLACE "/$" "" ZELOLUN_PREFIX_FROM_CMAKE "${ZELOLUN_PREFIX_FROM_CMAKE}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelolun_jni.pc.in ${CMAKE_BINARY_DIR}/zelolun_jni.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ZelolunConfig.cmake.in ${CMAKE_BINARY_DIR}/ZelolunConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZelolunConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zelolun_jni.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)
install(FILES ${CMAKE_BINARY_DIR}/ZelolunConfig.cmake ${CMAKE_BINARY_DIR}/ZelolunConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zelolun COMPONENT library)
