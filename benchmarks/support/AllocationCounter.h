#pragma once

#include <cstdint>

/** The number of global operator new calls since the program started. */
std::uint64_t allocationCount() noexcept;
