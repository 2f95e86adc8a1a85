#include "pdf/chromium_pdf_renderer.hpp"

#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "domain/errors.hpp"
#include "pdf/chromium_pipe.hpp"
#include "util/metrics.hpp"

namespace orvella::pdf {

namespace {

using domain::DomainError;
namespace fs = std::filesystem;
namespace json = boost::json;

DomainError unavailable503(std::string message) { return {DomainError::Kind::unavailable, std::move(message)}; }

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// A fresh private folder, removed with everything in it when the render ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orvella-pdf-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw unavailable503("PDF rendering is unavailable: no temporary folder");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Holds one of the render slots for its lifetime.
class Slot {
 public:
  Slot(std::mutex& m, std::condition_variable& cv, int& running, int& queued, int concurrent, int waiting)
      : m_(m), cv_(cv), running_(running) {
    std::unique_lock lock(m_);
    if (running_ >= concurrent && queued >= waiting)
      throw unavailable503("PDF rendering is busy, please try again in a moment");
    ++queued;
    cv_.wait(lock, [&] { return running_ < concurrent; });
    --queued;
    ++running_;
  }
  ~Slot() {
    {
      std::lock_guard lock(m_);
      --running_;
    }
    cv_.notify_one();
  }

 private:
  std::mutex& m_;
  std::condition_variable& cv_;
  int& running_;
};

std::string decodeBase64(std::string_view in) {
  auto value = [](char ch) -> int {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(in.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char ch : in) {
    int v = value(ch);
    if (v < 0) continue;  // padding
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>((bits >> 16) & 0xff));
      out.push_back(static_cast<char>((bits >> 8) & 0xff));
      out.push_back(static_cast<char>(bits & 0xff));
      bits = 0;
      count = 0;
    }
  }
  if (count == 3) {
    out.push_back(static_cast<char>((bits >> 10) & 0xff));
    out.push_back(static_cast<char>((bits >> 2) & 0xff));
  } else if (count == 2) {
    out.push_back(static_cast<char>((bits >> 4) & 0xff));
  }
  return out;
}

// One DevTools conversation with a Chromium child: commands by id, answers matched to them, events skipped.
class DevTools {
 public:
  DevTools(ChromiumPipe& pipe, ChromiumPipe::Clock::time_point deadline) : pipe_(pipe), deadline_(deadline) {}

  // What running out of time means from now on.
  void onTimeout(std::string message) { timeoutMessage_ = std::move(message); }

  // The command's result; throws when Chromium answers with an error, goes away or the time is up.
  json::object call(const std::string& method, json::object params = {}, const std::string& session = {}) {
    return *send(method, std::move(params), session, false);
  }
  // The same, but an error answer gives none (a page check during navigation may lose its context).
  std::optional<json::object> ask(const std::string& method, json::object params, const std::string& session) {
    return send(method, std::move(params), session, true);
  }

 private:
  std::optional<json::object> send(const std::string& method, json::object params, const std::string& session,
                                   bool errorIsNone) {
    auto id = ++lastId_;
    json::object message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    if (!pipe_.send(json::serialize(message), deadline_)) throw lost();
    for (;;) {
      auto text = pipe_.receive(deadline_);
      if (!text) throw lost();
      boost::system::error_code ec;
      auto reply = json::parse(*text, ec);
      if (ec || !reply.is_object()) continue;
      const auto& o = reply.as_object();
      const auto* replyId = o.if_contains("id");
      if (!replyId || !replyId->is_int64() || replyId->as_int64() != id) continue;  // an event
      if (const auto* error = o.if_contains("error")) {
        if (errorIsNone) return std::nullopt;
        std::string what = "PDF rendering failed: Chromium refused " + method;
        if (const auto* m = error->is_object() ? error->as_object().if_contains("message") : nullptr; m && m->is_string())
          what += " (" + std::string(m->as_string()) + ")";
        throw unavailable503(what);
      }
      const auto* result = o.if_contains("result");
      return result && result->is_object() ? result->as_object() : json::object{};
    }
  }

  DomainError lost() const {
    if (pipe_.closed()) return unavailable503("PDF rendering failed: Chromium ended unexpectedly");
    return unavailable503(timeoutMessage_);
  }

