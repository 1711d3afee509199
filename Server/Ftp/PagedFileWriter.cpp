#include "Server/Ftp/PagedFileWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kFallbackPageSize = 4096;

std::size_t roundUpToPages(std::size_t bytes, std::size_t page)
{
	return std::max<std::size_t>(1, (bytes + page - 1) / page) * page;
}

} // namespace

std::size_t CPagedFileWriter::pageSize()
{
	static const std::size_t size = [] {
		const long value = ::sysconf(_SC_PAGESIZE);
		return value > 0 ? static_cast<std::size_t>(value) : kFallbackPageSize;
	}();
	return size;
}

CPagedFileWriter::CPagedFileWriter(Sink sink, std::uint64_t start, std::size_t capacity)
	: m_sink(std::move(sink)), m_buffer(roundUpToPages(capacity, pageSize())), m_start(start)
{
}

std::span<char> CPagedFileWriter::space()
{
	if (m_fill == m_buffer.size())
		writeWholePages();
	return std::span<char>(m_buffer).subspan(m_fill);
}

void CPagedFileWriter::commit(std::size_t count)
{
	m_fill += std::min(count, m_buffer.size() - m_fill);
	// Less than a page of room left would make the next receive a small
	// one (a single byte, when a receive of one byte under the buffer's
	// size just came): the whole pages go now.
	if (m_buffer.size() - m_fill < pageSize())
		writeWholePages();
}

void CPagedFileWriter::append(const char* data, std::size_t count)
{
	while (count > 0) {
		const std::span<char> room = space();
		const std::size_t piece = std::min(count, room.size());
		std::memcpy(room.data(), data, piece);
		commit(piece);
		data += piece;
		count -= piece;
	}
}

void CPagedFileWriter::flush()
{
	if (m_fill == 0)
		return;
	const std::size_t count = std::exchange(m_fill, 0);
	m_sink(m_buffer.data(), count);
	m_start += count;
	m_written += count;
}

void CPagedFileWriter::writeWholePages()
{
	const std::size_t page = pageSize();
	// Bytes past the last page boundary the buffer reaches stay for later.
	const std::size_t tail = static_cast<std::size_t>((m_start + m_fill) % page);
	const std::size_t count = m_fill - std::min(tail, m_fill);
	if (count == 0)
		return;
	m_sink(m_buffer.data(), count);
	m_start += count;
	m_written += count;
	std::memmove(m_buffer.data(), m_buffer.data() + count, m_fill - count);
	m_fill -= count;
}
