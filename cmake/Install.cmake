# What `cmake --install` puts under the prefix: the programs, their manual
# pages and licences, and for the window its desktop entry, icon and AppStream
# metainfo, so that menus, "Open with" and software centres find it.
include(GNUInstallDirs)

# The project's licence (SPDX), as the metainfo file and package state it;
# its text is LICENSE.
set(DROVANTA_LICENSE "MIT")
# Where docs/screenshot.png is published, for software centres. AppStream
# takes only a web address; without one the metainfo file names no screenshot.
set(DROVANTA_SCREENSHOT_URL "" CACHE STRING
    "https:// address of docs/screenshot.png for the AppStream metainfo file")

set(DROVANTA_PACKAGING ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(DROVANTA_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/drovanta-viewer)
set(generated ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS drovanta-tracks RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, their lists of commands and options taken from the built
# programs' --help (cmake/ManPage.cmake). The programs run at build time, so
# a sanitizer build must not fail them for what they leave at exit.
set(man_pages "")
file(GLOB man_parts CONFIGURE_DEPENDS ${DROVANTA_PACKAGING}/man/*.roff)
foreach(program drovanta-tracks drovanta-viewer)
    if(NOT TARGET ${program})
        continue()
    endif()
    set(page ${generated}/man/${program}.1)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
                -DTEMPLATE=${DROVANTA_PACKAGING}/man/${program}.1.in -DOUTPUT=${page}
                -DVERSION=${PROJECT_VERSION} -DDATE=${DROVANTA_RELEASE_DATE}
                -P ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
        DEPENDS ${program} ${DROVANTA_PACKAGING}/man/${program}.1.in ${man_parts}
                ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
        COMMENT "Writing the manual page ${program}.1"
        VERBATIM)
    list(APPEND man_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Licences: the project's, Leaflet's (the map page runs it), and both in one
# Debian copyright file.
file(READ ${CMAKE_CURRENT_LIST_DIR}/../LICENSE DROVANTA_LICENSE_TEXT)
file(READ ${DROVANTA_PACKAGING}/licenses/leaflet-LICENSE LEAFLET_LICENSE_TEXT)
foreach(var DROVANTA_LICENSE_TEXT LEAFLET_LICENSE_TEXT)
    # Debian's format: licence lines indented, empty ones as " ."
    string(REGEX REPLACE "\n+$" "" text "${${var}}")
    string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
    string(REGEX REPLACE "\n" "\n " ${var}_DEBIAN " ${text}")
endforeach()
configure_file(${DROVANTA_PACKAGING}/copyright.in ${generated}/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../LICENSE ${DROVANTA_PACKAGING}/licenses/leaflet-LICENSE
              ${generated}/copyright
        DESTINATION ${DROVANTA_DOCDIR})

if(NOT TARGET drovanta-viewer)
    return()
endif()

install(TARGETS drovanta-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${DROVANTA_PACKAGING}/viewer.desktop.in
               ${generated}/${DROVANTA_APP_ID}.desktop @ONLY)
install(FILES ${generated}/${DROVANTA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

if(DROVANTA_SCREENSHOT_URL)
    set(DROVANTA_METAINFO_SCREENSHOTS
        "  <screenshots>
    <screenshot type=\"default\">
      <caption>The viewer after opening a demo track file</caption>
      <image>${DROVANTA_SCREENSHOT_URL}</image>
    </screenshot>
  </screenshots>")
else()
    set(DROVANTA_METAINFO_SCREENSHOTS
        "  <!-- The screenshot is docs/screenshot.png; configure with
       -DDROVANTA_SCREENSHOT_URL=https://... where it is published. -->")
endif()
configure_file(${DROVANTA_PACKAGING}/viewer.metainfo.xml.in
               ${generated}/${DROVANTA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${DROVANTA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the drawing itself, and pictures of the sizes that desktops
# without an SVG loader look for, drawn from it at build time.
set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${DROVANTA_PACKAGING}/icon.svg DESTINATION ${icons}/scalable/apps
        RENAME ${DROVANTA_APP_ID}.svg)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
    set(pngs "")
    foreach(size 16 32 48 64 128 256)
        set(png ${generated}/icons/${size}/${DROVANTA_APP_ID}.png)
        add_custom_command(
            OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}
            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${DROVANTA_PACKAGING}/icon.svg
            DEPENDS ${DROVANTA_PACKAGING}/icon.svg
            VERBATIM)
        list(APPEND pngs ${png})
        install(FILES ${png} DESTINATION ${icons}/${size}x${size}/apps)
    endforeach()
    add_custom_target(icons ALL DEPENDS ${pngs})
else()
    message(WARNING "rsvg-convert (Debian: librsvg2-bin) not found: only the SVG icon is installed.")
endif()
