/*
 * Decides whether a page request may run a host command. admit classifies the request's URL with
 * classify_origin and checks its invoke key. It then asks admitted_grants, under the shared table
 * mutex, for the grants whose context and labels fit; a request that needs grants and holds none
 * is refused. Group commands are split by split_command and dispatched to the registry under their
 * bare name; the rest go to the application handler. The table, its mutex and the registry are
 * held by reference, and admit reads the table only while holding that mutex.
 */
#include "access/admission.hpp"

#include <iostream>
#include <utility>

#include "access/url_pattern.hpp"

namespace velmar::access {
namespace {

// Quotes the text as a JSON string literal, so quotes, control bytes and invalid UTF-8 (replaced,
// not thrown on) cannot break the diagnostic line it is printed in.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const std::string& p : patterns) {
    if (config::PermissionTable::pattern_matches(p, label)) return true;
  }
  return false;
}

}  // namespace

OriginRules origin_rules_for(const config::AppSettings& settings) {
  OriginRules rules;
  if (const Url* url = std::get_if<Url>(&settings.content_source)) rules.frontend_url = *url;
  return rules;
}

RequestOrigin classify_origin(const Url& url, const OriginRules& rules) {
  // same_scheme is true only for http and https: any other scheme is compared with "http" and
  // fails, so such URLs can become local only through the front-end rule.
  const std::string_view local_scheme = url.scheme() == "https" ? "https" : "http";
  const bool same_scheme = url.scheme() == local_scheme;

  // The local content host, on any port and path.
  if (same_scheme && !url.host_is_ip() && url.host() == kLocalContentHost) return LocalOrigin{};

  // Same scheme, host and port as the front-end address (or as the local origin itself).
  if (rules.frontend_url) {
    const Url& base = *rules.frontend_url;
    if (url.scheme() == base.scheme() && url.host() == base.host() && url.port() == base.port()) {
      return LocalOrigin{};
    }
  } else if (same_scheme && url.host() == kLocalContentHost && !url.port()) {
    return LocalOrigin{};
  }

  // "<registered content scheme>.<anything>" over the local scheme.
  if (same_scheme) {
    const std::string& host = url.host();
    const size_t dot = host.find('.');
    if (dot != std::string::npos &&
        rules.content_schemes.count(std::string_view(host).substr(0, dot)) != 0) {
      return LocalOrigin{};
    }
  }
  return RemoteOrigin{url};
}

bool context_matches(const config::GrantContext& context, const RequestOrigin& origin) {
  // A local grant context admits only local origins; any other context is read as a remote
  // pattern, which never admits a local origin.
  if (std::holds_alternative<config::LocalContext>(context)) {
    return std::holds_alternative<LocalOrigin>(origin);
  }
  const auto* remote = std::get_if<RemoteOrigin>(&origin);
  if (!remote) return false;
  const auto& pattern_context = std::get<config::RemoteContext>(context);
  if (pattern_context.compiled) return pattern_context.compiled->matches(remote->url);
  // Without a precompiled pattern the source is parsed on every call; a pattern that fails to
  // parse matches nothing.
  auto pattern = UrlPattern::parse(pattern_context.url_pattern);
  return pattern && pattern->matches(remote->url);
}

std::vector<config::CommandGrant> admitted_grants(const config::PermissionTable& table,
                                                  std::string_view cmd, const RequestOrigin& origin,
                                                  std::string_view webview_label,
                                                  std::string_view window_label) {
  // A denial that fits the origin wins over every allowance and ignores the labels.
  if (const auto* denied = table.find_denied(cmd)) {
    for (const config::CommandGrant& grant : *denied) {
      if (context_matches(grant.context, origin)) return {};
    }
  }
  std::vector<config::CommandGrant> admitted;
  if (const auto* allowed = table.find_allowed(cmd)) {
    for (const config::CommandGrant& grant : *allowed) {
      if (!context_matches(grant.context, origin)) continue;
      // Either label list suffices: a grant with only window patterns admits any web view in a
      // matching window.
      if (any_pattern_matches(grant.webview_patterns, webview_label) ||
          any_pattern_matches(grant.window_patterns, window_label)) {
        admitted.push_back(grant);
      }
    }
  }
  return admitted;
}

