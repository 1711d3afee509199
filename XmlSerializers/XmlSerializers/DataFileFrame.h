#pragma once
// The frame that every versioned XML data file runs in: one gSOAP context
// per operation, the document under the root element "quillmar", strict
// reading, and a file that is only ever replaced whole.
//
// A data file's serializer describes its file once (CDataFileDescription:
// message prefixes, the writer's shape, what to do with a missing or an
// unreadable file) and gives two conversions: `build` fills the root record
// from the domain data, allocating every child in the context; `convert`
// copies a root record that was read into a fresh collection. The frame does
// the rest:
//
//   CDataFileFrame<serialize::ns1__SomeType, SomeList> frame(description, build, convert);
//   frame.toFile(list, path);
//   CDataFileReadResult result = frame.fromFile(path, list);
//   if (!result.loaded()) ... keep the store marked as not loaded ...
//
// Guarantees:
// - A read is all or nothing: the caller's collection changes only when the
//   whole document parsed and converted (then it is replaced).
// - A save goes to a new temporary file beside the target that is flushed
//   and renamed over it; when no temporary file can be made, or the document
//   cannot be written whole, the save fails, the target is byte-identical
//   and no temporary file is left.
// - Defaults are written over an unreadable file only after the file was
//   copied aside; a file that exists but could not be read and was not
//   copied is never overwritten by the frame, and the read result says so
//   (safeToSave()), so that the owner does not save its empty store either.
//
// The frame keeps no state between calls and takes no lock: the owner of a
// file keeps its concurrent loads and saves apart.

#include "XmlSerializers/Schema/SoapContext.h"

#include <atomic>
#include <functional>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

// How a data file is written: prefixed or default-namespace elements, graph
// (an object reached twice is written once, with id and ref) or tree, and
// whether indentation follows the caller's flag or is always on.
enum class DataFileWriterSet {
	GraphDefaultNamespace, // graph, elements under a default namespace; indented on request
	TreeDefaultNamespace,  // tree, elements under a default namespace; indented on request
	Graph,                 // graph, ns1-prefixed elements; indented on request
	GraphIndented,         // graph, ns1-prefixed elements; always indented
};

// What reading a file that does not exist does.
enum class DataFileMissing {
	KeepCollection, // INFO line; success, the caller's collection as it was
	WriteEmpty,     // INFO line; the collection is emptied and written to the path
	FailToOpen,     // no existence test: a missing file is one that does not open
};

// The fixed description of one data file.
struct CDataFileDescription {
	// Begins the ERROR lines of the file writer ("... Unable to open file '...'").
	std::wstring fileWritePrefix;
	// Begins the ERROR line of a document that cannot be written, e.g.
	// "Listener serialize XML to stream error: ".
	std::wstring streamWritePrefix;
	// Begins the ERROR line of a document that does not parse, e.g.
	// "Listener serialize XML from stream error: ".
	std::wstring streamReadPrefix;
	// Begins the ERROR line of a file that exists but does not open.
	std::wstring fileReadPrefix;
	// INFO line of a missing file, e.g. "The IP access file does not exist".
	std::wstring missingMessage;
	// Kind word of the backup copy of an unparsable file ("users"); empty:
	// no copy is kept (and no defaults are ever written over the file).
	std::wstring backupKind;
	// DEBUG line before the defaults are saved over a file that could not be
	// read; empty: the defaults are not saved.
	std::wstring defaultsMessage;
	// DEBUG lines with the seconds a file save or read took, e.g. "Users
	// serialize to file time:  "; empty: not timed.
	std::wstring fileWriteTimePrefix;
	std::wstring fileReadTimePrefix;
	DataFileWriterSet writerSet = DataFileWriterSet::GraphIndented;
	DataFileMissing missing = DataFileMissing::KeepCollection;
	// The file writer's indentation flag (writers of GraphIndented indent anyway).
	bool indentFile = true;
	// The string writer's indentation flag.
	bool indentString = false;
};

// The gSOAP modes of the writer set, with indentation when asked or when the
// set always indents.
soap_mode dataFileWriteMode(DataFileWriterSet set, bool indent);

// The runtime's error of the context on one line: "<code> : <message>".
std::wstring dataFileSoapErrorText(soap* ctx);

// The outcome of reading a data file.
struct CDataFileReadResult {
	enum Status {
		Loaded,     // the document was read into the collection
		Missing,    // no file: the collection as the missing-file rule left it
		Unopenable, // the file exists (or, FailToOpen, may exist) but did not open
		Unparsable, // the file opened but is not a valid document
	};
	Status status = Unparsable;
	// The operation's result in the serializers' sense: true when loaded, for
	// a missing file kept as it was, or for a missing file written empty
	// when that write succeeded.
	bool ok = false;
	int soapError = SOAP_OK;     // the runtime's code of a failed parse
	bool backedUp = false;       // the unreadable file was copied aside
	std::wstring backupPath;     // where, when backedUp
	bool defaultsSaved = false;  // the collection was written over the path

	bool loaded() const { return status == Loaded; }
	// Whether the owner may save its collection over the path: the file was
	// read, is missing, or its unreadable content was copied aside first.
	bool safeToSave() const { return status == Loaded || status == Missing || backedUp; }
};

// What an owner keeps beside its store: whether the store may be saved over
// its file. A read that left the file's content neither loaded nor copied
// aside marks the store "not loaded", and it stays so until a later read
// succeeds; saves of such a store must be refused, or they would replace the
// only copy of the file's data with an empty or default store.
// The flag is atomic; the owner's own lock orders loads and saves.
class CDataFileLoadState {
public:
	void record(const CDataFileReadResult& result) { m_mayOverwrite = result.safeToSave(); }
	bool mayOverwrite() const { return m_mayOverwrite; }

private:
	std::atomic<bool> m_mayOverwrite{true};
};

