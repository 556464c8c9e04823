# quiver_base: the small pieces every executable shares (command-line conventions, version, where the
# assets and the user's folders are, atomic writes, hex, UTF-8), below the engine and with nothing of
# it, so the score service links it too. Its headers are reached through its layer root, as every
# layer's are.
file(GLOB QUIVER_BASE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/base/*.cpp)
add_library(quiver_base STATIC ${QUIVER_BASE_SOURCES})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/layers/base)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/base ${CMAKE_BINARY_DIR}/layers/base/base SYMBOLIC)
target_include_directories(quiver_base PUBLIC ${CMAKE_BINARY_DIR}/layers/base)
target_compile_definitions(quiver_base PRIVATE QUIVER_VERSION="${PROJECT_VERSION}"
  QUIVER_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUIVER_BUILD_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(quiver_base PUBLIC Threads::Threads)
# A layer's header may use a base header (storage's cache files write through it), so every layer
# compiles with the base root; the layer check still holds direct includes to each row.
target_include_directories(quiver_deps INTERFACE ${CMAKE_BINARY_DIR}/layers/base)
