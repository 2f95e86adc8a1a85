#pragma once
// The port through which the PDF export has a page printed; app/ plugs in the Chromium adapter from pdf/.
#include <chrono>
#include <functional>
#include <string>

namespace orvella::domain {

class PdfRenderer {
 public:
  virtual ~PdfRenderer() = default;
  // The PDF bytes of the page at url. pageLoaded is asked once the page shows "pdf-ready": false means the
  // page never got its data, and the result is refused. answerBy is when the caller's answer is due: a
  // render is not started, nor run, past it. Throws unavailable (DomainError) when the renderer is missing,
  // fails, times out (the page never became ready included) or is too busy to render in time.
  virtual std::string render(const std::string& url, const std::function<bool()>& pageLoaded,
                             std::chrono::steady_clock::time_point answerBy) = 0;
};

}  // namespace orvella::domain
