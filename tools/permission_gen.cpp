// Build tool: permission_gen <catalogue file> <output .cpp>. Resolves the permission catalogue
// and writes the compiled-in rows; any error in the catalogue fails the build.
#include <fstream>
#include <iostream>
#include <sstream>

#include "permission_catalogue.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: permission_gen <catalogue> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto catalogue = velmar::permgen::parse_catalogue(text.str());
  if (!catalogue) {
    std::cerr << argv[1] << ": " << catalogue.error().message << "\n";
    return 1;
  }
  auto resolved = velmar::permgen::resolve(std::move(catalogue).value());
  if (!resolved) {
    std::cerr << argv[1] << ": " << resolved.error().message << "\n";
    return 1;
  }
  const std::string source = velmar::permgen::emit_cpp(resolved.value());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
