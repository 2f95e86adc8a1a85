#include "pdf/chromium_pdf_renderer.hpp"

#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <optional>
#include <vector>

#include "domain/errors.hpp"
#include "pdf/chromium_browser.hpp"
#include "util/metrics.hpp"

namespace orvella::pdf {

namespace {

using domain::DomainError;
using Clock = std::chrono::steady_clock;
namespace json = boost::json;

// What a caller turned away for lack of time or room is told to wait before asking again.
constexpr std::int64_t kRetryAfterSeconds = 5;

DomainError unavailable503(std::string message, std::int64_t retryAfter = 0) {
  return {DomainError::Kind::unavailable, std::move(message), retryAfter};
}

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// Holds one of the render slots for its lifetime. A caller waits for one only as long as its answer could
// still come in time.
class Slot {
 public:
  Slot(std::mutex& m, std::condition_variable& cv, int& running, int& queued, int concurrent, int waiting,
       Clock::time_point latestStart)
      : m_(m), cv_(cv), running_(running) {
    std::unique_lock lock(m_);
    if (running_ >= concurrent && queued >= waiting)
      throw unavailable503("PDF rendering is busy, please try again in a moment", kRetryAfterSeconds);
    ++queued;
    bool free = cv_.wait_until(lock, latestStart, [&] { return running_ < concurrent; });
    --queued;
    if (!free || Clock::now() >= latestStart)
      throw unavailable503("PDF rendering is busy: the report could not be started in time, please try again in a moment",
                           kRetryAfterSeconds);
    ++running_;
  }
  ~Slot() {
    {
      std::lock_guard lock(m_);
      --running_;
    }
    cv_.notify_one();
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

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

std::string text(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// True once the print view shows its data (the element "pdf-ready" exists) and its fonts have loaded. The
// page looks again every 20 ms for half a second before answering no, so readiness is seen at once without
// a flood of calls; the page being replaced meanwhile answers with an error, which counts as no.
constexpr const char* kReadyCheck =
    "(async () => { const ready = () => document.getElementById('pdf-ready'); "
    "for (let i = 0; i < 25 && !ready(); i++) await new Promise((r) => setTimeout(r, 20)); "
    "if (!ready()) return false; await document.fonts.ready; return true; })()";

constexpr const char* kNotInTime = "PDF rendering failed: Chromium did not finish in time";
constexpr const char* kPageNotReady = "PDF rendering failed: the report page did not show its data in time";

// The page opened for one render, closed again when the render ends (unless Chromium is let go anyway).
class Page {
 public:
  Page(ChromiumBrowser& b, Clock::time_point deadline) : b_(b) {
    id_ = text(b_.call("Target.createTarget", {{"url", "about:blank"}}, {}, deadline, kNotInTime), "targetId");
    if (id_.empty()) throw unavailable503("PDF rendering failed: Chromium gave no page to print");
  }
  ~Page() {
    if (!close_) return;
    try {
      b_.call("Target.closeTarget", {{"targetId", id_}}, {}, Clock::now() + std::chrono::seconds(2), kNotInTime);
    } catch (const DomainError&) {
    }
  }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  const std::string& id() const { return id_; }
  void leaveOpen() { close_ = false; }

 private:
  ChromiumBrowser& b_;
  std::string id_;
  bool close_ = true;
};

std::string print(ChromiumBrowser& b, const std::string& url, const std::function<bool()>& pageLoaded,
                  Clock::time_point deadline, Page& page) {
  auto session = text(b.call("Target.attachToTarget", {{"targetId", page.id()}, {"flatten", true}}, {}, deadline,
                             kNotInTime),
                      "sessionId");
  if (session.empty()) throw unavailable503("PDF rendering failed: Chromium gave no page to print");
  auto navigation = b.call("Page.navigate", {{"url", url}}, session, deadline, kNotInTime);
  if (auto error = text(navigation, "errorText"); !error.empty())
    throw unavailable503("PDF rendering failed: the report page could not be loaded (" + error + ")");

  for (;;) {
    auto answer = b.ask("Runtime.evaluate", {{"expression", kReadyCheck}, {"awaitPromise", true}, {"returnByValue", true}},
                        session, deadline, kPageNotReady);
    const auto* result = answer ? answer->if_contains("result") : nullptr;
    const auto* value = result && result->is_object() ? result->as_object().if_contains("value") : nullptr;
    if (value && value->is_bool() && value->as_bool()) break;
    if (Clock::now() >= deadline) throw unavailable503(kPageNotReady);
  }
  if (!pageLoaded()) throw unavailable503("PDF rendering failed: the report page did not load its data");

  // A4 in inches, backgrounds printed; the margins match the page's own @page rule.
  auto printed = b.call("Page.printToPDF",
                        {{"paperWidth", 8.27},
                         {"paperHeight", 11.69},
                         {"marginTop", 0.3937},
                         {"marginBottom", 0.3937},
                         {"marginLeft", 0.3937},
                         {"marginRight", 0.3937},
                         {"printBackground", true},
                         {"displayHeaderFooter", false},
                         {"transferMode", "ReturnAsBase64"}},
                        session, deadline, kNotInTime);
  auto pdf = decodeBase64(text(printed, "data"));
  if (pdf.rfind("%PDF", 0) != 0) throw unavailable503("PDF rendering failed: Chromium wrote no PDF");
  return pdf;
}

}  // namespace

ChromiumPdfRenderer::ChromiumPdfRenderer(PdfRendererOptions options) : options_(std::move(options)) {}

ChromiumPdfRenderer::~ChromiumPdfRenderer() = default;

std::string ChromiumPdfRenderer::chromiumPath() const {
  if (!options_.chromium.empty()) return executable(options_.chromium) ? options_.chromium : std::string();
  for (const char* p : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"})
    if (executable(p)) return p;
  return {};
}

std::shared_ptr<ChromiumBrowser> ChromiumPdfRenderer::browser(const std::string& binary, Clock::time_point deadline,
                                                              bool& fresh) {
  std::unique_lock lock(browserMutex_, deadline);
  if (!lock) throw unavailable503(kNotInTime);
  fresh = !(browser_ && browser_->alive());
  if (!fresh) return browser_;
  browser_.reset();
  auto started = std::make_shared<ChromiumBrowser>(binary);
  // Only a Chromium that answers is kept: one that ends at once or never speaks fails this render alone.
  started->call("Browser.getVersion", {}, {}, deadline, kNotInTime);
  browser_ = started;
  browserRenders_ = 0;
  return browser_;
}

void ChromiumPdfRenderer::settle(const std::shared_ptr<ChromiumBrowser>& used, bool failed) {
  std::lock_guard lock(browserMutex_);
  if (used != browser_) return;
  ++browserRenders_;
  if (failed || browserRenders_ >= options_.rendersPerBrowser || used->residentBytes() > options_.browserMemoryBytes)
    browser_.reset();
}

std::string ChromiumPdfRenderer::render(const std::string& url, const std::function<bool()>& pageLoaded,
                                        Clock::time_point answerBy) {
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
  Slot slot(mutex_, turn_, running_, queued_, options_.concurrent, options_.waiting, answerBy - options_.leastTime);
  // The time limit covers the whole render, counted once a slot is ours, and ends no later than the answer is due.
  auto deadline = std::min(Clock::now() + options_.timeout, answerBy);

  std::shared_ptr<ChromiumBrowser> used;
  try {
    bool fresh = false;
    used = browser(binary, deadline, fresh);
    std::optional<Page> opened;
    try {
      opened.emplace(*used, deadline);
    } catch (const DomainError&) {
      // The Chromium kept from before may have died just now (its end is not always seen at once, so it
      // looked alive): a fresh one gets this render.
      if (fresh || Clock::now() >= deadline) throw;
      settle(used, true);
      used = browser(binary, deadline, fresh);
      opened.emplace(*used, deadline);
    }
    std::string pdf;
    {
      Page& page = *opened;
      try {
        pdf = print(*used, url, pageLoaded, deadline, page);
      } catch (...) {
        page.leaveOpen();  // Chromium is let go below, the page with it
        throw;
      }
      opened.reset();
    }
    settle(used, false);
    outcome.ok = true;
    return pdf;
  } catch (const DomainError&) {
    if (used) settle(used, true);
    throw;
  }
}

}  // namespace orvella::pdf
