// Build-time generator: embeds a folder of web content into a C++ source.
//
//   velmar_embed_content --folder <dir> --symbol <name> --output <file.cpp>
//                        [--script-hash "'sha256-...'"]...
//
// Every regular file under <dir> (recursively, ".gitkeep" files left out) becomes an entry keyed
// by its path below <dir> with a leading "/" and "/" separators ("/img/logo.png"), compressed with
// Brotli at quality 11. Entries are sorted by key so that lookups can search them. Every HTML page
// also gets the content-security-policy hashes of its inline scripts ("'sha256-<base64>'");
// --script-hash adds page-independent hashes. The output defines
// `std::unique_ptr<velmar::ContentSet> velmar::<name>()` over that table.

#include <brotli/encode.h>
#include <nettle/base64.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path folder;
  std::string symbol;
  fs::path output;
  std::vector<std::string> global_hashes;
};

struct Entry {
  std::string key;
  size_t size = 0;
  std::vector<uint8_t> compressed;
  std::vector<std::string> script_hashes;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "embed_content: %s\n", message.c_str());
  return 1;
}

bool is_identifier(std::string_view text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool is_html_page(const fs::path& path) {
  const std::string ext = ascii_lower(path.extension().string());
  return ext == ".html" || ext == ".htm";
}

std::string csp_sha256(std::string_view text) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  char encoded[BASE64_ENCODE_RAW_LENGTH(SHA256_DIGEST_SIZE)];
  base64_encode_raw(encoded, sizeof digest, digest);
  return "'sha256-" + std::string(encoded, sizeof encoded) + "'";
}

// A script's text as the page sees it: the HTML parser turns CR LF and lone CR into LF before
// the browser hashes it.
std::string normalise_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Scans the attributes of a start tag beginning at `pos` (just past the tag name). Returns the
// position just past the closing '>' (or npos) and whether a `src` attribute is present.
size_t scan_start_tag(std::string_view html, size_t pos, bool& has_src) {
  has_src = false;
  while (pos < html.size()) {
    while (pos < html.size() && (is_space(html[pos]) || html[pos] == '/')) ++pos;
    if (pos >= html.size()) break;
    if (html[pos] == '>') return pos + 1;
    const size_t name_start = pos;
    while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' &&
           html[pos] != '/')
      ++pos;
    if (pos == name_start) ++pos;  // a stray character such as a lone quote: skip it
    if (ascii_lower(html.substr(name_start, pos - name_start)) == "src") has_src = true;
    while (pos < html.size() && is_space(html[pos])) ++pos;
    if (pos < html.size() && html[pos] == '=') {
      ++pos;
      while (pos < html.size() && is_space(html[pos])) ++pos;
      if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
        const size_t close = html.find(html[pos], pos + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        pos = close + 1;
      } else {
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') ++pos;
      }
    }
  }
  return std::string_view::npos;
}

// The hashes of a page's inline scripts, in document order, each once. Scripts with a `src`
// attribute and scripts inside comments are not inline scripts.
std::vector<std::string> inline_script_hashes(std::string_view html) {
  const std::string folded = ascii_lower(html);
  std::vector<std::string> hashes;
  size_t pos = 0;
  while ((pos = folded.find('<', pos)) != std::string::npos) {
    if (folded.compare(pos, 4, "<!--") == 0) {
      const size_t end = folded.find("-->", pos + 4);
      if (end == std::string::npos) break;
      pos = end + 3;
      continue;
    }
    const size_t after_name = pos + 7;
    if (folded.compare(pos, 7, "<script") != 0 || after_name >= folded.size() ||
        !(is_space(folded[after_name]) || folded[after_name] == '>' || folded[after_name] == '/')) {
      ++pos;
      continue;
    }
    bool has_src = false;
    const size_t body_start = scan_start_tag(html, after_name, has_src);
    if (body_start == std::string_view::npos) break;
    size_t body_end = folded.find("</script", body_start);
    if (body_end == std::string::npos) body_end = folded.size();
    if (!has_src) {
      std::string hash =
          csp_sha256(normalise_newlines(html.substr(body_start, body_end - body_start)));
      if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end())
        hashes.push_back(std::move(hash));
    }
    pos = body_end;
    if (pos < folded.size()) ++pos;
  }
  return hashes;
}

std::optional<std::vector<uint8_t>> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::vector<uint8_t>> brotli_compress(const std::vector<uint8_t>& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) return std::nullopt;
  std::vector<uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), data.data(), &size, out.data()))
    return std::nullopt;
  out.resize(size);
  return out;
}

// A C++ string literal holding `text` byte for byte.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out += octal;
    }
  }
  return out + "\"";
}

