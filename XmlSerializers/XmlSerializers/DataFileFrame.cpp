#include "XmlSerializers/XmlSerializers/DataFileFrame.h"

#include "XmlSerializers/XmlSerializers/XmlFileBackup.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/NativePath.h"
#include "shared/File/SaveViaTemp.h"

#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

bool alwaysIndents(DataFileWriterSet set)
{
	return set == DataFileWriterSet::GraphIndented;
}

// Copies the unreadable file aside, when the file has a backup kind word.
void backupUnreadable(const CDataFileDescription& description, const std::wstring& path, CDataFileReadResult& result)
{
	if (description.backupKind.empty())
		return;
	const auto [copied, copyPath] = CXmlFileBackup(description.backupKind).backup(path);
	result.backedUp = copied;
	if (copied)
		result.backupPath = copyPath;
}

// Saves the collection over a file that could not be read, when the file
// asks for it and the old content is safe (the file is missing or was copied
// aside first).
void saveDefaultsIfSafe(const CDataFileDescription& description, const std::wstring& path,
	const std::function<bool(const std::wstring&)>& writeCollection, CDataFileReadResult& result)
{
	if (description.defaultsMessage.empty())
		return;
	const auto logger = loggers::server();
	if (!result.backedUp && fileExists(path)) {
		XLOG_ERROR(logger, L"Not writing defaults over '" << path << L"': the file could not be read or copied aside");
		return;
	}
	XLOG_DEBUG(logger, description.defaultsMessage);
	result.defaultsSaved = writeCollection(path);
}

// Logs at DEBUG how long an operation took, in seconds, after `prefix`.
class CElapsedTimeLog {
public:
	explicit CElapsedTimeLog(const std::wstring& prefix) : m_prefix(prefix), m_start(std::chrono::steady_clock::now()) {}
	~CElapsedTimeLog()
	{
		if (m_prefix.empty())
			return;
		const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
			std::chrono::steady_clock::now() - m_start);
		XLOG_DEBUG(loggers::server(), m_prefix << static_cast<double>(elapsed.count()) / 1000000.0);
	}
	CElapsedTimeLog(const CElapsedTimeLog&) = delete;
	CElapsedTimeLog& operator=(const CElapsedTimeLog&) = delete;

private:
	const std::wstring& m_prefix;
	std::chrono::steady_clock::time_point m_start;
};

} // namespace

soap_mode dataFileWriteMode(DataFileWriterSet set, bool indent)
{
	soap_mode mode = kConfigWriteMode;
	switch (set) {
	case DataFileWriterSet::GraphDefaultNamespace:
		mode |= SOAP_XML_GRAPH | SOAP_XML_DEFAULTNS;
		break;
	case DataFileWriterSet::TreeDefaultNamespace:
		mode |= SOAP_XML_TREE | SOAP_XML_DEFAULTNS;
		break;
	case DataFileWriterSet::Graph:
	case DataFileWriterSet::GraphIndented:
		mode |= SOAP_XML_GRAPH;
		break;
	}
	if (indent || alwaysIndents(set))
		mode |= SOAP_XML_INDENT;
	return mode;
}

std::wstring dataFileSoapErrorText(soap* ctx)
{
	std::array<char, 1024> buffer{};
	soap_sprint_fault(ctx, buffer.data(), buffer.size());
	std::wstring text = convert::MbToWide(buffer.data(), CP_UTF8);
	// One log line: the runtime's text may span several.
	for (wchar_t& c : text) {
		if (c == L'\n' || c == L'\r')
			c = L' ';
	}
	return std::to_wstring(ctx->error) + L" : " + text;
}

