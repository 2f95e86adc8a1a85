/*
 * Tests the PDF export of time reports on two levels. The first tests store a grant in the
 * database and fetch the print data with its token, which needs no browser; the later ones start a
 * server with settings of their own and ask it for a whole PDF. Those read the result back with
 * the poppler tools and look through /proc and a private temporary folder for what a render left
 * behind. Tests that need the built UI, Chromium or poppler skip themselves when these are absent.
 */
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "db_fixture.hpp"
#include "report_fixture.hpp"
#include "store/pdf_export_store.hpp"
#include "store/workspaces_store.hpp"
#include "util/crypto.hpp"

using namespace orvella::test;
using namespace orvella::test::reports;

namespace {

namespace fs = std::filesystem;

// A grant as the export call stores it, with a token the test knows: the period 2024-03-04 to 2024-03-10.
std::string grantIn(const std::string& ws, const std::string& userId, const std::vector<std::string>& ids,
                    std::int64_t expiresAt, const std::string& zone = "UTC") {
  // The database gets the SHA-256 of the token, while the token itself goes back to the test,
  // which needs it for the query string.
  auto token = orvella::crypto::randomToken();
  withDb([&](orvella::store::Connection& c) {
    orvella::store::pdf_export::insert(c, orvella::crypto::sha256Hex(token),
                                       {ws, userId, ids, "2024-03-04", "2024-03-10", zone, expiresAt},
                                       orvella::nowMs());
  });
  return token;
}

std::string grant(const Account& a, const std::vector<std::string>& ids, std::int64_t expiresAt,
                  const std::string& zone = "UTC") {
  // The simple case: the account exports from its own personal workspace.
  return grantIn(a.personalWorkspaceId, a.id, ids, expiresAt, zone);
}

HttpResult pdfData(const std::string& token) { return client().get("/api/reports/pdf-data?token=" + token); }

// Builds the request for the same week that the stored grants cover. An empty list of ids gives an
// empty JSON array, which one test uses as a bad body.
boost::json::object exportBody(const std::vector<std::string>& ids) {
  boost::json::array list;
  for (const auto& id : ids) list.push_back(boost::json::value(id));
  return {{"entryIds", list}, {"from", "2024-03-04T00:00:00.000Z"}, {"to", "2024-03-10T00:00:00.000Z"}};
}

// Port 0 in the zeroed address makes the kernel pick an unused loopback port, and getsockname
// reads back which one it was. The socket is closed again so that the server under test can bind
// the port itself.
unsigned short freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The kernel hands the port over in network byte order.
  return ntohs(addr.sin_port);
}

// A private temporary folder for one server: what the renderer leaves there is its own.
struct PrivateTmp {
  // The random part keeps folders of parallel runs apart. It also makes the path a distinctive
  // needle for processWith, which finds processes that were given this folder on their command
  // line.
  fs::path path = fs::temp_directory_path() / ("orvella-pdf-tmp-" + orvella::crypto::randomToken(6));
  PrivateTmp() { fs::create_directories(path); }
  ~PrivateTmp() {
    std::error_code ec;
    // The overload with an error code does not throw when removal fails, which matters in a
    // destructor.
    fs::remove_all(path, ec);
  }
  // Throws if the folder itself is gone, so a test also fails when a server removes more than its
  // own files.
  bool empty() const { return fs::is_empty(path); }
};

// Whether any process still runs with `needle` in its command line.
bool processWith(const std::string& needle) {
  // Entries of /proc that are not processes, and processes that end during the scan, give an empty
  // text and do not match. Arguments in cmdline are separated by NUL bytes, so the needle has to
  // lie within one argument, and it must not be empty or it would match at once.
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmd.find(needle) != std::string::npos) return true;
  }
  return false;
}

