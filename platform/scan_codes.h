// The PC keyboard's scan codes of extended keys: the second code of a key
// that arrives as 0 and its scan code. Named here once for every room: the
// key decoder makes them, the input field, the picker and the tests read them.
#pragma once

using ScanCode = unsigned char;

// Navigation keys, plain, with Ctrl and with Alt.
inline constexpr ScanCode ScanHome = 71;
inline constexpr ScanCode ScanUp = 72;
inline constexpr ScanCode ScanPgUp = 73;
inline constexpr ScanCode ScanLeft = 75;
inline constexpr ScanCode ScanRight = 77;
inline constexpr ScanCode ScanEnd = 79;
inline constexpr ScanCode ScanDown = 80;
inline constexpr ScanCode ScanPgDn = 81;
inline constexpr ScanCode ScanIns = 82;
inline constexpr ScanCode ScanDel = 83;
inline constexpr ScanCode ScanCtrlHome = 119;
inline constexpr ScanCode ScanCtrlUp = 141;
inline constexpr ScanCode ScanCtrlPgUp = 132;
inline constexpr ScanCode ScanCtrlLeft = 115;
inline constexpr ScanCode ScanCtrlRight = 116;
inline constexpr ScanCode ScanCtrlEnd = 117;
inline constexpr ScanCode ScanCtrlDown = 145;
inline constexpr ScanCode ScanCtrlPgDn = 118;
inline constexpr ScanCode ScanCtrlIns = 146;
inline constexpr ScanCode ScanCtrlDel = 147;
inline constexpr ScanCode ScanAltHome = 151;
inline constexpr ScanCode ScanAltUp = 152;
inline constexpr ScanCode ScanAltPgUp = 153;
inline constexpr ScanCode ScanAltLeft = 155;
inline constexpr ScanCode ScanAltRight = 157;
inline constexpr ScanCode ScanAltEnd = 159;
inline constexpr ScanCode ScanAltDown = 160;
inline constexpr ScanCode ScanAltPgDn = 161;
inline constexpr ScanCode ScanAltIns = 162;
inline constexpr ScanCode ScanAltDel = 163;

// Function keys: F1 to F10 run on from the first code of each group, F11
// and F12 likewise from their own.
inline constexpr ScanCode ScanF1 = 59;
inline constexpr ScanCode ScanF10 = 68;
inline constexpr ScanCode ScanShiftF1 = 84;
inline constexpr ScanCode ScanShiftF7 = 90;
inline constexpr ScanCode ScanShiftF8 = 91;
inline constexpr ScanCode ScanShiftF9 = 92;
inline constexpr ScanCode ScanCtrlF1 = 94;
inline constexpr ScanCode ScanAltF1 = 104;
inline constexpr ScanCode ScanAltF10 = 113;
inline constexpr ScanCode ScanF11 = 133;
inline constexpr ScanCode ScanShiftF11 = 135;
inline constexpr ScanCode ScanCtrlF11 = 137;
inline constexpr ScanCode ScanAltF11 = 139;

// Keys with Alt (and Shift+Tab).
inline constexpr ScanCode ScanAltBackspace = 14;
inline constexpr ScanCode ScanShiftTab = 15;
inline constexpr ScanCode ScanAltEnter = 28;
inline constexpr ScanCode ScanAlt1 = 120;  // Alt+1 to Alt+9 run on from here
inline constexpr ScanCode ScanAlt0 = 129;
inline constexpr ScanCode ScanAltMinus = 130;
inline constexpr ScanCode ScanAltEquals = 131;
// Alt+letter, in the keyboard's rows: Q to P, A to L, Z to M.
inline constexpr ScanCode ScanAltQ = 16;
inline constexpr ScanCode ScanAltP = 25;
inline constexpr ScanCode ScanAltA = 30;
inline constexpr ScanCode ScanAltL = 38;
inline constexpr ScanCode ScanAltZ = 44;
inline constexpr ScanCode ScanAltX = 45;
inline constexpr ScanCode ScanAltM = 50;
// Alt+A to Alt+Z, in the order of the alphabet.
inline constexpr ScanCode ScanAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
