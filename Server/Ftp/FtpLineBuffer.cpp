#include "Server/Ftp/FtpLineBuffer.h"

#include <openssl/crypto.h>

CFtpLineBuffer::~CFtpLineBuffer()
{
	clear();
}

void CFtpLineBuffer::append(const char* data, std::size_t length)
{
	m_pending.append(data, length);
}

CFtpLineBuffer::Next CFtpLineBuffer::next(std::string& line)
{
	const std::size_t cr = m_pending.find('\r');
	const bool complete = cr != std::string::npos && cr + 1 < m_pending.size() && m_pending[cr + 1] == '\n';
	if (!complete)
		return m_pending.size() > kMaxPending ? Next::Overflow : Next::Incomplete;
	line.assign(m_pending, 0, cr);
	std::string rest(m_pending, cr + 2);
	wipeText(m_pending);
	m_pending.swap(rest);
	return Next::Line;
}

void CFtpLineBuffer::clear()
{
	wipeText(m_pending);
	m_pending.clear();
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
