#pragma once
// The events file's rule actions: the copy of the action kinds into the
// generated records and back, with one level of failure action.
//
// Writing fails (false, the context's error set) only when the context runs
// out of memory or a file operation has no stored form. An action of no
// stored kind is left out with its failure action; a server operation
// without a stored form (approving an account request) is left out with a
// WARN, since writing it as any other operation would change what it does.

#include "XmlSerializers/Schema/serializeH.h"
#include "shared/Events/EventRule.h"
#include "shared/Events/EventSink.h"

#include <string>

namespace eventsxml {

// What reading actions needs of the document read so far.
struct CTargetReadContext {
	const EventSinkMap& sinks;
	// The identifier of the default mail sink, empty when there is none.
	std::wstring defaultSmtpSinkGuid;
};

bool targetsToXml(soap* ctx, const EventTargetList& targets, serialize::ns1__EventTargetList& out);
EventTargetList targetsFromXml(const serialize::ns1__EventTargetList& list, const CTargetReadContext& context);

} // namespace eventsxml
