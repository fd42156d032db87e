# Every library comes from a Debian package installed by scripts/setup, ngtcp2 from its
# source package; a Windows build takes them from the cross-built prefix instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-deps.cmake)
else()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls>=3.7)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
if(ORVEXA_WINDOW)
  find_package(glfw3 REQUIRED)
  find_package(OpenGL REQUIRED)
  find_package(Freetype REQUIRED)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
endif()

# ngtcp2 from Debian's source package with our patches (fetched by scripts/setup), built by
# its own CMake as static libraries; a changed patch set builds it again.
set(NGTCP2_DIR ${PROJECT_SOURCE_DIR}/third_party/ngtcp2)
if(NOT EXISTS ${NGTCP2_DIR}/.orvexa-source)
  message(FATAL_ERROR "ngtcp2 source missing: run scripts/setup")
endif()
include(ExternalProject)
set(ngtcp2_prefix ${CMAKE_BINARY_DIR}/ngtcp2)
set(ngtcp2_build ${CMAKE_BINARY_DIR}/ngtcp2-build)
# The libraries are linked from where its build step writes them: their installed copies
# come from a later step, after ninja has already decided that nothing needs linking again.
set(ngtcp2_libs ${ngtcp2_build}/crypto/gnutls/libngtcp2_crypto_gnutls_static.a ${ngtcp2_build}/lib/libngtcp2_static.a)
ExternalProject_Add(orvexa_ngtcp2_build
  SOURCE_DIR ${NGTCP2_DIR}
  BINARY_DIR ${ngtcp2_build}
  INSTALL_DIR ${ngtcp2_prefix}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    -DENABLE_LIB_ONLY=ON -DENABLE_GNUTLS=ON -DENABLE_OPENSSL=OFF -DENABLE_STATIC_LIB=ON -DENABLE_SHARED_LIB=OFF
  BUILD_BYPRODUCTS ${ngtcp2_libs}
  # Its own output goes to log files, shown only when a step fails.
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
ExternalProject_Add_StepDependencies(orvexa_ngtcp2_build configure ${NGTCP2_DIR}/.orvexa-source)
file(MAKE_DIRECTORY ${ngtcp2_prefix}/include)
add_library(orvexa_ngtcp2 INTERFACE)
add_dependencies(orvexa_ngtcp2 orvexa_ngtcp2_build)
target_include_directories(orvexa_ngtcp2 SYSTEM BEFORE INTERFACE ${ngtcp2_prefix}/include)
target_compile_definitions(orvexa_ngtcp2 INTERFACE NGTCP2_STATICLIB)
target_link_libraries(orvexa_ngtcp2 INTERFACE ${ngtcp2_libs} PkgConfig::GNUTLS)
endif()

# Standalone Asio is header-only.
add_library(orvexa_asio INTERFACE)
target_compile_definitions(orvexa_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(orvexa_asio INTERFACE Threads::Threads)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Asio only detects clang's coroutines through <experimental/coroutine>, which libstdc++ lacks.
  target_compile_definitions(orvexa_asio INTERFACE ASIO_HAS_CO_AWAIT=1)
endif()

if(ORVEXA_WINDOW)
  # Dear ImGui from Debian's source package (fetched by scripts/setup), with 32-bit
  # characters so text above U+FFFF survives every text field, and FreeType glyphs.
  set(IMGUI_DIR ${PROJECT_SOURCE_DIR}/third_party/imgui)
  if(NOT EXISTS ${IMGUI_DIR}/imgui.cpp)
    message(FATAL_ERROR "imgui source missing: run scripts/setup")
  endif()
  add_library(orvexa_imgui STATIC
    ${IMGUI_DIR}/imgui.cpp
    ${IMGUI_DIR}/imgui_draw.cpp
    ${IMGUI_DIR}/imgui_tables.cpp
    ${IMGUI_DIR}/imgui_widgets.cpp
    ${IMGUI_DIR}/backends/imgui_impl_glfw.cpp
    ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
    ${IMGUI_DIR}/misc/freetype/imgui_freetype.cpp)
  target_include_directories(orvexa_imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends ${IMGUI_DIR}/misc/freetype)
  target_compile_definitions(orvexa_imgui PUBLIC IMGUI_USE_WCHAR32 IMGUI_ENABLE_FREETYPE IMGUI_DISABLE_OBSOLETE_FUNCTIONS)
  target_compile_options(orvexa_imgui PRIVATE -w)  # third-party code: its warnings are not ours to fix
  target_link_libraries(orvexa_imgui PUBLIC glfw OpenGL::GL Freetype::Freetype ${CMAKE_DL_LIBS})
endif()
