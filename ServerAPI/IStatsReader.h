#pragma once
// A reader over the statistics database, handed to reports and the
// administration pages and owned by the caller. A minimal interface until
// the statistics store exists: no reader is made yet.

class IStatsReader {
public:
    virtual ~IStatsReader() = default;
};
