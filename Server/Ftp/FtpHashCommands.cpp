// The FTP commands that give the digest or checksum of a file in the user's
// virtual file system, so that a client can verify a transfer without
// downloading the file again: HASH (the algorithm chosen with OPTS HASH),
// XMD5, XSHA1, XSHA256, XSHA512 and XCRC (CRC-32 of a whole file or a byte
// range). Each acts only on a file the user may download and answers on the
// control connection; the file is read in blocks on the session thread and
// the read ends early when the session is told to end.

#include "Server/Ftp/FileRangeReader.h"
#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/Ftp/FtpXcrcArguments.h"
#include "ServerAPI/FilePermissions.h"
#include "ServerAPI/PathTranslator.h"
#include "shared/Common/Crc32Static.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileTypes.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SecurityUtil.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <array>
#include <cwchar>
#include <limits>

#include <openssl/evp.h>

namespace {

// File arguments are trimmed of these at both ends.
constexpr wchar_t kFileArgumentTrim[] = L" \t\r\n\"";
constexpr std::size_t kCrcReplyBuffer = 32;
// The CRC register starts at all ones and is complemented at the end.
constexpr DWORD kCrcRegisterStart = 0xFFFFFFFFu;

struct DigestAlgorithm
{
	const wchar_t* name;       // as HASH replies name it
	const EVP_MD* (*digest)();
	bool isMd5;
};

// Indexed by the session's HASH algorithm (OPTS HASH): 0 SHA-1, 1 SHA-256,
// 2 SHA-512, 3 MD5.
constexpr std::array<DigestAlgorithm, 4> kHashAlgorithms{{
	{L"SHA-1", &EVP_sha1, false},
	{L"SHA-256", &EVP_sha256, false},
	{L"SHA-512", &EVP_sha512, false},
	{L"MD5", &EVP_md5, true},
}};
constexpr std::size_t kSha1 = 0;
constexpr std::size_t kSha256 = 1;
constexpr std::size_t kSha512 = 2;
constexpr std::size_t kMd5 = 3;

const DigestAlgorithm& algorithmOfSession(const CFtpUser& session)
{
	const std::int32_t chosen = session.getHashAlgorithm();
	if (chosen < 0 || static_cast<std::size_t>(chosen) >= kHashAlgorithms.size())
		return kHashAlgorithms[kSha1];
	return kHashAlgorithms[static_cast<std::size_t>(chosen)];
}

// The read of a file stops as soon as the session is told to end.
filerange::StopTest stopWhenSessionEnds(CFtpUser& session)
{
	return [&session] { return session.isTerminating(); };
}

bool mayDownload(const CTranslatedPath& translated)
{
	return (translated.directory.permissions & FilePermission::Download) != 0;
}

// MD5 is refused while FIPS mode is on; the refusal is logged.
bool md5Refused()
{
	if (!CSSLUtils::isFIPSModeEnabled())
		return false;
	XLOG_ERROR(ftpLogger(), ftpreply::kLogMd5NotPermitted);
	return true;
}

// The digest of the whole file as hexadecimal text: ERROR_SUCCESS, the
// failure of the read (filerange::kLeadsOut among them), or
// ERROR_INVALID_FUNCTION when the digest cannot be computed.
DWORD digestOfFile(CFtpUser& session, const CRootedPath& file, const DigestAlgorithm& algorithm, bool upperCase,
	std::wstring& hex)
{
	const openssl_unique_ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
	if (!context || EVP_DigestInit_ex(context.get(), algorithm.digest(), nullptr) != 1)
		return ERROR_INVALID_FUNCTION;
	bool updated = true;
	const DWORD readResult = filerange::readFileRange(file, 0, 0, stopWhenSessionEnds(session),
		[&](const unsigned char* bytes, std::size_t count) {
			updated = updated && EVP_DigestUpdate(context.get(), bytes, count) == 1;
		});
	if (readResult != ERROR_SUCCESS)
		return readResult;
	std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
	unsigned int length = 0;
	if (!updated || EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
		return ERROR_INVALID_FUNCTION;
	hex = CSecurityUtil::bytesToHex(digest.data(), length, upperCase);
	return ERROR_SUCCESS;
}

// The CRC-32 of the bytes from start up to end (0: the end of the file);
// 0 and the CRC, or the Windows code of the failure.
DWORD crcOfFileRange(CFtpUser& session, const CRootedPath& file, std::uint64_t start, std::uint64_t end,
	DWORD& crc)
{
	DWORD crcRegister = kCrcRegisterStart;
	const DWORD result = filerange::readFileRange(file, start, end, stopWhenSessionEnds(session),
		[&crcRegister](const unsigned char* bytes, std::size_t count) {
			for (std::size_t i = 0; i < count; ++i)
				CCrc32Static::updateCrc(bytes[i], crcRegister);
		});
	crc = ~crcRegister;
	return result;
}

// XMD5, XSHA1, XSHA256 and XSHA512: the upper-case digest of a whole file.
bool fixedDigestCommand(CFtpUser& session, const std::wstring& arguments, const DigestAlgorithm& algorithm,
	CCommandResult& result)
{
	const CTranslatedPath translated = session.getPathTranslator().translatePath(trimCopy(arguments, kFileArgumentTrim));
	if (translated.status != CTranslatedPath::kMatched) {
		result.reply = ftpreply::kDigestFileNotFound;
		return true;
	}
	if (!mayDownload(translated)) {
		result.reply = ftpreply::kDigestFailed;
		return true;
	}
	if (algorithm.isMd5 && md5Refused()) {
		result.reply = ftpreply::kMd5NotAllowed;
		return true;
	}
	std::wstring hex;
	const DWORD error = digestOfFile(session, translated.rooted, algorithm, true, hex);
	if (error != ERROR_SUCCESS) {
		// A path that leads out of its root is not there for the user.
		result.reply = error == filerange::kLeadsOut ? ftpreply::kDigestFileNotFound : ftpreply::kDigestFailed;
		return true;
	}
	result.reply = L"250 " + hex + L"\r\n";
	return true;
}

// Matches " ?(\d*) ?(\d*)" against the whole rest of the text from pos. The
// pattern is greedy and its parts may all be empty, so the left-to-right
// greedy reading is the first (and longest) match.
bool matchOffsets(const std::wstring& text, std::size_t pos, std::wstring& second, std::wstring& third)
{
	const auto skipOneBlank = [&text](std::size_t at) { return at < text.size() && text[at] == L' ' ? at + 1 : at; };
	const auto digitsFrom = [&text](std::size_t at) {
		std::size_t end = at;
		while (end < text.size() && text[end] >= L'0' && text[end] <= L'9')
			++end;
		return end;
	};
	pos = skipOneBlank(pos);
	const std::size_t secondEnd = digitsFrom(pos);
	second = text.substr(pos, secondEnd - pos);
	pos = skipOneBlank(secondEnd);
	const std::size_t thirdEnd = digitsFrom(pos);
	third = text.substr(pos, thirdEnd - pos);
	return thirdEnd == text.size();
}

// Splits the XCRC argument into the name and the two offset groups: the
// name is a double-quoted run of other characters or, failing that, a run of
// characters other than a blank. False when the whole argument does not fit.
bool splitXcrcArgument(const std::wstring& text, std::wstring& name, std::wstring& second, std::wstring& third)
{
	if (!text.empty() && text[0] == L'"') {
		const std::size_t closing = text.find(L'"', 1);
		if (closing != std::wstring::npos && closing > 1 && matchOffsets(text, closing + 1, second, third)) {
			name = text.substr(0, closing + 1);
			return true;
		}
	}
	const std::size_t blank = text.find(L' ');
	const std::size_t nameEnd = blank == std::wstring::npos ? text.size() : blank;
	if (nameEnd == 0 || !matchOffsets(text, nameEnd, second, third))
		return false;
	name = text.substr(0, nameEnd);
	return true;
}

} // namespace

bool CClientCommand::parseXcrcOffset(const std::wstring& digits, std::uint64_t& offset)
{
	offset = 0;
	if (digits.empty())
		return false;
	std::uint64_t value = 0;
	constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
	for (const wchar_t c : digits) {
		if (c < L'0' || c > L'9')
			return false;
		const auto digit = static_cast<std::uint64_t>(c - L'0');
		if (value > (kMax - digit) / 10)
			return false;
		value = value * 10 + digit;
	}
	offset = value;
	return true;
}

void CClientCommand::parseXcrcArguments(const std::wstring& arguments, CXcrcArguments& parsed)
{
	parsed = CXcrcArguments{};
	std::wstring name;
	std::wstring second;
	std::wstring third;
	if (!splitXcrcArgument(arguments, name, second, third)) {
		parsed.errorText = ftpreply::kXcrcUnparsable;
		return;
	}
	parsed.fileName = trimCopy(name, kFileArgumentTrim);
	parsed.ok = true;
	const auto readOffset = [&parsed](const std::wstring& digits, std::uint64_t& offset) {
		if (!parseXcrcOffset(digits, offset)) {
			parsed.ok = false;
			parsed.errorText = ftpreply::kXcrcOffsetOutOfRange;
		}
	};
	if (third.empty()) {
		if (!second.empty())
			readOffset(second, parsed.endOffset);
	} else {
		readOffset(third, parsed.endOffset);
		readOffset(second, parsed.startOffset);
	}
}

bool CClientCommand::commandHASH(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	const std::wstring name = trimCopy(arguments, kFileArgumentTrim);
	const CTranslatedPath translated = session.getPathTranslator().translatePath(name);
	if (translated.status == CTranslatedPath::kInvalid) {
		result.reply = ftpreply::kHashInvalidPath;
		return true;
	}
	// The alias-mode root lists the user's folders: a directory too.
	if (translated.status == CTranslatedPath::kVirtualRoot) {
		result.reply = ftpreply::kHashOnDirectory;
		return true;
	}
	FileAttributeData attributes;
	const int status = translated.rooted.attributes(attributes);
	if (CRootedPath::leadsOut(status)) {
		result.reply = ftpreply::kHashInvalidPath;
		return true;
	}
	if (status == 0 && (attributes.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
		result.reply = ftpreply::kHashOnDirectory;
		return true;
	}
	if (status != 0) {
		result.reply = ftpreply::kHashFileNotFound;
		return true;
	}
	if (!mayDownload(translated)) {
		result.reply = ftpreply::kDigestFailed;
		return true;
	}
	const DigestAlgorithm& algorithm = algorithmOfSession(session);
	std::wstring hex;
	if ((algorithm.isMd5 && md5Refused())
		|| digestOfFile(session, translated.rooted, algorithm, false, hex) != ERROR_SUCCESS) {
		result.reply = ftpreply::kDigestFailed;
		return true;
	}
	result.reply = L"213 " + std::wstring(algorithm.name) + L" " + hex + L" " + name + L"\r\n";
	return true;
}

bool CClientCommand::commandXMD5(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	return fixedDigestCommand(session, arguments, kHashAlgorithms[kMd5], result);
}

bool CClientCommand::commandXSHA1(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	return fixedDigestCommand(session, arguments, kHashAlgorithms[kSha1], result);
}

bool CClientCommand::commandXSHA256(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	return fixedDigestCommand(session, arguments, kHashAlgorithms[kSha256], result);
}

bool CClientCommand::commandXSHA512(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	return fixedDigestCommand(session, arguments, kHashAlgorithms[kSha512], result);
}

bool CClientCommand::commandXCRC(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	CXcrcArguments parsed;
	parseXcrcArguments(arguments, parsed);
	if (!parsed.ok) {
		result.reply = ftpreply::kXcrcRefusedPrefix + parsed.errorText + ftpreply::kXcrcRefusedSuffix;
		return true;
	}
	const CTranslatedPath translated = session.getPathTranslator().translatePath(parsed.fileName);
	if (translated.status != CTranslatedPath::kMatched) {
		result.reply = ftpreply::kDigestFileNotFound;
		return true;
	}
	if (!mayDownload(translated)) {
		result.reply = ftpreply::kDigestFailed;
		return true;
	}
	DWORD crc = 0;
	const DWORD error = crcOfFileRange(session, translated.rooted, parsed.startOffset, parsed.endOffset, crc);
	if (error == filerange::kLeadsOut) {
		result.reply = ftpreply::kDigestFileNotFound;
		return true;
	}
	if (error != ERROR_SUCCESS) {
		// A session that is ending needs no explanation in the log.
		if (error != filerange::kCancelled)
			XLOG_ERROR(ftpLogger(), ftpreply::kLogXcrcFailed << getErrorText(error));
		result.reply = ftpreply::kDigestFailed;
		return true;
	}
	std::array<wchar_t, kCrcReplyBuffer> buffer{};
	std::swprintf(buffer.data(), buffer.size(), ftpreply::kXcrcFormat, static_cast<unsigned>(crc));
	result.reply = buffer.data();
	return true;
}
