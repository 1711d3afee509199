#pragma once
// Helpers for the XML wrapper tests: a fresh temporary folder per test,
// whole-file reads and writes, running xmllint, and a capture of the lines
// logged on the logger "xml".

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/spi/loggingevent.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace xmltest {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillmar-xml-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path file(const std::string& name) const { return m_path / name; }
    // The path of a file in the folder, as the wrappers take it.
    std::wstring wide(const std::string& name) const { return convert::Utf8ToWide(file(name).string()); }

private:
    std::filesystem::path m_path;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The exit status of `xmllint --noout <file>` (0: well-formed).
inline int xmllintStatus(const std::filesystem::path& path) {
    const std::string command = "/usr/bin/xmllint --noout --nonet '" + path.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CapturingAppender : public log4cxx::AppenderSkeleton {
public:
    void close() override {}
    bool requiresLayout() const override { return false; }

    std::vector<std::wstring> messages() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

protected:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override {
        std::wstring text;
        log4cxx::helpers::Transcoder::encode(event->getMessage(), text);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(text);
    }

private:
    mutable std::mutex m_mutex; // guards m_messages
    std::vector<std::wstring> m_messages;
};

// Collects what the logger "xml" writes while the object lives.
class XmlLogCapture {
public:
    XmlLogCapture() : m_logger(log4cxx::XLogger::getLogger(L"xml")), m_appender(std::make_shared<CapturingAppender>()) {
        m_logger->setLevel(log4cxx::Level::getTrace());
        m_logger->addAppender(m_appender);
    }
    ~XmlLogCapture() { m_logger->removeAppender(m_appender); }
    XmlLogCapture(const XmlLogCapture&) = delete;
    XmlLogCapture& operator=(const XmlLogCapture&) = delete;

    std::vector<std::wstring> messages() const { return m_appender->messages(); }

private:
    log4cxx::LoggerPtr m_logger;
    std::shared_ptr<CapturingAppender> m_appender;
};

} // namespace xmltest
