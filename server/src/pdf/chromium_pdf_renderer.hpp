#pragma once
// Prints a page to A4 PDF with headless Chromium, driven over the DevTools protocol: it opens a new page,
// loads the URL, waits until the element "pdf-ready" exists (the print view has its data on screen), prints
// with backgrounds and closes the page. One Chromium stays up between renders (started with the first); a
// fresh one replaces it when it has ended, after a failed render, and once it has printed many PDFs or holds
// much memory. A few renders run at once and a few more wait their turn; one whose caller's time would run
// out before it could render is turned away with a 503 and Retry-After instead of rendering for nobody.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "domain/pdf_renderer.hpp"

namespace orvella::pdf {

class ChromiumBrowser;

struct PdfRendererOptions {
  std::string chromium;  // the binary; empty: /usr/lib/chromium/chromium, else /usr/bin/chromium
  std::chrono::milliseconds timeout{20000};  // one render, from when it gets its turn
  int concurrent = 2;
  int waiting = 4;
  // A render is started only with at least this much of the caller's time left.
  std::chrono::milliseconds leastTime{1000};
  // When the Chromium in use is replaced by a fresh one (checked after each render).
  int rendersPerBrowser = 200;
  std::uint64_t browserMemoryBytes = 1536ull << 20;
};

class ChromiumPdfRenderer final : public domain::PdfRenderer {
 public:
  explicit ChromiumPdfRenderer(PdfRendererOptions options);
  // Ends Chromium; no render may still run.
  ~ChromiumPdfRenderer() override;

  std::string render(const std::string& url, const std::function<bool()>& pageLoaded,
                     std::chrono::steady_clock::time_point answerBy) override;

  // The binary that render() would start, or empty when none is found.
  std::string chromiumPath() const;

 private:
  // The Chromium to render with: the one kept, or a fresh one (fresh = true) when there is none or it has ended.
  std::shared_ptr<ChromiumBrowser> browser(const std::string& binary, std::chrono::steady_clock::time_point deadline,
                                           bool& fresh);
  // After a render: a browser that failed, grew or printed enough is let go (it ends with its last render).
  void settle(const std::shared_ptr<ChromiumBrowser>& used, bool failed);

  PdfRendererOptions options_;
  std::mutex mutex_;
  std::condition_variable turn_;
  int running_ = 0;
  int queued_ = 0;

  std::timed_mutex browserMutex_;  // held while a fresh Chromium starts, so waited for with a limit
  std::shared_ptr<ChromiumBrowser> browser_;
  int browserRenders_ = 0;
};

}  // namespace orvella::pdf
