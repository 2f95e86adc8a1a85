#pragma once
// The port through which the PDF export has a page printed; app/ plugs in the Chromium adapter from pdf/.
#include <functional>
#include <string>

namespace orvella::domain {

class PdfRenderer {
 public:
  virtual ~PdfRenderer() = default;
  // The PDF bytes of the page at url. pageLoaded is asked once the page shows "pdf-ready": false means the
  // page never got its data, and the result is refused. Throws unavailable (DomainError) when the renderer
  // is missing, fails, times out (the page never became ready included) or is too busy.
  virtual std::string render(const std::string& url, const std::function<bool()>& pageLoaded) = 0;
};

}  // namespace orvella::domain
