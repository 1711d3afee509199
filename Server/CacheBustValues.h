#pragma once
// The process-wide cache-bust values that web pages append to the addresses
// of their static files: "CBV" of the web administration (from the host name
// and version) and "CLIENTCBV" of the web client (from the host name, the
// version and the counter "advanced.user.cacheBustUInt", so an administrator
// can make browsers fetch the files again). Pages are rendered on many
// threads and only read the values; a recomputation replaces a value whole,
// so a page sees the old or the new one, never a part.

#include <cstdint>
#include <map>
#include <string>

namespace cachebust {

// A page's template dictionary: names to narrow (UTF-8) texts.
using PageDictionary = std::map<std::string, std::string>;

void setAdminValue(const std::string& value);
std::string getAdminValue();

// The counter the web-client value is computed with.
void setClientCounter(std::uint32_t counter);
// Recomputes the web-client value from the recorded host name and version
// (recordCacheBustIdentity) and the counter.
void updateClientCacheBustValue();
std::string getClientValue();
// Sets "CLIENTCBV" in the dictionary to the web-client value.
void addClientCacheBustValue(PageDictionary& dictionary);

} // namespace cachebust