// Returns what the command writes to standard output. The exit status is dropped and a command
// that cannot be started gives an empty string, so callers notice a failure by the text they miss.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (auto n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The text of a PDF, by pdftotext.
std::string pdfText(const std::string& pdf) {
  auto file = fs::temp_directory_path() / ("orvella-pdf-test-" + orvella::crypto::randomToken(6) + ".pdf");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before pdftotext opens it.
  std::ofstream(file, std::ios::binary) << pdf;
  // The final "-" sends the text to standard output, where run() collects it; -layout keeps the
  // columns of a table row on one line.
  auto text = run("pdftotext -layout " + file.string() + " -");
  fs::remove(file);
  return text;
}

// Starts from the path of this source file and climbs from server/tests/api to the root of the
// tree, so the sources have to be in place when the tests run.
fs::path builtUi() { return fs::path(__FILE__).parent_path() / ".." / ".." / ".." / "ui" / "dist"; }

// Why a render through the UI cannot be tried here, or empty when it can.
std::string cannotRender() {
  if (!fs::exists(builtUi() / "index.html")) return "ui/dist is not built (scripts/ui-build.sh)";
  if (!fs::exists("/usr/lib/chromium/chromium") && !fs::exists("/usr/bin/chromium")) return "Chromium is missing";
  // The shell's "command -v" fails for a program that is not on the PATH, so a non-zero status
  // means at least one of the two is absent.
  if (std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") != 0)
    return "pdftotext / pdfinfo (poppler-utils) are missing";
  return {};
}

// The settings of a server that renders its own UI's print view.
std::map<std::string, std::string> renderingEnv(const PrivateTmp& tmp, std::map<std::string, std::string> more = {}) {
  // The port must be known before the server starts, because the public URL under which the print
  // view is reached has to name the same port the server listens on.
  auto port = freePort();
  more["ORVELLA_PORT"] = std::to_string(port);
  more["ORVELLA_UI_DIR"] = builtUi().string();
  more["ORVELLA_PUBLIC_URL"] = "http://127.0.0.1:" + std::to_string(port);
  // Sends the server's temporary files, and those of the programs that inherit its environment,
  // into the folder the test inspects later.
  more["TMPDIR"] = tmp.path.string();
  return more;
}

// The processes the server started itself (Chromium's main process among them).
std::set<int> childrenOf(int pid) {
  std::set<int> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    auto name = e.path().filename().string();
    // Process folders have purely numeric names; this drops the rest, such as "meminfo", and makes
    // the stoi below valid.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may hold spaces or parentheses itself, so parsing
    // starts after the last one. From "812 (chromium) S 640 ..." it reads state S and parent 640.
    auto close = stat.rfind(')');
    // A process that ended between the listing and the read leaves an empty text.
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // Zombies are left out, so a killed child that the server has not reaped yet no longer counts
    // as running.
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid && state != 'Z')
      out.insert(std::stoi(name));
  }
  return out;
}

// True while the process exists and is not a zombie. Once it has been reaped its stat file cannot
// be opened, the text stays empty and the answer is false.
bool runningOrZombie(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  return !text.empty() && text.find(") Z ") == std::string::npos;
}

// A server of its own with the given settings, one account and one entry to export; exportPdf() asks for the PDF.
struct ExportingServer {
  // Declared before the client, since members are initialised in this order and the client needs
  // the port of the running server.
  TestServer srv;
  HttpClient http;
  std::string token, userId, ws, entryId;

