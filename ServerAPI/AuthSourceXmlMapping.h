#pragma once
// The conversion between the authentication source records and their
// elements in the authentication file (ns1:authenticator, told apart by
// xsi:type). Directory bind passwords stay protected in the file: the Active
// Directory ones are protected here on writing and deciphered on reading;
// the LDAP one is kept protected by its record and copied as it stands.

#include "XmlSerializers/Schema/serializeH.h"

#include <memory>

class CAuthConfig;
class CAuthenticationConfig;

namespace authxml {

// The element of one source, allocated in the context; null for a source of
// a kind this file has no element for, or when the context cannot allocate
// (the context then carries the error).
serialize::ns1__AuthConfig* sourceToXml(soap* ctx, const CAuthConfig& source);

// The document of the whole configuration: the order of every source's id
// and the elements of the sources this file keeps. False when the context
// could not allocate.
bool configurationToXml(soap* ctx, const CAuthenticationConfig& config, serialize::ns1__AuthenticationType& document);

// Replaces the configuration's sources by those of the document (a second
// native source is logged and skipped, an element of no known kind is
// skipped) and, when the document's order names at least one id, its order.
// True when the document held at least one source element.
bool configurationFromXml(const serialize::ns1__AuthenticationType& document, CAuthenticationConfig& config);

} // namespace authxml
