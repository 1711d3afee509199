#pragma once
// The processor's brand text for the system-information lines logged at
// start.

#include <string>

// The brand text from the processor's extended CPUID leaves, trimmed of
// blanks, tabs, carriage returns and line feeds; empty on a processor
// without those leaves.
std::wstring getProcessorName();
