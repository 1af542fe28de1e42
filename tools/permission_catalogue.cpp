/*
 * Turns a line-based catalogue text into groups, default sets and grants, resolves each grant into
 * per-command allowed and denied rows, and prints those rows as C++ source. parse_catalogue first
 * joins continuation lines through logical_lines, then dispatches on each line's first word.
 * Default directives are held back until every group is read, so a default may come before its
 * group. resolve expands each grant's set reference recursively through default sets, using a
 * stack to catch self-inclusion. emit_cpp then prints the rows through an Emitter, which shares
 * one array between equal name lists.
 */
#include "permission_catalogue.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>

#include "access/url_pattern.hpp"

namespace velmar::permgen {
namespace {

Error at_line(int line, const std::string& message) {
  return make_error("line " + std::to_string(line) + ": " + message);
}

// '\n' is not blank because logical_lines has already split on it. '\r' counts as blank, so CRLF
// text leaves no trailing carriage return in any word.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Splits on runs of blanks and drops empty pieces: " a\tb " -> {"a", "b"}. An all-blank string
// gives an empty vector.
std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !is_blank(s[i])) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// Unlike split_words, this keeps empty items and trims nothing: "a,,b" -> {"a", "", "b"} and "" ->
// {""}. The result therefore always has at least one item.
std::vector<std::string> split_list(std::string_view s) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = s.find(',', start);
    // For the last item comma is npos, so comma - start is huge; substr clamps it to the rest of
    // the string.
    items.emplace_back(s.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

// Must start with a lowercase letter, followed by lowercase letters, digits or '_'. "set_title"
// passes, while "2d" and "Set" fail.
bool valid_command(std::string_view c) {
  if (c.empty() || c.front() < 'a' || c.front() > 'z') return false;
  return std::all_of(c.begin(), c.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
  });
}

// Also allows '-' and ':', so "core:window" is a key. A leading or trailing ':' is rejected, but
// "a::b" is accepted.
bool valid_group_key(std::string_view k) {
  if (k.empty() || k.front() == ':' || k.back() == ':') return false;
  return std::all_of(k.begin(), k.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' ||
           ch == ':';
  });
}

// "set_title" -> "set-title"; this names the allow-/deny- permissions.
std::string kebab(std::string c) {
  std::replace(c.begin(), c.end(), '_', '-');
  return c;
}

// One directive after continuations are joined; line is the physical number of its first line.
struct LogicalLine {
  int line;
  std::string text;
};

// The loop runs while pos <= size, so a last line without a trailing '\n' is still read. Text
// ending in '\n' yields a final empty piece, which is skipped as blank.
Result<std::vector<LogicalLine>> logical_lines(std::string_view text) {
  std::vector<LogicalLine> lines;
  int number = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    // find gives npos when no newline is left, and min clamps that to the text end.
    const size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    const std::vector<std::string> words = split_words(raw);
    // Blank lines, and lines whose first word starts with '#', are dropped even when indented, so
    // they neither end nor continue a directive. A '#' later on a line is ordinary text.
    if (words.empty() || words.front().front() == '#') continue;
    // raw is non-empty here because it has words. A leading blank marks a continuation, which is
    // joined to the previous directive by a space.
    if (is_blank(raw.front())) {
      if (lines.empty()) return at_line(number, "continuation line without a line to continue");
      lines.back().text += ' ';
      lines.back().text += raw;
    } else {
      lines.push_back(LogicalLine{number, std::string(raw)});
    }
  }
  return lines;
}

// Expects "grant <set> <context> [windows=a,b] [webviews=c,d]". A repeated option overwrites the
// earlier one.
Result<GrantSpec> parse_grant(const std::vector<std::string>& words, int line) {
  if (words.size() < 3) return at_line(line, "grant needs a set and a context");
  GrantSpec grant;
  grant.line = line;
  grant.set = words[1];
  if (words[2] == "local") {
    grant.local = true;
  } else if (words[2].starts_with("remote=") && words[2].size() > 7) {
    grant.local = false;
    grant.url_pattern = words[2].substr(7);
  } else {
    return at_line(
        line, "context must be \"local\" or \"remote=<URL pattern>\", not \"" + words[2] + "\"");
  }
  for (size_t i = 3; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.starts_with("windows=")) {
      // Skips the 8-char "windows=": "windows=main,aux" -> {"main", "aux"}.
      grant.windows = split_list(std::string_view(w).substr(8));
    } else if (w.starts_with("webviews=")) {
      grant.webviews = split_list(std::string_view(w).substr(9));
    } else {
      return at_line(line, "unknown grant option \"" + w + "\"");
    }
  }
  // At least one of windows= and webviews= must be given.
  if (grant.windows.empty() && grant.webviews.empty()) {
    return at_line(line, "grant names no window and no web view pattern");
  }
  return grant;
}

