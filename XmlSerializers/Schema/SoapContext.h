#pragma once
// The gSOAP runtime context of one configuration-file operation, owned for
// the length of a scope. The context reads or writes one document through
// the generated schema bindings; every object it creates belongs to it and
// goes when the context is destroyed.
//
//   CSoapContext ctx(kConfigReadMode);
//   ctx->is = &stream;
//   serialize::ns1__InterfacesType doc;
//   if (!doc.soap_get(ctx.get(), "quillmar", nullptr)) ... ctx->error ...

#include "XmlSerializers/Schema/serializeH.h"

// The configuration schema's namespace table (prefixes SOAP-ENV, SOAP-ENC,
// xsi, xsd and ns1), generated with the bindings.
extern struct Namespace serialize_namespaces[];

// Reading a data file: strict validation (a missing required member, an
// unknown element or a bad value fails the read), namespaces matched by
// local name only, text in UTF-8. Graph mode on input makes the runtime
// resolve the references ("ref") that graph-mode writers put where an
// object is shared; without it such a reference reads as an empty element,
// which strict validation refuses.
inline constexpr soap_mode kConfigReadMode =
	SOAP_XML_STRICT | SOAP_XML_IGNORENS | SOAP_C_UTFSTRING | SOAP_XML_GRAPH;

// Writing a data file: a plain XML document in UTF-8. Add one of the two
// shapes below: graph mode writes an object referenced twice once, with an
// id, and refers to it elsewhere; tree mode writes every reference in full.
inline constexpr soap_mode kConfigWriteMode = SOAP_ENC_PLAIN | SOAP_C_UTFSTRING;
inline constexpr soap_mode kConfigGraphWriteMode = kConfigWriteMode | SOAP_XML_GRAPH;
inline constexpr soap_mode kConfigTreeWriteMode = kConfigWriteMode | SOAP_XML_TREE;

class CSoapContext
{
public:
	// Creates a context in the given mode (input and output alike) with the
	// schema's namespace table installed. Throws std::bad_alloc when the
	// runtime cannot allocate the context.
	explicit CSoapContext(soap_mode mode);
	~CSoapContext();

	CSoapContext(const CSoapContext&) = delete;
	CSoapContext& operator=(const CSoapContext&) = delete;

	soap* get() const { return m_soap; }
	soap* operator->() const { return m_soap; }

	// The runtime's error code; 0 (SOAP_OK) when the last operation succeeded.
	int error() const { return m_soap->error; }

private:
	soap* m_soap;
};
