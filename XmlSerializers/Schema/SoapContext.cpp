#include "XmlSerializers/Schema/SoapContext.h"

#include <new>

// The generated namespace table of the configuration schema
// (serialize_namespaces).
#include "XmlSerializers/Schema/serialize.nsmap"

// The runtime library refers to a process-wide default namespace table,
// which every new context starts with. The program's bindings each install
// their own table (generated under their own name), so the default holds
// only the prefixes that every document shares.
SOAP_NMAC struct Namespace namespaces[] = {
	{"SOAP-ENV", nullptr, nullptr, nullptr},
	{"SOAP-ENC", nullptr, nullptr, nullptr},
	{"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
	{"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
	{nullptr, nullptr, nullptr, nullptr},
};

CSoapContext::CSoapContext(soap_mode mode)
	: m_soap(soap_new1(mode))
{
	if (!m_soap)
		throw std::bad_alloc();
	soap_set_namespaces(m_soap, serialize_namespaces);
}

CSoapContext::~CSoapContext()
{
	soap_destroy(m_soap); // the objects the bindings created
	soap_end(m_soap);     // the remaining context memory
	soap_free(m_soap);
}