// The non-template steps of the frame; CDataFileFrame is the usual entry.
namespace dataFileFrame {

// Writes one document to the stream: creates the context with the writer
// set's modes, lets `buildAndMark` fill the root and mark it for writing
// (false: out of memory), then `put` writes it under "quillmar". Logs a
// failure and returns whether the context reported no error.
bool writeStream(const CDataFileDescription& description, std::ostream& out, bool indent,
	const std::function<bool(soap*)>& buildAndMark, const std::function<int(soap*)>& put);

// Reads one document from the stream in the reading mode: `get` reads the
// root element, `convert` copies it out. Returns the runtime's code (SOAP_OK
// when read) and logs a failure; a conversion that fails gives SOAP_FAULT.
int readStream(const CDataFileDescription& description, std::istream& in, const std::function<bool(soap*)>& get,
	const std::function<bool()>& convert);

// The replace-on-write discipline around a writer of the document's bytes.
bool writeFile(const CDataFileDescription& description, const std::wstring& path,
	const std::function<bool(std::ostream&)>& writer);

// Reads the file with `reader` (which returns the runtime's code) under the
// description's rules for a missing or unreadable file. `clear` empties the
// caller's collection (missing file written empty), `writeCollection` saves
// it (defaults, or the emptied collection).
CDataFileReadResult readFile(const CDataFileDescription& description, const std::wstring& path,
	const std::function<int(std::istream&)>& reader, const std::function<void()>& clear,
	const std::function<bool(const std::wstring&)>& writeCollection);

// The ERROR line of a save refused because the store is not loaded.
void logRefusedSave(const CDataFileDescription& description, const std::wstring& path);

} // namespace dataFileFrame

// One data file's frame: Root is the generated top type, Collection the
// owner's domain data (default-constructible and swappable).
template <class Root, class Collection>
class CDataFileFrame {
public:
	// Fills the root from the data; false when the context ran out of memory
	// (the document is then not written).
	using Build = std::function<bool(soap*, const Collection&, Root&)>;
	// Copies a root that was read into a fresh collection; false refuses the
	// document.
	using Convert = std::function<bool(const Root&, Collection&)>;

	CDataFileFrame(CDataFileDescription description, Build build, Convert convert)
		: m_description(std::move(description)), m_build(std::move(build)), m_convert(std::move(convert))
	{
	}

	const CDataFileDescription& description() const { return m_description; }

	bool toStream(const Collection& data, std::ostream& out, bool indent) const
	{
		Root root;
		return dataFileFrame::writeStream(
			m_description, out, indent,
			[&](soap* ctx) {
				root.soap_default(ctx);
				const bool built = m_build(ctx, data, root);
				root.soap_serialize(ctx);
				return built;
			},
			[&](soap* ctx) { return root.soap_put(ctx, "quillmar", nullptr); });
	}

	// Replaces `out` with the document's data only when it was read whole.
	// soapError, when given, receives the runtime's code.
	bool fromStream(std::istream& in, Collection& out, int* soapError = nullptr) const
	{
		const int error = readInto(in, out);
		if (soapError)
			*soapError = error;
		return error == SOAP_OK;
	}

	bool toFile(const Collection& data, const std::wstring& path) const
	{
		return dataFileFrame::writeFile(m_description, path,
			[&](std::ostream& out) { return toStream(data, out, m_description.indentFile); });
	}

	// A save that the load state refuses: false, nothing written, logged.
	bool toFile(const Collection& data, const std::wstring& path, const CDataFileLoadState& state) const
	{
		if (!state.mayOverwrite()) {
			dataFileFrame::logRefusedSave(m_description, path);
			return false;
		}
		return toFile(data, path);
	}

	CDataFileReadResult fromFile(const std::wstring& path, Collection& out) const
	{
		return dataFileFrame::readFile(
			m_description, path, [&](std::istream& in) { return readInto(in, out); },
			[&] { out = Collection{}; }, [&](const std::wstring& target) { return toFile(out, target); });
	}

	// The document as wide text; `out` changes only on success.
	bool toString(const Collection& data, std::wstring& out) const;
	bool fromString(const std::wstring& text, Collection& out, int* soapError = nullptr) const;

private:
	int readInto(std::istream& in, Collection& out) const
	{
		Root root;
		Collection fresh{};
		const int error = dataFileFrame::readStream(
			m_description, in,
			[&](soap* ctx) {
				root.soap_default(ctx);
				return root.soap_get(ctx, "quillmar", nullptr) != nullptr;
			},
			[&] { return m_convert(root, fresh); });
		if (error == SOAP_OK) {
			using std::swap;
			swap(out, fresh);
		}
		return error;
	}

	CDataFileDescription m_description;
	Build m_build;
	Convert m_convert;
};

namespace dataFileFrame {
// UTF-8 bytes and wide text of the string forms.
std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);
} // namespace dataFileFrame

template <class Root, class Collection>
bool CDataFileFrame<Root, Collection>::toString(const Collection& data, std::wstring& out) const
{
	std::ostringstream text;
	if (!toStream(data, text, m_description.indentString))
		return false;
	out = dataFileFrame::utf8ToWide(text.str());
	return true;
}

template <class Root, class Collection>
bool CDataFileFrame<Root, Collection>::fromString(const std::wstring& text, Collection& out, int* soapError) const
{
	std::istringstream in(dataFileFrame::wideToUtf8(text));
	return fromStream(in, out, soapError);
}
