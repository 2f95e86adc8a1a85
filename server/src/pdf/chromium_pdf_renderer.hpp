#pragma once
// Prints a page to A4 PDF with headless Chromium, driven over the DevTools protocol: it loads the page,
// waits until the element "pdf-ready" exists (the print view has its data on screen), then prints with
// backgrounds. At most two renders run at once; a few more wait their turn, beyond that the caller is told
// to retry. Each render has its own profile in a fresh temporary folder that is removed afterwards, and a
// time limit for the whole render, after which its process group is killed.
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "domain/pdf_renderer.hpp"

namespace orvella::pdf {

struct PdfRendererOptions {
  std::string chromium;  // the binary; empty: /usr/lib/chromium/chromium, else /usr/bin/chromium
  std::chrono::milliseconds timeout{30000};
  int concurrent = 2;
  int waiting = 4;
};

class ChromiumPdfRenderer final : public domain::PdfRenderer {
 public:
  explicit ChromiumPdfRenderer(PdfRendererOptions options) : options_(std::move(options)) {}

  // Throws unavailable() when Chromium is missing, fails, times out (the page never became ready included)
  // or the queue is full.
  std::string render(const std::string& url, const std::function<bool()>& pageLoaded) override;

  // The binary that render() would start, or empty when none is found.
  std::string chromiumPath() const;

 private:
  PdfRendererOptions options_;
  std::mutex mutex_;
  std::condition_variable turn_;
  int running_ = 0;
  int queued_ = 0;
};

}  // namespace orvella::pdf
