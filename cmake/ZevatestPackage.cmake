# Install rules: headers, the two static libraries, the harness executable,
# the exported targets zevatest::zevatest and zevatest::main, a CMake package
# (zevatestConfig.cmake + version file, with the CTest discovery module) and
# zevatest.pc for pkg-config. Every installed file locates the others
# relative to itself, so an installed tree can be moved.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEVATEST_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/zevatest"
  CACHE STRING "Where the CMake package files of zevatest are installed")

set_target_properties(zevatest_main PROPERTIES EXPORT_NAME main)

install(TARGETS zevatest zevatest_main EXPORT zevatestTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(TARGETS zevatest_exe RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY include/zevatest DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  FILES_MATCHING PATTERN "*.hpp")

install(EXPORT zevatestTargets NAMESPACE zevatest:: FILE zevatestTargets.cmake
  DESTINATION "${ZEVATEST_INSTALL_CMAKEDIR}")
configure_package_config_file(cmake/zevatestConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/zevatestConfig.cmake"
  INSTALL_DESTINATION "${ZEVATEST_INSTALL_CMAKEDIR}")
# 0.x releases make no compatibility promise across minor versions.
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/zevatestConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES
    "${CMAKE_CURRENT_BINARY_DIR}/zevatestConfig.cmake"
    "${CMAKE_CURRENT_BINARY_DIR}/zevatestConfigVersion.cmake"
    cmake/ZevatestDiscoverTests.cmake
    cmake/ZevatestAddTests.cmake
  DESTINATION "${ZEVATEST_INSTALL_CMAKEDIR}")

# pkg-config: the prefix is found from the .pc file's own directory.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZEVATEST_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ZEVATEST_PC_UP "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
  string(REGEX REPLACE "/$" "" ZEVATEST_PC_UP "${ZEVATEST_PC_UP}")
  set(ZEVATEST_PC_PREFIX "\${pcfiledir}/${ZEVATEST_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZEVATEST_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZEVATEST_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(ZEVATEST_PC_LIBS "-lzevatest_main -lzevatest -pthread")
foreach(lib IN LISTS CMAKE_DL_LIBS)
  string(APPEND ZEVATEST_PC_LIBS " -l${lib}")
endforeach()
configure_file(cmake/zevatest.pc.in "${CMAKE_CURRENT_BINARY_DIR}/zevatest.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/zevatest.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