// Splits "group:key:id" at its last ":".
std::pair<std::string, std::string> split_reference(std::string_view ref) {
  // Uses rfind so the group key may contain colons: "core:window:default" -> {"core:window",
  // "default"}. With no colon the key is empty, which expand rejects.
  const size_t colon = ref.rfind(':');
  if (colon == std::string_view::npos) return {std::string(), std::string(ref)};
  return {std::string(ref.substr(0, colon)), std::string(ref.substr(colon + 1))};
}

struct PermissionRef {
  std::string group;
  std::string permission;
};

// Appends to out each permission that ref names. A plain id adds itself; "default" adds the
// group's default members, where a qualified member recurses. stack holds the sets on the current
// expansion path. Repeats across branches are not filtered here; resolve's add reports a command
// key that arrives twice.
Result<void> expand(const Catalogue& catalogue, const std::string& ref,
                    std::vector<std::string>& stack, std::vector<PermissionRef>& out) {
  auto [group_key, id] = split_reference(ref);
  const auto group = catalogue.groups.find(group_key);
  if (group_key.empty() || group == catalogue.groups.end()) {
    return make_error("unknown group \"" + group_key + "\" in \"" + ref + "\"");
  }
  // Only "default" is a set here, so any other id must be a permission of the group. The
  // allow-/deny- prefix only picks the error wording.
  if (id != "default") {
    if (group->second.permissions.count(id)) {
      out.push_back(PermissionRef{group_key, id});
      return {};
    }
    if (id.starts_with("allow-") || id.starts_with("deny-")) {
      return make_error("unknown permission \"" + ref + "\"");
    }
    return make_error("unknown set \"" + ref + "\"");
  }
  const std::string set = group_key + ":default";
  // Cycle check on the current path. For example, a:default listing b:default, whose default lists
  // a:default, finds "a:default" already on the stack.
  if (std::find(stack.begin(), stack.end(), set) != stack.end()) {
    return make_error("set \"" + set + "\" includes itself");
  }
  stack.push_back(set);
  for (const std::string& member : group->second.default_members) {
    // A member with a colon is a qualified reference into any group, this one included. A bare
    // name must be a permission of this group.
    if (member.find(':') != std::string::npos) {
      if (auto r = expand(catalogue, member, stack, out); !r) return r;
    } else if (group->second.permissions.count(member)) {
      out.push_back(PermissionRef{group_key, member});
    } else {
      return make_error("unknown permission \"" + member + "\" in set \"" + set + "\"");
    }
  }
  // Popping lets sibling branches include this set again without a false cycle.
  stack.pop_back();
  return {};
}

// A C++ string literal for any bytes.
std::string literal(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Collects the generated file's definitions in defs_ and returns expressions that refer to them.
// defs() must be read after every names/array call, or some referenced arrays will be missing.
// Name arrays get ids n0, n1, ...; array uses the ids its callers pass.
class Emitter {
 public:
  // Defines an array of names and returns the expression of its span.
  std::string names(const std::vector<std::string>& list) {
    // An empty list maps to an empty span and defines nothing, since a zero-length array can't be
    // declared.
    if (list.empty()) return "Names{}";
    // Identical lists, such as one command name used by several rows, share one array.
    const auto known = interned_.find(list);
    if (known != interned_.end()) return known->second;
    const std::string id = "n" + std::to_string(counter_++);
    defs_ << "constexpr std::string_view " << id << "[] = {";
    for (size_t i = 0; i < list.size(); ++i) defs_ << (i ? ", " : "") << literal(list[i]);
    defs_ << "};\n";
    // Caches the full span expression, not the bare id.
    return interned_[list] = "Names(" + id + ")";
  }

  // Emits one row per grant, in key order and then in grant order, so each key's rows are
  // contiguous.
  std::string grant_rows(const std::string& id, const GrantRows& rows) {
    std::vector<std::string> entries;
    for (const auto& [key, grants] : rows) {
      for (const GrantRow& g : grants) {
        entries.push_back("{" + literal(key) + ", " + (g.local ? "true" : "false") + ", " +
                          literal(g.url_pattern) + ", " + names(g.windows) + ", " +
                          names(g.webviews) + "}");
      }
    }
    return array("GrantRow", id, entries);
  }

  std::string array(const std::string& type, const std::string& id,
                    const std::vector<std::string>& entries) {
    // No entries gives an empty span and no definition; id then goes unused.
    if (entries.empty()) return "std::span<const " + type + ">{}";
    defs_ << "constexpr " << type << " " << id << "[] = {\n";
    for (const std::string& e : entries) defs_ << "    " << e << ",\n";
    defs_ << "};\n";
    return "std::span<const " + type + ">(" + id + ")";
  }

  std::string defs() const { return defs_.str(); }

 private:
  std::ostringstream defs_;
  // Ordered by whole-vector lexicographic comparison.
  std::map<std::vector<std::string>, std::string> interned_;  // list -> span expression
  // Advances only when a new non-empty list is defined.
  int counter_ = 0;
};

}  // namespace

