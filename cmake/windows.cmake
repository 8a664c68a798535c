# The Windows program: a window without a console, with its icon and version
# in its resources. scripts/windows/build.sh (make windows) builds it with
# cmake/mingw-w64-x86_64.cmake and packs the zip and the installer.
#
# FAKTURI_WINDOWS_ICON: the .ico made from packaging/fakturi.svg; without it
# the program has Windows' default icon.

set(FAKTURI_WINDOWS_ICON "" CACHE FILEPATH "The program's icon as .ico")

set_target_properties(fakturi PROPERTIES WIN32_EXECUTABLE ON)
set(windows_out ${PROJECT_BINARY_DIR}/packaging)
if(FAKTURI_WINDOWS_ICON)
  set(FAKTURI_RC_ICON "IDI_ICON1 ICON \"${FAKTURI_WINDOWS_ICON}\"")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/fakturi.rc.in ${windows_out}/fakturi.rc @ONLY)
target_sources(fakturi PRIVATE ${windows_out}/fakturi.rc)
