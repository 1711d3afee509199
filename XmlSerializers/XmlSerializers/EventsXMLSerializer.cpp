#include "XmlSerializers/XmlSerializers/EventsXMLSerializer.h"

#include "XmlSerializers/Events/EventRuleXmlMapping.h"
#include "XmlSerializers/Events/EventSinkXmlMapping.h"
#include "XmlSerializers/Events/EventTargetXmlMapping.h"
#include "shared/Common/EncryptData.h"
#include "shared/Events/EventSinkLookup.h"
#include "shared/Events/EventSinks.h"

#include <sstream>
#include <utility>

using namespace serialize;

namespace {

// The events file's layout version, on the root.
constexpr wchar_t kEventsFileVersion[] = L"1.0";

const CDataFileDescription& eventsFileDescription()
{
	static const CDataFileDescription description = [] {
		CDataFileDescription d;
		d.fileWritePrefix = L"Events file write error : ";
		d.streamWritePrefix = L"Events serialize XML to stream error: ";
		d.streamReadPrefix = L"Events serialize XML from stream error: ";
		d.fileReadPrefix = L"Events read XML file error: ";
		d.missingMessage = L"The events file does not exist";
		d.backupKind = L"events";
		d.writerSet = DataFileWriterSet::Graph;
		d.missing = DataFileMissing::KeepCollection;
		d.indentFile = true;
		d.indentString = false;
		return d;
	}();
	return description;
}

bool writeRules(soap* ctx, const EventRuleList& rules, ns1__EventRuleList& out)
{
	out.rule.reserve(rules.size());
	for (const EventRulePtr& rule : rules)
		if (rule && !eventsxml::appendRuleXml(ctx, *rule, eventsxml::targetsToXml, out))
			return false;
	return true;
}

} // namespace

CEventsXMLSerializer::CEventsXMLSerializer(std::wstring defaultSmtpSinkGuid)
	: m_defaultSmtpSinkGuid(std::move(defaultSmtpSinkGuid))
{
}

CEventsXMLSerializer::Frame CEventsXMLSerializer::frame(const CEventSettings& settings) const
{
	const std::wstring defaultGuid = m_defaultSmtpSinkGuid;
	auto build = [](soap* ctx, const CEventsDocument& data, ns1__EventType& root) {
		root.version = kEventsFileVersion;
		root.settings = eventsxml::settingsToXml(ctx, data.settings);
		root.sinks = soap_new_ns1__EventSinkList(ctx);
		root.rules = soap_new_ns1__EventRuleList(ctx);
		if (!root.settings || !root.sinks || !root.rules)
			return false;
		const CEncryptData protection(eventsxml::eventSecretCipher());
		return eventsxml::sinksToXml(ctx, data.sinks, protection, *root.sinks) &&
		       writeRules(ctx, data.rules, *root.rules);
	};
	auto convert = [settings, defaultGuid](const ns1__EventType& root, CEventsDocument& document) {
		document.settings = settings;
		if (root.settings)
			eventsxml::settingsFromXml(*root.settings, document.settings);
		if (root.sinks) {
			const CEncryptData protection(eventsxml::eventSecretCipher());
			eventsxml::sinksFromXml(*root.sinks, document.settings, protection, document.sinks);
		}
		eventsxml::addBuiltInSinks(document.sinks);
		document.defaultSmtpSink = findSmtpEventSink(document.sinks, defaultGuid).first;
		const eventsxml::CTargetReadContext context{
			document.sinks, document.defaultSmtpSink ? document.defaultSmtpSink->guid : std::wstring()};
		if (root.rules) {
			for (const ns1__EventRule* record : root.rules->rule) {
				if (!record)
					continue;
				EventRulePtr rule = eventsxml::ruleFromXml(*record, [&context](const ns1__EventTargetList& list) {
					return eventsxml::targetsFromXml(list, context);
				});
				if (rule)
					document.rules.push_back(std::move(rule));
			}
		}
		return true;
	};
	return Frame(eventsFileDescription(), build, convert);
}

void CEventsXMLSerializer::install(CEventsDocument& document, EventSinkMap& sinks, EventRuleList& rules,
	CEventSettings& settings)
{
	sinks = std::move(document.sinks);
	rules.insert(rules.end(), document.rules.begin(), document.rules.end());
	settings = document.settings;
	m_defaultSmtpSink = std::move(document.defaultSmtpSink);
}

bool CEventsXMLSerializer::serializeXMLToFile(const EventSinkMap& sinks, const EventRuleList& rules,
	const CEventSettings& settings, const std::wstring& path) const
{
	return frame(settings).toFile(CEventsDocument{sinks, rules, settings, nullptr}, path);
}

bool CEventsXMLSerializer::serializeXMLToStream(const EventSinkMap& sinks, const EventRuleList& rules,
	const CEventSettings& settings, std::ostream& out, bool indent) const
{
	return frame(settings).toStream(CEventsDocument{sinks, rules, settings, nullptr}, out, indent);
}

bool CEventsXMLSerializer::serializeXMLToString(const EventSinkMap& sinks, const EventRuleList& rules,
	const CEventSettings& settings, std::wstring& text) const
{
	return frame(settings).toString(CEventsDocument{sinks, rules, settings, nullptr}, text);
}

CDataFileReadResult CEventsXMLSerializer::readFile(const std::wstring& path, EventSinkMap& sinks,
	EventRuleList& rules, CEventSettings& settings)
{
	CEventsDocument document;
	const CDataFileReadResult result = frame(settings).fromFile(path, document);
	if (result.loaded())
		install(document, sinks, rules, settings);
	return result;
}

bool CEventsXMLSerializer::serializeXMLFromFile(const std::wstring& path, EventSinkMap& sinks, EventRuleList& rules,
	CEventSettings& settings)
{
	return readFile(path, sinks, rules, settings).ok;
}

bool CEventsXMLSerializer::serializeXMLFromStream(std::istream& in, EventSinkMap& sinks, EventRuleList& rules,
	CEventSettings& settings)
{
	CEventsDocument document;
	if (!frame(settings).fromStream(in, document))
		return false;
	install(document, sinks, rules, settings);
	return true;
}

bool CEventsXMLSerializer::serializeXMLFromString(const std::wstring& text, EventSinkMap& sinks,
	EventRuleList& rules, CEventSettings& settings)
{
	std::istringstream in(dataFileFrame::wideToUtf8(text));
	return serializeXMLFromStream(in, sinks, rules, settings);
}
