/*
 * Puts the key macro behind one function, with a fallback so builds without it still compile.
 */
#include "client/updater/signature.h"

#ifndef CANTELIOR_UPDATE_PUBLIC_KEY
#define CANTELIOR_UPDATE_PUBLIC_KEY ""
#endif

namespace client::updater {

std::string built_in_update_key() { return CANTELIOR_UPDATE_PUBLIC_KEY; }

}  // namespace client::updater
