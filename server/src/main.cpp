// orvella-server: the Orvella service. See --help.
#include <curl/curl.h>

#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/application.hpp"
#include "app/backup_commands.hpp"
#include "app/config.hpp"
#include "app/data_dir.hpp"
#include "app/data_dir_lock.hpp"
#include "app/open_files.hpp"
#include "app/verify_aggregates.hpp"
#include "http/server.hpp"
#include "util/crypto.hpp"
#include "util/log.hpp"

namespace {

void printHelp() {
  std::cout << "orvella-server " ORVELLA_VERSION "\n"
               "Usage: orvella-server [--help]\n"
               "       orvella-server admin grant <email>     make a user an administrator\n"
               "       orvella-server admin revoke <email>    take administrator rights away\n"
               "       orvella-server routes                  list the API's routes, one METHOD PATTERN ACCESS a line\n"
               "       orvella-server backup <file>           copy the SQLite database, safe while the service runs\n"
               "       orvella-server restore <file>          put a backup back (the service must be stopped)\n"
               "       orvella-server verify-aggregates       recompute the time rollups from the entries; list differences\n"
               "\n"
               "Runs the Orvella service: the JSON API under /api/, the timer event stream and the web UI.\n"
               "Settings come from the environment:\n\n"
            << orvella::app::configHelp();
}

int adminCommand(orvella::app::Application& app, const std::string& verb, const std::string& email) {
  // Checked before the user is touched, as every verb but "grant" would otherwise count as a
  // revoke. Exit codes: 2 for a bad verb, 1 for an unknown email, 0 when done.
  if (verb != "grant" && verb != "revoke") {
    std::cerr << "unknown admin command '" << verb << "' (grant or revoke)\n";
    return 2;
  }
  if (!app.auth().setAdmin(email, verb == "grant")) {
    std::cerr << "no user with the email " << email << "\n";
    return 1;
  }
  std::cout << (verb == "grant" ? "granted administrator rights to " : "revoked administrator rights of ") << email
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    printHelp();
    return 0;
  }
  // The other commands fix their argument count here; admin's is tested below, so "admin grant"
  // without an email is refused there.
  bool admin = argc > 1 && std::strcmp(argv[1], "admin") == 0;
  bool routes = argc == 2 && std::strcmp(argv[1], "routes") == 0;
  bool backup = argc == 3 && std::strcmp(argv[1], "backup") == 0;
  bool restore = argc == 3 && std::strcmp(argv[1], "restore") == 0;
  bool verify = argc == 2 && std::strcmp(argv[1], "verify-aggregates") == 0;
  // Anything unrecognised ends here, so a mistyped command, or "backup" without a file, does not
  // start the service.
  if (argc > 1 && !(admin && argc == 4) && !routes && !backup && !restore && !verify) {
    std::cerr << "unexpected arguments; see orvella-server --help\n";
    return 2;
  }
  // Comes before the steps below, which may create files.
  orvella::app::makeNewFilesPrivate();
  try {
    orvella::crypto::init();
    // Global setup belongs here, while no mail or server thread exists yet, because not every
    // libcurl build makes it thread-safe.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto config = orvella::app::loadConfig();
    // Neither opens the service: a backup must not migrate the database it copies, nor a restore the one it replaces.
    if (backup) return orvella::app::backupCommand(config, argv[2]);
    if (restore) return orvella::app::restoreCommand(config, argv[2]);
    // A service on the embedded database holds its data folder, so a restore (or a second service) can tell.
    bool holdsData = !admin && !routes && !verify && (config.databaseUrl.empty() || config.databaseUrl.rfind("sqlite:", 0) == 0);
    if (holdsData) orvella::app::securePrivateFolder(config.dataDir);
    // Declared before app and server, so it is destroyed after them and the folder stays held
    // until both are gone. admin, routes and verify-aggregates take no lock and can therefore run
    // beside a live service.
    auto dataLock = holdsData ? orvella::app::DataDirLock::tryTake(config.dataDir)
                              : std::optional<orvella::app::DataDirLock>{};
    // An empty lock is an error only when one was wanted; for the commands and PostgreSQL it is
    // the normal case.
    if (holdsData && !dataLock) {
      std::cerr << "orvella-server: another orvella-server is running on " << config.dataDir << "\n";
      return 1;
    }
    // The resulting limit feeds the connection cap below.
    std::size_t openFiles = orvella::app::raiseOpenFileLimit();
    orvella::app::Application app(config);
    // The three commands from here on need the application, but return before anything listens on
    // a port.
    if (admin) return adminCommand(app, argv[2], argv[3]);
    if (verify) return orvella::app::verifyAggregatesCommand(app.database(), std::cout);
    if (routes) {
      for (const auto& r : app.router().list()) std::cout << r.method << " " << r.pattern << " " << r.access << "\n";
      return 0;
    }

    // Only the service gets this far. A command run beside it must not discard imports that the
    // service is still working on.
    app.discardUnfinishedImports();
    orvella::http::ServerOptions opt;
    opt.address = config.address;
    opt.port = config.port;
    opt.ioThreads = config.ioThreads;
    opt.workerThreads = config.workerThreads;
    opt.outboundThreads = config.outboundThreads;
    opt.defaultBodyLimit = config.bodyLimit;
    opt.largeBodyBudget = config.largeBodyBudget;
    opt.requestTimeout = std::chrono::seconds(config.requestTimeoutSeconds);
    opt.idleTimeout = std::chrono::seconds(config.idleTimeoutSeconds);
    // 0 means the cap is derived from the open file limit. A configured number is used as it is,
    // even above that cap, and then only draws the warning.
    opt.maxConnections = config.maxConnections ? config.maxConnections : orvella::app::connectionCapFor(openFiles);
    if (config.maxConnections > orvella::app::connectionCapFor(openFiles))
      orvella::log::warn("ORVELLA_MAX_CONNECTIONS " + std::to_string(config.maxConnections) +
                         " leaves too few of the " + std::to_string(openFiles) +
                         " open files for the database and the rest; new connections will wait when they run out");
    // Built after every option is set, and after app, which it uses and which therefore outlives
    // it.
    orvella::http::Server server(opt, app);
    const std::string& url = config.databaseUrl;
    // An empty URL means the default SQLite file. "sqlite:" is 7 characters long, so
    // "sqlite:/data/o.db" shows as "/data/o.db". For PostgreSQL only the kind is printed, as such
    // a URL can carry a password.
    std::string storage = url.empty()                     ? "SQLite at " + config.sqlitePath()
                          : url.rfind("sqlite:", 0) == 0 ? "SQLite at " + url.substr(7)
                                                          : "PostgreSQL";
    // std::endl flushes, so whoever reads the output through a pipe sees this line before run()
    // takes over the thread.
    std::cout << "Orvella is running at http://" << config.address << ":" << server.port() << " (" << storage << ")"
              << std::endl;
    server.run();
    orvella::log::info("stopped");
    return 0;
  } catch (const std::exception& e) {
    // Startup and run failures thrown as exceptions end here, as one line and exit code 1.
    std::cerr << "orvella-server: " << e.what() << std::endl;
    return 1;
  }
}
