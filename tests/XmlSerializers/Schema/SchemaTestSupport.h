#pragma once
// Writing and reading configuration documents through the generated schema
// bindings, on real files, the way the data-file serializers drive the
// runtime: strict reading, graph or tree writing.

#include "tests/TestPaths.h"
#include "XmlSerializers/Schema/SoapContext.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace schematest {

// The XML schema that soapcpp2 generated beside the bindings.
inline std::string generatedXsdPath()
{
	return (testpaths::binaryDir() / "generated" / "XmlSerializers" / "Schema" / "ns1.xsd").string();
}

// Marks the document and writes it as the root element "quillmar" to `path`.
// Returns the runtime's error code.
template <class Document>
int writeDocument(const std::string& path, CSoapContext& ctx, Document& doc)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	if (!out)
		return SOAP_EOF;
	ctx->os = &out;
	if (soap_begin_send(ctx.get()))
		return ctx.error();
	doc.soap_serialize(ctx.get());
	if (doc.soap_put(ctx.get(), "quillmar", nullptr) || soap_end_send(ctx.get()))
		return ctx.error();
	ctx->os = nullptr;
	out.close();
	return out ? SOAP_OK : SOAP_EOF;
}

// Reads the root element "quillmar" of the file at `path` into `doc`, in the
// context's mode. Returns the runtime's error code.
template <class Document>
int readDocument(const std::string& path, CSoapContext& ctx, Document& doc)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return SOAP_EOF;
	ctx->is = &in;
	int err = SOAP_OK;
	if (soap_begin_recv(ctx.get()) || !doc.soap_get(ctx.get(), "quillmar", nullptr) || soap_end_recv(ctx.get()))
		err = ctx.error();
	ctx->is = nullptr;
	return err;
}

inline std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << text;
}

// Validates `document` with xmllint against a small schema that imports the
// generated one and declares the root element "quillmar" (in no namespace,
// as the writers put it) of the ns1 type `rootType`. Returns xmllint's exit
// code and its messages.
inline int validateWithXmllint(const std::string& dir, const std::string& document,
	const std::string& rootType, std::string& messages)
{
	const std::string wrapper = dir + "/document-nons.xsd";
	writeFile(wrapper,
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		"<schema xmlns=\"http://www.w3.org/2001/XMLSchema\"\n"
		"  xmlns:ns1=\"http://schemas.quillmar.net/common\">\n"
		"  <import namespace=\"http://schemas.quillmar.net/common\" schemaLocation=\"" + generatedXsdPath() + "\"/>\n"
		"  <element name=\"quillmar\" type=\"ns1:" + rootType + "\"/>\n"
		"</schema>\n");
	const std::string log = dir + "/xmllint.log";
	const std::string command = "xmllint --noout --nonet --schema '" + wrapper + "' '" + document + "' >'" + log + "' 2>&1";
	const int status = std::system(command.c_str());
	messages = readFile(log);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh temporary folder, removed with the fixture.
class TempDirTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		m_dir = testsupport::makeTempDir("quillmar-schema-");
		ASSERT_FALSE(m_dir.empty());
	}
	void TearDown() override
	{
		std::error_code ec;
		std::filesystem::remove_all(m_dir, ec);
	}
	std::string path(const std::string& name) const { return m_dir + "/" + name; }
	const std::string& dir() const { return m_dir; }

private:
	std::string m_dir;
};

} // namespace schematest
