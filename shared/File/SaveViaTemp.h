#pragma once
// Saving a configuration or data file safely: the writer's output goes to a
// new temporary file in the target's folder, which is flushed to disk and
// then renamed over the target in one step. Readers see the old file or the
// new one, never a part; after any failure the target is as it was and the
// temporary file is gone.

#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

// (success, error text) of a writer and of a save.
using SaveResult = std::pair<bool, std::wstring>;

// A writer puts the content into the stream it is given. A byte writer's
// bytes reach the file unchanged; a wide writer's text is stored as UTF-8.
// A writer that throws counts as a failed writer with the exception's text.
template <typename Stream>
using SaveWriter = std::function<SaveResult(Stream&)>;

// Saves through a temporary file; ERROR lines go to the logger "server",
// each beginning with logPrefix. Failure texts: the writer's own text,
// "File level error writing file", "Unable to overwrite existing settings
// file with updated file", or an empty text when no file could be opened.
template <typename Stream>
SaveResult SaveViaTempT(const std::wstring& targetPath, const std::type_identity_t<SaveWriter<Stream>>& writer,
                        const std::wstring& logPrefix);

extern template SaveResult SaveViaTempT<std::ostream>(const std::wstring&, const SaveWriter<std::ostream>&,
                                                      const std::wstring&);
extern template SaveResult SaveViaTempT<std::wostream>(const std::wstring&, const SaveWriter<std::wostream>&,
                                                       const std::wstring&);

SaveResult SaveViaTemp(const std::wstring& targetPath, const SaveWriter<std::ostream>& writer,
                       const std::wstring& logPrefix);
SaveResult SaveViaTemp(const std::wstring& targetPath, const SaveWriter<std::wostream>& writer,
                       const std::wstring& logPrefix);
