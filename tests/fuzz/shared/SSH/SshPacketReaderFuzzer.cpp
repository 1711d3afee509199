// libFuzzer target: the SSH packet reader fed arbitrary bytes in chunks of
// every size, before and after an identification line, in the clear and
// under each kind of cipher. Byte 0 picks the chunk size, byte 1 the
// protection; the rest is the received stream.

#include "shared/SSH/SshPacketReader.h"
#include "shared/Security/SSLUtils.h"
#include "tests/fuzz/FuzzLogging.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

bool prepare()
{
	fuzzlogging::logEverythingNowhere();
	CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-fuzz");
	CCipher::initDefinitions();
	CMac::initDefinitions();
	return true;
}

// Fixed keys: the fuzzer explores the reader, not the key schedule.
void protect(CSshCrypto& crypto, std::uint8_t choice)
{
	static const wchar_t* const kCiphers[][2] = {
		{L"none", L"none"},
		{L"aes128-ctr", L"hmac-sha1-96"},
		{L"aes256-cbc", L"hmac-sha2-256"},
		{L"aes128-gcm@openssh.com", L"aes128-gcm@openssh.com"},
		{L"chacha20-poly1305@openssh.com", L"chacha20-poly1305@openssh.com"},
	};
	const auto& names = kCiphers[choice % (sizeof kCiphers / sizeof kCiphers[0])];
	auto cipher = CCipher::create(names[0]);
	auto mac = CMac::create(names[1]);
	const std::vector<std::uint8_t> key(64, 0x42);
	const std::vector<std::uint8_t> iv(16, 0x24);
	cipher->init(key, iv, CCipher::kDecrypt);
	mac->setKey(key);
	crypto.install(cipher, mac);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool ready = prepare();
	(void)ready;
	if (size < 2)
		return 0;
	const std::size_t chunk = 1 + data[0];
	const bool withIdentification = (data[1] & 0x80) != 0;
	CSshCrypto crypto;
	protect(crypto, data[1] & 0x7F);
	CSSHPacketReader reader;
	reader.setIdentificationReceived(!withIdentification);
	for (std::size_t at = 2; at < size; at += chunk)
	{
		reader.append(data + at, std::min(chunk, size - at));
		if (!reader.identificationReceived())
		{
			std::string line;
			const SshStatus status = reader.readVersion(line);
			if (status == SshStatus::Failed)
				return 0;
			if (status != SshStatus::Complete)
				continue;
		}
		for (;;)
		{
			CSshPacket packet;
			const SshStatus status = reader.read(crypto, packet);
			if (status == SshStatus::Failed)
				return 0;
			if (status != SshStatus::Complete)
				break;
			++crypto.sequence;
		}
	}
	return 0;
}
