#pragma once
// The few fixed-size types the device protocol and the message layer speak in.
#include <cstdint>

using UINT = unsigned int;
using DWORD = std::uint32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HWND32 = std::uint32_t; // a window handle as it is stored in shared data
