#include "Server/ServerAccountFiles.h"

#include "Server/Standins/StandinLog.h"

// The users and groups file readers and writers are not part of the build
// yet: the files are left untouched and reported as unreadable, so the
// stores start empty and are never saved over them.

namespace accountfiles {

AccountFileRead readUsers(const std::wstring& /*dataFolder*/, const std::wstring& /*path*/, UserMap& /*users*/,
                          int /*historyLength*/)
{
    standin::logCall(L"CUserXMLSerializer", L"serializeXMLFromFile");
    return AccountFileRead{AccountFileRead::Failed};
}

bool writeUsers(const std::wstring& /*dataFolder*/, const std::wstring& /*path*/, const UserMap& /*users*/,
                bool /*embedKeyFiles*/)
{
    standin::logCall(L"CUserXMLSerializer", L"serializeXMLToFile");
    return false;
}

AccountFileRead readGroups(const std::wstring& /*dataFolder*/, const std::wstring& /*path*/, GroupMap& /*groups*/)
{
    standin::logCall(L"CGroupXMLSerializer", L"serializeXMLFromFile");
    return AccountFileRead{AccountFileRead::Failed};
}

bool writeGroups(const std::wstring& /*dataFolder*/, const std::wstring& /*path*/, const GroupMap& /*groups*/,
                 bool /*embedKeyFiles*/)
{
    standin::logCall(L"CGroupXMLSerializer", L"serializeXMLToFile");
    return false;
}

} // namespace accountfiles
