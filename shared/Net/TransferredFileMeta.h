#pragma once
// One finished transfer as a session reports it to the account-policy hooks
// and the server's transfer event, with the byte range it covered.

#include <cstdint>
#include <string>
#include <utility>

// The byte range of one transfer. How a range is tested and printed belongs
// to the web protocol; here it is only carried.
struct CTransferRange
{
	std::uint64_t startOffset = 0;
	std::uint64_t endOffset = 0;        // 0 when the request gave none
	std::uint64_t fileSize = 0;
	std::uint64_t bytesTransferred = 0;
	bool openEnded = false;             // everything from the start offset was asked for
	bool suffix = false;                // the last bytes of the file were asked for
	bool further = false;               // the reporting protocol's own flag
	std::int64_t value = 0;             // the reporting protocol's own figure
};

class CTransferredFileMeta
{
public:
	// Direction values.
	static constexpr std::int32_t kReceivedFromClient = 0;
	static constexpr std::int32_t kSentToClient = 1;
	// The kind of a temporary file.
	static constexpr std::int32_t kTemporaryFile = 2;

	CTransferredFileMeta(std::int32_t direction, std::int32_t kind, std::wstring path, std::wstring name,
		bool success, const CTransferRange& range)
		: m_direction(direction), m_kind(kind), m_path(std::move(path)), m_name(std::move(name)),
		  m_success(success ? 1 : 0), m_range(range)
	{
	}

	std::int32_t getDirection() const { return m_direction; }
	std::int32_t getKind() const { return m_kind; }
	const std::wstring& getPath() const { return m_path; }
	const std::wstring& getName() const { return m_name; }
	const std::wstring& getExtra() const { return m_extra; }
	bool isSuccess() const { return m_success != 0; }
	const CTransferRange& getRange() const { return m_range; }

private:
	std::int32_t m_direction;
	std::int32_t m_kind;
	std::wstring m_path;
	std::wstring m_name;
	std::wstring m_extra; // empty when built here
	std::int32_t m_success;
	CTransferRange m_range;
};
