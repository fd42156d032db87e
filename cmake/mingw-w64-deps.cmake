# The libraries of the Windows build, from the prefix scripts/build-windows fills: the
# same target names as the Linux build's, so the rest of the build does not tell them apart.
# With ORVEXA_WINDOWS_SYNTAX_ONLY the prefix holds headers only (Linux's own, for a check
# that every source compiles for Windows) and nothing is linked.
option(ORVEXA_WINDOWS_SYNTAX_ONLY "Windows build that only checks the sources compile" OFF)
find_package(Threads REQUIRED)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-prelude.h>")
set(win_inc ${ORVEXA_WINDOWS_PREFIX}/include)

function(orvexa_header_target name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
endfunction()

orvexa_header_target(fmt::fmt ${win_inc})
set_property(TARGET fmt::fmt PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)
orvexa_header_target(spdlog::spdlog ${win_inc})
set_property(TARGET spdlog::spdlog PROPERTY INTERFACE_COMPILE_DEFINITIONS SPDLOG_FMT_EXTERNAL)
set_property(TARGET spdlog::spdlog PROPERTY INTERFACE_LINK_LIBRARIES fmt::fmt)
orvexa_header_target(nlohmann_json::nlohmann_json ${win_inc})
orvexa_header_target(CLI11::CLI11 ${win_inc})
orvexa_header_target(PkgConfig::STB ${win_inc}/stb)

if(ORVEXA_WINDOWS_SYNTAX_ONLY)
  add_compile_options(-fsyntax-only)
  orvexa_header_target(PkgConfig::NGTCP2 ${win_inc})
  add_library(orvexa_ngtcp2 INTERFACE)
  target_link_libraries(orvexa_ngtcp2 INTERFACE PkgConfig::NGTCP2)
  orvexa_header_target(PkgConfig::GNUTLS ${win_inc})
  orvexa_header_target(PkgConfig::IDN2 ${win_inc})
  orvexa_header_target(glfw ${win_inc})
  orvexa_header_target(OpenGL::GL ${win_inc})
  orvexa_header_target(Freetype::Freetype ${win_inc}/freetype2)
  orvexa_header_target(GTest::gtest ${win_inc})
  orvexa_header_target(GTest::gmock ${win_inc})
  orvexa_header_target(GTest::gtest_main ${win_inc})
  return()
endif()

find_package(PkgConfig REQUIRED)
# Static libraries: their private dependencies (nettle, gmp, the Windows system
# libraries) belong on the link line too.
set(PKG_CONFIG_ARGN --static)
pkg_check_modules(NGTCP2 REQUIRED IMPORTED_TARGET libngtcp2>=0.12 libngtcp2_crypto_gnutls>=0.12)
add_library(orvexa_ngtcp2 INTERFACE)
target_link_libraries(orvexa_ngtcp2 INTERFACE PkgConfig::NGTCP2)
pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls>=3.7)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
add_library(orvexa_gnutls_imports STATIC ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-gnutls-imports.c)
# After it, GnuTLS once more: the pointer refers back into the library.
set_property(TARGET PkgConfig::GNUTLS APPEND PROPERTY INTERFACE_LINK_LIBRARIES orvexa_gnutls_imports ${GNUTLS_LINK_LIBRARIES})
# Static libraries' headers otherwise mark their functions as DLL imports; for every source,
# as tests include ngtcp2's header beside the library that links it.
add_compile_definitions(NGTCP2_STATICLIB IDN2_STATIC)
find_package(glfw3 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Freetype REQUIRED)
find_package(GTest REQUIRED)
