#pragma once
// The releases folder: operators publish a release by dropping its manifest (*.json) into it.
#include <string>
#include <vector>

namespace orvella::store::releases {

struct ManifestFile {
  std::string name;  // file name inside the folder, for log lines
  std::string text;
};

// The *.json regular files directly inside `dir`; symbolic links, subfolders and files over 1 MiB are not
// read, so nothing outside the folder is ever served. A missing folder has no files.
std::vector<ManifestFile> readManifestFiles(const std::string& dir);

}  // namespace orvella::store::releases
