#pragma once
// Tests and normalisations of the forward-slash virtual paths clients see
// (the root is "/"), and the split of a real path into folder and file name.

#include <cstddef>
#include <string>

// Size, in wide characters with the terminating zero, of the working buffers
// of the buffer forms below; longer input is cut to fit.
inline constexpr std::size_t kVirtualPathBufferSize = 2048;

// The path is exactly "/".
bool isRootPath(const std::wstring& path);

// Not empty and begins with '/'.
bool startsWithSlash(const std::wstring& text);

// Every '\' becomes '/'.
void replaceBackslashes(std::wstring& text);

// Every run of '/' becomes one '/'.
void collapseDoubleSlashes(std::wstring& text);

// Drops "." segments and resolves ".." segments (CFileUtility's two steps).
// False, with the path emptied, when the path climbs above its start.
bool normalizeVirtualPath(std::wstring& path);

// Joins a client's relative path to a base path into the output buffer
// (size in wide characters, zero included): in the relative path '\'
// separates like '/', runs of '/' count as one and a last separator is
// dropped; an absolute relative path replaces the base. Dot segments are
// then resolved as by normalizeDotSegmentsBuffer, whose result this is.
bool combineVirtualPathBuffers(const wchar_t* basePath, wchar_t* output, std::size_t outputSize,
                               const wchar_t* relativePath);

// Resolves dot segments into the output buffer: a segment of n dots ('/'
// before it, '/' or the end after it) removes itself and n - 1 components
// before it ("." itself, ".." one level, "..." two). False when that climbs
// above the start; an empty result is "/". Dots that are not a whole
// segment ("a.b", "..x") and dots at the very start stay.
bool normalizeDotSegmentsBuffer(const wchar_t* source, wchar_t* output, std::size_t outputSize);

// Splits a real path at its last '/': the folder before it (emptied when
// there is none) and the file name after it, which is returned (empty when
// the path ends with '/'). '\' is an ordinary character of real file names
// here and does not separate.
std::wstring splitFileNameFromPath(const std::wstring& path, std::wstring& folder);
