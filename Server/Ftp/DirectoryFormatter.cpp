#include "Server/Ftp/DirectoryFormatter.h"

#include "Server/Ftp/ListFormatter.h"
#include "Server/Ftp/MlsdFormatter.h"

std::unique_ptr<IDirectoryFormatter> createDirectoryFormatter(DirectoryListType type, std::uint32_t mlstFacts)
{
	switch (type) {
	case ListTypeLIST:
	case ListTypeNLST:
		return std::make_unique<CListFormatter>();
	case ListTypeMLSD:
		return std::make_unique<CMlsdFormatter>(mlstFacts);
	}
	return nullptr;
}
