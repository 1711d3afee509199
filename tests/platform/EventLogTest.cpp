#include "platform/EventLog.h"

#include "platform/Com.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <syslog.h>
#include <thread>

namespace {

TEST(EventLogTest, EventTypesMapToSyslogPriorities) {
    const std::pair<WORD, int> cases[] = {
        {EVENTLOG_ERROR_TYPE, LOG_ERR},         {EVENTLOG_WARNING_TYPE, LOG_WARNING},
        {EVENTLOG_INFORMATION_TYPE, LOG_INFO},  {EVENTLOG_SUCCESS, LOG_INFO},
        {EVENTLOG_AUDIT_SUCCESS, LOG_NOTICE},   {EVENTLOG_AUDIT_FAILURE, LOG_WARNING},
        {0x7777, LOG_INFO},
    };
    for (const auto& [type, priority] : cases)
        EXPECT_EQ(platform::syslogPriority(type), priority) << type;
}

TEST(EventLogTest, LineCarriesTextIdAndCategory) {
    EXPECT_EQ(platform::formatEventLine(256, 1, "Quillmar service starting"),
              "Quillmar service starting (event 256, category 1)");
    // A '%' in the text is text, not a format.
    EXPECT_EQ(platform::formatEventLine(258, 3, "100% %s"), "100% %s (event 258, category 3)");
}

TEST(EventLogTest, SourcesNeedANameAndKeepIt) {
    platform::setLastError(ERROR_SUCCESS);
    EXPECT_EQ(platform::registerEventSource(""), nullptr);
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_PARAMETER);

    auto server = platform::registerEventSource("Quillmar FTP Server");
    auto other = platform::registerEventSource("Quillmar Test Source");
    ASSERT_NE(server, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->report(EVENTLOG_INFORMATION_TYPE, 1, 256, "test event of the platform tests"));
    EXPECT_EQ(server->name(), "Quillmar FTP Server");
    EXPECT_EQ(other->name(), "Quillmar Test Source");
}

TEST(ComTest, InitialisationIsCountedPerThreadAndModel) {
    using namespace platform::com;
    std::thread([] {
        EXPECT_EQ(coInitializeEx(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
        EXPECT_EQ(coInitializeEx(COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(coInitializeEx(COINIT_DISABLE_OLE1DDE), RPC_E_CHANGED_MODE);
        EXPECT_FALSE(succeeded(RPC_E_CHANGED_MODE));
        EXPECT_EQ(initializationCount(), 2u);
        coUninitialize();
        coUninitialize();
        EXPECT_EQ(initializationCount(), 0u);
        EXPECT_EQ(coInitializeEx(COINIT_MULTITHREADED), S_OK); // a new first initialisation
        coUninitialize();
    }).join();
    // Another thread starts with nothing initialised.
    EXPECT_EQ(initializationCount(), 0u);
}

} // namespace