  ChromiumPipe& pipe_;
  ChromiumPipe::Clock::time_point deadline_;
  std::string timeoutMessage_ = "PDF rendering failed: Chromium did not finish in time";
  std::int64_t lastId_ = 0;
};

std::string text(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// True once the print view shows its data (the element "pdf-ready" exists) and its fonts have loaded.
constexpr const char* kReadyCheck =
    "(async () => { if (!document.getElementById('pdf-ready')) return false; "
    "await document.fonts.ready; return true; })()";

}  // namespace

std::string ChromiumPdfRenderer::chromiumPath() const {
  if (!options_.chromium.empty()) return executable(options_.chromium) ? options_.chromium : std::string();
  for (const char* p : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"})
    if (executable(p)) return p;
  return {};
}

std::string ChromiumPdfRenderer::render(const std::string& url, const std::function<bool()>& pageLoaded) {
  // Counted whichever way the render ends; a render refused before it began (busy, no Chromium) fails too.
  struct Outcome {
    bool ok = false;
    ~Outcome() {
      auto& m = metrics::instruments();
      (ok ? m.pdfRenders : m.pdfRenderFailures).add();
    }
  } outcome;
  auto binary = chromiumPath();
  if (binary.empty()) throw unavailable503("PDF rendering is unavailable: Chromium was not found on the server");
  Slot slot(mutex_, turn_, running_, queued_, options_.concurrent, options_.waiting);
  TempDir dir;
  // The time limit covers the whole render, counted once a slot is ours.
  auto deadline = ChromiumPipe::Clock::now() + options_.timeout;
  std::vector<std::string> args{binary,
                                "--headless",
                                "--no-sandbox",
                                "--disable-gpu",
                                "--disable-background-networking",
                                "--disable-dev-shm-usage",
                                "--disable-extensions",
                                "--no-first-run",
                                "--no-default-browser-check",
                                "--user-data-dir=" + (dir.path() / "profile").string(),
                                "about:blank"};
  std::unique_ptr<ChromiumPipe> chromium;
  try {
    chromium = std::make_unique<ChromiumPipe>(args, dir.path().string());
  } catch (const std::exception&) {
    throw unavailable503("PDF rendering is unavailable: Chromium could not be started");
  }
  DevTools cdp(*chromium, deadline);

  auto target = text(cdp.call("Target.createTarget", {{"url", "about:blank"}}), "targetId");
  auto session = text(cdp.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}), "sessionId");
  if (session.empty()) throw unavailable503("PDF rendering failed: Chromium gave no page to print");
  auto navigation = cdp.call("Page.navigate", {{"url", url}}, session);
  if (auto error = text(navigation, "errorText"); !error.empty())
    throw unavailable503("PDF rendering failed: the report page could not be loaded (" + error + ")");

  // The page is ready when the print view has its data on screen; until then, ask again shortly.
  cdp.onTimeout("PDF rendering failed: the report page did not show its data in time");
  for (;;) {
    auto answer = cdp.ask("Runtime.evaluate", {{"expression", kReadyCheck}, {"awaitPromise", true}, {"returnByValue", true}},
                          session);
    const auto* result = answer ? answer->if_contains("result") : nullptr;
    const auto* value = result && result->is_object() ? result->as_object().if_contains("value") : nullptr;
    if (value && value->is_bool() && value->as_bool()) break;
    if (ChromiumPipe::Clock::now() + std::chrono::milliseconds(100) >= deadline)
      throw unavailable503("PDF rendering failed: the report page did not show its data in time");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!pageLoaded()) throw unavailable503("PDF rendering failed: the report page did not load its data");
  cdp.onTimeout("PDF rendering failed: Chromium did not finish in time");

  // A4 in inches, backgrounds printed; the margins match the page's own @page rule.
  auto printed = cdp.call("Page.printToPDF",
                          {{"paperWidth", 8.27},
                           {"paperHeight", 11.69},
                           {"marginTop", 0.3937},
                           {"marginBottom", 0.3937},
                           {"marginLeft", 0.3937},
                           {"marginRight", 0.3937},
                           {"printBackground", true},
                           {"displayHeaderFooter", false},
                           {"transferMode", "ReturnAsBase64"}},
                          session);
  auto pdf = decodeBase64(text(printed, "data"));
  if (pdf.rfind("%PDF", 0) != 0) throw unavailable503("PDF rendering failed: Chromium wrote no PDF");

  // A polite close lets Chromium remove its profile files; the group is killed afterwards in any case.
  try {
    auto closing = std::min(deadline, ChromiumPipe::Clock::now() + std::chrono::seconds(2));
    DevTools(*chromium, closing).call("Browser.close");
  } catch (const DomainError&) {
  }
  chromium->finish(std::min(deadline, ChromiumPipe::Clock::now() + std::chrono::seconds(2)));
  outcome.ok = true;
  return pdf;
}

}  // namespace orvella::pdf