  explicit ExportingServer(std::map<std::string, std::string> env) : srv(std::move(env)), http(srv.port()) {
    auto reg = http.send("POST", "/api/auth/register",
                         boost::json::object{{"name", "Pia"}, {"email", uniqueEmail("pdf")}, {"password", "correct horse battery"}});
    EXPECT_EQ(reg.status, 201) << reg.body;
    token = str(reg.json().as_object(), "token");
    userId = str(reg.json().as_object().at("user"), "id");
    // Takes the first workspace listed for the newly registered account.
    ws = str(http.get("/api/workspaces", bearer(token)).json().as_array()[0], "id");
    // Two and a half hours inside the exported week, which a rendered PDF shows as 02:30:00.
    entryId = addEntry(token, ws, "Quarterly audit", "2024-03-05T09:00:00.000Z", "2024-03-05T11:30:00.000Z");
  }
  std::string addEntry(const std::string& as, const std::string& inWs, const std::string& description,
                       const std::string& start, const std::string& end) {
    // Goes through the API as the given user, so the entry belongs to the owner of that token in
    // the workspace named by the header.
    auto entry = http.send("POST", "/api/time-entries",
                           boost::json::object{{"description", description}, {"startTime", start}, {"endTime", end}},
                           bearer(as, {{"X-Workspace-Id", inWs}}));
    EXPECT_EQ(entry.status, 201) << entry.body;
    return str(entry.json(), "id");
  }
  HttpResult exportPdf() { return exportPdf(token, ws, {entryId}); }
  HttpResult exportPdf(const std::string& as, const std::string& inWs, const std::vector<std::string>& ids) {
    return http.send("POST", "/api/reports/export-pdf", exportBody(ids), bearer(as, {{"X-Workspace-Id", inWs}}));
  }
  // The Chromium the server keeps for its renders, or 0 when none runs.
  int chromium() const {
    auto children = childrenOf(srv.pid());
    // The set is ordered, so with several children this is the one with the lowest process id.
    return children.empty() ? 0 : *children.begin();
  }
};

}  // namespace

// Of four picked ids two count: the other account's entry and the unknown id drop out silently
// instead of failing the request. The sums are 10800 s billable plus 1800 s not billable, 12600 s
// in all.
TEST(PdfReport, PrintDataSumsTheSelectedEntriesOfTheTokensOwnerOnce) {
  auto a = registerAccount();
  auto b = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto web = insertProject(ws, "Web", "#ff0000");
  auto tag = insertTag(ws, "Design", "#0000ff");
  // The rate is per hour: three billable hours at 100000 make the 300000 expected under earnings.
  insertRate(ws, "workspace", std::nullopt, std::nullopt, 100000, "2024-01-01");
  const std::string prague = "Europe/Prague";
  auto e1 = insertEntry({ws, a.id, web, local(prague, 2024, 3, 4, 9), local(prague, 2024, 3, 4, 12), true, {tag}});
  auto e2 = insertEntry({ws, a.id, std::nullopt, local(prague, 2024, 3, 5, 0, 30), local(prague, 2024, 3, 5, 1), false, {}});
  // Lies in the period and the caller's workspace but is not in the grant, so it would raise the
  // totals if the selection were ignored.
  auto notSelected = insertEntry({ws, a.id, web, local(prague, 2024, 3, 6, 9), local(prague, 2024, 3, 6, 10), true, {}});
  auto foreign = insertEntry({b.personalWorkspaceId, b.id, std::nullopt, local(prague, 2024, 3, 4, 9),
                              local(prague, 2024, 3, 4, 10), true, {}});
  (void)notSelected;

  auto token = grant(a, {e1, e2, foreign, "no-such-entry"}, orvella::nowMs() + 60000, prague);
  auto r = pdfData(token);
  ASSERT_EQ(r.status, 200) << r.body;
  auto d = obj(r);
  EXPECT_EQ(str(d, "dateFrom"), "2024-03-04");
  EXPECT_EQ(str(d, "dateTo"), "2024-03-10");
  EXPECT_FALSE(str(d, "workspaceName").empty());
  EXPECT_EQ(d.at("totalDuration").as_int64(), 3 * 3600 + 1800);
  EXPECT_EQ(d.at("billableDuration").as_int64(), 3 * 3600);
  EXPECT_EQ(d.at("entryCount").as_int64(), 2);
  EXPECT_EQ(d.at("avgPerDay").as_int64(), 1800);  // 12600 s over 7 days
  ASSERT_EQ(d.at("earnings").as_array().size(), 1u);
  EXPECT_EQ(d.at("earnings").as_array()[0].at("total").as_int64(), 300000);
  auto days = d.at("byDay").as_array();
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(str(days[0], "date"), "2024-03-04");
  EXPECT_EQ(days[0].at("total").as_int64(), 10800);
  EXPECT_EQ(str(days[0].at("segments").as_array()[0], "color"), "#ff0000");
  EXPECT_EQ(str(days[1], "date"), "2024-03-05");  // 23:30 UTC on the 4th, the 5th in Prague
  auto projects = d.at("byProject").as_array();
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(str(projects[0], "name"), "Web");
  // An entry without a project still gets a row of its own in this breakdown, although its own
  // projectName is null.
  EXPECT_EQ(str(projects[1], "name"), "No project");
  EXPECT_EQ(projects[1].at("duration").as_int64(), 1800);
  ASSERT_EQ(d.at("byTag").as_array().size(), 1u);
  auto entries = d.at("entries").as_array();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(str(entries[0], "projectName"), "Web");
  EXPECT_EQ(entries[0].at("tags").as_array()[0].as_string(), "Design");
  EXPECT_EQ(entries[0].at("durationSeconds").as_int64(), 10800);
  EXPECT_TRUE(entries[0].at("billable").as_bool());
  EXPECT_TRUE(entries[1].at("projectName").is_null());

  // Single use.
  EXPECT_EQ(pdfData(token).status, 404);
}

