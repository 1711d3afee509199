#pragma once
// The conversion between one listener definition (CInterface) and its
// element in the listeners file (ns1:listener). The writer puts only the
// options that belong to the listener's protocol; the reader accepts any
// option on any protocol and applies the file's defaulting rules (an absent
// optional switch is off, whatever a new listener would have).

#include "shared/Net/Interface.h"
#include "XmlSerializers/Schema/serializeH.h"

#include <cstdint>
#include <string>

namespace listenerxml {

// The folder, inside the data folder, under which logos and icons that a
// file carries as content are written, one folder per listener address.
inline constexpr wchar_t kCompanyLogosFolder[] = L"companylogos";

// The file's protocol name of a listener type bit; FTP for a bit outside the
// table.
serialize::ns1__ListenerType listenerTypeToXml(std::uint32_t typeBit);
// The type bit of the file's protocol name; 0 for a value outside the table.
std::uint32_t listenerTypeFromXml(serialize::ns1__ListenerType type);

// The file's passive mode of a listener's passive mode number (Auto for an
// unknown number), and back (automatic for an unknown value). The two
// numberings cross: the file has Auto, DNS, DirectIP in this order.
serialize::ns1__PassiveMode passiveModeToXml(std::int32_t mode);
std::int32_t passiveModeFromXml(serialize::ns1__PassiveMode mode);

// The text that a listener address is written as ("0.0.0.0" when empty),
// and the address that an address text of a file stands for (trimmed,
// without zone suffix).
std::wstring addressToXml(const std::wstring& address);
std::wstring addressFromXml(const std::wstring& text);

// The folder into which a logo or icon carried as content is written for the
// listener on this address: <dataFolder>/companylogos/<address>. Empty when
// the data folder is empty or the address text is not an IP address, so a
// name taken from a document never leads outside the data folder.
std::wstring logoFolderFor(const std::wstring& dataFolder, const std::wstring& addressText);

// A new ns1:listener element, allocated in the context, for the listener.
// Null when the context cannot allocate (the error is left on the context).
serialize::ns1__Listener* listenerToXml(soap* ctx, const CInterface& listener);

// The listener that an ns1:listener element describes. dataFolder is where
// logos and icons carried as content are written (nothing is written when it
// is empty).
CInterface listenerFromXml(const serialize::ns1__Listener& element, const std::wstring& dataFolder);

} // namespace listenerxml