// Strips only a leading "core:": "core:window" -> "window", "core:x:y" -> "x:y", "shell"
// unchanged.
std::string group_name(std::string_view group_key) {
  if (group_key.starts_with("core:")) group_key.remove_prefix(5);
  return std::string(group_key);
}

// The first pass reads groups, defaults and grants in file order. The second pass applies the
// saved defaults, then requires a default for every group. Each command c yields two permissions:
// allow-<c with dashes> allowing c and deny-<c with dashes> denying c.
Result<Catalogue> parse_catalogue(std::string_view text) {
  auto lines = logical_lines(text);
  if (!lines) return lines.error();
  Catalogue catalogue;
  std::vector<std::pair<int, std::vector<std::string>>> defaults;
  for (const LogicalLine& l : lines.value()) {
    const std::vector<std::string> words = split_words(l.text);
    // words is never empty, because logical_lines drops blank lines.
    const std::string& directive = words.front();
    if (directive == "group") {
      if (words.size() < 2) return at_line(l.line, "group needs a key");
      Group group;
      group.key = words[1];
      group.line = l.line;
      if (!valid_group_key(group.key))
        return at_line(l.line, "bad group key \"" + group.key + "\"");
      std::set<std::string> seen;
      for (size_t i = 2; i < words.size(); ++i) {
        const std::string& c = words[i];
        if (!valid_command(c)) return at_line(l.line, "bad command name \"" + c + "\"");
        // Only repeats within one group are rejected; different groups may list the same command.
        if (!seen.insert(c).second) return at_line(l.line, "command \"" + c + "\" listed twice");
        group.commands.push_back(c);
        // "set_title" gives "allow-set-title" and "deny-set-title". Command names hold no '-', so
        // distinct commands give distinct ids.
        const std::string allow = "allow-" + kebab(c), deny = "deny-" + kebab(c);
        group.permissions[allow] = Permission{allow, {c}, {}};
        group.permissions[deny] = Permission{deny, {}, {c}};
      }
      // Copies the key before the move so the error message can still use it.
      const std::string key = group.key;
      if (!catalogue.groups.emplace(key, std::move(group)).second) {
        return at_line(l.line, "group \"" + key + "\" declared twice");
      }
    } else if (directive == "default") {
      if (words.size() < 2) return at_line(l.line, "default needs a group key");
      // Kept with its line and applied after all groups are known.
      defaults.emplace_back(l.line, words);
    } else if (directive == "grant") {
      auto grant = parse_grant(words, l.line);
      if (!grant) return grant.error();
      catalogue.grants.push_back(std::move(grant).value());
    } else {
      return at_line(l.line, "unknown directive \"" + directive + "\"");
    }
  }
  for (const auto& [line, words] : defaults) {
    const auto group = catalogue.groups.find(words[1]);
    if (group == catalogue.groups.end()) {
      return at_line(line, "default set of unknown group \"" + words[1] + "\"");
    }
    if (group->second.has_default) {
      return at_line(line, "second default set for group \"" + words[1] + "\"");
    }
    group->second.has_default = true;
    // Members are not checked here; expand checks them when a grant uses this set.
    group->second.default_members.assign(words.begin() + 2, words.end());
  }
  for (const auto& [key, group] : catalogue.groups) {
    // Reported in group key order, not file order.
    if (!group.has_default) return at_line(group.line, "group \"" + key + "\" has no default set");
  }
  return catalogue;
}