// The print data holds the picked entries that the detailed report of the period shows the caller: every
// member's for owners and admins, one's own for members and viewers; nothing outside the period or the
// workspace, whatever was picked.
TEST(PdfReport, PrintDataHoldsThePickedEntriesTheDetailedReportShowsTheCaller) {
  auto owner = registerAccount("Owner");
  auto admin = registerAccount("Admin");
  auto member = registerAccount("Member");
  auto viewer = registerAccount("Viewer");
  auto ws = createWorkspace(owner);
  addMember(ws, admin.id, orvella::domain::Role::admin);
  addMember(ws, member.id, orvella::domain::Role::member);
  addMember(ws, viewer.id, orvella::domain::Role::viewer);
  const std::string utc = "UTC";
  // Maps each entry to its length. The lengths all differ, from one to five hours, so a set of
  // durations tells exactly which entries came back.
  std::map<std::string, std::int64_t> seconds;
  auto add = [&](const std::string& wsId, const Account& a, int day, int hours) {
    auto id = insertEntry({wsId, a.id, std::nullopt, local(utc, 2024, 3, day, 9), local(utc, 2024, 3, day, 9 + hours), true, {}});
    seconds[id] = hours * 3600;
    return id;
  };
  // The first three lie in the period and the shared workspace. The others are picked as well, to
  // show that a pick alone does not bring an entry into the data.
  std::vector<std::string> picked{add(ws, owner, 5, 1), add(ws, member, 6, 2), add(ws, admin, 7, 3),
                                  add(ws, owner, 11, 4),  // the day after the period
                                  add(member.personalWorkspaceId, member, 6, 5), "no-such-entry"};

  struct Case {
    const Account* caller;
    std::multiset<std::int64_t> expected;
  };
  // The same picks are tried for all four roles, so the caller's role is what changes the result.
  // The viewer has recorded nothing and therefore expects an empty list, not an error.
  for (const auto& c : std::vector<Case>{{&owner, {3600, 7200, 10800}},
                                         {&admin, {3600, 7200, 10800}},
                                         {&member, {7200}},
                                         {&viewer, {}}}) {
    SCOPED_TRACE(c.caller->email);
    // The range ends in the last millisecond of 10 March, so it covers the same seven days as the
    // grant, whose dates are whole days.
    auto report = client().get("/api/reports/detailed?from=2024-03-04T00:00:00.000Z&to=2024-03-10T23:59:59.999Z",
                               in(*c.caller, ws, {{"X-Timezone", utc}}));
    ASSERT_EQ(report.status, 200) << report.body;
    std::multiset<std::int64_t> shown;
    auto reported = obj(report);
    for (const auto& e : reported.at("entries").as_array())
      if (std::find(picked.begin(), picked.end(), str(e, "id")) != picked.end()) shown.insert(seconds.at(str(e, "id")));
    EXPECT_EQ(shown, c.expected);

    // Each caller needs a new grant, because a token is used up by its first fetch.
    auto data = pdfData(grantIn(ws, c.caller->id, picked, orvella::nowMs() + 60000, utc));
    ASSERT_EQ(data.status, 200) << data.body;
    std::multiset<std::int64_t> printed;
    auto print = obj(data);
    for (const auto& e : print.at("entries").as_array()) printed.insert(e.at("durationSeconds").as_int64());
    // Compares with what the report showed, not with the fixed list, so the two endpoints are held
    // to the same rule of visibility.
    EXPECT_EQ(printed, shown);
    EXPECT_EQ(print.at("entryCount").as_int64(), static_cast<std::int64_t>(shown.size()));
  }
}

