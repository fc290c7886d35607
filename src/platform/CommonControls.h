#pragma once
#include "platform/CWnd.h"

// Notification codes and structures of the sliders (trackbars) and the
// up-down (spin) controls of dialog templates.

// Scroll codes of OnVScroll / OnHScroll from a slider. A completed move,
// by mouse, keyboard or wheel, always ends with TB_ENDTRACK.
constexpr UINT TB_LINEUP = 0;
constexpr UINT TB_LINEDOWN = 1;
constexpr UINT TB_PAGEUP = 2;
constexpr UINT TB_PAGEDOWN = 3;
constexpr UINT TB_THUMBPOSITION = 4;
constexpr UINT TB_THUMBTRACK = 5;
constexpr UINT TB_TOP = 6;
constexpr UINT TB_BOTTOM = 7;
constexpr UINT TB_ENDTRACK = 8;

// An up-down control asks its holder to move by iDelta (-1 up arrow,
// +1 down arrow); a non-zero result refuses the step.
constexpr UINT UDN_DELTAPOS = 0xFFFFFD2Eu; // UDN_FIRST - 1

struct NMUPDOWN
{
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};
