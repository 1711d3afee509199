#pragma once
// An environment variable set (or removed) for the life of a test scope and
// put back afterwards. The time-zone cache follows each change, so TZ works
// like any other variable.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testenv {

class ScopedEnv {
public:
	// Sets the variable to the value; removes it when there is none.
	ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
	{
		if (const char* old = std::getenv(name))
			m_old = old;
		apply(value);
	}
	ScopedEnv(const char* name, const char* value) : ScopedEnv(name, std::optional<std::string>(value)) {}
	~ScopedEnv() { apply(m_old); }
	ScopedEnv(const ScopedEnv&) = delete;
	ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
	void apply(const std::optional<std::string>& value)
	{
		if (value)
			::setenv(m_name, value->c_str(), 1);
		else
			::unsetenv(m_name);
		::tzset();
	}

	const char* m_name;
	std::optional<std::string> m_old;
};

} // namespace testenv
