// Reading a command's arguments and sending its answer: the small pieces every group here
// shares.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/bridge_types.hpp"
#include "lib/command_group.hpp"
#include "lib/result.hpp"

namespace velmar::host::groups {

// The request's JSON arguments as an object; a JSON null counts as an empty object. Raw bytes or
// any other JSON value are an error naming the command.
Result<nlohmann::json> object_arguments(const Invocation& invocation);

Result<std::string> string_argument(const nlohmann::json& args, std::string_view key);
// Absent or null gives no value; anything but a string is an error.
Result<std::optional<std::string>> optional_string_argument(const nlohmann::json& args,
                                                            std::string_view key);
Result<std::vector<std::string>> string_list_argument(const nlohmann::json& args,
                                                      std::string_view key);
Result<uint32_t> u32_argument(const nlohmann::json& args, std::string_view key);
// An array of integers 0 to 255.
Result<Bytes> bytes_argument(const nlohmann::json& args, std::string_view key);

// Sends `value` as a JSON success, or the error's text as an error.
void answer(Invocation& invocation, const Result<nlohmann::json>& value);

// Answers with what `fn` returns; an exception thrown by `fn` (out of memory, say) becomes an
// error answer instead of leaving the handler.
template <class Fn>
void answer_with(Invocation& invocation, Fn&& fn) {
  Result<nlohmann::json> result = make_error("");
  try {
    result = fn();
  } catch (const std::exception& e) {
    result = make_error(invocation.request.cmd + " failed: " + e.what());
  }
  answer(invocation, result);
}

}  // namespace velmar::host::groups
