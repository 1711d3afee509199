#include "shared/Common/LogContextScope.h"

#include "shared/Common/LogTextEscape.h"
#include "shared/Common/StringUtil.h"

#include <log4cxx/mdc.h>
#include <log4cxx/ndc.h>

void putLogContext(const std::wstring& key, const std::wstring& value)
{
	if (value.empty()) {
		log4cxx::MDC::remove(key);
		return;
	}
	std::wstring escaped;
	log4cxx::MDC::put(key, logSafeText(value, escaped));
}

CLogContextScope::CLogContextScope(const std::wstring& context)
	: removeContext(true)
{
	log4cxx::NDC::push(context);
}

CLogContextScope::CLogContextScope(unsigned long sessionNumber, bool replace, bool remove)
	: removeContext(remove)
{
	if (replace)
		restoreSaved = log4cxx::NDC::pop(saved);
	log4cxx::NDC::push(toWideString(sessionNumber));
}

CLogContextScope::~CLogContextScope()
{
	std::wstring ignored;
	log4cxx::NDC::pop(ignored);
	if (restoreSaved)
		log4cxx::NDC::push(saved);
	if (removeContext)
		log4cxx::NDC::remove();
	log4cxx::MDC::clear();
}
