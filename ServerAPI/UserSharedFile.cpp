#include "ServerAPI/UserSharedFile.h"

#include <string>

bool CUserSharedFile::isPasswordProtected() const
{
	return !password.isEmpty() && !password.isEqual(std::wstring());
}
