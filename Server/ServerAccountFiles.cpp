#include "Server/ServerAccountFiles.h"

#include "ServerAPI/GroupXMLSerializer.h"
#include "ServerAPI/UserXMLSerializer.h"

namespace accountfiles {

namespace {

AccountFileRead fromFrame(bool ok, const CDataFileReadResult& result)
{
    if (result.status == CDataFileReadResult::Loaded && ok)
        return AccountFileRead{AccountFileRead::Loaded};
    if (result.status == CDataFileReadResult::Missing && ok)
        return AccountFileRead{AccountFileRead::Missing};
    return AccountFileRead{AccountFileRead::Failed};
}

} // namespace

AccountFileRead readUsers(const std::wstring& dataFolder, const std::wstring& path, UserMap& users, int historyLength)
{
    CDataFileReadResult result;
    const bool ok = CUserXMLSerializer(dataFolder).serializeXMLFromFile(path, users, historyLength, &result);
    return fromFrame(ok, result);
}

bool writeUsers(const std::wstring& dataFolder, const std::wstring& path, const UserMap& users, bool embedKeyFiles)
{
    return CUserXMLSerializer(dataFolder).serializeXMLToFile(users, path, false, embedKeyFiles);
}

AccountFileRead readGroups(const std::wstring& dataFolder, const std::wstring& path, GroupMap& groups)
{
    CDataFileReadResult result;
    const bool ok = CGroupXMLSerializer(dataFolder).serializeXMLFromFile(path, groups, &result);
    return fromFrame(ok, result);
}

bool writeGroups(const std::wstring& dataFolder, const std::wstring& path, const GroupMap& groups, bool embedKeyFiles)
{
    return CGroupXMLSerializer(dataFolder).serializeXMLToFile(groups, path, false, embedKeyFiles);
}

} // namespace accountfiles
