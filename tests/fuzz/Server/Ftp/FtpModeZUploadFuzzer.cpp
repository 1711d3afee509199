// libFuzzer target: a MODE Z upload whose compressed stream is arbitrary
// bytes arriving in arbitrary reads. See tests/Server/Ftp/FtpSessionDriver.h.

#include "tests/Server/Ftp/FtpSessionDriver.h"
#include "tests/fuzz/FuzzLogging.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool quiet = fuzzlogging::logEverythingNowhere();
	static ftpdriver::SessionDriver driver;
	(void)quiet;
	driver.runModeZUpload(data, size);
	return 0;
}
