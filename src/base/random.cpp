// The random generator the region operations and the macros draw from.
#include "base/random.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace {
std::uint32_t clockSeed() {
  auto t = std::chrono::system_clock::now().time_since_epoch().count();
  return static_cast<std::uint32_t>(t) ^ static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) >> 32);
}

std::mt19937 generator{clockSeed()};
}  // namespace

double randomUnit() { return generator() / 4294967296.0; }

void reseedRandom() { generator.seed(clockSeed()); }
