#include "Server/Ftp/FtpCommandQueue.h"

#include "Server/Ftp/FtpLineBuffer.h"
#include "Server/Ftp/FtpTelnet.h"

#include <string_view>

namespace {

constexpr std::string_view kAbortVerb = "ABOR";

char upperAscii(char c)
{
	return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

CFtpCommandQueue::~CFtpCommandQueue()
{
	clear();
}

void CFtpCommandQueue::push(std::string& line)
{
	m_bytes += line.size();
	m_lines.emplace_back();
	m_lines.back().swap(line);
}

bool CFtpCommandQueue::pop(std::string& line)
{
	if (m_lines.empty())
		return false;
	m_bytes -= m_lines.front().size();
	wipeText(line);
	line.clear();
	line.swap(m_lines.front());
	m_lines.pop_front();
	return true;
}

bool CFtpCommandQueue::takeAbort()
{
	for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
		if (!isAbort(*it))
			continue;
		m_bytes -= it->size();
		m_lines.erase(it);
		return true;
	}
	return false;
}

void CFtpCommandQueue::clear()
{
	for (std::string& line : m_lines)
		wipeText(line);
	m_lines.clear();
	m_bytes = 0;
}

bool CFtpCommandQueue::isAbort(const std::string& line)
{
	const std::string_view rest = std::string_view(line).substr(ftptelnet::leadingCommandBytes(line));
	if (rest.size() < kAbortVerb.size() || (rest.size() > kAbortVerb.size() && rest[kAbortVerb.size()] != ' '))
		return false;
	for (std::size_t i = 0; i < kAbortVerb.size(); ++i)
		if (upperAscii(rest[i]) != kAbortVerb[i])
			return false;
	return true;
}
