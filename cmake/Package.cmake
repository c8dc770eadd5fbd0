# The Debian package of the install tree: `cpack -G DEB` (or `make package`)
# in the build folder. Its dependencies are read from the programs' shared
# libraries by dpkg-shlibdeps (Debian: dpkg-dev).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "drovanta-viewer")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Drovanta GPS tracks viewer developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the GPS tracks of the Drovanta car app")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop viewer for the GPS tracks that the Drovanta car app records on an
Android phone, one SQLite file per year. It shows the days of a month with
their number of fixes, draws a day or a range of dates on an interactive map
coloured by speed, with the trip's distance and speeds, and exports it as KML.
Track files are only ever read.

drovanta-tracks does the same jobs from the command line.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "drovanta-viewer")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_LIST_DIR}/../LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Drovanta GPS tracks viewer developers"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET drovanta-viewer)
    # Loaded at run time, so the libraries do not name them: the X11 and
    # Wayland platform plugins the window needs, and the SVG icon loader.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6")
endif()

include(CPack)
