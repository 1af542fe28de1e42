// Command admission: every page request passes here before any host command runs. It is
// classified as coming from the application's own local content or from a remote origin, its
// invoke key is checked, the permission table decides which grants it has, and it is then
// dispatched to its command group (or the application's own handler) or refused with a text.
#pragma once

#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/app_settings.hpp"
#include "config/permission_table.hpp"
#include "host/bridge_types.hpp"
#include "lib/command_group.hpp"
#include "lib/url.hpp"

namespace velmar::access {

// The host name under which the application's own content is served.
inline constexpr std::string_view kLocalContentHost = "halvo.localhost";
// The bridge's channel-data fetch, admitted whatever the table says.
inline constexpr std::string_view kFetchCommand = "plugin:__HALVO_CHANNEL__|fetch";
inline constexpr std::string_view kInvokeKeyHeader = "Halvo-Invoke-Key";

struct LocalOrigin {
  friend bool operator==(const LocalOrigin&, const LocalOrigin&) = default;
};
struct RemoteOrigin {
  Url url;
  friend bool operator==(const RemoteOrigin&, const RemoteOrigin&) = default;
};
using RequestOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// What besides the local content host makes an origin local.
struct OriginRules {
  // The front-end address, when the application's content is served from an address rather
  // than a folder: URLs of the same scheme, host and port are local.
  std::optional<Url> frontend_url;
  // Content schemes the application registered with the shell ("myscheme" makes
  // "http(s)://myscheme.<anything>" local). None in this product.
  std::set<std::string, std::less<>> content_schemes;
};

// The rules for a configuration: its front-end address when it names one.
OriginRules origin_rules_for(const config::AppSettings& settings);

RequestOrigin classify_origin(const Url& url, const OriginRules& rules = {});

bool context_matches(const config::GrantContext& context, const RequestOrigin& origin);

// The grants a request has for command string `cmd`: none when a denied entry matches the
// origin; otherwise the allowed entries that match the origin and whose web view or window
// patterns match the labels.
std::vector<config::CommandGrant> admitted_grants(const config::PermissionTable& table,
                                                  std::string_view cmd, const RequestOrigin& origin,
                                                  std::string_view webview_label,
                                                  std::string_view window_label);

// "plugin:window|title" -> group "window", command "title". Not a group command unless it
// begins with "plugin:" (case-sensitive); the command is empty when there is no "|"; pieces
// after a second "|" are ignored.
struct CommandParts {
  bool is_group_command = false;
  std::string group;
  std::string command;
};
CommandParts split_command(std::string_view cmd);

// Compares two keys without stopping at the first difference.
bool invoke_keys_equal(std::string_view expected, std::string_view given);

// The application's own handler for commands without a group: true when it takes the
// invocation (and answers it), false to decline. This product's declines everything.
using AppCommandHandler = std::function<bool(Invocation&)>;
bool decline_all_commands(Invocation& invocation);

class Admission {
 public:
  // The table and its mutex, the registry and the error stream must outlive the admission.
  Admission(std::string invoke_key, const config::PermissionTable& table, std::mutex& table_mutex,
            CommandGroupRegistry& groups, AppCommandHandler app_handler = decline_all_commands,
            OriginRules rules = {});

  // Where the invoke-key mismatch line goes (standard error by default).
  void set_diagnostics(std::ostream& out) { diagnostics_ = &out; }

  // Admits one request from the web view `webview_label` hosted by window `window_label`:
  // hands it to a handler, answers it with a refusal, or (wrong invoke key) drops it without
  // any answer.
  void admit(host::BridgeRequest request, std::string webview_label, std::string window_label,
             host::Replier reply) const;

 private:
  std::string invoke_key_;
  const config::PermissionTable& table_;
  std::mutex& table_mutex_;
  CommandGroupRegistry& groups_;
  AppCommandHandler app_handler_;
  OriginRules rules_;
  std::ostream* diagnostics_;
};

}  // namespace velmar::access
