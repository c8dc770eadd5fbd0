# The programs' identity, in one place: the version comes from project(), the
# desktop id names the desktop entry, the icon and the metainfo file.
set(DROVANTA_APP_ID "org.drovanta.viewer")

# The program's web page, if it has one: the map names it to tile servers in
# its User-Agent and as Referer. Without one it names only the program.
set(DROVANTA_HOME_PAGE "" CACHE STRING "https:// address of the program's home page")

# product.h gives both programs the version and the desktop id.
configure_file(${CMAKE_CURRENT_LIST_DIR}/../src/product.h.in
               ${CMAKE_BINARY_DIR}/generated/product.h @ONLY)
add_library(product INTERFACE)
target_include_directories(product INTERFACE ${CMAKE_BINARY_DIR}/generated)
