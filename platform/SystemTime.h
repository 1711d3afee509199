#pragma once
// A calendar time broken into fields, as the Windows time and locale
// functions take it: year, month 1-12, day of week 0-6 (0 = Sunday), day
// 1-31, hour, minute, second, milliseconds.

#include "platform/Win32Types.h"

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};
