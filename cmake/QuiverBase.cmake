# quiver_base: the small pieces every executable shares (command-line conventions, version, where the
# assets are), with nothing of the engine in it, so the score service links it too. It is the lowest
# layer: its include root (layers/base/base links to src/base) is given only to the rows that list it.
file(GLOB QUIVER_BASE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/base/*.cpp)
add_library(quiver_base STATIC ${QUIVER_BASE_SOURCES})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/layers/base)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/base ${CMAKE_BINARY_DIR}/layers/base/base SYMBOLIC)
target_include_directories(quiver_base PUBLIC ${CMAKE_BINARY_DIR}/layers/base)
target_compile_definitions(quiver_base PRIVATE QUIVER_VERSION="${PROJECT_VERSION}"
  QUIVER_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUIVER_BUILD_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(quiver_base PUBLIC Threads::Threads)
