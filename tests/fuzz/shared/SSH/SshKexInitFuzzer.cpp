// libFuzzer target: a client KEXINIT of arbitrary bytes, parsed and
// negotiated against a fixed server offer.

#include "shared/SSH/AlgorithmPayload.h"
#include "shared/SSH/Cipher.h"
#include "shared/SSH/SshSettings.h"
#include "shared/Security/SSLUtils.h"
#include "tests/fuzz/FuzzLogging.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

CAlgorithmPayload& serverOffer()
{
	static CAlgorithmPayload* offer = [] {
		fuzzlogging::logEverythingNowhere();
		CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-fuzz");
		CCipher::initDefinitions();
		CSshSettings settings;
		settings.algorithms.keyExchange = {L"curve25519-sha256", L"ecdh-sha2-nistp256",
			L"diffie-hellman-group-exchange-sha256"};
		settings.algorithms.cipher = {L"chacha20-poly1305@openssh.com", L"aes256-gcm@openssh.com", L"aes128-ctr"};
		settings.algorithms.mac = {L"hmac-sha2-256", L"hmac-sha1"};
		return new CAlgorithmPayload(settings, {}, true);
	}();
	return *offer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	CAlgorithmPayload& server = serverOffer();
	auto payload = std::make_shared<CSshPayload>(std::vector<std::uint8_t>(data, data + size));
	CAlgorithmPayload client(payload);
	(void)client.toString();
	CSshAlgorithmMatcher matcher;
	(void)matcher.match(server, client);
	return 0;
}
