#pragma once
// The server's list of listener definitions. Every listener the server
// knows, running or not, is one CInterface in it, kept in insertion order.
// The list only stores and finds: assigning ids, refusing a second listener
// on the same address and port, and opening sockets are the server's work.
//
// Every member takes the list's lock itself and returns copies. The lock is
// not recursive: code that holds it (through lock()) must not call another
// member.

#include "shared/Net/Interface.h"
#include "platform/Concurrency.h"

#include <cstdint>
#include <string>
#include <vector>

class CInterfaces
{
public:
	using List = std::vector<CInterface>;

	CInterfaces() = default;
	virtual ~CInterfaces();

	CInterfaces(const CInterfaces&) = delete;
	CInterfaces& operator=(const CInterfaces&) = delete;

	void clear();

	// The first listener on exactly this address text and port, copied into
	// `out`; false (and `out` untouched) when there is none.
	bool findByAddressAndPort(const std::wstring& address, std::uint32_t port, CInterface& out) const;
	// The first listener with this id; false when there is none.
	bool findById(std::int32_t id, CInterface& out) const;
	// A copy of the list; hidden listeners only when asked for.
	List getList(bool includeHidden) const;

	// Adds the listener, or updates the one it replaces: a listener with a
	// negative id replaces the first one on the same address and port, any
	// other the first one with the same id. The stored listener takes type,
	// address, id and options.
	void save(const CInterface& listener);
	// Removes the first listener on the given listener's address and port.
	void removeByAddressAndPort(const CInterface& listener);
	// Removes every listener with this id.
	void removeById(std::int32_t id);
	void replaceAll(const List& listeners);
	// Gives every listener in passive mode Auto (every listener with
	// `override`) the new passive address, in passive mode Auto.
	void applyWanAddress(const std::wstring& address, bool override);

	static bool isVisible(const CInterface& listener) { return !listener.options.isHidden(); }

	// The first listener in [first, last) on exactly this address text whose
	// type bits all lie in `typeMask`; `last` when there is none.
	static List::const_iterator findByAddressAndTypes(List::const_iterator first, List::const_iterator last,
		const std::wstring& address, std::uint32_t typeMask);

	// For a server that walks the list itself: the lock (shared to read,
	// exclusive to change) and the list it guards.
	Concurrency::reader_writer_lock& lock() const { return m_lock; }
	List& unsafe_list() { return m_list; }
	const List& unsafe_list() const { return m_list; }

private:
	mutable Concurrency::reader_writer_lock m_lock; // guards m_list
	List m_list;
};

// Removes from `stored` (the listeners read from the listeners file) those
// that `current` (the server's list) has replaced: a stored listener on an
// address that `current` uses stays only when `current` has a listener on
// the same address text and port. Stored listeners on other addresses stay.
// Order of the rest is kept.
void pruneReplacedListeners(const CInterfaces::List& current, CInterfaces::List& stored);
