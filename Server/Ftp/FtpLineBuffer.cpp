#include "Server/Ftp/FtpLineBuffer.h"

#include <openssl/crypto.h>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

} // namespace

CFtpLineBuffer::~CFtpLineBuffer()
{
	clear();
}

void CFtpLineBuffer::append(const char* data, std::size_t length)
{
	dropTaken();
	m_pending.append(data, length);
}

CFtpLineBuffer::Next CFtpLineBuffer::next(std::string& line)
{
	const std::size_t feed = m_pending.find(kLineFeed, m_taken);
	if (feed == std::string::npos)
		return size() > kMaxPending ? Next::Overflow : Next::Incomplete;
	std::size_t end = feed;
	if (end > m_taken && m_pending[end - 1] == kCarriageReturn)
		--end;
	line.assign(m_pending, m_taken, end - m_taken);
	m_taken = feed + 1;
	if (m_taken == m_pending.size())
		dropTaken();
	return Next::Line;
}

void CFtpLineBuffer::dropTaken()
{
	if (m_taken == 0)
		return;
	// A fresh string, so that no copy of a password stays behind in the old
	// one's storage.
	std::string rest(m_pending, m_taken);
	wipeText(m_pending);
	m_pending.swap(rest);
	m_taken = 0;
}

void CFtpLineBuffer::clear()
{
	wipeText(m_pending);
	m_pending.clear();
	m_taken = 0;
}

void wipeText(std::string& text)
{
	if (!text.empty())
		OPENSSL_cleanse(text.data(), text.size());
}

void wipeText(std::wstring& text)
{
	if (!text.empty())
		OPENSSL_cleanse(text.data(), text.size() * sizeof(wchar_t));
}
