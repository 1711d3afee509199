#include "Server/DirectoryFormatter.h"

#include "Server/ListFormatter.h"
#include "Server/MlsdFormatter.h"

std::unique_ptr<IDirectoryFormatter> createDirectoryFormatter(DirectoryListType type)
{
	switch (type) {
	case ListTypeLIST:
	case ListTypeNLST:
		return std::make_unique<CListFormatter>();
	case ListTypeMLSD:
		return std::make_unique<CMlsdFormatter>();
	}
	return nullptr;
}
