#pragma once
// The open sessions of each client address across the whole server, and
// the cap on them that every listener applies at admission (0: no cap, the
// default, since many users may share one address behind a NAT).
//
// Admission takes a slot for the session's address; the slot is given back
// when its owner lets it go (the session's thread ended, or the session was
// refused or destroyed without running), whatever way the session ended.
// Sessions are counted with the cap off too, so that turning it on counts
// the sessions already open.
//
//   CConnectionsPerAddress perAddress;
//   perAddress.setLimit(4);
//   CAddressConnectionSlot slot = perAddress.reserve(client);
//   if (!slot) ... // the address holds its limit already

#include "shared/Net/IPAddress.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// One counted session of one address; moves, never copies.
class CAddressConnectionSlot
{
public:
	CAddressConnectionSlot() = default;
	~CAddressConnectionSlot() { release(); }
	CAddressConnectionSlot(CAddressConnectionSlot&& other) noexcept;
	CAddressConnectionSlot& operator=(CAddressConnectionSlot&& other) noexcept;
	CAddressConnectionSlot(const CAddressConnectionSlot&) = delete;
	CAddressConnectionSlot& operator=(const CAddressConnectionSlot&) = delete;

	// True when the slot counts a session.
	explicit operator bool() const { return m_counts != nullptr; }
	// Gives the slot back now; nothing when it holds none.
	void release();

private:
	friend class CConnectionsPerAddress;
	struct Counts;
	CAddressConnectionSlot(std::shared_ptr<Counts> counts, CIPAddress address);

	std::shared_ptr<Counts> m_counts; // shared with the counter, which may go first
	CIPAddress m_address;
};

class CConnectionsPerAddress
{
public:
	CConnectionsPerAddress();

	// The most sessions one address may have open; 0 sets no cap.
	void setLimit(std::uint32_t limit);
	std::uint32_t getLimit() const;

	// A slot for one more session of the address; an empty slot when the
	// address has reached the limit.
	CAddressConnectionSlot reserve(const CIPAddress& address);
	// The address's open sessions.
	std::uint32_t count(const CIPAddress& address) const;

private:
	std::shared_ptr<CAddressConnectionSlot::Counts> m_counts;
};

struct CAddressConnectionSlot::Counts
{
	mutable std::mutex lock;                    // guards perAddress and limit
	std::map<CIPAddress, std::uint32_t> perAddress; // addresses with open sessions only
	std::uint32_t limit = 0;
};
