# The portable bundle: one folder with the program, its icon, its desktop entry
# and metainfo, and a script that adds the program to the user's menu. The
# program keeps fakturi.db and "PDF фактури" beside itself, so the folder is
# unpacked wherever the user can write and run from there. It uses the
# system's Qt, cairo and fontconfig libraries.
#
#   cpack --config <build>/CPackConfig.cmake
#
# gives fakturi-<version>-linux-<processor>.tar.gz. The version is the
# project's (root CMakeLists.txt), the only place it is written.

set(FAKTURI_APP_ID mk.tovel.fakturi)
set(FAKTURI_RELEASE_DATE 2026-12-20)

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

# The bundled entry names the program and icon by name; install-desktop-entry.sh
# writes their absolute paths into the copy it installs.
set(FAKTURI_DESKTOP_EXEC fakturi)
set(FAKTURI_DESKTOP_ICON fakturi)
configure_file(${packaging_dir}/fakturi.desktop.in ${packaging_out}/${FAKTURI_APP_ID}.desktop @ONLY)
configure_file(${packaging_dir}/fakturi.metainfo.xml.in
               ${packaging_out}/${FAKTURI_APP_ID}.metainfo.xml @ONLY)

install(TARGETS fakturi RUNTIME DESTINATION . COMPONENT bundle)
install(PROGRAMS ${packaging_dir}/install-desktop-entry.sh DESTINATION . COMPONENT bundle)
install(FILES ${packaging_dir}/fakturi.svg
              ${packaging_out}/${FAKTURI_APP_ID}.desktop
              ${packaging_out}/${FAKTURI_APP_ID}.metainfo.xml
        DESTINATION share COMPONENT bundle)

# The README's pictures (scripts/screenshots.sh); not part of the bundle.
add_executable(fakturi_screenshots ${packaging_dir}/screenshots.cpp)
target_link_libraries(fakturi_screenshots PRIVATE window_driver ui platform Qt6::Widgets)
set_target_properties(fakturi_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${packaging_out})

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME fakturi)
set(CPACK_PACKAGE_VENDOR Tovel)
set(CPACK_PACKAGE_FILE_NAME
    fakturi-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};bundle;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
