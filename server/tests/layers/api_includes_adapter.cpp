// Must not compile: routes use the domain's ports; only app/ knows the Chromium and mail adapters.
#include "api/context.hpp"
#include "pdf/chromium_pdf_renderer.hpp"
