#pragma once
// Gathers the bytes of an upload and hands them to the file in whole pages:
// while data keeps coming, every write ends on a page boundary of the file
// and covers whole pages (the first may start inside a page, when the upload
// resumes there). Partial pages would make the file system read, merge or
// split them, and a buffer of several pages keeps the writes few. Only
// flush, at the end of the upload or while the client pauses, writes a
// partial page. The receiving side can read straight into the free part of
// the buffer.
//
// Used by one transfer on one thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CPagedFileWriter
{
public:
	// Writes `count` bytes at the file's current position; throws on failure.
	using Sink = std::function<void(const char* data, std::size_t count)>;

	// `start` is the file offset of the first byte; the buffer holds at
	// least `capacity` bytes, rounded up to whole pages.
	CPagedFileWriter(Sink sink, std::uint64_t start, std::size_t capacity);

	// The free part of the buffer, never empty: receive into it, then commit.
	std::span<char> space();
	// The first `count` bytes of space() now hold data; whole pages are
	// written once less than a page of room is left.
	void commit(std::size_t count);
	// Copies bytes in, writing full pages as the buffer fills.
	void append(const char* data, std::size_t count);
	// Writes whatever is held (the end of the upload, or a pause of the
	// client); more bytes may follow.
	void flush();
	// Bytes handed to the sink so far.
	std::uint64_t written() const { return m_written; }

	static std::size_t pageSize();

private:
	// Writes the buffer up to the last page boundary it reaches and keeps
	// the rest at its front.
	void writeWholePages();

	Sink m_sink;
	std::vector<char> m_buffer;
	std::size_t m_fill = 0;
	std::uint64_t m_start;       // file offset of the buffer's first byte
	std::uint64_t m_written = 0;
};
