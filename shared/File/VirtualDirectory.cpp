#include "shared/File/VirtualDirectory.h"

void CVirtualDirectory::mergeNames(const std::optional<NameSet>& otherNames) {
    if (!otherNames)
        return;
    if (!groupNames)
        groupNames.emplace(NameSet{std::wstring()});
    groupNames->insert(otherNames->begin(), otherNames->end());
}
