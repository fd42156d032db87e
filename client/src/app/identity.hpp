#pragma once
// Fixed names of the product and its maker, shown by the window, the command line and the views.

namespace orvexa::app {

inline constexpr const char* PRODUCT_NAME = "Sorvani File Rezizodu";
inline constexpr const char* PROGRAM_NAME = "orvexa";
inline constexpr const char* MAKER_NAME = "Sorvani";
inline constexpr const char* MAKER_WEB_ADDRESS = "https://sorvani.example";
inline constexpr const char* MAKER_WEB_DOMAIN = "sorvani.example";
inline constexpr const char* APPLICATION_ID = "example.sorvani.Rezizodu";

}  // namespace orvexa::app
