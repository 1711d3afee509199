// The server's statistics: counting one statistic into the counters and the
// journal, the journal's summary, the statistics page written into the data
// folder's statistics folder, and administrator audit records.

#include "Server/Server.h"

#include "Server/ServerSettingsRules.h"
#include "Server/Standins/AuditLog.h"
#include "Server/Stats/StatsJournalReader.h"
#include "Server/Stats/StatsPage.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/TimeValue.h"
#include "shared/File/Directories.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <thread>

static_assert(CStatCounters::kCount == IServer::kStatisticsCount, "the status record holds the six counters");

namespace {

// How long the summary gives the journal's agent to flush its cache.
constexpr std::chrono::milliseconds kJournalFlushWait{500};
// The system default locale, in which the page shows its creation date.
constexpr unsigned long kSystemDefaultLocale = 2048;

struct StatsPageFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::wstring statsErrnoText(int error)
{
    return convert::MbToWide(std::strerror(error));
}

} // namespace

void CServer::ModifyStat(std::int32_t kind, std::uint64_t amount)
{
    if (kind < 0 || static_cast<std::size_t>(kind) >= CStatCounters::kCount || kind == 1)
        return;
    m_statistics.increment(static_cast<std::size_t>(kind));
    if (!Concurrency::send(m_statsFileQueue, StatsFileItem{kind, amount}))
        XLOG_WARN(loggers::server(), L"Unable to schedule task to record stat to file");
}

bool CServer::getStatistics(StatisticsCounters& counters)
{
    m_statistics.copyTo(counters);
    return true;
}

void CServer::auditLogAction(const CAuditLog& record)
{
    if (!m_reportsEnabled.load())
        return;
    XLOG_WARN(loggers::server(), L"Audit record " << record.id << L" of '" << record.administrator
                                                   << L"' not stored: the statistics database is not available yet");
}

bool CServer::generateStatistics(CServerStatistics& statistics, std::wstring& message, unsigned long locale)
{
    XLOG_DEBUG(loggers::server(), L"Signaling stats file agent to flush disk cache");
    if (!Concurrency::send(m_statsFileQueue, StatsFileItem{CStatsFileAgent::kFlush, 0}))
        XLOG_WARN(loggers::server(), L"Unable to schedule stats flush to disk operation");
    std::this_thread::sleep_for(kJournalFlushWait);

    const statsjournal::ReadResult read = statsjournal::readJournal(m_statsJournalFile, statistics);
    if (!read.ok) {
        message = read.message;
        return false;
    }
    if (read.inconsistent) {
        XLOG_INFO(loggers::server(), L"Inconsistencies detected in statistics file - repairing file");
        XLOG_DEBUG(loggers::server(), L"Signaling stats file agent to repair the stats file");
        Concurrency::send(m_statsFileQueue, StatsFileItem{CStatsFileAgent::kRepair, 0});
    }
    statistics.bandwidthUsed = std::accumulate(statistics.transferBytesByWeekday.begin(), statistics.transferBytesByWeekday.end(),
                                               statistics.bandwidthUsed);
    statistics.creationDate =
        formatLocalDateTime(tickNow() / serverrules::kTicksPerSecond, static_cast<LCID>(locale), true);
    return true;
}

bool CServer::generateStatistics(std::wstring& path, std::wstring& message)
{
    CServerStatistics statistics;
    if (!generateStatistics(statistics, message, kSystemDefaultLocale)) {
        XLOG_ERROR(loggers::server(), message);
        return false;
    }
    std::string page;
    const std::wstring templateFile =
        (std::filesystem::path(m_applicationFolder) / statspage::kTemplatePath).wstring();
    if (!statspage::expandPage(templateFile, statistics, page)) {
        message = L"Unable to expand statistics template";
        XLOG_ERROR(loggers::server(), message);
        return false;
    }
    // The page goes beside the journal, the style sheet and the header image
    // it links.
    const std::wstring folder = std::filesystem::path(m_statsJournalFile).parent_path().wstring();
    std::wstring error;
    if (!createDirectory(folder, error, false)) {
        message = L"Unable to create stats directory: " + error;
        XLOG_ERROR(loggers::server(), message);
        return false;
    }
    const std::wstring file =
        (std::filesystem::path(folder) / statspage::pageFileName(tickNow() / serverrules::kTicksPerSecond)).wstring();
    path = file;
    errno = 0;
    std::unique_ptr<std::FILE, StatsPageFileCloser> out(std::fopen(convert::WideToMb(file).c_str(), "wb"));
    if (!out) {
        message = L"File Creation Failed: " + statsErrnoText(errno);
        XLOG_ERROR(loggers::server(), message);
        return false;
    }
    const bool written = std::fwrite(page.data(), 1, page.size(), out.get()) == page.size();
    const bool closed = std::fclose(out.release()) == 0;
    if (!written || !closed) {
        message = L"Unable to write the statistics page " + file + L": " + statsErrnoText(errno);
        XLOG_ERROR(loggers::server(), message);
        return false;
    }
    message = file;
    return true;
}

// ---------------------------------------------------------------------------
// IServerClient: forwarded.

bool CServer::GenerateStatistics(std::wstring& path, std::wstring& message)
{
    return generateStatistics(path, message);
}

bool CServer::GenerateStatistics(CServerStatistics& statistics, std::wstring& message, unsigned long locale)
{
    return generateStatistics(statistics, message, locale);
}

void CServer::AuditLogAction(const CAuditLog& record)
{
    auditLogAction(record);
}