CommandParts split_command(std::string_view cmd) {
  constexpr std::string_view kPrefix = "plugin:";
  CommandParts parts;
  if (cmd.size() < kPrefix.size() || !cmd.starts_with(kPrefix)) return parts;
  parts.is_group_command = true;
  const std::string_view rest = cmd.substr(kPrefix.size());
  const size_t bar = rest.find('|');
  // With no "|", substr up to npos keeps the whole rest: "plugin:window" gives group "window" and
  // an empty command; "plugin:a|b|c" gives group "a" and command "b".
  parts.group = std::string(rest.substr(0, bar));
  if (bar != std::string_view::npos) {
    const std::string_view after = rest.substr(bar + 1);
    parts.command = std::string(after.substr(0, after.find('|')));
  }
  return parts;
}

bool invoke_keys_equal(std::string_view expected, std::string_view given) {
  // The key's length is no secret; its bytes are compared without an early exit.
  if (expected.size() != given.size()) return false;
  // volatile keeps the loop from being cut short; the OR of every byte's XOR is zero only when all
  // bytes agree, e.g. 'a' ^ 'c' is 2 and stays set.
  volatile unsigned char difference = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    difference = difference | static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

bool decline_all_commands(Invocation&) {
  return false;
}

Admission::Admission(std::string invoke_key, const config::PermissionTable& table,
                     std::mutex& table_mutex, CommandGroupRegistry& groups,
                     AppCommandHandler app_handler, OriginRules rules)
    : invoke_key_(std::move(invoke_key)),
      table_(table),
      table_mutex_(table_mutex),
      groups_(groups),
      app_handler_(std::move(app_handler)),
      rules_(std::move(rules)),
      diagnostics_(&std::cerr) {}

void Admission::admit(host::BridgeRequest request, std::string webview_label,
                      std::string window_label, host::Replier reply) const {
  const RequestOrigin origin = classify_origin(request.url, rules_);

  // A mismatched key gets no reply at all, only a line on the diagnostics stream, with the
  // received key JSON-quoted.
  if (!invoke_keys_equal(invoke_key_, request.invoke_key)) {
    *diagnostics_ << ("request dropped: the " + std::string(kInvokeKeyHeader) +
                      " it carried does not match this run's invoke key: " +
                      json_string(request.invoke_key) + "\n")
                  << std::flush;
    return;
  }

  std::vector<config::CommandGrant> admitted;
  bool checks_app_commands = false;
  {
    // The grants and the app-command flag are read under one lock, so both come from the same
    // state of the table.
    std::lock_guard lock(table_mutex_);
    admitted = admitted_grants(table_, request.cmd, origin, webview_label, window_label);
    checks_app_commands = table_.checks_app_commands();
  }

  // A copy, because request is moved into the invocation below while the refusal texts still need
  // the full command.
  const std::string whole = request.cmd;
  const CommandParts parts = split_command(whole);
  // Group commands always need a grant, ungrouped ones only when the table checks app commands;
  // the channel-data fetch is exempt either way.
  if ((parts.is_group_command || checks_app_commands) && whole != kFetchCommand &&
      admitted.empty()) {
    reply(host::error_text("Command " + whole + " not allowed by ACL"));
    return;
  }

  Invocation invocation{std::move(request), std::move(webview_label), std::move(window_label),
                        std::move(admitted), std::move(reply)};
  if (parts.is_group_command) {
    invocation.request.cmd = parts.command;
    switch (groups_.dispatch(parts.group, invocation)) {
      case DispatchResult::Handled:
        break;
      case DispatchResult::NoSuchGroup:
        invocation.reply(host::error_text("plugin " + parts.group + " not found"));
        break;
      case DispatchResult::Declined:
        invocation.reply(host::error_text("Command " + parts.command + " not found"));
        break;
    }
    return;
  }
  // An empty handler counts as a decline.
  if (!app_handler_ || !app_handler_(invocation)) {
    invocation.reply(host::error_text("Command " + whole + " not found"));
  }
}

}  // namespace velmar::access
