// libFuzzer target: the FTP command loop of a logged-in session fed
// arbitrary bytes in arbitrary reads (line framing, every command and its
// arguments, MODE Z listings). See tests/Server/Ftp/FtpSessionDriver.h.

#include "tests/Server/Ftp/FtpSessionDriver.h"
#include "tests/fuzz/FuzzLogging.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool quiet = fuzzlogging::logEverythingNowhere();
	static ftpdriver::SessionDriver driver;
	(void)quiet;
	driver.runCommandLoop(ftpdriver::splitIntoWrites(data, size));
	return 0;
}
