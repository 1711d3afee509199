#pragma once
// CXMLInterfaceSerializer2: how the server loads its listeners from the
// listeners file and saves them back.
//
// Loading keeps, for each address this machine listens on, the file's
// listeners of that address, or makes default listeners (one per type that
// has defaults) for an address the file has none for; listeners of other
// addresses stay in the file only. Saving merges the server's list into the
// file by address and port, so the file's listeners of addresses the machine
// does not have now survive. The list also moves as XML text.
//
// The object serves one load, one save or one text transfer and refers to
// the caller's list, which must outlive it. It takes no lock: the caller
// owns the list for the call.

#include "shared/Net/IPAddress.h"
#include "shared/Net/Interface.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Something that reads itself from a file and writes itself to one; false,
// with a reason where there is one, when it cannot.
class IListenerFileSerialize
{
public:
	virtual ~IListenerFileSerialize() = default;
	virtual bool save(const std::wstring& path, std::wstring& errorText) = 0;
	virtual bool load(const std::wstring& path, std::wstring& errorText) = 0;
};

// Something that turns itself into XML text and back.
class IXMLSerialize
{
public:
	virtual ~IXMLSerialize() = default;
	virtual bool saveToString(std::wstring& text) = 0;
	virtual bool loadFromString(const std::wstring& text) = 0;
};

class IInterfaceSerializer : public IListenerFileSerialize, public IXMLSerialize
{
};

class CXMLInterfaceSerializer2 : public IInterfaceSerializer
{
public:
	using Listeners = std::vector<CInterface>;
	using AddressSet = std::set<CIPAddress>;
	using TypeDefaults = std::unordered_map<std::uint32_t, CInterfaceOpts>;

	// For saving and for the text form: the list only.
	explicit CXMLInterfaceSerializer2(Listeners& listeners);
	// For loading: the addresses listeners are wanted for, the WAN address
	// given to listeners in automatic passive mode, the options of default
	// listeners by type bit, and the data folder (where logos carried as
	// content are written).
	CXMLInterfaceSerializer2(Listeners& listeners, AddressSet addresses, std::wstring wanAddress,
		TypeDefaults defaults, std::wstring dataFolder);

	// Fills the list (see above). The result is the file reader's: false
	// when the file could not be read, in which case the list holds only
	// default listeners. The error text is not written.
	bool load(const std::wstring& path, std::wstring& errorText) override;
	// Merges the list into the file and writes it (hidden listeners are left
	// out). A file that exists but cannot be read is copied aside first; when
	// it cannot be copied, nothing is written and the result is false. The
	// error text is not written.
	bool save(const std::wstring& path, std::wstring& errorText) override;
	// Listeners the next save drops from the file (by address text and
	// port) before it merges the list: those the server deleted.
	void setRemoved(Listeners removed) { m_removed = std::move(removed); }
	// The list as text, hidden listeners included, not indented.
	bool saveToString(std::wstring& text) override;
	// Replaces the list by the one in the text; unchanged when the text does
	// not read.
	bool loadFromString(const std::wstring& text) override;

private:
	// The passive address of a listener in automatic passive mode becomes the
	// WAN address when that is a valid address.
	void applyWanAddress(CInterface& listener) const;
	// Appends to the list the default listeners of one address.
	void appendDefaultListeners(const std::wstring& address);

	Listeners& m_listeners;
	Listeners m_removed;
	AddressSet m_addresses;
	std::wstring m_wanAddress;
	TypeDefaults m_defaults;
	std::wstring m_dataFolder;
};
