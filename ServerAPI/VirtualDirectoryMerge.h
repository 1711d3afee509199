#pragma once
// Merging lists of virtual directories: a user's effective directories are
// the primary group's list, then the secondary groups' lists and the user's
// own list merged into it. An entry that names the same folder (same name
// without regard to case, same real path exactly) gains the other's
// permissions and group names; any other entry is appended.

#include "ServerAPI/VirtualDirectory.h"

#include <cstdint>

// Merges one entry into every matching entry of the list, or appends a copy
// of it when none matches.
void mergeVirtualDirectory(VirtualDirectoryList& target, const CVirtualDirectory& entry);

// Merges every entry of the range, in order: the list keeps its order and
// new entries follow in the range's order.
void mergeVirtualDirectories(VirtualDirectoryList& target, VirtualDirectoryList::const_iterator first,
                             VirtualDirectoryList::const_iterator last);
void mergeVirtualDirectories(VirtualDirectoryList& target, const VirtualDirectoryList& entries);

// Adds the permission bits to the entry's mask.
void addPermissions(CVirtualDirectory& directory, std::int32_t permissions);
