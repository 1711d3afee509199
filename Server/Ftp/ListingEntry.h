#pragma once
// The current UTC time a listing dates its entries against.

#include "platform/SystemTime.h"

// The current time as UTC calendar fields.
SYSTEMTIME currentUtcSystemTime();
