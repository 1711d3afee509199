#pragma once
// The events file's action sinks: the configured kinds (mail server,
// external process, HTTP send, file transfer) copied into the generated
// records and back, their secrets protected at rest, and the built-in
// sinks that every read adds.
//
// Secrets are stored only in their protected form: a secret that cannot be
// protected fails the save (an empty one in the file would lose the
// credential), one that cannot be read back is empty, with a WARN that
// names the sink.

#include "XmlSerializers/Schema/serializeH.h"
#include "shared/Common/EncryptData.h"
#include "shared/Events/EventSettings.h"
#include "shared/Events/EventSink.h"

namespace eventsxml {

// The cipher of the stored secrets.
const EVP_CIPHER* eventSecretCipher();

// Appends the configured sinks in key order; the built-in kinds are not
// stored. False when the document cannot be written.
bool sinksToXml(soap* ctx, const EventSinkMap& sinks, const CEncryptData& protection,
	serialize::ns1__EventSinkList& out);

// Adds the stored sinks under their identifiers; of several with one
// identifier the first stays. Mail sinks take the layout settings.
void sinksFromXml(const serialize::ns1__EventSinkList& list, const CEventSettings& settings,
	const CEncryptData& protection, EventSinkMap& sinks);

// Adds the five built-in sinks, each only where its identifier is free.
void addBuiltInSinks(EventSinkMap& sinks);

} // namespace eventsxml
