#pragma once
// Choosers of the port of the next passive-mode FTP data connection:
// sequential through the configured range with wrap-around, or drawn from
// a shuffled pool of the range that is refilled when it runs out. Both are
// safe to call from several threads.

#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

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
	// A new range empties the pool.
	std::int32_t setRange(std::int32_t first, std::int32_t last, std::int32_t next) override;
	std::int32_t nextPort() override;

private:
	std::mutex m_mutex; // guards the range, the pool and the generator
	std::int32_t m_first;
	std::int32_t m_last;
	std::int32_t m_lastGiven = 0;
	std::vector<std::int32_t> m_pool; // ports still to give, taken from the back
	std::mt19937 m_random;
};
