/*
 * Turns a request body into typed arguments and a result into a reply. object_arguments checks the
 * body first; the typed readers then look up one key each and return an error text quoting that
 * key, so a handler can stop at the first failure. answer writes the reply, success or error, with
 * invalid UTF-8 replaced instead of throwing during the dump.
 */
#include "host/groups/arguments.hpp"

#include <limits>

namespace velmar::host::groups {

namespace {

std::string quoted(std::string_view key) {
  return "\"" + std::string(key) + "\"";
}

// A whole number within [0, max] (parsed JSON holds these as unsigned, built JSON may not).
std::optional<uint64_t> whole_number(const nlohmann::json& value, uint64_t max) {
  // Floating numbers fail here even when whole, such as 1.0.
  if (!value.is_number_integer()) return std::nullopt;
  // Checked before get<uint64_t>, which would turn -1 into 18446744073709551615 and could then
  // pass a large max.
  if (!value.is_number_unsigned() && value.get<int64_t>() < 0) return std::nullopt;
  const auto number = value.get<uint64_t>();
  if (number > max) return std::nullopt;
  return number;
}

const nlohmann::json* member(const nlohmann::json& args, std::string_view key) {
  auto it = args.find(key);
  // A null pointer means absent; a member holding JSON null is returned as a value, and each
  // caller decides what null means.
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

Result<nlohmann::json> object_arguments(const Invocation& invocation) {
  const auto* json = std::get_if<nlohmann::json>(&invocation.request.body);
  if (!json) return make_error(invocation.request.cmd + " expects JSON arguments, not raw bytes");
  // A command sent with no arguments may carry null, which is read as an empty object.
  if (json->is_null()) return nlohmann::json::object();
  if (!json->is_object())
    return make_error(invocation.request.cmd + " expects its arguments as a JSON object");
  return *json;
}

Result<std::string> string_argument(const nlohmann::json& args, std::string_view key) {
  const auto* value = member(args, key);
  if (!value) return make_error("Missing argument " + quoted(key));
  if (!value->is_string()) return make_error("Argument " + quoted(key) + " must be a string");
  return value->get<std::string>();
}

Result<std::optional<std::string>> optional_string_argument(const nlohmann::json& args,
                                                            std::string_view key) {
  const auto* value = member(args, key);
  // An explicit null is treated exactly like an absent key.
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return make_error("Argument " + quoted(key) + " must be a string");
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::vector<std::string>> string_list_argument(const nlohmann::json& args,
                                                      std::string_view key) {
  const auto* value = member(args, key);
  if (!value) return make_error("Missing argument " + quoted(key));
  if (!value->is_array())
    return make_error("Argument " + quoted(key) + " must be an array of strings");
  std::vector<std::string> out;
  out.reserve(value->size());
  // A single non-string item rejects the whole list; no partial list is returned.
  for (const auto& item : *value) {
    if (!item.is_string())
      return make_error("Argument " + quoted(key) + " must be an array of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<uint32_t> u32_argument(const nlohmann::json& args, std::string_view key) {
  const auto* value = member(args, key);
  if (!value) return make_error("Missing argument " + quoted(key));
  // The limit is passed in, so 4294967295 passes and 4294967296 fails.
  auto number = whole_number(*value, std::numeric_limits<uint32_t>::max());
  if (!number)
    return make_error("Argument " + quoted(key) + " must be an integer from 0 to 4294967295");
  return static_cast<uint32_t>(*number);
}

Result<Bytes> bytes_argument(const nlohmann::json& args, std::string_view key) {
  const auto* value = member(args, key);
  if (!value) return make_error("Missing argument " + quoted(key));
  const std::string wrong =
      "Argument " + quoted(key) + " must be an array of byte values (0 to 255)";
  if (!value->is_array()) return make_error(wrong);
  Bytes out;
  out.reserve(value->size());
  for (const auto& item : *value) {
    // Example: 255 becomes byte 255, while 256, -1 and 2.0 all fail.
    auto byte = whole_number(item, 255);
    if (!byte) return make_error(wrong);
    out.push_back(static_cast<uint8_t>(*byte));
  }
  return out;
}

void answer(Invocation& invocation, const Result<nlohmann::json>& value) {
  if (!value) {
    // Error texts may quote paths from the environment, which need not be UTF-8 either.
    const std::string safe = nlohmann::json(value.error().message)
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    invocation.reply(ErrorReply{nlohmann::json::parse(safe)});
    return;
  }
  // Paths from the environment need not be UTF-8: write such bytes as U+FFFD, never throw.
  invocation.reply(
      JsonReply{value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}

}  // namespace velmar::host::groups
