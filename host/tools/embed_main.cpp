// orvella-embed: turns files into a C++ source the host links in.
//   orvella-embed <symbol> <out.cpp> <blob.bin> --dir <folder> [<folder>...] (Brotli-compressed; the first
//                                                                           folder holding index.html wins)
//   orvella-embed <symbol> <out.cpp> <blob.bin> --raw <path>=<file>...    (stored as they are)
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "pack.hpp"

namespace fs = std::filesystem;
using namespace orvella::embed;

namespace {

// Leaves an existing file alone when its content is unchanged, so nothing downstream rebuilds.
void writeIfChanged(const fs::path& p, const std::string& data) {
  std::ifstream in(p, std::ios::binary);
  if (in) {
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == data) return;
  }
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Folder, then every file with its size and modification time.
std::string inputSignature(const fs::path& root) {
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      lines.push_back(e.path().string() + " " + std::to_string(e.file_size()) + " " +
                      std::to_string(e.last_write_time().time_since_epoch().count()));
  std::sort(lines.begin(), lines.end());
  std::string sig = fs::absolute(root).string() + "\n";
  for (auto& l : lines) sig += l + "\n";
  return sig;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: orvella-embed <symbol> <out.cpp> <blob.bin> --dir <folder> | --raw <path>=<file>...\n";
    return 2;
  }
  try {
    std::string symbol = argv[1];
    fs::path out = argv[2], blob = argv[3];
    std::string mode = argv[4];
    Pack pack;
    if (mode == "--dir") {
      fs::path chosen;
      for (int i = 5; i < argc && chosen.empty(); ++i)
        if (fs::exists(fs::path(argv[i]) / "index.html")) chosen = argv[i];
      if (chosen.empty()) throw std::runtime_error("no folder with an index.html among the given ones");
      // Packing at the highest Brotli level takes seconds; skip it when no input changed since last time.
      std::string inputs = inputSignature(chosen);
      fs::path stamp = blob;
      stamp += ".inputs";
      if (fs::exists(out) && fs::exists(blob) && readText(stamp) == inputs) return 0;
      pack = packDirectory(chosen);
      writeIfChanged(blob, pack.blob);
      writeIfChanged(out, renderSource(pack, symbol, blob));
      writeIfChanged(stamp, inputs);
      return 0;
    } else if (mode == "--raw") {
      std::vector<std::pair<std::string, fs::path>> files;
      for (int i = 5; i < argc; ++i) {
        std::string arg = argv[i];
        auto eq = arg.find('=');
        if (eq == std::string::npos) throw std::runtime_error("expected <path>=<file>, got " + arg);
        files.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
      }
      pack = packFiles(files, false);
    } else {
      throw std::runtime_error("unknown mode " + mode);
    }
    writeIfChanged(blob, pack.blob);
    writeIfChanged(out, renderSource(pack, symbol, blob));
  } catch (const std::exception& e) {
    std::cerr << "orvella-embed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
