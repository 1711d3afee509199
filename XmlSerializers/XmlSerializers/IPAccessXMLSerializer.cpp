#include "XmlSerializers/XmlSerializers/IPAccessXMLSerializer.h"

#include "XmlSerializers/Schema/SoapValue.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"
#include "shared/Net/IPAccessManager.h"

#include <ctime>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

using namespace serialize;

namespace {

// The list's layout version, on the inner element.
constexpr float kBlockListVersion = 1.0F;

// The list as the file holds it: the mode is absent when the document has
// no list element (reading then keeps the manager's mode).
struct CIpAccessDocument {
	std::optional<bool> denyListed;
	std::vector<CIpAccessEntry> entries;
};

const CDataFileDescription& ipAccessFileDescription()
{
	static const CDataFileDescription description = [] {
		CDataFileDescription d;
		d.fileWritePrefix = L"IP access file write error : ";
		d.streamWritePrefix = L"IP access list serialize XML to stream error: ";
		d.streamReadPrefix = L"IP access list serialize XML from stream error: ";
		d.fileReadPrefix = L"IP access file read error : ";
		d.missingMessage = L"The IP access file does not exist";
		d.backupKind = L"IP access";
		d.fileWriteTimePrefix = L"IP list serialize to file time:  ";
		d.fileReadTimePrefix = L"IP list serialize from file time:  ";
		d.writerSet = DataFileWriterSet::TreeDefaultNamespace;
		d.missing = DataFileMissing::KeepCollection;
		d.indentFile = true;
		d.indentString = false;
		return d;
	}();
	return description;
}

ns1__ipAccessItem* itemToXml(soap* ctx, const CIpAccessEntry& entry)
{
	ns1__ipAccessItem* item = soap_new_ns1__ipAccessItem(ctx);
	if (!item)
		return nullptr;
	if (entry.isRange()) {
		item->type = ns1__IpAccessRangeType__range;
		item->addressFrom = soap_new_std__wstring(ctx);
		item->addressTo = soap_new_std__wstring(ctx);
		if (!item->addressFrom || !item->addressTo)
			return nullptr;
		*item->addressFrom = entry.getAddress().toString();
		*item->addressTo = entry.getAddressTo().toString();
	} else {
		item->type = ns1__IpAccessRangeType__single;
		item->address = soap_new_std__wstring(ctx);
		if (!item->address)
			return nullptr;
		*item->address = entry.getAddress().toString();
	}
	item->blockedSince = soap_new_ns1__ipAccessDate(ctx);
	item->blockFor = soap_new_ns1__ipAccessDuration(ctx);
	if (!item->blockedSince || !item->blockFor)
		return nullptr;
	item->blockedSince->date = soapvalue::newValue(ctx, static_cast<time_t>(entry.getBlockedSince()));
	if (!item->blockedSince->date)
		return nullptr;
	item->blockFor->minutes = entry.getBlockFor();
	if (!entry.getNote().empty()) {
		item->note = CXmlTranslator::getOptionalString(ctx, entry.getNote());
		if (!item->note)
			return nullptr;
	}
	return item;
}

bool buildIpAccessDocument(soap* ctx, const CIpAccessDocument& list, ns1__IpAccessType& document)
{
	document.blockList = soap_new_ns1__blockList(ctx);
	if (!document.blockList)
		return false;
	document.blockList->version = kBlockListVersion;
	document.blockList->mode =
		list.denyListed.value_or(true) ? ns1__IpAccessMode__denyListed : ns1__IpAccessMode__allowListed;
	document.blockList->item.reserve(list.entries.size());
	for (const CIpAccessEntry& entry : list.entries) {
		ns1__ipAccessItem* item = itemToXml(ctx, entry);
		if (!item)
			return false;
		document.blockList->item.push_back(item);
	}
	return true;
}

CIpAccessEntry itemFromXml(const ns1__ipAccessItem& item)
{
	CIpAccessEntry entry; // stamped now, for ever, no note
	if (item.type == ns1__IpAccessRangeType__range) {
		entry.setType(IpAccessType::Range);
		if (item.addressFrom)
			entry.setAddress(CIPAddress(*item.addressFrom));
		if (item.addressTo)
			entry.setAddressTo(CIPAddress(*item.addressTo));
	} else {
		entry.setType(IpAccessType::Single);
		if (item.address)
			entry.setAddress(CIPAddress(*item.address));
	}
	if (item.blockedSince) {
		if (item.blockedSince->date)
			entry.setBlockedSince(static_cast<std::int64_t>(*item.blockedSince->date));
		else if (item.blockedSince->time)
			entry.setBlockedSince(static_cast<std::int64_t>(*item.blockedSince->time));
	}
	if (item.blockFor)
		entry.setBlockFor(item.blockFor->minutes);
	entry.setNote(CXmlTranslator::getString(item.note));
	return entry;
}

bool convertIpAccessDocument(const ns1__IpAccessType& document, CIpAccessDocument& list)
{
	if (!document.blockList)
		return true;
	list.denyListed = document.blockList->mode == ns1__IpAccessMode__denyListed;
	list.entries.reserve(document.blockList->item.size());
	for (const ns1__ipAccessItem* item : document.blockList->item)
		if (item)
			list.entries.push_back(itemFromXml(*item));
	return true;
}

const CDataFileFrame<ns1__IpAccessType, CIpAccessDocument>& ipAccessFrame()
{
	static const CDataFileFrame<ns1__IpAccessType, CIpAccessDocument> frame(
		ipAccessFileDescription(), buildIpAccessDocument, convertIpAccessDocument);
	return frame;
}

CIpAccessDocument documentOf(const CIPAccessManager& manager)
{
	return CIpAccessDocument{manager.isDenyListed(), manager.getEntries()};
}

// Installs a list that was read: its entries in order, a repeated one added
// once; the manager's mode stays when the document had no list.
void install(const CIpAccessDocument& list, CIPAccessManager& manager)
{
	CIPAccessManager fresh;
	fresh.setDenyListed(list.denyListed.value_or(manager.isDenyListed()));
	for (const CIpAccessEntry& entry : list.entries)
		fresh.addEntry(entry, false);
	manager = fresh;
}

} // namespace

