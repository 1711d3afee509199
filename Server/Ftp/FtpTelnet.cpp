#include "Server/Ftp/FtpTelnet.h"

namespace ftptelnet {

std::size_t leadingCommandBytes(std::string_view line)
{
	std::size_t count = 0;
	while (count < line.size() && static_cast<unsigned char>(line[count]) >= kFirstCommandCode)
		++count;
	return count;
}

} // namespace ftptelnet
