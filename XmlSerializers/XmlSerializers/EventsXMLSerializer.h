#pragma once
// CEventsXMLSerializer: the reader and writer of the events file
// ("events_11.0.xml" in the data folder) and of the same document as text
// for the administration API: the configured action sinks, the rules with
// their conditions and actions, and the layout of event e-mails, under the
// root "quillmar" of type ns1:EventType.
//
// Saving replaces the file in one step through a temporary file beside it;
// a save that cannot be completed leaves the file as it was. Reading is all
// or nothing: the caller's sinks, rules and settings change only when the
// whole document was read. Then the sink map holds the stored sinks and the
// built-in ones, the rules read are appended to the caller's list, and the
// settings are replaced when the document has them. A missing file changes
// nothing; a file that does not read is copied aside and left as it is
// (readFile tells the owner, who must not save over it).
//
// Secrets of the sinks are stored protected (AES-128-CBC under the
// project's key); see XmlSerializers/Events/EventSinkXmlMapping.h.
//
// A serializer serves one caller on one thread: a read remembers the
// default mail sink it found.

#include "XmlSerializers/XmlSerializers/DataFileFrame.h"
#include "shared/Events/EventRule.h"
#include "shared/Events/EventSettings.h"
#include "shared/Events/EventSink.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>

class CSmtpEventSink;

class CEventsXMLSerializer {
public:
	// defaultSmtpSinkGuid: the configured default mail sink (the value of
	// "advanced.http.publicSharing.defaultSMTP"), empty when none is set.
	explicit CEventsXMLSerializer(std::wstring defaultSmtpSinkGuid = std::wstring());

	bool serializeXMLToFile(const EventSinkMap& sinks, const EventRuleList& rules, const CEventSettings& settings,
		const std::wstring& path) const;
	bool serializeXMLToStream(const EventSinkMap& sinks, const EventRuleList& rules, const CEventSettings& settings,
		std::ostream& out, bool indent) const;
	// The unindented document; `text` changes only on success.
	bool serializeXMLToString(const EventSinkMap& sinks, const EventRuleList& rules, const CEventSettings& settings,
		std::wstring& text) const;

	CDataFileReadResult readFile(const std::wstring& path, EventSinkMap& sinks, EventRuleList& rules,
		CEventSettings& settings);
	// readFile's result in the serializers' sense: true when read or missing.
	bool serializeXMLFromFile(const std::wstring& path, EventSinkMap& sinks, EventRuleList& rules,
		CEventSettings& settings);
	bool serializeXMLFromStream(std::istream& in, EventSinkMap& sinks, EventRuleList& rules,
		CEventSettings& settings);
	bool serializeXMLFromString(const std::wstring& text, EventSinkMap& sinks, EventRuleList& rules,
		CEventSettings& settings);

	// The mail sink of the last successful read that stands for the default:
	// the configured one, else the last mail sink in key order; may be null.
	std::shared_ptr<CSmtpEventSink> getDefaultSmtpSink() const { return m_defaultSmtpSink; }

private:
	// What one document holds.
	struct CEventsDocument {
		EventSinkMap sinks;
		EventRuleList rules;
		CEventSettings settings;
		std::shared_ptr<CSmtpEventSink> defaultSmtpSink;
	};
	using Frame = CDataFileFrame<serialize::ns1__EventType, CEventsDocument>;

	// The frame of a read whose settings start as `settings` (a document
	// without settings keeps them).
	Frame frame(const CEventSettings& settings) const;
	void install(CEventsDocument& document, EventSinkMap& sinks, EventRuleList& rules, CEventSettings& settings);

	std::wstring m_defaultSmtpSinkGuid;
	std::shared_ptr<CSmtpEventSink> m_defaultSmtpSink;
};