bool CIPAccessXMLSerializer::serializeXMLToFile(const CIPAccessManager& manager, const std::wstring& path)
{
	return ipAccessFrame().toFile(documentOf(manager), path);
}

bool CIPAccessXMLSerializer::serializeXMLToStream(const CIPAccessManager& manager, std::ostream& out, bool indent)
{
	return ipAccessFrame().toStream(documentOf(manager), out, indent);
}

bool CIPAccessXMLSerializer::serializeXMLToString(const CIPAccessManager& manager, std::wstring& text, bool indent)
{
	std::ostringstream out;
	if (!serializeXMLToStream(manager, out, indent))
		return false;
	text = dataFileFrame::utf8ToWide(out.str());
	return true;
}

bool CIPAccessXMLSerializer::serializeXMLFromStream(std::istream& in, CIPAccessManager& manager)
{
	CIpAccessDocument list;
	if (!ipAccessFrame().fromStream(in, list))
		return false;
	install(list, manager);
	return true;
}

bool CIPAccessXMLSerializer::serializeXMLFromString(const std::wstring& text, CIPAccessManager& manager)
{
	std::istringstream in(dataFileFrame::wideToUtf8(text));
	return serializeXMLFromStream(in, manager);
}

CDataFileReadResult CIPAccessXMLSerializer::readFile(const std::wstring& path, CIPAccessManager& manager)
{
	CIpAccessDocument list;
	const CDataFileReadResult result = ipAccessFrame().fromFile(path, list);
	if (result.loaded())
		install(list, manager);
	return result;
}

bool CIPAccessXMLSerializer::serializeXMLFromFile(const std::wstring& path, CIPAccessManager& manager)
{
	return readFile(path, manager).ok;
}