// An expired token and one that was never issued get the same 404, while a request without the
// parameter is malformed and gets a 400 with a message.
TEST(PdfReport, UnknownExpiredAndMissingTokensAreRefused) {
  auto a = registerAccount();
  auto expired = grant(a, {"x"}, orvella::nowMs() - 1000);
  EXPECT_EQ(pdfData(expired).status, 404);
  EXPECT_EQ(pdfData(orvella::crypto::randomToken()).status, 404);
  auto missing = client().get("/api/reports/pdf-data");
  EXPECT_EQ(missing.status, 400);
  EXPECT_FALSE(missing.message().empty());
}

TEST(PdfReport, ExportRefusesBadBodies) {
  auto a = registerAccount();
  auto h = in(a, a.personalWorkspaceId);
  EXPECT_EQ(client().send("POST", "/api/reports/export-pdf", exportBody({}), h).status, 400);
  // Lacks the list of ids and the end date, and its start is not a date.
  EXPECT_EQ(client().send("POST", "/api/reports/export-pdf", boost::json::object{{"from", "x"}}, h).status, 400);
  auto body = exportBody({"a"});
  body["to"] = "not a date";
  auto r = client().send("POST", "/api/reports/export-pdf", body, h);
  EXPECT_EQ(r.status, 400);
  EXPECT_FALSE(r.message().empty());
  // One id more than the limit of 2500; the message has to name the limit so that the user knows
  // what to change.
  auto tooMany = client().send("POST", "/api/reports/export-pdf", exportBody(std::vector<std::string>(2501, "a")), h);
  EXPECT_EQ(tooMany.status, 400);
  EXPECT_NE(tooMany.message().find("at most 2500 entries"), std::string::npos) << tooMany.body;
  // The same body shape without a bearer token: the call needs a signed-in user.
  EXPECT_EQ(client().send("POST", "/api/reports/export-pdf", exportBody({"a"})).status, 401);
}

// The path set for Chromium does not exist. The 503 comes although the picked id matches no entry,
// and its message must name Chromium so that an operator sees what to install.
TEST(PdfReport, MissingChromiumIsAClear503) {
  TestServer srv(std::map<std::string, std::string>{{"ORVELLA_CHROMIUM", "/nonexistent/chromium"}});
  HttpClient http(srv.port());
  auto a = [&] {
    auto r = http.send("POST", "/api/auth/register",
                       boost::json::object{{"name", "P"}, {"email", uniqueEmail("pdf")}, {"password", "correct horse battery"}});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json().as_object();
  }();
  std::string token = str(a, "token");
  auto r = http.send("POST", "/api/reports/export-pdf", exportBody({"a"}), bearer(token));
  EXPECT_EQ(r.status, 503) << r.body;
  EXPECT_NE(r.message().find("Chromium"), std::string::npos) << r.body;
}

