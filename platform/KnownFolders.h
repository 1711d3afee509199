#pragma once
// The system's well-known folders.
//
//   ProgramData   the common application-data folder: programDataRoot()
//                 (platform/StateRoot.h)
//   LocalAppData  the user's local application-data folder:
//                 $QUILLMAR_PROGRAMDATA/home when that is set (so tests and
//                 side-by-side servers never touch the real home), else
//                 $XDG_DATA_HOME when it is absolute, else ~/.local/share
//
// The folder is created (with its parents) when it does not exist yet, as
// the system keeps these folders in place. Paths are UTF-8.

#include "platform/Win32Types.h"

#include <string>

namespace platform {

enum class KnownFolder {
    ProgramData,
    LocalAppData,
};

// S_OK (0) and the folder's path, or a failure HRESULT (the Win32 code
// wrapped as 0x8007xxxx) and an empty path.
HRESULT getKnownFolderPath(KnownFolder folder, std::string& path);

} // namespace platform