std::string generate(const Options& options, const std::vector<Entry>& entries) {
  std::ostringstream out;
  out << "// Generated by embed_content from "
      << literal(options.folder.filename().generic_string())
      << ". Do not edit.\n"
         "#include <cstdint>\n"
         "#include <span>\n"
         "#include <string_view>\n\n"
         "#include \"embedded_content_table.hpp\"\n\n"
         "namespace {\n\n"
         "using velmar::embedded::File;\n"
         "using velmar::embedded::PageHashes;\n\n";

  for (size_t i = 0; i < entries.size(); ++i) {
    out << "// " << literal(entries[i].key) << ": " << entries[i].size << " bytes, "
        << entries[i].compressed.size() << " compressed\n"
        << "const uint8_t k_data_" << i << "[] = {";
    const auto& bytes = entries[i].compressed;
    for (size_t b = 0; b < bytes.size(); ++b) {
      if (b % 16 == 0) out << "\n   ";
      out << ' ' << static_cast<unsigned>(bytes[b]) << ',';
    }
    out << "\n};\n\n";
  }

  std::string files_span = "std::span<const File>()";
  if (!entries.empty()) {
    out << "constexpr File k_files[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i)
      out << "    {" << literal(entries[i].key) << ", std::span<const uint8_t>(k_data_" << i
          << "), " << entries[i].size << "},\n";
    out << "};\n\n";
    files_span = "std::span<const File>(k_files)";
  }

  std::string global_span = "std::span<const std::string_view>()";
  if (!options.global_hashes.empty()) {
    out << "constexpr std::string_view k_global_hashes[] = {\n";
    for (const auto& hash : options.global_hashes) out << "    " << literal(hash) << ",\n";
    out << "};\n\n";
    global_span = "std::span<const std::string_view>(k_global_hashes)";
  }

  std::vector<size_t> pages;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].script_hashes.empty()) continue;
    out << "constexpr std::string_view k_hashes_" << i << "[] = {\n";
    for (const auto& hash : entries[i].script_hashes) out << "    " << literal(hash) << ",\n";
    out << "};\n\n";
    pages.push_back(i);
  }
  std::string pages_span = "std::span<const PageHashes>()";
  if (!pages.empty()) {
    out << "constexpr PageHashes k_pages[] = {\n";
    for (const size_t i : pages)
      out << "    {" << literal(entries[i].key) << ", std::span<const std::string_view>(k_hashes_"
          << i << ")},\n";
    out << "};\n\n";
    pages_span = "std::span<const PageHashes>(k_pages)";
  }

  out << "}  // namespace\n\n"
         "namespace velmar {\n\n"
         "std::unique_ptr<ContentSet> "
      << options.symbol
      << "() {\n"
         "  return embedded::make_content_set(embedded::Table{"
      << files_span << ", " << global_span << ", " << pages_span
      << "});\n"
         "}\n\n"
         "}  // namespace velmar\n";
  return out.str();
}

std::optional<Options> parse_arguments(int argc, char** argv, std::string& error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      error = "missing value after " + std::string(arg);
      return std::nullopt;
    }
    const char* value = argv[++i];
    if (arg == "--folder") {
      options.folder = fs::path(value).lexically_normal();
      if (!options.folder.has_filename()) options.folder = options.folder.parent_path();
    } else if (arg == "--symbol") {
      options.symbol = value;
    } else if (arg == "--output") {
      options.output = value;
    } else if (arg == "--script-hash") {
      options.global_hashes.emplace_back(value);
    } else {
      error = "unknown argument " + std::string(arg);
      return std::nullopt;
    }
  }
  if (options.folder.empty() || options.symbol.empty() || options.output.empty()) {
    error =
        "usage: embed_content --folder <dir> --symbol <name> --output <file.cpp> "
        "[--script-hash <hash>]...";
    return std::nullopt;
  }
  if (!is_identifier(options.symbol)) {
    error = "symbol \"" + options.symbol + "\" is not a C++ identifier";
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = parse_arguments(argc, argv, error);
  if (!options) return fail(error);

  std::error_code ec;
  if (!fs::is_directory(options->folder, ec))
    return fail(options->folder.string() + " is not a folder");

  std::map<std::string, fs::path> files;  // key -> path, sorted by key in byte order
  for (fs::recursive_directory_iterator it(options->folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().filename() == ".gitkeep") continue;
    const std::string key = "/" + it->path().lexically_relative(options->folder).generic_string();
    files.emplace(key, it->path());
  }
  if (ec) return fail("cannot walk " + options->folder.string() + ": " + ec.message());

  std::vector<Entry> entries;
  for (const auto& [key, path] : files) {
    const auto bytes = read_file(path);
    if (!bytes) return fail("cannot read " + path.string());
    auto compressed = brotli_compress(*bytes);
    if (!compressed) return fail("cannot compress " + path.string());
    Entry entry{key, bytes->size(), std::move(*compressed), {}};
    if (is_html_page(path))
      entry.script_hashes = inline_script_hashes(
          std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    entries.push_back(std::move(entry));
  }

  const std::string source = generate(*options, entries);
  const fs::path partial = options->output.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) return fail("cannot write " + partial.string());
  }
  fs::rename(partial, options->output, ec);
  if (ec) return fail("cannot write " + options->output.string() + ": " + ec.message());
  return 0;
}
