#include "shared/Common/LogContextScope.h"

#include "shared/Common/StringUtil.h"

#include <log4cxx/mdc.h>
#include <log4cxx/ndc.h>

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
