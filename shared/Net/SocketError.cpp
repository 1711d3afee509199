#include "shared/Net/SocketError.h"

#include "platform/LastError.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Utility.h"

#include <netdb.h>

std::wstring socketErrorText(int errnoValue) { return getErrorText(platform::win32FromErrno(errnoValue)); }

std::wstring lookupErrorText(int lookupCode, int errnoValue) {
    if (lookupCode == EAI_SYSTEM)
        return socketErrorText(errnoValue);
    return convert::Utf8ToWide(::gai_strerror(lookupCode));
}
