// Engine-neutral HTTP request and response records for the schemes the host answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/bridge_types.hpp"

namespace velmar::host {

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  Bytes body;
};

struct HttpResponse {
  int status = 200;
  std::string reason;  // the status code's standard reason phrase
  HeaderList headers;
  Bytes body;
};

// Finishes one intercepted request. Called at most once, possibly later and from another thread.
using Responder = std::function<void(HttpResponse)>;

// The standard reason phrase of a status code; "OK" for a code that has none.
std::string_view reason_phrase(int status);

// A response with the given status, its reason phrase, and a body.
HttpResponse make_response(int status, Bytes body = {});
HttpResponse text_response(int status, std::string_view text, std::string_view content_type);

}  // namespace velmar::host
