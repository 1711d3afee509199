#include "ServerAPI/StatsQueryItem.h"

#include <utility>

CStatsQueryItem::CStatsQueryItem(std::wstring type, std::wstring description)
    : m_type(std::move(type)), m_description(std::move(description))
{
}

void CStatsQueryItem::setOptions(const std::wstring& showVolume, const std::wstring& showFolder, bool includeAD,
                                 bool includeLDAP, bool includeSSO, bool ignBLinFldr)
{
	m_showVolume = showVolume;
	m_showFolder = showFolder;
	m_incAD = includeAD;
	m_incLDAP = includeLDAP;
	m_incSSO = includeSSO;
	m_ignBLinFldr = ignBLinFldr;
}
