// Feeds arbitrary bytes to the event answer reader: it must give an Event or a message, never
// crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "events/event_answer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto event = vantori::parse_event_answer(text);
  if (event) {
    // Touch what was read so the sanitizers see every string.
    volatile std::size_t total = event->id.size() + event->name.size() + event->pack.files.size();
    (void)total;
    (void)vantori::valid_event_id(event->id);
  } else {
    volatile std::size_t length = event.error().size();
    (void)length;
  }
  return 0;
}