// The whole road: the service renders the UI's print view with Chromium, waits for its data and answers an
// A4 PDF. Chromium stays up for the next PDF; when the service stops, it leaves no folder and no process.
TEST(PdfReport, RendersTheUiPrintViewToAnA4Pdf) {
  if (auto why = cannotRender(); !why.empty()) GTEST_SKIP() << why;
  PrivateTmp tmp;
  ExportingServer s(renderingEnv(tmp));

  auto r = s.exportPdf();
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  EXPECT_EQ(r.header("Content-Type").value_or(""), "application/pdf");
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // body begins with the PDF signature.
  ASSERT_EQ(r.body.rfind("%PDF", 0), 0u);

  auto text = pdfText(r.body);
  EXPECT_NE(text.find("Time Report"), std::string::npos) << text;
  EXPECT_NE(text.find("Quarterly audit"), std::string::npos) << text;
  EXPECT_NE(text.find("02:30:00"), std::string::npos) << text;
  EXPECT_NE(text.find("Generated by Orvella"), std::string::npos) << text;
  auto file = fs::temp_directory_path() / ("orvella-pdf-test-" + orvella::crypto::randomToken(6) + ".pdf");
  std::ofstream(file, std::ios::binary) << r.body;
  auto info = run("pdfinfo " + file.string());
  fs::remove(file);
  // A4 is 595 × 842 points; Chromium rounds the inches a little.
  double width = 0, height = 0;
  auto at = info.find("Page size:");
  ASSERT_NE(at, std::string::npos) << info;
  // Both numbers have to be read, or the size checks below would compare the zeros set above.
  ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf pts", &width, &height), 2) << info;
  EXPECT_NEAR(width, 595, 1.5) << info;
  EXPECT_NEAR(height, 842, 1.5) << info;

  // Must come before the two checks below: the browser outlives the render, so its folder and
  // process are expected to be gone only after the server has stopped with exit code 0.
  EXPECT_EQ(s.srv.stop(), 0);
  EXPECT_TRUE(tmp.empty());
  EXPECT_FALSE(processWith(tmp.path.string()));
}

