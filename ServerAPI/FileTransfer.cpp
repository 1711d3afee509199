#include "ServerAPI/FileTransfer.h"

#include <utility>

CFileTransfer::CFileTransfer(std::int32_t id, std::int32_t type_, std::wstring user_, std::wstring localFilename_,
                             std::wstring remoteFilename_, std::uint64_t position, std::uint64_t size, bool secure)
    : ID(id), type(type_), isSecure(secure ? 1 : 0), localFilename(std::move(localFilename_)),
      remoteFilename(std::move(remoteFilename_)), user(std::move(user_)), currentPosition(position), totalSize(size)
{
}

CFileTransfer::~CFileTransfer() = default;

bool CFileTransfer::operator==(const CFileTransfer& other) const
{
	return static_cast<std::uint32_t>(ID) == static_cast<std::uint32_t>(other.ID);
}

bool CFileTransfer::operator<(const CFileTransfer& other) const
{
	return static_cast<std::uint32_t>(ID) < static_cast<std::uint32_t>(other.ID);
}
