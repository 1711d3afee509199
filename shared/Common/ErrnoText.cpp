#include "shared/Common/ErrnoText.h"

#include "shared/Common/CharConvert.h"

#include <array>
#include <cstring>

void errnoText(std::wstring& output, int errnum) {
    std::array<char, 512> buffer{};
    // The GNU form returns the message, in the buffer or in static storage.
    const char* message = ::strerror_r(errnum, buffer.data(), buffer.size());
    output = convert::MbToWide(message != nullptr ? message : "", CP_UTF8);
    if (output.size() > kErrnoTextMaxLength)
        output.resize(kErrnoTextMaxLength);
}
