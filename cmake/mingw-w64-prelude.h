// Included before anything else in every C++ source of the Windows build (see
// mingw-w64-deps.cmake): windows.h comes in once, ahead of every header of ours, and gives
// up the macros that would rename identifiers of ours (CreateFile becoming CreateFileA), so
// no include order can change what a name means.
#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#undef CreateFile
