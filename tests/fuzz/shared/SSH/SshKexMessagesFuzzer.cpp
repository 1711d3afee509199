// libFuzzer target: the client's key-exchange messages. Byte 0 picks the
// reader (group request, e, ECDH point on one of three curves, curve key);
// the rest is the message.

#include "shared/SSH/KexInitMessages.h"
#include "tests/fuzz/FuzzLogging.h"

#include <openssl/obj_mac.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool quiet = fuzzlogging::logEverythingNowhere();
	(void)quiet;
	if (size < 1)
		return 0;
	auto payload = std::make_shared<CSshPayload>(std::vector<std::uint8_t>(data + 1, data + size));
	switch (data[0] % 7)
	{
	case 0: {
		CKexDHRequest request;
		request.setPayload(payload);
		break;
	}
	case 1: {
		CKexDHInit init;
		init.setPayload(payload);
		break;
	}
	case 2:
	case 3:
	case 4: {
		static const int kCurves[] = {NID_X9_62_prime256v1, NID_secp384r1, NID_secp521r1};
		CKexECDHInit init(kCurves[data[0] % 7 - 2]);
		init.setPayload(payload);
		break;
	}
	default: {
		CKexEDInit init(data[0] % 7 == 5 ? NID_X25519 : NID_X448);
		init.setPayload(payload);
		break;
	}
	}
	return 0;
}
