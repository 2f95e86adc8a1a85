#pragma once
// The release signing key's public half the executable is built with (the build setting
// ORVELLA_UPDATE_PUBLIC_KEY); empty when the build had none.

namespace orvella::host::generated {
const char* updatePublicKey();
}  // namespace orvella::host::generated
