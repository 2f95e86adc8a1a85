#pragma once
// The data folder holds the database, the key that seals tracker API keys and, without SMTP, mail with
// live reset and invitation links: only the service's own user may read it, whatever umask it was started
// with.
#include <string>

namespace orvella::app {

// Everything the process creates from now on is private to its user (folders 0700, files 0600).
void makeNewFilesPrivate();
// Creates the folder if needed and takes group and world access away from it and from what it already
// keeps there (the database files, the outbox): left readable by an earlier version or another umask.
void securePrivateFolder(const std::string& dir);

}  // namespace orvella::app
