/*
 * Describes Event and PackRef to the shared JSON record reader as lists of named fields, so that
 * parse_event_answer is one call to that reader; valid_event_id checks the id apart from parsing.
 */
#include "events/event_answer.hpp"

#include <algorithm>
#include <tuple>

#include "net/json_record_reader.hpp"

namespace vantori::records {

template <>
struct RecordSpec<Event> {
  static constexpr std::string_view name = "struct Event";
  // The tuple order must follow Event's declaration order, since the positional array form reads
  // fields by place.
  static constexpr auto fields = std::tuple{
      field("id", &Event::id),     field("name", &Event::name),     field("image", &Event::image),
      field("url", &Event::url),   field("ram_mb", &Event::ram_mb), field("server", &Event::server),
      field("pack", &Event::pack),
  };
};

// "files" may be left off, also at the end of the array form.
template <>
struct RecordSpec<PackRef> {
  static constexpr std::string_view name = "struct PackRef";
  static constexpr auto fields =
      std::tuple{field("url", &PackRef::url), with_default("files", &PackRef::files)};
};

}  // namespace vantori::records

namespace vantori {

std::expected<Event, std::string> parse_event_answer(std::string_view body) {
  return json_record::read_document<Event>(body);
}

bool valid_event_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    // Each byte is checked alone, so any byte of a multi-byte UTF-8 character fails.
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

}  // namespace vantori
