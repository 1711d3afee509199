#pragma once
// The listing record of the entry a folder search stands on, and the
// current UTC time a listing dates its entries against.

#include "platform/SystemTime.h"

class CFileFinder;
class CFileInfo;

// Fills the record from the search's current entry: its full path, its own
// name ("." and ".." included), kind, size, times and attribute flags.
void fillFileInfoFromFinder(const CFileFinder& finder, CFileInfo& info);

// The current time as UTC calendar fields.
SYSTEMTIME currentUtcSystemTime();