// Each grant's expanded permissions add rows under "plugin:<name>|<command>". For example,
// core:window:allow-set-title adds a row to allowed under "plugin:window|set_title". Several
// grants may add rows under one key.
Result<Resolved> resolve(Catalogue catalogue) {
  Resolved resolved;
  for (const GrantSpec& grant : catalogue.grants) {
    if (grant.set.find(':') == std::string::npos) {
      return at_line(grant.line, "grant names \"" + grant.set +
                                     "\"; write a set as <group key>:<set identifier>");
    }
    if (!grant.local) {
      // Compiled only to check it; the row keeps the pattern text.
      if (auto pattern = access::UrlPattern::parse(grant.url_pattern); !pattern) {
        return at_line(grant.line, pattern.error().message);
      }
    }
    std::vector<PermissionRef> permissions;
    std::vector<std::string> stack;
    if (auto r = expand(catalogue, grant.set, stack, permissions); !r) {
      return at_line(grant.line, r.error().message);
    }
    const GrantRow row{grant.local, grant.url_pattern, grant.windows, grant.webviews};
    // Both maps are fresh for each grant, so two grants may hit the same key, giving two rows.
    // Allow and deny are tracked separately, so one grant may both allow and deny a key.
    std::map<std::string, std::string> granted_by, denied_by;
    auto add = [&](GrantRows& table, std::map<std::string, std::string>& by, const PermissionRef& p,
                   const std::string& command) -> Result<void> {
      const std::string key = "plugin:" + group_name(p.group) + "|" + command;
      const std::string source = p.group + ":" + p.permission;
      // On a clash the first source stays, and both sources appear in the error.
      const auto [it, fresh] = by.emplace(key, source);
      if (!fresh) {
        return at_line(grant.line, "command key \"" + key + "\" comes from both \"" + it->second +
                                       "\" and \"" + source + "\"");
      }
      table[key].push_back(row);
      return {};
    };
    for (const PermissionRef& p : permissions) {
      // at() finds its entry because expand only emits refs it has looked up.
      const Permission& permission = catalogue.groups.at(p.group).permissions.at(p.permission);
      for (const std::string& c : permission.allowed) {
        if (auto r = add(resolved.allowed, granted_by, p, c); !r) return r.error();
      }
      for (const std::string& c : permission.denied) {
        if (auto r = add(resolved.denied, denied_by, p, c); !r) return r.error();
      }
    }
  }
  // The catalogue is only moved after the loop has finished reading it.
  resolved.catalogue = std::move(catalogue);
  return resolved;
}

// Groups are emitted in key order, each with its own permissions array p0, p1, .... Every entry
// string, with its name arrays, is built before array writes the enclosing definition, so each
// identifier is defined before it is used.
std::string emit_cpp(const Resolved& resolved) {
  Emitter e;
  std::vector<std::string> group_entries;
  int group_index = 0;
  for (const auto& [key, group] : resolved.catalogue.groups) {
    std::vector<std::string> permission_entries;
    for (const auto& [id, p] : group.permissions) {
      permission_entries.push_back("{" + literal(id) + ", " + e.names(p.allowed) + ", " +
                                   e.names(p.denied) + "}");
    }
    const std::string permissions =
        e.array("PermissionRow", "p" + std::to_string(group_index++), permission_entries);
    group_entries.push_back("{" + literal(key) + ", " + literal("default") + ", " +
                            e.names(group.default_members) + ", " + permissions + "}");
  }
  // All three arrays must exist before e.defs() is printed below.
  const std::string groups = e.array("GroupRow", "group_rows", group_entries);
  const std::string allowed = e.grant_rows("allowed_rows", resolved.allowed);
  const std::string denied = e.grant_rows("denied_rows", resolved.denied);

  std::ostringstream out;
  out << "// Generated by tools/permission_gen from src/config/permissions.catalogue. Do not "
         "edit.\n"
      << "#include \"config/permission_data.hpp\"\n\n"
      << "namespace velmar::config::data {\n"
      << "namespace {\n\n"
      << e.defs() << "\n"
      << "}  // namespace\n\n"
      << "std::span<const GroupRow> groups() { return " << groups << "; }\n"
      << "std::span<const GrantRow> allowed() { return " << allowed << "; }\n"
      << "std::span<const GrantRow> denied() { return " << denied << "; }\n\n"
      << "}  // namespace velmar::config::data\n";
  return out.str();
}

}  // namespace velmar::permgen