namespace dataFileFrame {

bool writeStream(const CDataFileDescription& description, std::ostream& out, bool indent,
	const std::function<bool(soap*)>& buildAndMark, const std::function<int(soap*)>& put)
{
	CSoapContext ctx(dataFileWriteMode(description.writerSet, indent));
	ctx->os = &out;
	soap_begin(ctx.get());
	if (soap_begin_send(ctx.get()) == SOAP_OK) {
		if (!buildAndMark(ctx.get())) {
			// A node that could not be allocated is missing: the document
			// would not be the data, so it is not written.
			if (ctx.error() == SOAP_OK)
				ctx->error = SOAP_EOM;
		} else if (put(ctx.get()) == SOAP_OK) {
			soap_end_send(ctx.get());
		}
	}
	const bool ok = ctx.error() == SOAP_OK && out.good();
	if (ctx.error() != SOAP_OK)
		XLOG_ERROR(loggers::server(), description.streamWritePrefix << dataFileSoapErrorText(ctx.get()));
	else if (!ok)
		XLOG_ERROR(loggers::server(), description.streamWritePrefix << L"the output stream failed");
	ctx->os = nullptr;
	return ok;
}

int readStream(const CDataFileDescription& description, std::istream& in, const std::function<bool(soap*)>& get,
	const std::function<bool()>& convert)
{
	CSoapContext ctx(kConfigReadMode);
	ctx->is = &in;
	soap_begin(ctx.get());
	int error = SOAP_OK;
	if (soap_begin_recv(ctx.get()) != SOAP_OK || !get(ctx.get()) || soap_end_recv(ctx.get()) != SOAP_OK) {
		error = ctx.error() != SOAP_OK ? ctx.error() : SOAP_FAULT;
		XLOG_ERROR(loggers::server(), description.streamReadPrefix << dataFileSoapErrorText(ctx.get()));
	} else if (!convert()) {
		error = SOAP_FAULT;
		XLOG_ERROR(loggers::server(), description.streamReadPrefix << L"the document's records could not be converted");
	}
	ctx->is = nullptr;
	return error;
}

bool writeFile(const CDataFileDescription& description, const std::wstring& path,
	const std::function<bool(std::ostream&)>& writer)
{
	const CElapsedTimeLog timing(description.fileWriteTimePrefix);
	const SaveResult saved = SaveViaTemp(
		path,
		SaveWriter<std::ostream>([&](std::ostream& out) -> SaveResult {
			if (!writer(out))
				return {false, L"the document could not be written"};
			out.flush();
			return {static_cast<bool>(out), std::wstring()};
		}),
		description.fileWritePrefix);
	return saved.first;
}

CDataFileReadResult readFile(const CDataFileDescription& description, const std::wstring& path,
	const std::function<int(std::istream&)>& reader, const std::function<void()>& clear,
	const std::function<bool(const std::wstring&)>& writeCollection)
{
	const auto logger = loggers::server();
	CDataFileReadResult result;

	if (description.missing != DataFileMissing::FailToOpen && !fileExists(path)) {
		if (!description.missingMessage.empty())
			XLOG_INFO(logger, description.missingMessage);
		result.status = CDataFileReadResult::Missing;
		if (description.missing == DataFileMissing::WriteEmpty) {
			clear();
			result.defaultsSaved = writeCollection(path);
			result.ok = result.defaultsSaved;
		} else {
			result.ok = true;
		}
		return result;
	}

	std::ifstream in(filepath::toNative(path), std::ios::in | std::ios::binary);
	if (!in.is_open()) {
		const int openErrno = errno;
		XLOG_ERROR(logger, description.fileReadPrefix << L"Unable to open file '" << path << L"' for read access : "
													  << convert::MbToWide(std::strerror(openErrno), CP_UTF8));
		const bool missing = !fileExists(path);
		result.status = missing ? CDataFileReadResult::Missing : CDataFileReadResult::Unopenable;
		// A file that exists but does not open cannot be copied aside either;
		// only a missing one may take the defaults.
		if (missing)
			saveDefaultsIfSafe(description, path, writeCollection, result);
		return result;
	}

	{
		const CElapsedTimeLog timing(description.fileReadTimePrefix);
		result.soapError = reader(in);
	}
	in.close();
	if (result.soapError == SOAP_OK) {
		result.status = CDataFileReadResult::Loaded;
		result.ok = true;
		return result;
	}
	result.status = CDataFileReadResult::Unparsable;
	backupUnreadable(description, path, result);
	saveDefaultsIfSafe(description, path, writeCollection, result);
	return result;
}

void logRefusedSave(const CDataFileDescription& description, const std::wstring& path)
{
	XLOG_ERROR(loggers::server(), description.fileWritePrefix << L"Not saving over '" << path
														   << L"': its content was never loaded nor copied aside");
}

std::wstring utf8ToWide(const std::string& text)
{
	return convert::Utf8ToWide(text);
}

std::string wideToUtf8(const std::wstring& text)
{
	return convert::WideToUtf8(text);
}

} // namespace dataFileFrame
