# What `cmake --install` puts in place, in two components, and the Debian package of the
# tool that `cpack -G DEB` makes from the first:
#   pixpower: bin/pixpower, with the log stand-in it links in lib/zelolun
#   library:  lib/zelolun/libzelolun_jni.so with the platform stand-ins it needs on a host,
#             and include/zelolun/com_zelo_lun_ExtBatteryStats.h
include(GNUInstallDirs)
set(ZELOLUN_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zelolun)

if(TARGET pixpower)
  set_target_properties(pixpower PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZELOLUN_PRIVATE_LIBDIR}")
  install(TARGETS pixpower RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pixpower)
  install(TARGETS log LIBRARY DESTINATION ${ZELOLUN_PRIVATE_LIBDIR} COMPONENT pixpower)
endif()

set_target_properties(zelolun_jni android_runtime gui utils PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS zelolun_jni android_runtime gui utils log
        LIBRARY DESTINATION ${ZELOLUN_PRIVATE_LIBDIR} COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/jni/com_zelo_lun_ExtBatteryStats.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zelolun COMPONENT library)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixpower)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zelolun developers <zelolun@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "display power of screenshots and screen recordings, with libzelolun_jni's own model")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pixpower)
set(CPACK_DEBIAN_PIXPOWER_PACKAGE_NAME pixpower)
set(CPACK_DEBIAN_PIXPOWER_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Drawn with PLplot's cairo driver, which it loads at run time rather than links.
set(CPACK_DEBIAN_PIXPOWER_PACKAGE_DEPENDS plplot-driver-cairo)
# The dependencies are the shared libraries pixpower links, as dpkg-shlibdeps finds their
# packages on the machine that builds it; the log stand-in ships inside.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
