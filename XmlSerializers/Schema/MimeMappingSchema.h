// Part of the configuration-file schema (see ConfigSchema.h, which imports
// this file inside namespace serialize): the MIME map file, the content
// type of served files by file-name extension.

// ---------------------------------------------------------------------------
// MIME map file: root "quillmar" of type ns1:MimeMappingType
// ---------------------------------------------------------------------------

class ns1__MimeMappingList;
class ns1__MimeMapping;

class ns1__MimeMappingType {
public:
	@std::wstring version 1;              // written as "1.0"
	ns1__MimeMappingList *mime 1;
	struct soap *soap;
};

class ns1__MimeMappingList {
public:
	std::vector<ns1__MimeMapping *> mapping 0; // in ascending order of extension
	struct soap *soap;
};

class ns1__MimeMapping {
public:
	std::wstring fileExt 1;               // without the dot
	std::wstring mimeType 1;
	struct soap *soap;
};