// One Chromium serves render after render; when it dies, the next PDF starts a fresh one.
TEST(PdfReport, KeepsOneChromiumAndReplacesItWhenItDies) {
  if (auto why = cannotRender(); !why.empty()) GTEST_SKIP() << why;
  PrivateTmp tmp;
  ExportingServer s(renderingEnv(tmp));

  ASSERT_EQ(s.exportPdf().status, 200);
  int first = s.chromium();
  ASSERT_GT(first, 0);
  auto again = s.exportPdf();
  ASSERT_EQ(again.status, 200) << again.body.substr(0, 300);
  EXPECT_NE(pdfText(again.body).find("Quarterly audit"), std::string::npos);
  // The same process id after a second render shows that the browser was reused, not restarted.
  EXPECT_EQ(s.chromium(), first);

  ::kill(first, SIGKILL);
  // Waits up to two seconds (100 times 20 ms) for the kill to take effect. A zombie counts as dead
  // here, since reaping it is up to the server.
  for (int i = 0; i < 100 && runningOrZombie(first); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto afterDeath = s.exportPdf();
  ASSERT_EQ(afterDeath.status, 200) << afterDeath.body.substr(0, 300);
  EXPECT_NE(pdfText(afterDeath.body).find("Quarterly audit"), std::string::npos);
  EXPECT_NE(s.chromium(), first);
  // Needed beside the check above, because 0, meaning no browser at all, also differs from the
  // first id.
  EXPECT_GT(s.chromium(), 0);

  EXPECT_EQ(s.srv.stop(), 0);
  EXPECT_TRUE(tmp.empty());
  EXPECT_FALSE(processWith(tmp.path.string()));
}

// The PDF shows the picked entries the detailed report shows its caller: an owner's holds the members'
// entries, a member's only their own.
TEST(PdfReport, AnOwnersPdfHoldsTheMembersEntries) {
  if (auto why = cannotRender(); !why.empty()) GTEST_SKIP() << why;
  PrivateTmp tmp;
  ExportingServer s(renderingEnv(tmp));
  auto team = s.http.send("POST", "/api/workspaces", boost::json::object{{"name", "Studio"}, {"slug", "studio-pdf"}},
                          bearer(s.token));
  ASSERT_EQ(team.status, 201) << team.body;
  auto ws = str(team.json(), "id");
  auto reg = s.http.send("POST", "/api/auth/register",
                         boost::json::object{{"name", "Max"}, {"email", uniqueEmail("pdf")}, {"password", "correct horse battery"}});
  ASSERT_EQ(reg.status, 201) << reg.body;
  auto maxToken = str(reg.json().as_object(), "token");
  auto maxId = str(reg.json().as_object().at("user"), "id");
  // Writes to the database of this test's own server, not to the shared one that withDb reaches.
  withDatabase(s.srv, [&](orvella::store::Connection& c) {
    orvella::store::workspaces::addMember(c, ws, maxId, orvella::domain::Role::member, orvella::nowMs());
  });
  auto pias = s.addEntry(s.token, ws, "Roadmap review", "2024-03-06T09:00:00.000Z", "2024-03-06T10:00:00.000Z");
  auto maxs = s.addEntry(maxToken, ws, "Client call", "2024-03-07T13:00:00.000Z", "2024-03-07T13:45:00.000Z");

  // Both exports below name the same two ids, so the difference between the PDFs comes from who
  // asks.
  auto owners = s.exportPdf(s.token, ws, {pias, maxs});
  ASSERT_EQ(owners.status, 200) << owners.body.substr(0, 300);
  auto text = pdfText(owners.body);
  EXPECT_NE(text.find("Roadmap review"), std::string::npos) << text;
  EXPECT_NE(text.find("Client call"), std::string::npos) << text;
  // One hour from Pia's entry and 45 minutes from Max's.
  EXPECT_NE(text.find("1h 45m"), std::string::npos) << text;  // the total

  auto members = s.exportPdf(maxToken, ws, {pias, maxs});
  ASSERT_EQ(members.status, 200) << members.body.substr(0, 300);
  text = pdfText(members.body);
  EXPECT_NE(text.find("Client call"), std::string::npos) << text;
  // Max asked for this entry by id, yet a plain member must not see it in the PDF.
  EXPECT_EQ(text.find("Roadmap review"), std::string::npos) << text;
}

// A request that waits for its turn longer than its answer could take is turned away, not rendered late.
TEST(PdfReport, ARequestThatCannotStartInTimeIsA503) {
  PrivateTmp tmp;
  // A "Chromium" that never answers holds the only render slot until the first request's time is up.
  auto script = tmp.path.parent_path() / ("orvella-pdf-hang-" + orvella::crypto::randomToken(6) + ".sh");
  // The fake browser creates this file as its first act, which tells the test that the render slot
  // is taken.
  auto started = tmp.path.parent_path() / ("orvella-pdf-hang-" + orvella::crypto::randomToken(6) + ".started");
  // With exec the sleep takes the place of the shell, so a single process is left to end.
  std::ofstream(script) << "#!/bin/sh\ntouch " << started.string() << "\nexec sleep 600\n";
  fs::permissions(script, fs::perms::owner_all);
  // With one render slot and a request limit of four seconds, a second request has to queue behind
  // the first and can run out of time there.
  ExportingServer s({{"ORVELLA_CHROMIUM", script.string()},
                     {"ORVELLA_PDF_RENDERS", "1"},
                     {"ORVELLA_REQUEST_TIMEOUT", "4"},
                     {"TMPDIR", tmp.path.string()}});

  // The call blocks until its answer comes, so it runs on another thread while the test sends the
  // second request.
  auto first = std::async(std::launch::async, [&] { return s.exportPdf(); });
  // Waits up to five seconds (250 times 20 ms). Sending the second request earlier could let it
  // win the slot and swap the two expected answers.
  for (int i = 0; i < 250 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(started)) << "the first render never started";
  auto asked = std::chrono::steady_clock::now();
  // Uses a client of its own, because s.http is busy with the first request on the other thread.
  auto second = HttpClient(s.srv.port())
                    .send("POST", "/api/reports/export-pdf", exportBody({s.entryId}),
                          bearer(s.token, {{"X-Workspace-Id", s.ws}}));
  auto waited = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(second.status, 503) << second.body;
  EXPECT_NE(second.message().find("could not be started in time"), std::string::npos) << second.body;
  EXPECT_FALSE(second.header("Retry-After").value_or("").empty());
  // Being turned away has to take less than the request limit, or the client would get no useful
  // answer in time.
  EXPECT_LT(waited, std::chrono::seconds(4));

  auto one = first.get();
  // Also a 503 but with a different message: this render did start and then ran out of time.
  EXPECT_EQ(one.status, 503) << one.body;
  EXPECT_NE(one.message().find("did not finish in time"), std::string::npos) << one.body;
  EXPECT_EQ(s.srv.stop(), 0);
  fs::remove(script);
  fs::remove(started);
}

// A page that never shows its data, a Chromium that dies at once and one that never answers: each is a
// clear 503 within the time limit, the server lives on, and the render leaves no folder and no process.
TEST(PdfReport, FailedRendersAreA503AndLeaveNothingBehind) {
  PrivateTmp tmp;
  // The helper files sit beside the private folder, not in it, so whatever the scan finds in there
  // was left by the server.
  auto script = tmp.path.parent_path() / ("orvella-pdf-hang-" + orvella::crypto::randomToken(6) + ".sh");
  auto childPid = tmp.path.parent_path() / ("orvella-pdf-hang-" + orvella::crypto::randomToken(6) + ".pid");
  // Starts a child in the background, notes its process id and waits. Ending the shell alone would
  // leave that child running, which is what the check after the loop looks for.
  std::ofstream(script) << "#!/bin/sh\nsleep 600 &\necho $! > " << childPid.string() << "\nwait\n";
  fs::permissions(script, fs::perms::owner_all);
  auto blank = tmp.path.parent_path() / ("orvella-pdf-ui-" + orvella::crypto::randomToken(6));
  fs::create_directories(blank);
  std::ofstream(blank / "index.html") << "<!doctype html><title>x</title><p>No report here</p>";

  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* message;
    bool needsChromium;
    // Used by the cases that do not name a limit of their own.
    int timeoutSeconds = 3;
  };
  auto port = freePort();
  std::vector<Case> cases{
      {"page never ready",
       {{"ORVELLA_PORT", std::to_string(port)},
        {"ORVELLA_UI_DIR", blank.string()},
        {"ORVELLA_PUBLIC_URL", "http://127.0.0.1:" + std::to_string(port)}},
       "did not show its data in time",
       true,
       // room for Chromium to start on a busy machine, so that the time runs out on the page
       8},
      {"chromium dies", {{"ORVELLA_CHROMIUM", "/bin/false"}}, "Chromium ended unexpectedly", false},
      {"chromium hangs", {{"ORVELLA_CHROMIUM", script.string()}}, "did not finish in time", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsChromium && !fs::exists("/usr/lib/chromium/chromium") && !fs::exists("/usr/bin/chromium")) continue;
    c.env["ORVELLA_PDF_TIMEOUT"] = std::to_string(c.timeoutSeconds);
    c.env["TMPDIR"] = tmp.path.string();
    ExportingServer s(c.env);
    auto started = std::chrono::steady_clock::now();
    auto r = s.exportPdf();
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 503) << r.body;
    EXPECT_NE(r.message().find(c.message), std::string::npos) << r.body;
    // The four extra seconds leave room for starting and cleaning up: the limit of 3 s must be
    // answered within 7 s, that of 8 s within 12 s.
    EXPECT_LT(took, std::chrono::seconds(c.timeoutSeconds + 4));
    EXPECT_EQ(s.http.get("/healthz").status, 200);
    // Checked while the server still runs: after a failed render the folder has to be empty at
    // once, unlike after a good one, where the browser stays up until the stop.
    for (const auto& e : fs::recursive_directory_iterator(tmp.path)) ADD_FAILURE() << "left behind: " << e.path();
    EXPECT_FALSE(processWith(tmp.path.string()));
  }
  // The hanging one's own child went with its process group.
  std::ifstream pidFile(childPid);
  int pid = 0;
  // Fails when the file is absent or holds no number, which means the script did not get as far as
  // writing it.
  if (pidFile >> pid) {
    // Gives the child up to one second to disappear before its state is read.
    for (int i = 0; i < 50 && fs::exists("/proc/" + std::to_string(pid)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string statText((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Gone, or a zombie waiting for init to reap it.
    EXPECT_TRUE(statText.empty() || statText.find(") Z ") != std::string::npos) << statText;
  } else {
    ADD_FAILURE() << "the hanging script never ran";
  }
  fs::remove(script);
  fs::remove(childPid);
  fs::remove_all(blank);
}
