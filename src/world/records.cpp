// The world header of the session and the counted-string conversions.
#include "world/records.h"

#include <algorithm>

WorldHeader worldHeader;

std::string countedToText(const std::uint8_t *buffer, std::size_t capacity) {
  std::size_t length = std::min<std::size_t>(buffer[0], capacity);
  return std::string(reinterpret_cast<const char *>(buffer + 1), length);
}

void textToCounted(std::uint8_t *buffer, std::size_t capacity, const std::string &text) {
  // A length byte cannot count past 255, whatever the buffer holds.
  std::size_t length = std::min({text.size(), capacity, std::size_t{255}});
  buffer[0] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, buffer + 1);
  std::fill(buffer + 1 + length, buffer + 1 + capacity, std::uint8_t{' '});
}
