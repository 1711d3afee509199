#pragma once
// Choosers of the port of the next passive-mode FTP data connection:
// sequential through the configured range with wrap-around, or drawn at
// random, uniformly and independently, from the whole range. The server
// uses the random one: a port that follows no sequence cannot be guessed
// by another client racing the owner to the data connection. Both are safe
// to call from several threads.

#include <cstdint>
#include <mutex>
#include <random>

class IPassiveModePortSelector
{
public:
	virtual ~IPassiveModePortSelector() = default;
	// Stores the range; returns the previous next port.
	virtual std::int32_t setRange(std::int32_t first, std::int32_t last, std::int32_t next) = 0;
	virtual std::int32_t nextPort() = 0;
};

class CPassiveModePortSelector : public IPassiveModePortSelector
{
public:
	CPassiveModePortSelector(std::int32_t first, std::int32_t last);
	// The next port is taken only when none is set yet.
	std::int32_t setRange(std::int32_t first, std::int32_t last, std::int32_t next) override;
	std::int32_t nextPort() override;

private:
	std::mutex m_mutex; // guards the three fields
	std::int32_t m_first;
	std::int32_t m_last;
	std::int32_t m_next = 0; // 0: none set yet
};

class CPassiveModeRandomPortSelector : public IPassiveModePortSelector
{
public:
	CPassiveModeRandomPortSelector(std::int32_t first, std::int32_t last);
	// The next port is ignored: there is no sequence to carry on.
	std::int32_t setRange(std::int32_t first, std::int32_t last, std::int32_t next) override;
	// Any port of the range, both ends included, each as likely as another
	// whatever was drawn before.
	std::int32_t nextPort() override;

private:
	std::mutex m_mutex; // guards the range, the last port given and the generator
	std::int32_t m_first;
	std::int32_t m_last;
	std::int32_t m_lastGiven = 0;
	std::random_device m_random; // the system's unpredictable source
};
