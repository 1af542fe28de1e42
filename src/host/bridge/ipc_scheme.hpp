// The host side of the request scheme: one intercepted HTTP request in, one response out.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/bridge/http.hpp"
#include "host/bridge_types.hpp"
#include "lib/result.hpp"

namespace velmar::host {

// Hands a parsed request and its one-shot replier to command admission.
using Admission = std::function<void(BridgeRequest, Replier)>;

// Rewrites "{scheme word}://ipc.<rest>" to "ipc://<rest>" (the localhost-host form of the
// request address); other URLs come back unchanged.
std::string normalize_ipc_url(std::string_view url, std::string_view scheme_word);

// Reads a POST of the request scheme into a BridgeRequest; the error carries the text the page
// receives with status 500.
Result<BridgeRequest> parse_ipc_request(const HttpRequest& request);

// The response that carries a command's reply back (status 200, Halvo-Response ok/error).
HttpResponse reply_response(BridgeReply reply);

// Answers one intercepted request. OPTIONS and refused methods are answered at once; a POST is
// parsed and handed to `admit` (when the sending web view still exists), and its response goes
// out through `respond` once the replier is called, from whatever thread calls it. A request that
// admission drops without replying never reaches `respond`.
void serve_ipc_request(const HttpRequest& request, bool webview_available, const Admission& admit,
                       Responder respond);

}  // namespace velmar::host
